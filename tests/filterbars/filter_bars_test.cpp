// The filter bars of the instrument, firm and workstation lists: what each sends to its list window
// and when (a typed text only after the pause), the workstation edits over their columns, and the
// file buttons of the firm bar.
#include "CacheTestSupport.h"
#include "OffscreenApp.h"
#include "RefFilterBars.h"

#include "ColumnSet.h"
#include "Controls.h"
#include "FeWindow.h"
#include "TextMeasurer.h"
#include "UiServices.h"
#include "WindowMessages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// The variable is never read; it exists so that the registration runs during static
// initialisation, before the tests start. GoogleTest takes ownership of the environment object, so
// nothing here may delete it.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new vornatest::OffscreenApp("filterbars_tests"));

using cachetest::FakeLink;
using cachetest::Feed;
using cachetest::KeyRow;

// The list sections of the registry, by name.
class ListNames final : public DSTableCache<KeyRow, RowStorage::Pointer> {
public:
    explicit ListNames(DSConnectionManager& m) : DSTableCache<KeyRow, RowStorage::Pointer>(false, m) {}
    // Closing happens in this destructor because virtual calls made later, from the base class
    // destructor, would no longer reach the overrides below.
    ~ListNames() override { Close(); }

protected:
    const char* GetTableName() const override { return "Lists"; }
    const char* GetFieldList() const override { return "key,name"; }
    const char* GetKeyList() const override { return "key"; }
    // Gives -1, 0 or 1: key 1 against 2 gives -1, 2 against 1 gives 1, and equal keys fall through
    // to the second comparison, whose false becomes 0.
    int CompareKeys(const KeyRow& a, const KeyRow& b) const override { return a.key < b.key ? -1 : a.key > b.key; }
    QStringView SearchText(const KeyRow& row) const override { return row.name; }
    // The column number is ignored, so a request for either field of the list, key or name, is
    // answered with the name.
    void FormatCell(const KeyRow& row, std::int32_t, QString& text) const override { text = row.name; }
};

// The list window: records what its bar tells it.
struct Notice {
    unsigned message;
    // The raw wparam. For the notify message this is the notice code; for the import and export
    // messages it is the address of the path string, so compare it only after looking at message.
    std::uintptr_t code;
    QString text;
    // The raw lparam unless the handler replaces it. For the notices that carry a string it is
    // only that string's address, and text is the field to check.
    std::intptr_t value;
};

class ListWindow final : public FeWidget {
public:
    ListWindow()
    {
        // One handler is registered for each message. The lambda captures message by value because
        // the loop variable is gone by the time a message arrives, and it captures this, so the
        // window has to stay at one address.
        for (unsigned message : {UM_NOTIFY, UM_LIMITSCOMMAND, UM_LIMITSIMPORT, UM_LIMITSEXPORT})
            HandleMessage(message, [this, message](FeMessage& m) -> std::intptr_t {
                Notice n{message, m.wparam, {}, m.lparam};
                // For these four codes lparam points to a QString. The string is copied at once,
                // so the recorded notice does not depend on how long the sender keeps it. A new
                // text notice has to be added to this condition, or its text stays empty.
                if (message == UM_NOTIFY && (m.wparam == 36 || m.wparam == 39 || m.wparam == 40 || m.wparam == 44))
                    n.text = *reinterpret_cast<const QString*>(m.lparam);
                // Code 37 passes its number through a pointer, unlike code 41, whose number is
                // lparam itself. Without this step value would hold an address and the comparison
                // with 0 in the firm bar test would fail.
                if (message == UM_NOTIFY && m.wparam == 37)
                    n.value = *reinterpret_cast<const std::uint32_t*>(m.lparam);
                // The import and export messages carry their path through wparam instead of
                // lparam, hence the separate cast.
                if (message == UM_LIMITSIMPORT || message == UM_LIMITSEXPORT)
                    n.text = *reinterpret_cast<const QString*>(m.wparam);
                notices.push_back(n);
                return 0;
            });
    }
    std::vector<Notice> notices;
};

class FileDialogs final : public DialogService {
public:
    // Stands in for a real dialog: it records the filter it was asked for and returns the prepared
    // answer without blocking. An unset answer gives an empty optional, so no path is returned.
    std::optional<QString> GetOpenFileName(QWidget*, const QString&, const QString&, const QString& filter) override
    {
        filters.push_back(filter);
        return answer;
    }
    std::optional<QString> GetSaveFileName(QWidget*, const QString&, const QString& dir, const QString&) override
    {
        saveDefaults.push_back(dir);
        return answer;
    }
    std::optional<QString> answer;
    std::vector<QString> filters, saveDefaults;
};

