/*
 * Provides three filter bars that sit over reference lists and report what the user filters by to
 * their parent window. Typed text is not sent per keystroke: each change restarts a shared pause
 * helper, and when it runs out the bar copies its controls into members and sends UM_NOTIFY with a
 * code for that filter. Check boxes and the list combo send at once. Controls are filled from the
 * members with signals blocked, so setting them from code does not look like input. A registration
 * function at the end ties each bar to the kind of list it serves.
 */
#include "RefFilterBars.h"

#include "ColumnSet.h"
#include "Controls.h"
#include "GlobalCaches.h"
#include "LookupControls.h"
#include "RefTabs.h"
#include "RegistryCaches.h"
#include "UiServices.h"
#include "WindowMessages.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// ---- Typing pause ----

TypingPause::TypingPause(QObject* owner, std::function<void()> onElapsed)
    : timer_(owner), onElapsed_(std::move(onElapsed))
{
    timer_.setSingleShot(true);
    timer_.setInterval(kTypingPauseMs);
    // The handler captures this object but is tied to owner, which is also the timer's parent.
    // This object must therefore be destroyed before owner deletes its children, as it is when it
    // is a member of owner.
    QObject::connect(&timer_, &QTimer::timeout, owner, [this] { onElapsed_(); });
}

// Starting a running QTimer begins its interval again, so a burst of changes ends in one call,
// counted from the last change.
void TypingPause::Restart() { timer_.start(); }

// Ends a running pause early. With no pause running it does nothing, so nothing is reported
// without a change before it.
void TypingPause::Elapse()
{
    if (!timer_.isActive())
        return;
    // Stopped before the call, so the same change is not reported a second time by the timer.
    timer_.stop();
    onElapsed_();
}

namespace {

QCheckBox* MakeCheck(QWidget* parent, int id)
{
    auto* box = new QCheckBox(QStringLiteral("Show deleted"), parent);
    SetControlId(box, id);
    return box;
}

QLineEdit* MakeEdit(QWidget* parent, int id)
{
    auto* edit = new QLineEdit(parent);
    SetControlId(edit, id);
    edit->setPlaceholderText(QStringLiteral("Filter"));
    return edit;
}

// A bar sends only while it has a live parent window.
bool HasLiveParent(const QWidget* bar) { return bar->parentWidget() != nullptr; }

// The "List:" combo. A refill that no longer offers the chosen list (its registry rows were deleted)
// would leave the combo blank while the list window still filters by that name: it chooses the empty
// item instead and says so, so that the list shows all rows again.
class ListNameCombo final : public LookupComboBox {
public:
    ListNameCombo(DSTableBase* table, QWidget* parent, std::function<void()> onChoiceGone)
        : LookupComboBox(table, 0, 0, parent), onChoiceGone_(std::move(onChoiceGone))
    {
    }

    // Runs the normal refill, then acts only if it leaves items but no current one.
    void Refill() override
    {
        const int before = currentIndex();
        LookupComboBox::Refill();
        if (currentIndex() >= 0 || count() == 0)
            return;
        {
            // The bar sends code 36 on currentIndexChanged. Blocking it here leaves onChoiceGone_
            // as the single report of this change.
            const QSignalBlocker quiet(this);
            setCurrentIndex(0);
        }
        // Index 0 is a real choice only when no empty item is offered. With the empty item on, a
        // former index of 3 counts as a lost choice, while 0 and -1 do not.
        const bool hadChoice = before > 0 || (before == 0 && !AddEmptyItem());
        if (hadChoice && onChoiceGone_)
            onChoiceGone_();
    }

    // The bar lets go before its members go (a refill while its children are deleted finds none).
    void Forget() { onChoiceGone_ = nullptr; }

private:
    // Empty after Forget, so it is tested before each call.
    std::function<void()> onChoiceGone_;
};

} // namespace

// ---- Instrument bar ----

CIssueFilterDlg::CIssueFilterDlg(QWidget* parent, DSTableBase* lists)
    : CFECurDlg(0, parent), pause_(this, [this] {
          // Reads all three controls, not just the edit, so the members agree with the screen when
          // the parent gets the address of text_.
          UpdateData(true);
          Send(40, reinterpret_cast<std::intptr_t>(&text_));
      })
{
    checkBox_ = MakeCheck(this, kCheckId);
    // Does the same as the currentIndexChanged handler below, which stays silent here because the
    // combo's signals are blocked during the reset.
    lists_ = new ListNameCombo(lists ? lists : theListCache, this, [this] {
        UpdateData(true);
        Send(36, reinterpret_cast<std::intptr_t>(&listName_));
    });
    lists_->SetAddEmptyItem(true);
    SetControlId(lists_, kListComboId);
    lists_->Refill();
    edit_ = MakeEdit(this, kTextId);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->addWidget(checkBox_);
    row->addWidget(new QLabel(QStringLiteral("List:"), this));
    row->addWidget(lists_, 1);
    row->addWidget(edit_, 2);
    // Runs before the connections are made, so building the bar sends nothing.
    UpdateData(false);

    QObject::connect(lists_, &QComboBox::currentIndexChanged, this, [this] {
        UpdateData(true);
        Send(36, reinterpret_cast<std::intptr_t>(&listName_));
    });
    // clicked comes from the user and not from setChecked. Code 41 carries the state itself, 0 or
    // 1, where 36 and 40 carry the address of a string.
    QObject::connect(checkBox_, &QCheckBox::clicked, this, [this] {
        UpdateData(true);
        Send(41, static_cast<std::intptr_t>(check_));
    });
    QObject::connect(edit_, &QLineEdit::textChanged, this, [this] { pause_.Restart(); });
}

