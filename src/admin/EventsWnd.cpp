/*
 * Filters the event log by time range and fields and lists the matches. An edit in the bar goes
 * into EventFilterBarState and clears its applied mark; Apply or Reset builds an EventFilterRecord
 * from that state and sends it to the parent window, which sets it on the list's cache. The state
 * and the controls are kept in step by ReadControls and ShowValues, so the state must be read from
 * the controls before Apply and shown again afterwards. The send is synchronous, which lets the
 * record live on the sender's stack.
 */
#include "EventsWnd.h"

#include "ColumnSets.h"
#include "Controls.h"
#include "DateTimePicker.h"
#include "EventFilterCache.h"
#include "ListWnd.h"
#include "Notifier.h"
#include "SchemeWrapper.h"
#include "TradeSupport.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>

#include <algorithm>

// Surrounding blanks are ignored and an empty text passes. The range is checked after every digit,
// so a long run of digits fails before the int can overflow: "256" fails at its third digit,
// "0007" passes as 7.
bool EventSeverityTextValid(const QString& text)
{
    const QString t = text.trimmed();
    int value = 0;
    for (const QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        value = value * 10 + (c.unicode() - '0');
        if (value > 255) return false;
    }
    return true;
}

// ---- EventFilterBarState ----------------------------------------------------------------------

EventFilterRecord EventFilterBarState::Build(const PackedTime& now, std::int32_t filterMode)
{
    EventFilterRecord record;
    record.mode = filterMode;
    // The default is stored in the member, not just in the record, so ShowValues can put it in the
    // picker and a later Apply repeats the same start instead of sliding with the clock. With now
    // at 12:00:00 an empty start becomes 11:50:00, whatever the end is.
    if (!from) {
        PackedTime back = now;
        PackedTimeAdd(back, PT_SECOND, -kDefaultSpanSeconds);
        from = back;
    }
    if (!to) to = now;
    record.from = *from;
    record.to = *to;
    record.firm = firm;
    record.wks = wks;
    record.category = category;
    record.severity = severity;
    record.in_msg = in_msg;
    record.out_msg = out_msg;
    return record;
}

EventFilterRecord EventFilterBarState::Apply(const PackedTime& now)
{
    applied = true;
    return Build(now, mode);
}

EventFilterRecord EventFilterBarState::Reset(const PackedTime& now)
{
    from.reset();
    to.reset();
    firm.clear();
    wks.clear();
    category.clear();
    severity.clear();
    in_msg.clear();
    out_msg.clear();
    applied = false;
    // The record is built with mode 1 whatever the radio buttons say; the member mode keeps its
    // value for the next Apply.
    return Build(now, 1);
}

// ---- CEventFilterDlg --------------------------------------------------------------------------

namespace {

QLineEdit* MakeEdit(QWidget* parent, int id)
{
    auto* edit = new QLineEdit(parent);
    SetControlId(edit, id);
    return edit;
}

} // namespace