class FilterBarsTest : public ::testing::Test {
protected:
    // The initialisers depend on each other: the manager needs the link, the cache needs the
    // manager, and the feed needs both. C++ initialises members in the order of their declaration,
    // so the order of the fields below must keep to this chain.
    FilterBarsTest() : manager_(&link_), lists_(manager_), feed_(manager_, lists_)
    {
        lists_.OpenDynamic();
        feed_.Begin();
        // The first argument is the row number that feed_.Delete takes in a later test. Row 1 is
        // list-A and row 2 is list-B; the combo tests rely on both names and on there being
        // exactly two.
        feed_.Add(1, cachetest::Fields(1, "list-A"));
        feed_.Add(2, cachetest::Fields(2, "list-B"));
        feed_.ReplEnd();
        feed_.Sync();
        SetDialogService(&dialogs_);
    }
    // This body runs before the members are destroyed, so the installed pointer is withdrawn while
    // dialogs_ still exists and the next test does not inherit it.
    ~FilterBarsTest() override { SetDialogService(nullptr); }

    FakeLink link_;
    DSConnectionManager manager_;
    ListNames lists_;
    Feed feed_;
    FileDialogs dialogs_;
    // Declared last and therefore destroyed first. The bars that the tests create with new are its
    // children, and Qt deletes them with it, while the cache they were given is still alive.
    ListWindow window_;
};

TEST_F(FilterBarsTest, InstrumentBarSendsTypedTextOnceAfterThePause)
{
    auto* bar = new CIssueFilterDlg(&window_, &lists_);
    auto* edit = GetDlgItemAs<QLineEdit>(bar, CIssueFilterDlg::kTextId);
    ASSERT_NE(edit, nullptr);
    // Five key strokes arrive one after another, and none of them may produce a notice by itself.
    // The single notice checked further down holds the whole word, not its first letter.
    QTest::keyClicks(edit, QStringLiteral("bonds"));
    EXPECT_TRUE(window_.notices.empty());
    EXPECT_TRUE(bar->Pause().Running());
    // Elapse ends the pause by hand, so the test needs no real waiting and does not depend on
    // timing.
    bar->Pause().Elapse();
    ASSERT_EQ(window_.notices.size(), 1u);
    EXPECT_EQ(window_.notices[0].code, 40u);
    EXPECT_EQ(window_.notices[0].text, QStringLiteral("bonds"));
    bar->Pause().Elapse(); // the pause ran out: nothing more
    EXPECT_EQ(window_.notices.size(), 1u);
}

TEST_F(FilterBarsTest, InstrumentBarSendsTheChosenListAndTheCheckBox)
{
    auto* bar = new CIssueFilterDlg(&window_, &lists_);
    auto* combo = GetDlgItemAs<QComboBox>(bar, CIssueFilterDlg::kListComboId);
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 3); // the empty item first
    // With the empty item at 0 and list-A at 1, index 2 is list-B. Each change of index gives its
    // own notice straight away, with no pause to run out, so the two changes and the click make
    // three.
    combo->setCurrentIndex(2);
    combo->setCurrentIndex(0);
    GetDlgItemAs<QCheckBox>(bar, CIssueFilterDlg::kCheckId)->click();
    ASSERT_EQ(window_.notices.size(), 3u);
    EXPECT_EQ(window_.notices[0].code, 36u);
    EXPECT_EQ(window_.notices[0].text, QStringLiteral("list-B"));
    EXPECT_EQ(window_.notices[1].code, 36u);
    EXPECT_EQ(window_.notices[1].text, QString()); // the empty item gives an empty name
    EXPECT_EQ(window_.notices[2].code, 41u);
    EXPECT_EQ(window_.notices[2].value, 0); // checked at the start, so the click cleared it
}

