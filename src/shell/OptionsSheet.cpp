/*
 * Runs the Options dialog, a sheet with up to twelve tabs, and holds the pages for the Market
 * Minder and Firm Minder settings. Those two load their values from the profile, mark themselves
 * modified on input and write back in OnApply; an apply hook on every page keeps the Apply button
 * in step. Apply and OK let the shown page check its values, then apply the modified pages in tab
 * order up to the first refusal, with the profile writes gathered in a batch. Pages for the
 * remaining positions come from registered makers, which must be in place before the sheet is
 * made.
 */
#include "OptionsSheet.h"

#include "ColorPage.h"
#include "Controls.h"
#include "Notifier.h"
#include "OptionPages.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "ResourceIds.h"
#include "ResourceLibrary.h"
#include "Status.h"
#include "StatusPage.h"
#include "UiGuard.h"
#include "UiServices.h"
#include "ViewRate.h"
#include "WindowMessages.h"

#include <QAbstractItemModel>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

#include <map>

namespace {

constexpr char16_t kOptions[] = u"Options";
constexpr char16_t kActivePage[] = u"ActivePage";
constexpr char16_t kMMinder[] = u"MMinder";
constexpr char16_t kOwnQuotes[] = u"OwnQuotes";

std::u16string U16(const QString& s) { return s.toStdU16String(); }

// Tab captions by position, for pages that bring no title of their own.
const char* const kPageTitles[12] = {"Market Minder", "Firm Minder", "Quote Retrieval", "Colors",
                                     "Print",         "Status Line", "Trade Pane",      "Warning",
                                     "Buy/Sell",      "Filter",      "Font",            "Market Making"};

// Keyed by tab position, counted from 1, not by the index a page ends up with in the sheet.
std::map<int, OptionsPageMaker>& AreaPages()
{
    static std::map<int, OptionsPageMaker> pages;
    return pages;
}

QLineEdit* IntegerEdit(QWidget* parent, int id)
{
    auto* edit = new QLineEdit(parent);
    // Accepts integers of either sign and sets no narrower range. An empty field or a lone minus
    // can still be there on apply; toInt reads both as 0.
    edit->setValidator(new QIntValidator(edit));
    SetControlId(edit, id);
    return edit;
}

// The status line's own page inside the sheet: applies when its list changed.
class StatusLineOptionsPage final : public PropertyPage {
public:
    StatusLineOptionsPage(CStatus& status, QWidget* parent) : PropertyPage(CSLinePropPage::kIdd, parent)
    {
        page_ = new CSLinePropPage(status, this);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page_);
        QAbstractItemModel* model = page_->List()->model();
        // Takes the state from the page's model instead of just setting true, so the flag can also
        // be cleared again.
        const auto follow = [this] { SetModified(page_->Model().Modified()); };
        connect(model, &QAbstractItemModel::rowsInserted, this, follow);
        connect(model, &QAbstractItemModel::rowsRemoved, this, follow);
        connect(model, &QAbstractItemModel::rowsMoved, this, follow);
        connect(model, &QAbstractItemModel::dataChanged, this, follow);
        connect(model, &QAbstractItemModel::modelReset, this, follow);
    }
    ~StatusLineOptionsPage() override
    {
        // The list empties itself while its widgets go, after this page's own part is gone: it must
        // not reach the page (or the sheet) any more.
        page_->List()->model()->disconnect(this);
    }
    bool OnApply() override
    {
        // A refusal leaves the page marked as modified and makes the sheet stop on it.
        if (!page_->Apply())
            return false;
        SetModified(false);
        return PropertyPage::OnApply();
    }

private:
    CSLinePropPage* page_ = nullptr;
};

} // namespace

// ---- Rules ----

QString MarketMinderTabNamesText(const ProfileFile& profile)
{
    const int n = profile.GetInt(kMMinder, u"NumTabs", 4);
    QString text;
    for (int i = 0; i < n; ++i) {
        // Tab i has its name in section MM<i>. With NumTabs 3 and only MM1 named "Tech" the text
        // is "1", "Tech", "3", each followed by a line break; ParseTabNames drops the last break
        // again.
        QString name = QStringView(profile.GetString(U16(QStringLiteral("MM%1").arg(i)), u"Name", u"")).toString();
        if (name.isEmpty())
            name = QString::number(i + 1);
        text += name + QLatin1Char('\n');
    }
    return text;
}