// The cast holds because the constructor only ever stores a ListNameCombo in lists_.
CIssueFilterDlg::~CIssueFilterDlg() { static_cast<ListNameCombo*>(lists_)->Forget(); }

// True copies the controls into the members, false the members into the controls.
bool CIssueFilterDlg::UpdateData(bool saveAndValidate)
{
    if (saveAndValidate) {
        check_ = checkBox_->isChecked() ? 1 : 0;
        text_ = edit_->text();
        DDX_LookupCombo(true, *lists_, listName_);
    } else {
        // Without the blockers, setText would start the typing pause and a new combo index would
        // send code 36.
        const QSignalBlocker a(checkBox_), b(edit_), c(lists_);
        checkBox_->setChecked(check_ != 0);
        edit_->setText(text_);
        DDX_LookupCombo(false, *lists_, listName_);
    }
    return true;
}

void CIssueFilterDlg::Send(std::uintptr_t code, std::intptr_t lparam)
{
    if (HasLiveParent(this))
        SendFeMessage(parentWidget(), UM_NOTIFY, code, lparam);
}

// ---- Firm bar ----

CFirmFilterDlg::CFirmFilterDlg(QWidget* parent)
    : CFECurDlg(0, parent), pause_(this, [this] {
          UpdateData(true);
          Send(UM_NOTIFY, 39, reinterpret_cast<std::intptr_t>(&text_));
      })
{
    checkBox_ = MakeCheck(this, kCheckId);
    edit_ = MakeEdit(this, kTextId);
    auto* limits = new QPushButton(QStringLiteral("Limits"), this);
    auto* import = new QPushButton(QStringLiteral("Import..."), this);
    auto* exportButton = new QPushButton(QStringLiteral("Export..."), this);
    SetControlId(limits, kLimitsId);
    SetControlId(import, kImportId);
    SetControlId(exportButton, kExportId);
    // The firm list takes no action on what these send, and no limits file format exists: with
    // nothing behind them the three commands are disabled.
    for (QPushButton* button : {limits, import, exportButton}) button->setEnabled(false);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->addWidget(checkBox_);
    row->addWidget(edit_, 1);
    row->addWidget(limits);
    row->addWidget(import);
    row->addWidget(exportButton);
    UpdateData(false);

    QObject::connect(checkBox_, &QCheckBox::clicked, this, [this] {
        UpdateData(true);
        // Here lparam is the address of check_, unlike the instrument bar's code 41, which passes
        // the value.
        Send(UM_NOTIFY, 37, reinterpret_cast<std::intptr_t>(&check_));
    });
    QObject::connect(edit_, &QLineEdit::textChanged, this, [this] { pause_.Restart(); });
    QObject::connect(limits, &QPushButton::clicked, this, [this] { OnLimits(); });
    QObject::connect(import, &QPushButton::clicked, this, [this] { OnImport(); });
    QObject::connect(exportButton, &QPushButton::clicked, this, [this] { OnExport(); });
}

bool CFirmFilterDlg::UpdateData(bool saveAndValidate)
{
    if (saveAndValidate) {
        check_ = checkBox_->isChecked() ? 1 : 0;
        text_ = edit_->text();
    } else {
        const QSignalBlocker a(checkBox_), b(edit_);
        checkBox_->setChecked(check_ != 0);
        edit_->setText(text_);
    }
    return true;
}

// Takes the message as well, since the limits commands use messages of their own instead of
// UM_NOTIFY.
void CFirmFilterDlg::Send(unsigned message, std::uintptr_t wparam, std::intptr_t lparam)
{
    if (HasLiveParent(this))
        SendFeMessage(parentWidget(), message, wparam, lparam);
}

QString LimitsFileFilter() { return QStringLiteral("Text Files (*.txt *.csv);;All Files (*)"); }

void CFirmFilterDlg::OnLimits() { Send(UM_LIMITSCOMMAND, 0, 0); }