// The chosen list's registry rows are deleted: the refill that no longer offers it shows the empty
// item and tells the window, which then lists every instrument again. A refill that keeps the
// chosen list sends nothing.
TEST_F(FilterBarsTest, InstrumentBarDropsAChosenListThatIsGone)
{
    auto* bar = new CIssueFilterDlg(&window_, &lists_);
    auto* combo = GetDlgItemAs<QComboBox>(bar, CIssueFilterDlg::kListComboId);
    ASSERT_NE(combo, nullptr);
    // findText gives -1 when the text is missing, which would clear the choice. The check for one
    // notice on the next line confirms that a list really was chosen before rows start to go.
    combo->setCurrentIndex(combo->findText(QStringLiteral("list-B")));
    ASSERT_EQ(window_.notices.size(), 1u);

    feed_.Delete(1); // another list goes: the choice stays
    // The test sends the refill message to the combo itself, so the checks can follow directly.
    // The refill rebuilds the items from the rows that are left and then has to find list-B again
    // at its new index, 1 instead of 2.
    SendFeMessage(combo, UM_NOTIFY, NOTIFY_REFILL, 0);
    EXPECT_EQ(combo->currentText(), QStringLiteral("list-B"));
    EXPECT_EQ(window_.notices.size(), 1u);

    feed_.Delete(2);
    SendFeMessage(combo, UM_NOTIFY, NOTIFY_REFILL, 0);
    // Both the visible choice and the name the bar reports must fall back to empty, and the window
    // must hear of it once: the count goes from 1 to 2.
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(bar->ListName(), QString());
    ASSERT_EQ(window_.notices.size(), 2u);
    EXPECT_EQ(window_.notices[1].code, 36u);
    EXPECT_EQ(window_.notices[1].text, QString());

    SendFeMessage(combo, UM_NOTIFY, NOTIFY_REFILL, 0); // the empty item is kept quietly
    EXPECT_EQ(window_.notices.size(), 2u);
}

TEST_F(FilterBarsTest, ABarWithoutAParentSendsNothing)
{
    CFirmFilterDlg bar;
    QTest::keyClicks(GetDlgItemAs<QLineEdit>(&bar, CFirmFilterDlg::kTextId), QStringLiteral("x"));
    bar.Pause().Elapse();
    // OnLimits is called directly because its button is disabled and a click would not get there.
    // The test also shows that text and limits commands can run with no parent to send to.
    bar.OnLimits();
    EXPECT_TRUE(window_.notices.empty());
}

// The firm bar's check box and text reach the list (its limits buttons are disabled: below).
TEST_F(FilterBarsTest, FirmBarSendsCheckAndText)
{
    auto* bar = new CFirmFilterDlg(&window_);
    // The box is ticked at the start, so the click clears it and sends 0 at once. The text waits
    // for the pause, which makes the check box notice the first of the two.
    GetDlgItemAs<QCheckBox>(bar, CFirmFilterDlg::kCheckId)->click();
    QTest::keyClicks(GetDlgItemAs<QLineEdit>(bar, CFirmFilterDlg::kTextId), QStringLiteral("MM"));
    bar->Pause().Elapse();

    ASSERT_EQ(window_.notices.size(), 2u);
    EXPECT_EQ(window_.notices[0].code, 37u);
    EXPECT_EQ(window_.notices[0].value, 0);
    EXPECT_EQ(window_.notices[1].code, 39u);
    EXPECT_EQ(window_.notices[1].text, QStringLiteral("MM"));
}