CEventFilterDlg::CEventFilterDlg(QWidget* parent, std::function<PackedTime()> now)
    : CFECurDlg(0), now_(now ? std::move(now) : std::function<PackedTime()>(vorna::detail::ServerTimeNow))
{
    // A part of its window, not a window of its own.
    if (parent) setParent(parent, Qt::Widget);
    using namespace EventBarIds;
    const QString pickerFormat = QStringLiteral("dd/MM/yyyy HH:mm:ss");
    from_ = new CDTPicker(this, pickerFormat);
    to_ = new CDTPicker(this, pickerFormat);
    SetControlId(from_, From);
    SetControlId(to_, To);
    firm_ = MakeEdit(this, Firm);
    wks_ = MakeEdit(this, Wks);
    severity_ = MakeEdit(this, Severity);
    inMsg_ = MakeEdit(this, InMsg);
    outMsg_ = MakeEdit(this, OutMsg);
    category_ = new QComboBox(this);
    SetControlId(category_, Category);
    // The blank first entry stands for no category. ShowValues relies on it being at index 0.
    category_->addItem(QString());
    for (const char* const* name = GetEventCategoryNames(); name && *name; ++name)
        category_->addItem(QString::fromLatin1(*name));
    exact_ = new QRadioButton(QStringLiteral("Exact"), this);
    substring_ = new QRadioButton(QStringLiteral("Substring"), this);
    SetControlId(exact_, Exact);
    SetControlId(substring_, Substring);
    apply_ = new QPushButton(QStringLiteral("Apply"), this);
    reset_ = new QPushButton(QStringLiteral("Reset"), this);
    SetControlId(apply_, Apply);
    SetControlId(reset_, Reset);
    // Both buttons are checkable, so each click flips the check by itself; the handlers have to
    // set it to the state they mean.
    apply_->setCheckable(true);
    reset_->setCheckable(true);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    const auto label = [this](const char* text) { return new QLabel(QString::fromLatin1(text), this); };
    grid->addWidget(label("From"), 0, 0);
    grid->addWidget(from_, 0, 1);
    grid->addWidget(label("Firm"), 0, 2);
    grid->addWidget(firm_, 0, 3);
    grid->addWidget(label("Category"), 0, 4);
    grid->addWidget(category_, 0, 5);
    grid->addWidget(label("In"), 0, 6);
    grid->addWidget(inMsg_, 0, 7);
    grid->addWidget(exact_, 0, 8);
    grid->addWidget(apply_, 0, 9);
    grid->addWidget(label("To"), 1, 0);
    grid->addWidget(to_, 1, 1);
    grid->addWidget(label("Wks"), 1, 2);
    grid->addWidget(wks_, 1, 3);
    grid->addWidget(label("Severity"), 1, 4);
    grid->addWidget(severity_, 1, 5);
    grid->addWidget(label("Out"), 1, 6);
    grid->addWidget(outMsg_, 1, 7);
    grid->addWidget(substring_, 1, 8);
    grid->addWidget(reset_, 1, 9);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(7, 2);

    // Both pickers start without a value; the category combo is filled; exact mode.
    from_->SetValue(std::nullopt);
    to_->SetValue(std::nullopt);
    state_.mode = 1;
    ShowValues();

    // Connected only after the first ShowValues, so filling the controls is not taken for an edit.
    for (QLineEdit* edit : {firm_, wks_, severity_, inMsg_, outMsg_})
        connect(edit, &QLineEdit::textChanged, this, [this] { OnEdited(); });
    connect(category_, &QComboBox::currentIndexChanged, this, [this] { OnEdited(); });
    connect(from_, &QDateTimeEdit::dateTimeChanged, this, [this] { OnEdited(); });
    connect(to_, &QDateTimeEdit::dateTimeChanged, this, [this] { OnEdited(); });
    // clicked comes from the user, not from setChecked, so ShowValues can set the radio buttons
    // without starting this.
    connect(exact_, &QRadioButton::clicked, this, [this] {
        state_.mode = 1;
        OnEdited();
    });
    connect(substring_, &QRadioButton::clicked, this, [this] {
        state_.mode = 2;
        OnEdited();
    });
    connect(apply_, &QPushButton::clicked, this, [this] { OnApply(); });
    connect(reset_, &QPushButton::clicked, this, [this] { OnReset(); });
}

CEventFilterDlg::~CEventFilterDlg() = default;

QSize CEventFilterDlg::GetPreferredSize() { return sizeHint(); }

bool CEventFilterDlg::IsApplyChecked() const { return apply_->isChecked(); }

void CEventFilterDlg::ReadControls()
{
    state_.from = from_->GetValue();
    state_.to = to_->GetValue();
    state_.firm = firm_->text();
    state_.wks = wks_->text();
    state_.category = category_->currentText();
    state_.severity = severity_->text();
    state_.in_msg = inMsg_->text();
    state_.out_msg = outMsg_->text();
    state_.mode = substring_->isChecked() ? 2 : 1;
}