void CFirmFilterDlg::OnImport()
{
    const auto path = GetDialogService().GetOpenFileName(this, QString(), QString(), LimitsFileFilter());
    if (!path)
        return; // cancelled: nothing is sent
    // The receiver gets the address of this local, so it must copy the path if it needs it after
    // the call returns.
    const QString chosen = *path;
    Send(UM_LIMITSIMPORT, reinterpret_cast<std::uintptr_t>(&chosen), 0);
}

void CFirmFilterDlg::OnExport()
{
    const auto path =
        GetDialogService().GetSaveFileName(this, QString(), QStringLiteral("Limits.csv"), LimitsFileFilter());
    if (!path)
        return;
    const QString chosen = *path;
    Send(UM_LIMITSEXPORT, reinterpret_cast<std::uintptr_t>(&chosen), 0);
}

// ---- Workstation bar ----

const QStringList& WksFilterBar::ColumnTitles()
{
    // The order fixes both which edit belongs to which column and the order of the fields in
    // FilterText.
    static const QStringList titles = {QStringLiteral("Firm"), QStringLiteral("Wks"), QStringLiteral("Property"),
                                       QStringLiteral("Versions"), QStringLiteral("Language")};
    return titles;
}

WksFilterBar::WksFilterBar(QWidget* parent)
    : FeWidget(parent), pause_(this, [this] {
          if (!HasLiveParent(this))
              return;
          // texts_ follows the edits only when the pause ends, so FilterText can lag behind what
          // is on screen while the user types.
          for (std::size_t i = 0; i < edits_.size(); ++i)
              texts_[i] = edits_[i]->text();
          const QString text = FilterText();
          SendFeMessage(parentWidget(), UM_NOTIFY, 44, reinterpret_cast<std::intptr_t>(&text));
      })
{
    for (std::size_t i = 0; i < edits_.size(); ++i) {
        edits_[i] = new QLineEdit(this);
        SetControlId(edits_[i], kEditIds[i]);
        // Left and width last only until PlaceEdits aligns the edit with its column; top 2 and
        // height 22 are kept.
        edits_[i]->setGeometry(0, 2, 60, 22);
        QObject::connect(edits_[i], &QLineEdit::textChanged, this, [this] { pause_.Restart(); });
    }
    // 2 above the edits, 22 for their height and 2 below.
    setMinimumHeight(26);
}

// Empty texts keep their place, so the receiver can tell fields apart by position: "A", nothing
// and "B" in the first three give a text starting "A;;B".
QString WksFilterBar::FilterText() const
{
    QStringList parts;
    for (const QString& t : texts_)
        parts << t;
    return parts.join(QLatin1Char(';'));
}

// Lines each edit up with its column, found by title. It has to run again whenever the columns or
// their widths change.
void WksFilterBar::PlaceEdits()
{
    for (std::size_t i = 0; i < edits_.size(); ++i) {
        QLineEdit* edit = edits_[i];
        // Without columns, each edit is treated as having no visible column and is hidden.
        const int column = columns_ ? columns_->FindVisible(ColumnTitles()[static_cast<int>(i)]) : -1;
        if (column < 0) {
            if (edit->isVisible() || !edit->isHidden())
                edit->hide();
            const QSignalBlocker quiet(edit); // emptying a hidden edit is no typing
            edit->clear();
            // Cleared by hand because the blocked signal starts no pause that would copy the empty
            // edit. A column out of sight then adds only an empty field to the filter text.
            texts_[i].clear();
            continue;
        }
        // A column at left 120 and 80 wide puts its edit at 120, also 80 wide.
        const QRect r = columns_->GetColumnRect(column);
        edit->setGeometry(r.left(), edit->y(), r.width(), edit->height());
        edit->show();
        edit->update();
    }
    update();
}

void WksFilterBar::resizeEvent(QResizeEvent* e)
{
    FeWidget::resizeEvent(e);
    PlaceEdits();
}

// ---- Registration ----

void RegisterRefFilterBars()
{
    // In each factory the window is both the Qt parent, which deletes the bar, and the receiver of
    // its messages.
    RegisterRefFilterBar(RefFilterBarKind::Instruments,
                         [](const RefFilterBarContext& c) -> QWidget* { return new CIssueFilterDlg(c.window); });
    RegisterRefFilterBar(RefFilterBarKind::Firms,
                         [](const RefFilterBarContext& c) -> QWidget* { return new CFirmFilterDlg(c.window); });
    RegisterRefFilterBar(RefFilterBarKind::Workstations, [](const RefFilterBarContext& c) -> QWidget* {
        auto* bar = new WksFilterBar(c.window);
        // Columns are passed separately from the constructor, and PlaceEdits needs them to show
        // any edit.
        bar->SetColumns(c.columns);
        return bar;
    });
}
