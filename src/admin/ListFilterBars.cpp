/*
 * Puts a row of controls above a list window, turns the user's choices into filter records posted
 * to that window, and mirrors the filter the window hands back. Table notices are folded into one
 * posted message, and the refill it triggers rebuilds the combos and restores their selection.
 * After a refill the trades and orders bars post their filter again; the reports bar does not.
 * Texts, mode and mask are read from the profile at construction and written back at destruction.
 * CreateBar has to come before any use of the controls, and the destructor leaves the tables.
 */
#include "ListFilterBars.h"

#include "AlertItem.h"
#include "CFEDataObject.h"
#include "ClipboardTarget.h"
#include "Controls.h"
#include "CurWnd.h"
#include "CurrencyLists.h"
#include "DSConnectionManager.h"
#include "DSTableBase.h"
#include "GlobalCaches.h"
#include "IssueGroups.h"
#include "IssueRow.h"
#include "LookupControls.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "ViewFunctions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {


// Column 0 of every selectable row of the table, in cache order, under its lock.
void FillNames(LookupComboBoxBase* box, DSTableBase* table)
{
    // Signals stay blocked while the list is rebuilt, so the passing changes of the current item
    // reach nobody; callers set the selection afterwards. With a null table the box ends up empty.
    const QSignalBlocker quiet(box);
    box->clear();
    if (!table) return;
    // The lock is held over the whole loop: the row count and the selected row are state of the
    // table and must not change between SelectRow and GetCellText.
    DSLockGuard lock(table->GetManager(), "ListFilterBar::FillNames");
    const std::int32_t count = table->GetRowCount();
    QString name;
    for (std::int32_t i = 0; i < count; ++i) {
        // A row that cannot be selected is left out, so an item's index in the box may be lower
        // than its row number and must not be used as one.
        if (!table->SelectRow(i)) continue;
        // The string is reused for every row; emptying it keeps the previous row's name from
        // carrying over.
        name.clear();
        table->GetCellText(0, name, nullptr);
        box->addItem(name);
    }
}

// The item equal to the text ignoring case, or no selection.
void SelectIgnoringCase(LookupComboBoxBase* box, const QString& text)
{
    // An empty text matches nothing, not even an empty item, and ends in no selection. With
    // several items that differ only in case, the first one wins.
    const QSignalBlocker quiet(box);
    for (int i = 0; i < box->count(); ++i)
        if (!text.isEmpty() && box->itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
            box->setCurrentIndex(i);
            return;
        }
    box->setCurrentIndex(-1);
}

// Selects from code with the combo's signals blocked, so that restoring or mirroring a choice is
// not taken for a new one.
void SelectExactQuietly(LookupComboBoxBase* box, const QString& text)
{
    const QSignalBlocker quiet(box);
    box->SelectExact(-1, text);
}

// The guard is a temporary, so it covers just this one write and is released at the end of the
// statement.
void WriteKey(const char16_t* section, const char16_t* key, const QString& value)
{
    WindowProfileWriteGuard().Write(section, key, value.toStdU16String());
}

// The report kinds of the mask, in bit order: the own firm's and the contra firm's side of each
// repo step, then the buy and sell sides of the five report types.
const char* const kKindTexts[TypeMaskDlg::kBits] = {
    "Repo close, contra",  "Repo open, contra",   "Repo 5 own / 6 contra", "Repo 1 own / 2 contra",
    "Repo 6 own / 5 contra", "Repo 2 own / 1 contra", "Buy A", "Buy B", "Buy C", "Buy I", "Buy Q",
    "Repo close, own",     "Repo open, own",      "Sell A", "Sell B", "Sell C", "Sell I", "Sell Q"};

} // namespace

// ---- TypeMaskDlg ----------------------------------------------------------------------------------

const std::array<int, TypeMaskDlg::kBits> TypeMaskDlg::kCheckIds = {
    5972, 5973, 5627, 5974, 5626, 5971, 5965, 5624, 5964, 5966, 5963, 5975, 5976, 5969, 5625, 5968, 5970, 5967};