// The firm list does nothing with the limits messages, so the three buttons are disabled: a click
// asks for no file and sends nothing.
TEST_F(FilterBarsTest, FirmBarLimitButtonsWithNothingBehindThemAreDisabled)
{
    // Both widgets get a size and the window is shown, so that the mouse clicks below land on
    // laid-out, visible buttons and it is the disabled state that stops them.
    window_.resize(600, 40);
    auto* bar = new CFirmFilterDlg(&window_);
    bar->resize(600, 40);
    window_.show();
    // A path is ready on purpose: if a button did open a dialog, it would get a usable answer and
    // go on to send a message, which the checks at the end would catch.
    dialogs_.answer = QStringLiteral("/tmp/limits.csv");
    for (int id : {CFirmFilterDlg::kLimitsId, CFirmFilterDlg::kImportId, CFirmFilterDlg::kExportId}) {
        auto* button = GetDlgItemAs<QPushButton>(bar, id);
        ASSERT_NE(button, nullptr) << id;
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_TRUE(window_.notices.empty());
    EXPECT_TRUE(dialogs_.filters.empty());
    EXPECT_TRUE(dialogs_.saveDefaults.empty());
}

// The workstation list's columns: "Firm", "Wks", "Property", "Versions", "Language".
class WksColumns final : public ColumnSet {
public:
    WksColumns()
    {
        // The four arrays run in parallel: entry i of each describes column i, and the 5 passed
        // below is their common length. Adding a column means extending all four and that number.
        static const char16_t* const samples[] = {u"MMMM", u"MMM", u"MMMMMMMM", u"MMMM", u"MM"};
        static const int factors[] = {1, 1, 1, 1, 1};
        static const std::uint32_t kinds[] = {0, 0, 0, 0, 0};
        static const char16_t* const names[] = {u"Firm", u"Wks", u"Property", u"Versions", u"Language"};
        InitFromArrays(5, samples, factors, kinds, names);
        ShowAllDefinitions();
    }
};

TEST_F(FilterBarsTest, WorkstationEditsLieOverTheirColumnsAndTheTextHasFiveFields)
{
    WksColumns columns;
    auto* bar = new WksFilterBar(&window_);
    bar->SetColumns(&columns);
    bar->resize(800, 26);
    bar->PlaceEdits();
    // With every column shown in its defined order, edit i belongs to column i. The comparison
    // holds because the edit's x and the column's rectangle are measured from the same left edge.
    for (int i = 0; i < 5; ++i) {
        const QRect column = columns.GetColumnRect(i);
        EXPECT_EQ(bar->Edit(i)->x(), column.left()) << i;
        EXPECT_EQ(bar->Edit(i)->width(), column.width()) << i;
    }
    QTest::keyClicks(bar->Edit(0), QStringLiteral("A"));
    // The notice joins the five edits with four semicolons, so empty edits keep their places: A in
    // the first edit gives A;;;; and the receiver can tell a firm from a language by position.
    bar->Pause().Elapse();
    ASSERT_EQ(window_.notices.size(), 1u);
    EXPECT_EQ(window_.notices[0].code, 44u);
    EXPECT_EQ(window_.notices[0].text, QStringLiteral("A;;;;"));

    // The versions column goes: its edit hides and empties; it comes back over the column.
    QTest::keyClicks(bar->Edit(3), QStringLiteral("6"));
    columns.HideVisible(columns.FindVisible(QStringLiteral("Versions")));
    bar->PlaceEdits();
    // isHidden is used because the window is not shown in this test: isVisible would be false for
    // every edit, while isHidden tells whether this one was hidden explicitly.
    EXPECT_TRUE(bar->Edit(3)->isHidden());
    EXPECT_TRUE(bar->Edit(3)->text().isEmpty());
    // The 6 was typed but its pause had not run out when the column went. The text sent now must
    // be A;;;; and not A;;;6; or the list would be filtered by a field the user can no longer see.
    bar->Pause().Elapse();
    EXPECT_EQ(window_.notices.back().text, QStringLiteral("A;;;;"));

    // The versions column is fourth again, so edit 3 and column rectangle 3 can be compared as
    // before.
    columns.ShowDefinition(3, 3);
    bar->PlaceEdits();
    EXPECT_FALSE(bar->Edit(3)->isHidden());
    EXPECT_EQ(bar->Edit(3)->x(), columns.GetColumnRect(3).left());
}

TEST_F(FilterBarsTest, WorkstationColumnsMatchOnlyByTheExactTitle)
{
    // The first title differs from Firm in one letter's case only. Edit 0 therefore finds no
    // column and hides, while edit 1 finds Wks and stays, which shows that the first one was
    // hidden for its title alone.
    class LowerCaseColumns final : public ColumnSet {
    public:
        LowerCaseColumns()
        {
            static const char16_t* const samples[] = {u"MMMM", u"MMM"};
            static const int factors[] = {1, 1};
            static const std::uint32_t kinds[] = {0, 0};
            static const char16_t* const names[] = {u"firm", u"Wks"};
            InitFromArrays(2, samples, factors, kinds, names);
            ShowAllDefinitions();
        }
    } columns;
    auto* bar = new WksFilterBar(&window_);
    bar->SetColumns(&columns);
    bar->PlaceEdits();
    EXPECT_TRUE(bar->Edit(0)->isHidden());
    EXPECT_FALSE(bar->Edit(1)->isHidden());
}

} // namespace

TEST_F(FilterBarsTest, BarsAreChildrenOfTheirWindowNotWindowsOfTheirOwn)
{
    window_.resize(600, 300);
    auto* instruments = new CIssueFilterDlg(&window_, &lists_);
    auto* firms = new CFirmFilterDlg(&window_);
    window_.show();
    for (QWidget* bar : {static_cast<QWidget*>(instruments), static_cast<QWidget*>(firms)}) {
        bar->show();
        EXPECT_FALSE(bar->isWindow());
        EXPECT_EQ(bar->window(), &window_);
        // Maps the bar's top left corner into the window's coordinates and asks whether that
        // single pixel lies inside it. The rest of the bar may reach beyond the edge without
        // failing the test.
        EXPECT_TRUE(window_.rect().contains(QRect(bar->mapTo(&window_, QPoint(0, 0)), QSize(1, 1))));
    }
}
