/*
 * Lets the user narrow a list by instrument, issue group or currency and posts the choice to the
 * parent as a FilterRecord. The three Apply methods read their boxes, store the text and call
 * Post; SetMode picks which one applies. Changes of the names table only raise flags and post a
 * notice; Refill then rebuilds the instrument box from the window's message handler. The
 * constructor reads the profile, CreateBar must run next to build the controls and join the table,
 * and the destructor leaves the table before it saves text and mode.
 */
#include "AssetsFilterBar.h"

#include "CFEDataObject.h"
#include "ClipboardTarget.h"
#include "Controls.h"
#include "CurrencyLists.h"
#include "DSConnectionManager.h"
#include "DSTableBase.h"
#include "GlobalCaches.h"
#include "LookupControls.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "TabPages.h"
#include "ViewRate.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

namespace {

// Made on first use, so a setter called during another file's static initialisation still finds a
// live object.
AssetsFilterGroupsSource& GroupsSource()
{
    static AssetsFilterGroupsSource source;
    return source;
}

AssetsFilterGroupsEditor& GroupsEditor()
{
    static AssetsFilterGroupsEditor editor;
    return editor;
}

std::vector<AssetsFilterGroup> CurrentGroups() { return GroupsSource() ? GroupsSource()() : std::vector<AssetsFilterGroup>{}; }

constexpr char16_t kSection[] = u"AssetsFilter";


QString TrimRight(const QString& text)
{
    qsizetype n = text.size();
    while (n > 0 && text[n - 1].isSpace()) --n;
    return text.left(n);
}

} // namespace

void SetAssetsFilterGroups(AssetsFilterGroupsSource source) { GroupsSource() = std::move(source); }
void SetAssetsFilterGroupsEditor(AssetsFilterGroupsEditor editor) { GroupsEditor() = std::move(editor); }

// The names' notices run on the messaging thread under the Data-Server lock: they only set the
// refill flag and post one refill notice to the bar.
const TableListener CAssetsFilterDlg::kListener = {
    [](void* c) { static_cast<CAssetsFilterDlg*>(c)->ScheduleRefill(); },
    [](void* c, std::int32_t, std::int32_t) { static_cast<CAssetsFilterDlg*>(c)->ScheduleRefill(); },
    [](void* c, std::int32_t) { static_cast<CAssetsFilterDlg*>(c)->ScheduleRefill(); },
    [](void* c, std::int32_t) { static_cast<CAssetsFilterDlg*>(c)->ScheduleRefill(); },
    [](void*, std::int32_t) {},
};

CAssetsFilterDlg::CAssetsFilterDlg(DSTableBase* names) : CFECurDlg(0), names_(names)
{
    // Any rate-menu refresh made for the bar leaves the rate list empty.
    SetMenuFlags(0x80);
    const ProfileFile profile = AppProfile();
    issueText_ = QStringView(profile.GetString(kSection, u"Issue", u"")).toString();
    mode_ = profile.GetInt(kSection, u"IsGroup", All);
    // A stored value outside 0 to 2, such as 7, falls back to All.
    if (mode_ < Instrument || mode_ > All) mode_ = All;
    selfId_ = Id();

    HandleMessage(UM_NOTIFY, [this](FeMessage& m) -> std::intptr_t {
        if (m.wparam == NOTIFY_REFILL) {
            // Cleared before Refill, so a change that arrives during the refill posts a new notice
            // instead of being lost.
            refillPosted_ = false;
            Refill();
        }
        return 0;
    });
    HandleCommand(InstrumentRadioId, [this] { SetMode(Instrument, true); });
    HandleCommand(GroupRadioId, [this] { SetMode(Group, true); });
    HandleCommand(AllRadioId, [this] { SetMode(All, true); });
    HandleCommand(EditGroupsCommand, [this] {
        if (GroupsEditor() && GroupsEditor()(this, QStringLiteral("Advanced Trades Filter"))) {
            ReloadGroups();
            ApplyGroup();
        }
    });
    HandleCommand(AssetHistoryCommand, [this] { RunStripDialog(AssetHistoryCommand, this); });
    HandleUpdate(AssetHistoryCommand, [](CmdUI& ui) { ui.Enable(HasStripDialog(AssetHistoryCommand)); });
}

CAssetsFilterDlg::~CAssetsFilterDlg()
{
    Leave();
    ProfileWriteGuard& guard = WindowProfileWriteGuard();
    // The same key holds an instrument or a group name; the mode saved beside it tells which.
    guard.Write(kSection, u"Issue", issueText_.toStdU16String());
    guard.Write(kSection, u"IsGroup", QString::number(mode_).toStdU16String());
}