// Box i stands for bit i of the mask, and its object name is its control id as decimal text. The
// boxes start unticked; the caller passes the current mask through SetMask before showing the
// dialog.
TypeMaskDlg::TypeMaskDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Report Types"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    for (int i = 0; i < kBits; ++i) {
        checks_[std::size_t(i)] = new QCheckBox(QString::fromLatin1(kKindTexts[i]), this);
        checks_[std::size_t(i)]->setObjectName(QString::number(kCheckIds[std::size_t(i)]));
        // The grid fills column by column with six boxes each: bit 7 goes to row 1, column 1, and
        // bit 17 to row 5, column 2.
        grid->addWidget(checks_[std::size_t(i)], i % 6, i / 6);
    }
    layout->addLayout(grid);
    auto* row = new QHBoxLayout;
    auto* all = new QPushButton(QStringLiteral("All"), this);
    all->setObjectName(QString::number(kAllId));
    auto* none = new QPushButton(QStringLiteral("None"), this);
    none->setObjectName(QString::number(kNoneId));
    row->addWidget(all);
    row->addWidget(none);
    row->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    row->addWidget(buttons);
    layout->addLayout(row);
    // With 18 bits, (1 << 18) - 1 is 0x3FFFF, which has every box's bit set.
    QObject::connect(all, &QPushButton::clicked, this, [this] { SetMask((1 << kBits) - 1); });
    QObject::connect(none, &QPushButton::clicked, this, [this] { SetMask(0); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Only bits 0 to 17 are looked at. A mask of -1 therefore ticks every box, and GetMask then gives
// back 0x3FFFF rather than -1.
void TypeMaskDlg::SetMask(std::int32_t mask)
{
    for (int i = 0; i < kBits; ++i) checks_[std::size_t(i)]->setChecked((mask >> i) & 1);
}

// Ticked boxes 0 and 3 give 1 + 8 = 9. The result lies between 0 and 0x3FFFF, so it cannot collide
// with -1, which the reports bar uses for "no mask".
std::int32_t TypeMaskDlg::GetMask() const
{
    std::int32_t mask = 0;
    for (int i = 0; i < kBits; ++i)
        if (checks_[std::size_t(i)]->isChecked()) mask |= 1 << i;
    return mask;
}

// ---- ListFilterBar -------------------------------------------------------------------------------

// The notices come on the messaging thread under the Data-Server lock: they only schedule a refill.
const TableListener ListFilterBar::kListener = {
    [](void* c) { static_cast<ListFilterBar*>(c)->ScheduleRefill(); },
    [](void* c, std::int32_t, std::int32_t) { static_cast<ListFilterBar*>(c)->ScheduleRefill(); },
    [](void* c, std::int32_t) { static_cast<ListFilterBar*>(c)->ScheduleRefill(); },
    [](void* c, std::int32_t) { static_cast<ListFilterBar*>(c)->ScheduleRefill(); },
    [](void*, std::int32_t) {},
};

// A reset of the base currencies gives a bar without a defined rate the currency "USD".
const TableListener ListFilterBar::kCurrencyListener = {
    [](void* c) { PostFeMessage(static_cast<ListFilterBar*>(c)->selfId_, UM_NOTIFY, NOTIFY_REFILL + 1, 0); },
    [](void*, std::int32_t, std::int32_t) {},
    [](void*, std::int32_t) {},
    [](void*, std::int32_t) {},
    [](void*, std::int32_t) {},
};

// The window id is stored once because the table listeners run on another thread: they post to
// this id and leave the widgets alone. Both kinds of notice arrive as UM_NOTIFY and are told apart
// by wparam.
ListFilterBar::ListFilterBar(DSTableBase* issues, DSTableBase* firms)
    : CFECurDlg(FEW_RATE), issues_(issues), firms_(firms)
{
    selfId_ = Id();
    HandleMessage(UM_NOTIFY, [this](FeMessage& m) -> std::intptr_t {
        if (m.wparam == NOTIFY_REFILL) {
            // The flag is lowered before the refill, not after it. A notice that arrives while
            // Refill is running then posts another message; lowered afterwards, that change could
            // be missed.
            refillPosted_ = false;
            Refill();
        } else if (m.wparam == NOTIFY_REFILL + 1 && GetViewRate().IsUndefined()) {
            const QString usd = QStringLiteral("USD");
            // The message carries the address of a local string, so it has to be sent and handled
            // before this block ends; a posted message would find the string gone.
            SendFeMessage(this, UM_SETVIEWCURRENCY, reinterpret_cast<std::uintptr_t>(&usd));
        }
        return 0;
    });
}

// The derived part is already destroyed here while the listeners are still joined. That works
// because a notice touches only refillPosted_ and selfId_, which belong to this class, and calls
// no virtual method.
ListFilterBar::~ListFilterBar() { Leave(); }

// The base class handles the message first; the label changes only when it returns nonzero for the
// new currency, and shows what GetViewCurrency then holds.
std::intptr_t ListFilterBar::OnMessage(FeMessage& m)
{
    const std::intptr_t result = CFECurDlg::OnMessage(m);
    // The currency the base took is shown beside the controls.
    if (m.message == UM_SETVIEWCURRENCY && result) SetCurrencyText(GetViewCurrency());
    return result;
}

// The order matters: the parent must be set before the first record is posted, since Post sends to
// it, and the instrument combo must exist before BuildControls, which places and connects it.
void ListFilterBar::CreateBar(QWidget* parent)
{
    // Clearing the window-type bits makes the bar a child widget inside the list window instead of
    // a window of its own.
    setParent(parent, windowFlags() & ~Qt::WindowType_Mask);
    // A null instrument table is replaced here rather than in the constructor, so the global cache
    // is read as it stands when the bar is built.
    if (!issues_) issues_ = theIssueCache;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(6);
    issueBox_ = new LookupComboBoxBase(this);
    SetControlId(issueBox_, kIssueBoxId);
    issueBox_->setMinimumContentsLength(12);
    issueBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    BuildControls(row);
    currencyLabel_ = new QLabel(this);
    SetControlId(currencyLabel_, kCurrencyTextId);
    currencyLabel_->setMinimumWidth(40);
    row->addWidget(currencyLabel_);
    row->addStretch(1);
    Create();
    PostFirstRecord();
    // Without an instrument table nothing is joined, not even the firm or currency table, and
    // joined_ stays false so that Leave has nothing to undo.
    if (issues_) {
        DSLockGuard lock(issues_->GetManager(), "ListFilterBar::Join");
        issues_->AddListener(&kListener, this);
        if (firms_) firms_->AddListener(&kListener, this);
        if (theBaseCurrencyCache) theBaseCurrencyCache->AddListener(&kCurrencyListener, this);
        joined_ = true;
    }
    // Scheduled after joining: rows that came earlier are read by this first refill, and later
    // ones bring their own notice.
    ScheduleRefill();
}

// The flag makes a second call do nothing. Listeners are removed by the same context pointer they
// were added with, under the same lock.
void ListFilterBar::Leave()
{
    if (!joined_) return;
    joined_ = false;
    DSLockGuard lock(issues_->GetManager(), "ListFilterBar::Leave");
    issues_->RemoveListener(this);
    if (firms_) firms_->RemoveListener(this);
    if (theBaseCurrencyCache) theBaseCurrencyCache->RemoveListener(this);
}

// The atomic exchange returns the old value, so only the caller that turns false into true posts.
// A burst of 500 notices before the refill runs gives one message.
void ListFilterBar::ScheduleRefill()
{
    if (!refillPosted_.exchange(true)) PostFeMessage(selfId_, UM_NOTIFY, NOTIFY_REFILL, 0);
}

// The chosen text is saved first because FillNames empties the box, and an index would not survive
// rows being added or removed. RefillFirms and AfterRefill run last, so a derived bar can replace
// this selection with its own remembered text.
void ListFilterBar::Refill()
{
    if (!issueBox_) return;
    const QString chosen = issueBox_->currentIndex() >= 0 ? issueBox_->currentText() : QString();
    FillNames(issueBox_, issues_);
    SelectExactQuietly(issueBox_, chosen);
    RefillFirms();
    AfterRefill();
}

void ListFilterBar::SetCurrencyText(const QString& text)
{
    currencyText_ = text;
    if (currencyLabel_) currencyLabel_->setText(text);
}

// Ownership of the record moves into the message. When the parent is no FeWindow, nothing is sent
// and the record is freed on return.
void ListFilterBar::Post(std::unique_ptr<PostPayload> record)
{
    FeWindow* parent = AsFeWindow(parentWidget());
    if (!parent) return;
    PostFeMessage(parent->Id(), UM_POSTOBJECT, 0, 0, std::move(record));
}

// The result says only that a drag was started, not whether the row was dropped anywhere.
bool ListFilterBar::DragIssue()
{
    if (!issueBox_ || issueBox_->currentIndex() < 0) return false;
    StartIssueNameDrag(issueBox_->currentText());
    return true;
}

// A press that a child control accepts does not arrive here, so the drag starts from the parts of
// the bar around the combos and buttons.
void ListFilterBar::mousePressEvent(QMouseEvent* e)
{
    CFECurDlg::mousePressEvent(e);
    if (e->button() == Qt::LeftButton) DragIssue();
}

// ---- CTradesFilterDlg ----------------------------------------------------------------------------

CTradesFilterDlg::CTradesFilterDlg(const char16_t* section, DSTableBase* issues)
    : ListFilterBar(issues, nullptr), section_(section),
      settingsKey_(std::u16string_view(section) == u"TradesFilter" ? QStringLiteral("CTradesFilterDlg")
                                                                    : QStringLiteral("CAllQuotesFilterDlg"))
{
    // The section name is kept as a bare pointer and used again in the destructor, so it must
    // outlive the bar, as the string literals passed by the constructors do.
    const ProfileFile profile = AppProfile();
    text_ = QStringView(profile.GetString(section_, u"Issue", u"")).toString();
    mode_ = profile.GetInt(section_, u"IsGroup", NoFilter);
    // A missing key already gives NoFilter; a stored number outside 0 to 2, such as 7, is turned
    // into it as well, because mode_ is compared with the radio buttons' indexes.
    if (mode_ < Instrument || mode_ > NoFilter) mode_ = NoFilter;
    HandleCommand(kInstrumentRadioId, [this] { SetModeAndPost(Instrument, true); });
    HandleCommand(kGroupRadioId, [this] { SetModeAndPost(Group, true); });
    HandleCommand(kNoFilterRadioId, [this] { SetModeAndPost(NoFilter, true); });
    HandleCommand(kEditGroupsCommand, [this] {
        if (!issues_ || EditGroupsFromSource(this, *issues_, 0, 13, 1, GetIssueGroups(),
                                             QStringLiteral("Advanced Trades Filter")) != 1)
            return;
        // The combo is rebuilt before OnGroupSelected runs, because that method turns the combo's
        // index into a position in the edited group list.
        ReloadGroups();
        mode_ = Group;
        ShowMode();
        OnGroupSelected();
    });
}

// One key holds either an instrument or a group name; IsGroup tells the next start which of the
// two it is.
CTradesFilterDlg::~CTradesFilterDlg()
{
    WriteKey(section_, u"Issue", text_);
    WriteKey(section_, u"IsGroup", QString::number(mode_));
}

// The index of each radio button equals its Mode value. Clicks go through ExecuteCommand to the
// handlers set in the constructor. Qt emits clicked for the user's clicks but not for setChecked,
// so ShowMode triggers no command.
void CTradesFilterDlg::BuildControls(QHBoxLayout* row)
{
    const char* captions[3] = {"Instrument", "Group", "All"};
    const int ids[3] = {kInstrumentRadioId, kGroupRadioId, kNoFilterRadioId};
    auto* group = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        radios_[std::size_t(i)] = new QRadioButton(QString::fromLatin1(captions[i]), this);
        SetControlId(radios_[std::size_t(i)], ids[i]);
        group->addButton(radios_[std::size_t(i)], i);
        const unsigned id = static_cast<unsigned>(ids[i]);
        QObject::connect(radios_[std::size_t(i)], &QRadioButton::clicked, this, [this, id] { ExecuteCommand(*this, id); });
    }
    row->addWidget(radios_[0]);
    row->addWidget(issueBox_);
    row->addWidget(radios_[1]);
    groupBox_ = new DropDownLookupCombo(this, [this] { ReloadGroups(); });
    SetControlId(groupBox_, kGroupBoxId);
    groupBox_->setMinimumContentsLength(12);
    groupBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    row->addWidget(groupBox_);
    auto* edit = new QPushButton(QStringLiteral("Groups..."), this);
    SetControlId(edit, static_cast<int>(kEditGroupsCommand));
    QObject::connect(edit, &QPushButton::clicked, this, [this] { ExecuteCommand(*this, kEditGroupsCommand); });
    row->addWidget(edit);
    row->addWidget(radios_[2]);
    // Qt emits activated only when the user picks an item, so selections set from code during a
    // refill or in ApplyFilter do not post a record.
    QObject::connect(issueBox_, &QComboBox::activated, this, [this](int) { OnIssueSelected(); });
    QObject::connect(groupBox_, &QComboBox::activated, this, [this](int) { OnGroupSelected(); });
}

// The first record is made from the stored text alone. The stored group must be selected here
// already: in Group mode the first refill calls OnGroupSelected, which would clear the text if it
// found no selection.
void CTradesFilterDlg::PostFirstRecord()
{
    Post(std::make_unique<FilterSelectionPayload>(FilterSelection(text_)));
    ReloadGroups();
    SelectExactQuietly(groupBox_, text_);
    ShowMode();
}

void CTradesFilterDlg::AfterRefill()
{
    // Every refill posts the current filter again (the first one the stored mode's record).
    if (mode_ == Instrument) SelectExactQuietly(issueBox_, text_);
    // Passing the current mode again goes through the same path as a click, so text, enabled
    // controls and radio buttons are brought into line too.
    SetModeAndPost(mode_, true);
}

// Item 0 is an empty line, so group k of the list sits at index k + 1; OnGroupSelected relies on
// this shift. The flag "had" keeps a chosen empty line apart from no selection at all, since both
// give an empty text.
void CTradesFilterDlg::ReloadGroups()
{
    if (!groupBox_) return;
    const bool had = groupBox_->currentIndex() >= 0;
    const QString remembered = had ? groupBox_->currentText() : QString();
    const QSignalBlocker quiet(groupBox_);
    groupBox_->clear();
    groupBox_->addItem(QString());
    for (const FilterSelection& g : GetIssueGroups()) groupBox_->addItem(g.text);
    if (had) groupBox_->SelectExact(-1, remembered);
    else groupBox_->setCurrentIndex(-1);
}

// With post set, this calls OnIssueSelected or OnGroupSelected, which call back with post false;
// that flag is what ends the recursion. A mode outside 0 to 2 is ignored and changes nothing.
void CTradesFilterDlg::SetModeAndPost(int mode, bool post)
{
    if (mode < Instrument || mode > NoFilter) return;
    mode_ = mode;
    if (issueBox_) issueBox_->setEnabled(mode == Instrument);
    if (groupBox_) groupBox_->setEnabled(mode == Group);
    if (post) {
        if (mode == Instrument) OnIssueSelected();
        else if (mode == Group) OnGroupSelected();
        else {
            text_.clear();
            Post(std::make_unique<FilterSelectionPayload>(FilterSelection(QString())));
        }
    }
    ShowMode();
}

// Qt does not let the checked button of an exclusive group be unchecked directly. Going from mode
// 0 to 1, the false for button 0 has no effect; checking button 1 then releases it.
void CTradesFilterDlg::ShowMode()
{
    for (int i = 0; i < 3; ++i)
        if (radios_[std::size_t(i)]) {
            const QSignalBlocker quiet(radios_[std::size_t(i)]);
            radios_[std::size_t(i)]->setChecked(i == mode_);
        }
}

void CTradesFilterDlg::OnIssueSelected()
{
    // With nothing selected the text is dropped and no record is posted, so the window hears
    // nothing until an instrument is picked.
    if (!issueBox_ || issueBox_->currentIndex() < 0) {
        text_.clear();
        return;
    }
    text_ = issueBox_->currentText();
    SetModeAndPost(Instrument, false);
    Post(std::make_unique<FilterSelectionPayload>(FilterSelection(text_)));
}

// Index 0 is the empty line and posts an empty filter, while the mode stays Group. Index 3 posts
// groups[2]. The size test covers a group list that has become shorter since the combo was filled.
void CTradesFilterDlg::OnGroupSelected()
{
    const int index = groupBox_ ? groupBox_->currentIndex() : -1;
    if (index < 0) {
        text_.clear();
        return;
    }
    text_ = groupBox_->itemText(index);
    SetModeAndPost(Group, false);
    const std::vector<FilterSelection>& groups = GetIssueGroups();
    if (index == 0 || std::size_t(index - 1) >= groups.size())
        Post(std::make_unique<FilterSelectionPayload>(FilterSelection(QString())));
    else
        Post(std::make_unique<FilterSelectionPayload>(groups[std::size_t(index - 1)]));
}

// Only mirrors what the window applied: nothing is posted back, so window and bar cannot keep
// answering each other. mode_ and the radio buttons are left as they are; SetMode changes those.
void CTradesFilterDlg::ApplyFilter(const FilterSelection& record)
{
    if (record.mode == FilterSelection::Group) {
        const QSignalBlocker quiet(groupBox_);
        int found = -1;
        for (int i = 0; i < groupBox_->count() && found < 0; ++i)
            if (groupBox_->itemText(i).startsWith(record.text)) found = i;
        groupBox_->setCurrentIndex(found);
        // The text is taken even when no item matched, so it is still the one saved at the end.
        text_ = record.text;
    } else if (record.mode == FilterSelection::Single && !record.text.isEmpty()) {
        SelectExactQuietly(issueBox_, record.text);
        text_ = record.text;
    }
}

// ---- CReportsFilterDlg ---------------------------------------------------------------------------

CReportsFilterDlg::CReportsFilterDlg(DSTableBase* issues, DSTableBase* firms)
    : ListFilterBar(issues, firms ? firms : theFirmCache)
{
    const ProfileFile profile = AppProfile();
    issueText_ = QStringView(profile.GetString(u"ReportsFilter", u"Issue", u"")).toString();
    contraText_ = QStringView(profile.GetString(u"ReportsFilter", u"Contra", u"")).toString();
    useMask_ = profile.GetInt(u"ReportsFilter", u"UseAct", 0) != 0;
    mask_ = profile.GetInt(u"ReportsFilter", u"Act", 0);
    HandleCommand(kNoFilterId, [this] { OnNoFilter(); });
    // The box has already changed state when its command runs, so its new state is what gets
    // passed on.
    HandleCommand(kUseMaskId, [this] { OnUseMask(useMaskBox_ && useMaskBox_->isChecked()); });
    // The dialog works on its own copy of the mask; closing it with Cancel leaves mask_ untouched.
    HandleCommand(kMaskButtonId, [this] {
        TypeMaskDlg dialog(this);
        dialog.SetMask(mask_);
        if (dialog.exec() == QDialog::Accepted) OnMaskChosen(dialog.GetMask());
    });
}

// The mask is saved even while it is switched off, so the chosen kinds are there again when the
// box is next ticked.
CReportsFilterDlg::~CReportsFilterDlg()
{
    WriteKey(u"ReportsFilter", u"Issue", issueText_);
    WriteKey(u"ReportsFilter", u"Contra", contraText_);
    WriteKey(u"ReportsFilter", u"Act", QString::number(mask_));
    WriteKey(u"ReportsFilter", u"UseAct", QString::number(useMask_ ? 1 : 0));
}

void CReportsFilterDlg::BuildControls(QHBoxLayout* row)
{
    row->addWidget(new QLabel(QStringLiteral("Instrument"), this));
    row->addWidget(issueBox_);
    row->addWidget(new QLabel(QStringLiteral("Contra"), this));
    contraBox_ = new LookupComboBoxBase(this);
    SetControlId(contraBox_, kContraBoxId);
    contraBox_->setMinimumContentsLength(10);
    contraBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    row->addWidget(contraBox_);
    noFilter_ = new QCheckBox(QStringLiteral("All"), this);
    SetControlId(noFilter_, kNoFilterId);
    row->addWidget(noFilter_);
    useMaskBox_ = new QCheckBox(QStringLiteral("Types"), this);
    SetControlId(useMaskBox_, kUseMaskId);
    row->addWidget(useMaskBox_);
    auto* maskButton = new QPushButton(QStringLiteral("Types..."), this);
    SetControlId(maskButton, kMaskButtonId);
    row->addWidget(maskButton);
    QObject::connect(issueBox_, &QComboBox::activated, this, [this](int) { OnIssueSelected(); });
    QObject::connect(contraBox_, &QComboBox::activated, this, [this](int) { OnContraSelected(); });
    QObject::connect(noFilter_, &QCheckBox::clicked, this, [this] { ExecuteCommand(*this, kNoFilterId); });
    QObject::connect(useMaskBox_, &QCheckBox::clicked, this, [this] { ExecuteCommand(*this, kUseMaskId); });
    QObject::connect(maskButton, &QPushButton::clicked, this, [this] { ExecuteCommand(*this, kMaskButtonId); });
}

// The record gets its mask from GetActMask: with mask_ at 5 it carries 5 while the types box is
// on, and -1 while it is off.
void CReportsFilterDlg::PostFirstRecord()
{
    {
        const QSignalBlocker quiet(useMaskBox_);
        useMaskBox_->setChecked(useMask_);
    }
    ShowButtons();
    Post(std::make_unique<ReportsFilterRecord>(issueText_, contraText_, GetActMask()));
}

// Runs inside Refill after the instrument combo was restored, and selects the instrument again
// from issueText_, because this bar goes by its remembered texts rather than by what the combo
// showed.
void CReportsFilterDlg::RefillFirms()
{
    if (!contraBox_) return;
    FillNames(contraBox_, firms_);
    SelectIgnoringCase(contraBox_, contraText_);
    SelectExactQuietly(issueBox_, issueText_);
}

// The instrument is a parameter because OnIssueSelected posts one that issueText_ does not hold
// yet; firm and mask come from the bar's current state.
void CReportsFilterDlg::PostRecord(const QString& issue)
{
    Post(std::make_unique<ReportsFilterRecord>(issue, contraText_, GetActMask()));
}

// issueText_ must not be set here: ApplyReportsFilter compares it with the record's instrument,
// and if they were already equal it would skip the change of view currency.
void CReportsFilterDlg::OnIssueSelected()
{
    if (!issueBox_ || issueBox_->currentIndex() < 0) return;
    {
        const QSignalBlocker quiet(noFilter_);
        noFilter_->setChecked(false);
    }
    // The bar's own text follows when the window applies the record back.
    PostRecord(issueBox_->currentText());
}

void CReportsFilterDlg::OnContraSelected()
{
    // Unlike the instrument, the firm is stored at once, because ApplyReportsFilter takes the firm
    // from a record only when the instrument differs. No selection means an empty firm.
    contraText_ = contraBox_ && contraBox_->currentIndex() >= 0 ? contraBox_->currentText() : QString();
    {
        const QSignalBlocker quiet(noFilter_);
        noFilter_->setChecked(false);
    }
    PostRecord(issueText_);
}

void CReportsFilterDlg::OnNoFilter()
{
    // With both texts already empty there is nothing to post, but the click has just unticked the
    // box, so ShowButtons ticks it again.
    if (issueText_.isEmpty() && contraText_.isEmpty()) {
        ShowButtons();
        return;
    }
    {
        const QSignalBlocker quietIssue(issueBox_);
        const QSignalBlocker quietContra(contraBox_);
        issueBox_->setCurrentIndex(-1);
        contraBox_->setCurrentIndex(-1);
    }
    // Both texts are cleared before posting, since PostRecord reads contraText_. The type mask is
    // not reset and still goes out with the record if it is in use.
    issueText_.clear();
    contraText_.clear();
    PostRecord(QString());
}

void CReportsFilterDlg::OnUseMask(bool on)
{
    useMask_ = on;
    PostRecord(issueText_);
}

// While the types box is off, the new mask is only remembered; the window would get -1 either way.
void CReportsFilterDlg::OnMaskChosen(std::int32_t mask)
{
    mask_ = mask;
    if (useMask_) PostRecord(issueText_);
}

// A mask of -1 switches the types box off but keeps mask_, so the last choice of kinds is not
// lost. The firm and the view currency are looked at only when the instrument changes.
void CReportsFilterDlg::ApplyReportsFilter(const ReportsFilterRecord& record)
{
    useMask_ = record.actMask != -1;
    if (record.actMask != -1) mask_ = record.actMask;
    if (record.instrument != issueText_) {
        issueText_ = record.instrument;
        SelectExactQuietly(issueBox_, issueText_);
        contraText_ = record.contraFirm;
        SelectIgnoringCase(contraBox_, contraText_);
        QString currency;
        if (issueText_.isEmpty()) {
            currency = CFECurWnd::GetDefaultViewRate();
        } else if (PercentQuoteFlag(issueText_) != 0) {
            currency = QStringLiteral("PCT");
        } else {
            IssueRow issue(issueText_);
            if (issue.Fetch()) currency = issue.currency;
        }
        // An instrument quoted in percent leaves the view currency as it was. In the other cases
        // the address of the local string is sent, which is valid only while this call lasts.
        if (currency != u"PCT") SendFeMessage(this, UM_SETVIEWCURRENCY, reinterpret_cast<std::uintptr_t>(&currency));
    }
    ShowButtons();
}

// "All" is ticked only when instrument and firm are both empty; an active type mask does not
// untick it. The blockers keep these changes from looking like new input.
void CReportsFilterDlg::ShowButtons()
{
    const QSignalBlocker quietAll(noFilter_);
    const QSignalBlocker quietMask(useMaskBox_);
    noFilter_->setChecked(issueText_.isEmpty() && contraText_.isEmpty());
    useMaskBox_->setChecked(useMask_);
}

// ---- Registration ----------------------------------------------------------------------------------

void RegisterListFilterBars()
{
    // The bars are made with null tables and so work on the global caches. A new list kind needs
    // its own case here, because CreateBar is called on whatever the switch has set. The parent
    // window owns the returned bar as its Qt child.
    SetFilterPanelFactory([](TradeListKind kind, QWidget* parent) -> TradeFilterPanel* {
        ListFilterBar* bar = nullptr;
        switch (kind) {
        case TradeListKind::Trades: bar = new CTradesFilterDlg; break;
        case TradeListKind::Orders: bar = new CAllQuotesFilterDlg; break;
        case TradeListKind::Reports: bar = new CReportsFilterDlg; break;
        }
        bar->CreateBar(parent);
        return bar;
    });
}