QStringList ParseTabNames(const QString& text)
{
    QString plain = text;
    plain.remove(QLatin1Char('\r'));
    QStringList names;
    // Splitting an empty text would give one empty name, not an empty list.
    if (plain.isEmpty())
        return names;
    names = plain.split(QLatin1Char('\n'));
    // Only one closing line break is dropped, and empty lines inside count as tabs: "A", an empty
    // line and "B" with a final break give three names, the second empty. An empty name is shown
    // as the tab's number when it is read again.
    if (plain.endsWith(QLatin1Char('\n')))
        names.removeLast();
    return names;
}

// Brings a stored count into 1 to 100. The cast turns negative numbers into very large ones, so -1
// gives 100 just as 250 does; only 0 becomes 1.
int ClampFirmMinderTabs(int stored)
{
    if (stored == 0)
        return 1;
    if (static_cast<unsigned>(stored) > 100u)
        return 100;
    return stored;
}

// The same range as above, but for typed values, which are refused and not adjusted: 0, -3 and 101
// all fail.
bool FirmMinderTabsAllowed(int count) { return count != 0 && static_cast<unsigned>(count) <= 100u; }

// ---- Market minder page ----

CMMPropPage::CMMPropPage(QWidget* parent) : PropertyPage(kIdd, parent)
{
    const ProfileFile profile = AppProfile();
    names_ = MarketMinderTabNamesText(profile);
    colorTime_ = profile.GetInt(kMMinder, u"ColorTime", 300);

    namesEdit_ = new QPlainTextEdit(this);
    SetControlId(namesEdit_, kTabNamesId);
    timeEdit_ = IntegerEdit(this, kColorTimeId);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Tab names (one per line):"), namesEdit_);
    form->addRow(QStringLiteral("Highlight time, s:"), timeEdit_);
    UpdateData(false);
    connect(namesEdit_, &QPlainTextEdit::textChanged, this, [this] { SetModified(true); });
    connect(timeEdit_, &QLineEdit::textEdited, this, [this] { SetModified(true); });
}

// With true the fields are read into the members, with false the members are shown in the fields.
bool CMMPropPage::UpdateData(bool saveAndValidate)
{
    if (saveAndValidate) {
        names_ = namesEdit_->toPlainText();
        colorTime_ = timeEdit_->text().toInt();
    } else {
        // setPlainText emits textChanged, which would mark the page as modified although the user
        // typed nothing.
        const QSignalBlocker a(namesEdit_), b(timeEdit_);
        namesEdit_->setPlainText(names_);
        timeEdit_->setText(QString::number(colorTime_));
    }
    return true;
}

bool CMMPropPage::OnApply()
{
    // An untouched page writes nothing and sends no message.
    if (!IsModified())
        return true;
    UpdateData(true);
    ProfileWriteGuard& guard = WindowProfileWriteGuard();
    const QStringList names = ParseTabNames(names_);
    for (int k = 0; k < names.size(); ++k)
        guard.Write(U16(QStringLiteral("MM%1").arg(k)), u"Name", U16(names[k]));
    // The count decides how many names are read back. When the list got shorter, the sections past
    // the new count are left as they were and are no longer read.
    guard.WriteInt(kMMinder, u"NumTabs", static_cast<int>(names.size()));
    guard.WriteInt(kMMinder, u"ColorTime", colorTime_);
    // Sent after the writes, with a code that differs from the one of the Firm Minder page, so
    // receivers can tell which settings changed.
    if (QWidget* main = GetMainWidget())
        SendToDescendants(main, UM_OPTIONSCHANGED, kMarketMinderOptionsChanged, 0);
    SetModified(false);
    return true;
}

// ---- Firm minder page ----

COQPropPage::COQPropPage(QWidget* parent) : PropertyPage(kIdd, parent)
{
    const ProfileFile profile = AppProfile();
    // The field starts with an allowed number even if the stored one is not. The adjusted value is
    // written only once the user changes something on the page and applies it.
    numTabs_ = ClampFirmMinderTabs(profile.GetInt(kOwnQuotes, u"NumTabs", 3));
    colorTime_ = profile.GetInt(kOwnQuotes, u"ColorTime", 300);

    tabsEdit_ = IntegerEdit(this, kTabsId);
    timeEdit_ = IntegerEdit(this, kColorTimeId);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Number of tabs:"), tabsEdit_);
    form->addRow(QStringLiteral("Highlight time, s:"), timeEdit_);
    UpdateData(false);
    connect(tabsEdit_, &QLineEdit::textEdited, this, [this] { SetModified(true); });
    connect(timeEdit_, &QLineEdit::textEdited, this, [this] { SetModified(true); });
}