bool CAssetsFilterDlg::CreateBar(QWidget* parent)
{
    // Without the window-type bits the bar is embedded in the parent instead of being a window of
    // its own.
    setParent(parent, windowFlags() & ~Qt::WindowType_Mask);
    if (!names_) names_ = theIssueCache;

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    const char* captions[3] = {"Instrument", "Group", "All"};
    const int ids[3] = {InstrumentRadioId, GroupRadioId, AllRadioId};
    auto* group = new QButtonGroup(this);
    // The index i is also the Mode value, which UpdateControls relies on; the radios take columns
    // 0, 2 and 4, with the boxes between them.
    for (int i = 0; i < 3; ++i) {
        radios_[i] = new QRadioButton(QString::fromLatin1(captions[i]), this);
        SetControlId(radios_[i], ids[i]);
        group->addButton(radios_[i], i);
        grid->addWidget(radios_[i], 0, i * 2);
        const unsigned id = static_cast<unsigned>(ids[i]);
        QObject::connect(radios_[i], &QRadioButton::clicked, this, [this, id] { ExecuteCommand(*this, id); });
    }
    issueBox_ = new LookupComboBoxBase(this);
    SetControlId(issueBox_, IssueBoxId);
    issueBox_->setMinimumContentsLength(10);
    grid->addWidget(issueBox_, 0, 1);
    groupBox_ = new DropDownLookupCombo(this, [this] { ReloadGroups(); });
    SetControlId(groupBox_, GroupBoxId);
    groupBox_->setMinimumContentsLength(10);
    grid->addWidget(groupBox_, 0, 3);
    currencyBox_ = new LookupComboBox(theCurrencyNoPctCache, 0, 1, this);
    SetControlId(currencyBox_, CurrencyBoxId);
    grid->addWidget(currencyBox_, 0, 6);
    auto* groups = new QPushButton(QStringLiteral("Groups..."), this);
    SetControlId(groups, static_cast<int>(EditGroupsCommand));
    grid->addWidget(groups, 0, 7);
    auto* history = new QPushButton(QStringLiteral("History..."), this);
    SetControlId(history, static_cast<int>(AssetHistoryCommand));
    grid->addWidget(history, 0, 8);
    grid->setColumnStretch(9, 1);
    QObject::connect(groups, &QPushButton::clicked, this, [this] { ExecuteCommand(*this, EditGroupsCommand); });
    QObject::connect(history, &QPushButton::clicked, this, [this] { ExecuteCommand(*this, AssetHistoryCommand); });
    // The activated signal comes only from a choice by the user, so selections made in code post
    // no record by this path.
    QObject::connect(issueBox_, &QComboBox::activated, this, [this](int) { ApplyIssue(); });
    QObject::connect(groupBox_, &QComboBox::activated, this, [this](int) { ApplyGroup(); });
    QObject::connect(currencyBox_, &QComboBox::activated, this, [this](int) { ApplyCurrency(); });
    if (theCurrencyNoPctCache) currencyBox_->Refill();
    currencyBox_->setCurrentIndex(-1);

    Create();
    // The first record, before the names are known.
    Post(issueText_, {});
    if (names_) {
        DSLockGuard lock(names_->GetManager(), "CAssetsFilterDlg::Join");
        names_->AddListener(&kListener, this);
        joined_ = true;
    }
    ReloadGroups();
    // A stored group is chosen again, so the list starts filtered as it was left.
    if (mode_ == Group) groupBox_->SelectExact(-1, issueText_);
    UpdateControls();
    // The names are filled, and the stored mode applied, by the refill that follows.
    refill_ = true;
    ScheduleRefill();
    return true;
}

void CAssetsFilterDlg::Leave()
{
    // Does nothing on a second call or when CreateBar never joined. The destructor calls it first,
    // because the listener holds a raw pointer to the bar.
    if (!joined_ || !names_) return;
    DSLockGuard lock(names_->GetManager(), "CAssetsFilterDlg::Leave");
    names_->RemoveListener(this);
    joined_ = false;
}

void CAssetsFilterDlg::ScheduleRefill()
{
    // The flag is set before the notice is posted, so the handler finds it. The exchange lets only
    // the first change post: ten changes before the handler runs give one notice and one refill.
    refill_ = true;
    if (!refillPosted_.exchange(true)) PostFeMessage(selfId_, UM_NOTIFY, NOTIFY_REFILL, 0);
}