void CEventFilterDlg::ShowValues()
{
    // The setters below emit the same change signals as typing does. Without this flag the first
    // of them would run OnEdited, which would read half-filled controls back into the state and
    // drop the applied mark.
    showing_ = true;
    from_->SetValue(state_.from);
    to_->SetValue(state_.to);
    firm_->setText(state_.firm);
    wks_->setText(state_.wks);
    const int category = category_->findText(state_.category, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // findText gives -1 for a category that is not in the list; it is shown as the blank entry.
    category_->setCurrentIndex(std::max(0, category));
    severity_->setText(state_.severity);
    inMsg_->setText(state_.in_msg);
    outMsg_->setText(state_.out_msg);
    exact_->setChecked(state_.mode != 2);
    // An auto-exclusive radio button that is checked ignores setChecked(false), so it is the check
    // on the other one that switches the pair.
    substring_->setChecked(state_.mode == 2);
    apply_->setChecked(state_.applied);
    showing_ = false;
}

void CEventFilterDlg::OnEdited()
{
    if (showing_) return;
    ReadControls();
    state_.Edited();
    apply_->setChecked(false);
}

void CEventFilterDlg::OnApply()
{
    // With no window to receive the filter nothing is applied, and the check that the click
    // flipped goes back to what the state says.
    if (!HasParentWindow()) {
        apply_->setChecked(state_.applied);
        return;
    }
    ReadControls();
    if (!EventSeverityTextValid(state_.severity)) {
        // Nothing is applied: the list keeps the filter it shows.
        apply_->setChecked(false);
        // The state was marked unapplied or left as it was, but no filter is built or sent on this
        // path; the focus goes to the field to correct.
        GetNotifier().MessageBox(QString::fromLatin1(kEventBadSeverityText).toStdU16String(), u"", BoxButtons::Ok,
                                 BoxIcon::Warning);
        severity_->setFocus();
        return;
    }
    const EventFilterRecord record = state_.Apply(now_());
    // This also sets the check again when Apply is clicked while already checked, since that click
    // has just cleared it.
    ShowValues(); // the pickers now show the range that was asked for
    Send(record);
}

void CEventFilterDlg::OnReset()
{
    // The controls are not read first: their values are about to be replaced by the reset state.
    const EventFilterRecord record = state_.Reset(now_());
    ShowValues();
    Send(record);
}

void CEventFilterDlg::Send(const EventFilterRecord& record)
{
    // Reset works as a plain push button, so the check left by its click is taken off here.
    reset_->setChecked(false);
    // The receiver gets the address of the caller's local record. It must be sent, not posted, or
    // the address would outlive the record.
    if (QWidget* parent = parentWidget())
        SendFeMessage(parent, UM_POSTOBJECT, reinterpret_cast<std::uintptr_t>(&record), 0);
}

// ---- EventListWnd -----------------------------------------------------------------------------

namespace {

// The window shows the newest event first: the highest row id at the top.
class NewestFirstEventCache final : public EventFilterCache {
public:
    using EventFilterCache::EventFilterCache;
    // Closed here while the CompareKeys override is still in force; once this destructor has
    // finished, virtual calls reach only the base class.
    ~NewestFirstEventCache() override { Close(); }

protected:
    int CompareKeys(const EventRow& a, const EventRow& b) const override
    {
        // Negative puts a before b: ids 12 and 7 give -1, so 12 stands above 7. Equal ids must
        // give 0, as they are the same key.
        return a.id == b.id ? 0 : (a.id > b.id ? -1 : 1);
    }
};

} // namespace

EventListWnd::EventListWnd(DSConnectionManager& manager, QWidget* parent)
    : HeaderedListWnd(0, new EventsColumnSet, parent), cache_(new NewestFirstEventCache(manager))
{
    GetList()->SetModel(cache_);
}

EventListWnd::~EventListWnd()
{
    // The list leaves the cache's listeners before the cache goes.
    GetList()->SetModel(nullptr);
    delete cache_;
}

// ---- CEventWnd --------------------------------------------------------------------------------

CEventWnd::CEventWnd(DSConnectionManager* manager, std::function<PackedTime()> now) : CFECurWnd(0)
{
    // The bar needs this window as its parent, since it sends its filters to parentWidget().
    bar_ = new CEventFilterDlg(this, std::move(now));
    bar_->Create();
    // Measured once; Layout and GetPreferredSize use this stored height from then on.
    barHeight_ = bar_->sizeHint().height();
    list_ = new EventListWnd(ManagerOf(manager), this);
    SetControlId(list_, 1000);
    list_->Create();
    Layout();
}

CEventWnd::~CEventWnd() = default;

CFEListWnd* CEventWnd::List() const { return list_ ? list_->GetList() : nullptr; }

QSize CEventWnd::GetPreferredSize() { return {std::max(400, bar_->sizeHint().width()), 200 + barHeight_}; }

LogFont CEventWnd::GetLogFont() { return list_ ? list_->GetLogFont() : CFECurWnd::GetLogFont(); }

std::intptr_t CEventWnd::OnMessage(FeMessage& m)
{
    if (m.message == UM_POSTOBJECT) {
        // A posted filter is looked for first. Only a message without a payload has its wparam
        // read as a record address, and a zero wparam changes nothing.
        if (auto posted = m.TakePayload<EventFilterPayload>()) {
            list_->Cache()->SetFilter(posted->record);
        } else if (m.wparam) {
            list_->Cache()->SetFilter(*reinterpret_cast<const EventFilterRecord*>(m.wparam));
        }
        return 0;
    }
    return CFECurWnd::OnMessage(m);
}

void CEventWnd::Layout()
{
    bar_->setGeometry(0, 0, width(), barHeight_);
    // A window lower than the bar gives the list height 0 instead of a negative one.
    list_->setGeometry(0, barHeight_, width(), std::max(0, height() - barHeight_));
}

void CEventWnd::resizeEvent(QResizeEvent* e)
{
    CFECurWnd::resizeEvent(e);
    Layout();
}