bool COQPropPage::UpdateData(bool saveAndValidate)
{
    if (saveAndValidate) {
        numTabs_ = tabsEdit_->text().toInt();
        colorTime_ = timeEdit_->text().toInt();
    } else {
        const QSignalBlocker a(tabsEdit_), b(timeEdit_);
        tabsEdit_->setText(QString::number(numTabs_));
        timeEdit_->setText(QString::number(colorTime_));
    }
    return true;
}

bool COQPropPage::OnApply()
{
    if (!IsModified())
        return true;
    UpdateData(true);
    // Checked before the first write, so a refused count leaves the colour time unwritten as well.
    // The page stays modified and the sheet brings it to the front.
    if (!FirmMinderTabsAllowed(numTabs_)) {
        GetNotifier().Beep();
        return false;
    }
    ProfileWriteGuard& guard = WindowProfileWriteGuard();
    guard.WriteInt(kOwnQuotes, u"NumTabs", numTabs_);
    guard.WriteInt(kOwnQuotes, u"ColorTime", colorTime_);
    if (QWidget* main = GetMainWidget())
        SendToDescendants(main, UM_OPTIONSCHANGED, kFirmMinderOptionsChanged, 0);
    SetModified(false);
    return true;
}

// ---- Registration ----

void RegisterOptionsPage(int position, OptionsPageMaker maker)
{
    // Positions outside 1 to 12 are ignored, and a second maker for a position replaces the first.
    if (position >= 1 && position <= 12)
        AreaPages()[position] = std::move(maker);
}

void ClearOptionsPages() { AreaPages().clear(); }

// ---- The sheet ----

COptionsSheet::COptionsSheet(QWidget* parent, CStatus* status) : FeWindowOf<QDialog>(parent)
{
    setWindowTitle(LoadResString(IDS_OPTIONS_CAPTION).value_or(QStringLiteral("Options")));
    tabs_ = new QTabWidget(this);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply |
                                        QDialogButtonBox::Help,
                                    this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons_);

    for (int position = 1; position <= 12; ++position) {
        PropertyPage* page = nullptr;
        switch (position) {
        case 1: page = new CMMPropPage(tabs_); break;
        case 2: page = new COQPropPage(tabs_); break;
        case 4: page = new CQelColorPropPage(tabs_); break;
        case 5: page = new CPrintPropPage(tabs_); break;
        case 6:
            // Without a status line this tab is left out and the later ones move up.
            if (status)
                page = new StatusLineOptionsPage(*status, tabs_);
            break;
        case 8: page = new CWarningPropPage(tabs_); break;
        case 11: page = new CFontPage(tabs_); break;
        // Reached for positions 3, 7, 9, 10 and 12; for the others no maker is asked. An empty
        // maker, or one that returns null, leaves the tab out.
        default:
            if (auto it = AreaPages().find(position); it != AreaPages().end() && it->second)
                page = it->second(tabs_);
            break;
        }
        if (!page)
            continue;
        page->SetApplyHook([this](PropertyPage&, bool) { UpdateApplyButton(); });
        const QString title = page->windowTitle().isEmpty() ? QString::fromLatin1(kPageTitles[position - 1])
                                                            : page->windowTitle();
        tabs_->addTab(page, title);
        // Added together with its tab, so an index into pages_ is also the tab index. It is not
        // the position less one: with no status line and no makers, position 8 sits at index 4.
        pages_.push_back(page);
    }

    // A page leaving checks its values first; a refused value keeps it shown.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        // QTabWidget reports -1 when no tab is left, hence the range check.
        if (index >= 0 && index < PageCount())
            pages_[static_cast<std::size_t>(index)]->OnSetActive();
    });
    connect(buttons_, &QDialogButtonBox::accepted, this, &COptionsSheet::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &COptionsSheet::reject);
    connect(buttons_->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, [this] { ApplyAll(); });
    const auto help = [this] { GetDialogService().ShowHelp(helpId_ == -1 ? 0 : helpId_); }; // -1: the contents
    connect(buttons_->button(QDialogButtonBox::Help), &QPushButton::clicked, this, help);
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this, help);
    UpdateApplyButton();

    // The help id: stored, and handed to every page when it changes.
    HandleMessage(UM_SETHELPID, [this](FeMessage& m) -> std::intptr_t {
        const int id = static_cast<int>(m.wparam);
        // Ends the handling of an id that is already set, so the pages are told only of a change.
        if (id == helpId_)
            return 0;
        helpId_ = id;
        SendToDescendants(this, UM_SETHELPID, m.wparam, m.lparam);
        return 1;
    });
    // Must follow both the handler and the pages: sent earlier, the id would reach neither.
    SendFeMessage(this, UM_SETHELPID, static_cast<std::uintptr_t>(kOptionsSheetHelpId), 0);

    // The stored number is a tab index, so it can lie past the end when fewer pages are present
    // than last time; the sheet then opens on the first.
    const int active = AppProfile().GetInt(kOptions, kActivePage, 0);
    SetActivePage(active >= 0 && active < PageCount() ? active : 0);
}