void CAssetsFilterDlg::Refill()
{
    // Takes the flag before reading the names, so a later change raises it again; without a
    // pending flag or a box nothing happens.
    if (!refill_.exchange(false) || !issueBox_) return;
    {
        // Filling moves the current index; the signals are held back until the stored text is
        // selected again.
        const QSignalBlocker quiet(issueBox_);
        issueBox_->clear();
        if (names_) {
            DSLockGuard lock(names_->GetManager(), "CAssetsFilterDlg::Refill");
            const std::int32_t count = names_->GetRowCount();
            QString name;
            for (std::int32_t i = 0; i < count; ++i) {
                if (!names_->SelectRow(i)) continue;
                name.clear();
                names_->GetCellText(0, name, nullptr);
                issueBox_->addItem(name);
            }
        }
        issueBox_->SelectExact(-1, issueText_);
    }
    SetMode(mode_, true);
}

// Enables the box that belongs to the mode and, with apply, sends its filter. All also clears the
// stored text, so that a later currency change does not post an old instrument.
void CAssetsFilterDlg::SetMode(int mode, bool apply)
{
    mode_ = mode;
    if (issueBox_) issueBox_->setEnabled(mode == Instrument);
    if (groupBox_) groupBox_->setEnabled(mode == Group);
    if (apply) {
        if (mode == Instrument) ApplyIssue();
        else if (mode == Group) ApplyGroup();
        else {
            issueText_.clear();
            Post(QString(), {});
        }
    }
    UpdateControls();
}

void CAssetsFilterDlg::ApplyIssue()
{
    // Without a selection the stored text is cleared and no record is posted.
    if (!issueBox_ || issueBox_->currentIndex() < 0) {
        issueText_.clear();
        return;
    }
    issueText_ = issueBox_->currentText();
    mode_ = Instrument;
    UpdateControls();
    Post(issueText_, {});
}

// Posts the member names in the list and leaves the issue empty. Row 0 is the blank row and posts
// an empty list; row 3 takes groups[2].
void CAssetsFilterDlg::ApplyGroup()
{
    const int index = groupBox_ ? groupBox_->currentIndex() : -1;
    if (index < 0) {
        issueText_.clear();
        return;
    }
    issueText_ = groupBox_->itemText(index);
    mode_ = Group;
    UpdateControls();
    QStringList list;
    if (index > 0) {
        const std::vector<AssetsFilterGroup> groups = CurrentGroups();
        // The groups are fetched afresh and may be fewer than the box shows, hence the bounds
        // check.
        if (static_cast<std::size_t>(index - 1) < groups.size()) list = groups[static_cast<std::size_t>(index - 1)].issues;
    }
    Post(QString(), list);
}

void CAssetsFilterDlg::ApplyCurrency()
{
    const int index = currencyBox_ ? currencyBox_->currentIndex() : -1;
    if (index < 0) {
        currencyText_.clear();
        return;
    }
    currencyText_ = TrimRight(currencyBox_->itemText(index));
    // In Group mode issueText_ is a group name, which must not go out as an instrument, so
    // ApplyGroup builds the record from the members.
    if (mode_ == Group) ApplyGroup();
    else Post(issueText_, {});
}

// Rebuilds the group box from the source and selects the former name again by its text, since its
// row may have moved.
void CAssetsFilterDlg::ReloadGroups()
{
    if (!groupBox_) return;
    const QSignalBlocker quiet(groupBox_);
    const QString remembered = groupBox_->currentIndex() >= 0 ? groupBox_->currentText() : QString();
    const bool hadSelection = groupBox_->currentIndex() >= 0;
    groupBox_->clear();
    groupBox_->addItem(QString());
    for (const AssetsFilterGroup& g : CurrentGroups()) groupBox_->addItem(g.name);
    if (hadSelection) groupBox_->SelectExact(-1, remembered);
    else groupBox_->setCurrentIndex(-1);
}

void CAssetsFilterDlg::UpdateControls()
{
    for (int i = 0; i < 3; ++i)
        if (radios_[i]) {
            const QSignalBlocker quiet(radios_[i]);
            radios_[i]->setChecked(i == mode_);
        }
}

// Each record carries the current currency too, so the receiver gets both choices at once. Nothing
// is posted when the parent is not an FeWindow.
void CAssetsFilterDlg::Post(const QString& issue, const QStringList& list)
{
    FeWindow* parent = AsFeWindow(parentWidget());
    if (!parent) return;
    auto record = std::make_unique<FilterRecord>(issue, currencyText_);
    record->list = list;
    PostFeMessage(parent->Id(), UM_POSTOBJECT, 0, 0, std::move(record));
}

bool CAssetsFilterDlg::DragIssue()
{
    // The focus moves to the bar even when nothing is chosen and no drag starts.
    setFocus(Qt::MouseFocusReason);
    if (!issueBox_ || issueBox_->currentIndex() < 0) return false;
    StartIssueNameDrag(issueBox_->currentText());
    return true;
}

void CAssetsFilterDlg::mousePressEvent(QMouseEvent* e)
{
    CFECurDlg::mousePressEvent(e);
    if (e->button() == Qt::LeftButton) DragIssue();
}