COptionsSheet::~COptionsSheet()
{
    // The pages go with the tab widget after this; nothing they signal while going may walk them.
    for (PropertyPage* page : pages_)
        page->SetApplyHook({});
    pages_.clear();
}

int COptionsSheet::PageCount() const { return static_cast<int>(pages_.size()); }

PropertyPage* COptionsSheet::Page(int index) const
{
    return index >= 0 && index < PageCount() ? pages_[static_cast<std::size_t>(index)] : nullptr;
}

int COptionsSheet::ActivePage() const { return tabs_->currentIndex(); }

void COptionsSheet::SetActivePage(int index)
{
    if (index >= 0 && index < PageCount())
        tabs_->setCurrentIndex(index);
}

void COptionsSheet::UpdateApplyButton()
{
    // Asks all pages again, because one page becoming clean does not mean that no other has
    // changes waiting.
    bool any = false;
    for (PropertyPage* p : pages_)
        any = any || p->IsModified();
    buttons_->button(QDialogButtonBox::Apply)->setEnabled(any);
}

bool COptionsSheet::ApplyAll()
{
    // The shown page may hold a value not yet checked. Refusing here leaves every page unapplied.
    if (PropertyPage* current = Page(ActivePage()); current && !current->OnKillActive())
        return false;
    // What the pages write is saved together, in one replace, before the Apply returns.
    ProfileWriteGuard::Batch batch(WindowProfileWriteGuard());
    for (int i = 0; i < PageCount(); ++i) {
        PropertyPage* page = pages_[static_cast<std::size_t>(i)];
        if (!page->IsModified())
            continue;
        // Pages before the refusing one stay applied, and what they wrote is still saved when the
        // batch ends. If the third page refuses, the first two are done and are no longer marked,
        // so the next Apply starts with the third.
        if (!page->OnApply()) {
            SetActivePage(i);
            UpdateApplyButton();
            return false;
        }
    }
    UpdateApplyButton();
    return true;
}

void COptionsSheet::accept()
{
    ProfileWriteGuard::Batch batch(WindowProfileWriteGuard()); // with the page shown last, saved once
    // QDialog::accept ends in done, which writes the active page; the batch above is still open
    // then and takes that write in. After a refusal the dialog stays open.
    if (ApplyAll())
        QDialog::accept();
}

void COptionsSheet::reject()
{
    // Every page is reset, modified or not, before the dialog closes. QDialog::reject ends in done
    // too, so the active page is remembered after Cancel as well.
    for (PropertyPage* page : pages_)
        page->OnReset();
    QDialog::reject();
}

void COptionsSheet::done(int result)
{
    // The page shown last is the one to open on next time.
    if (!activeSaved_) {
        // Set before the write so that a further call of done on the same sheet does not store the
        // page again.
        activeSaved_ = true;
        WindowProfileWriteGuard().WriteInt(kOptions, kActivePage, ActivePage());
    }
    QDialog::done(result);
}

void RunOptionsSheet(QWidget* parent, CStatus* status)
{
    COptionsSheet sheet(parent, status);
    // Blocks until the sheet is closed, so the status object only has to outlive this call; the
    // pages go with the sheet on return.
    sheet.exec();
}
