// The repo report page: its state rules (repo_action letters, statuses, initiator, buttons) and,
// against the simulator, filing a repo report through the check service, a new date in the past,
// pasted report rows and repo quotes.
#include "RepoReportDlg.h"

#include "CFEDataObject.h"
#include "CommConnection.h"
#include "Controls.h"
#include "GlobalCaches.h"
#include "NumericEdit.h"
#include "ReportItems.h"
#include "RequestCycle.h"
#include "SettlPairCaches.h"
#include "TradeCaches.h"
#include "SimDsFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <tuple>

// ---- rules ----

TEST(RepoReportRules, AmountsAreNeverZeroNorMoreThanTheSystemHolds)
{
    // Each case holds the lend amount, the repurchase amount and the expected text, where an empty
    // text means accepted. 9999999999999999.99 still passes, one cent more is refused in either
    // field, and an empty repurchase amount is no error here.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"19550.00", "19572.50", ""},
        {"0.00", "19572.50", "Lend/Borrow amount was not defined"},
        {"9999999999999999.99", "", ""},
        {"10000000000000000.00", "1.00", "Error: Amount is too large"},
        {"1.00", "10000000000000000.00", "Error: Amount is too large"},
    };
    for (const auto& [lend, repurchase, text] : cases) {
        RepoReportForm f;
        f.lendAmount = QString::fromLatin1(lend);
        f.repurchaseAmount = QString::fromLatin1(repurchase);
        EXPECT_EQ(CheckRepoReportAmounts(f), QString::fromLatin1(text)) << lend << " " << repurchase;
    }
}

TEST(RepoReportRules, RepoActionByDirectionAndMode)
{
    // Both tables are indexed by direction 0 to 3, and in both the letters fall as the direction
    // rises: direction 0 is '6' outside the change mode and '8' in it, direction 3 is '1' and '3'.
    const char outside[4] = {'6', '5', '2', '1'};
    const char change[4] = {'8', '7', '4', '3'};
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(RepoActionLetter(d, false), outside[d]) << d;
        EXPECT_EQ(RepoActionLetter(d, true), change[d]) << d;
    }
}

TEST(RepoReportRules, StatusesOpenTheirStatesAndOthersAreErrors)
{
    // The pairs are status and state. They map one to one, so the same table is checked both ways:
    // status 14 opens state 5, and state 5 gives 14 back.
    const std::pair<int, int> table[] = {{1, 12}, {11, 6}, {14, 5}, {18, 11}, {19, 13}, {21, 14}, {22, 15}, {23, 16}};
    for (auto [status, state] : table) {
        EXPECT_EQ(RepoStateFromStatus(status), state) << status;
        EXPECT_EQ(RepoStatusFromState(state), status) << state;
    }
    for (int status : {0, 2, 3, 12, 24, 99}) EXPECT_EQ(RepoStateFromStatus(status), RRS_ERROR) << status;
}

TEST(RepoReportRules, InitiatorWhenBothSidesAreTheFirm)
{
    // With 1 as the second argument the firm is the initiator and with 2 it is not, for the same
    // kind and direction. The cases below pass 3, so the answer has to come from the state, kind
    // and direction.
    EXPECT_TRUE(IsRepoInitiator(RRS_FILED, 1, '6', 0));
    EXPECT_FALSE(IsRepoInitiator(RRS_FILED, 2, '6', 0));
    struct Case {
        int state;
        char kind;
        int direction;
        bool initiator;
    };
    // In state 5 the kind has to match the direction: '6' with 0 is the initiator's view, '6' with
    // 1 the other side's. In the later states listed here the match does not decide: '7' is the
    // change letter of direction 1, yet state 14 gives true with direction 3 and state 16 gives
    // false with direction 1.
    for (const Case& c : {Case{5, '1', 3, true}, Case{5, '1', 2, false}, Case{5, '2', 2, true}, Case{5, '5', 1, true},
                          Case{5, '6', 0, true}, Case{5, '6', 1, false}, Case{12, ' ', 0, true}, Case{13, '7', 1, true},
                          Case{14, '7', 3, true}, Case{15, '7', 0, false}, Case{16, '7', 1, false}})
        EXPECT_EQ(IsRepoInitiator(c.state, 3, c.kind, c.direction), c.initiator) << c.state << " " << c.kind;
}

TEST(RepoReportRules, ALoadedKindGivesDirectionAndSide)
{
    struct Case {
        char kind;
        bool change;
        bool initiator;
        int direction;
        int side;
    };
    // The counterparty sees the mirrored direction, within the pairs 0 and 1 or 2 and 3, and the
    // side turns with it: kind '5' is direction 1, side 0 for the initiator and direction 0, side
    // 1 for the other. The change kinds have the opposite side: '3' keeps direction 3 of kind '1'
    // but has side 0 instead of 1.
    for (const Case& c : {Case{'1', false, true, 3, 1}, Case{'1', false, false, 2, 0}, Case{'2', false, true, 2, 0},
                          Case{'5', false, true, 1, 0}, Case{'5', false, false, 0, 1}, Case{'6', false, true, 0, 1},
                          Case{'3', true, true, 3, 0}, Case{'7', true, false, 0, 0}}) {
        // Both start at -1, which no case expects, so an output that is never written fails the
        // comparison.
        int direction = -1, side = -1;
        RepoDirectionAndSide(c.kind, c.change, c.initiator, direction, side);
        EXPECT_EQ(direction, c.direction) << c.kind << c.initiator;
        EXPECT_EQ(side, c.side) << c.kind << c.initiator;
    }
}

TEST(RepoReportRules, ButtonsOfTheChangeState)
{
    // In the change state the two flags choose the letter of OK: neither set gives 'U' and stays
    // in the state, both set give 'M', and the first alone gives 'A' and moves on to
    // RRS_CHANGE_SENT.
    const RepoStep counterparty = RepoOkStep(RRS_CHANGE, false, false);
    EXPECT_EQ(counterparty.letter, 'U');
    EXPECT_EQ(counterparty.next, RRS_CHANGE);
    EXPECT_EQ(RepoOkStep(RRS_CHANGE, true, true).letter, 'M');
    const RepoStep accept = RepoOkStep(RRS_CHANGE, true, false);
    EXPECT_EQ(accept.letter, 'A');
    EXPECT_EQ(accept.next, RRS_CHANGE_SENT);
    // The last flag decides what the edit button does here: with it the step carries the letter
    // 'R', without it the page goes into edit mode.
    EXPECT_EQ(RepoEditStep(RRS_CHANGE, 0, true).letter, 'R');
    EXPECT_TRUE(RepoEditStep(RRS_CHANGE, 0, false).enterEditMode);
    // Rejecting a sent change falls back to the change state, and editing after an error returns
    // to the state passed as the second argument, here RRS_NEW.
    EXPECT_EQ(RepoRejectStep(RRS_CHANGE_SENT).next, RRS_CHANGE);
    EXPECT_EQ(RepoEditStep(RRS_ERROR, RRS_NEW, true).next, RRS_NEW);

    // OK of the initiator without a new date waits for the delivery day.
    RepoAccessContext c;
    // The context is built up step by step and keeps the flags already set, so the captions
    // further down are those with both deliveryToday and hasNewDate on.
    c.state = RRS_CHANGE;
    c.initiator = true;
    EXPECT_FALSE(GetRepoAccess(c).okEnabled);
    c.deliveryToday = true;
    EXPECT_TRUE(GetRepoAccess(c).okEnabled);
    c.hasNewDate = true;
    EXPECT_EQ(GetRepoAccess(c).okCaption, QStringLiteral("&Accept"));
    EXPECT_EQ(GetRepoAccess(c).editCaption, QStringLiteral("Reject"));
    EXPECT_TRUE(GetRepoAccess(c).editEnabled);
    // The moment is hidden in the change states, the new-leg controls outside them.
    EXPECT_FALSE(GetRepoAccess(c).Shown(5143));
    // Only the state changes here; the flags stay as they were, so 5143 coming into view is due to
    // the state alone.
    c.state = RRS_NEW;
    EXPECT_FALSE(GetRepoAccess(c).Shown(5914));
    EXPECT_TRUE(GetRepoAccess(c).Shown(5143));
}

// ---- the page against the simulator ----

namespace {

// The two test issues share everything but id, name and type, so no other property of the row can
// make them behave differently.
IssueRow Issue(std::uint32_t id, const char* name, std::uint32_t type)
{
    IssueRow r(QString::fromLatin1(name));
    r.id = id;
    r.type = type;
    r.full_name = QString::fromLatin1(name) + QStringLiteral(" ordinary");
    r.currency = r.price_currency = r.settl_currency = QStringLiteral("RUB");
    r.depo_accounts = QStringLiteral("DEP");
    r.issue_type = 12;
    r.prec = 2;
    return r;
}

// Answers the page's lookups from fixed values, so no cache has to be loaded before a form can be
// filled. Unknown names give nullopt. The issue types differ in the bit of value 4: GAZP has 52,
// which is 32 + 16 + 4, and SBER has 2104, which is 2048 + 32 + 16 + 8 and lacks it.
TradeReportLookups FakeLookups()
{
    TradeReportLookups l;
    l.issue = [](const QString& name) -> std::optional<IssueRow> {
        if (name == QStringLiteral("GAZP")) return Issue(1, "GAZP", 52);
        if (name == QStringLiteral("SBER")) return Issue(2, "SBER", 2104);
        return std::nullopt;
    };
    l.firm = [](const QString& name) -> std::optional<FirmRow> {
        if (name == QStringLiteral("TEST")) return FirmRow(name, 10);
        if (name == QStringLiteral("BRKA")) return FirmRow(name, 1); // as in the simulator's firms
        return std::nullopt;
    };
    l.loginFirm = [] { return QStringLiteral("TEST"); };
    l.issues = [] { return QStringList{QStringLiteral("GAZP"), QStringLiteral("SBER")}; };
    l.firms = [] { return QStringList{QStringLiteral("BRKA"), QStringLiteral("TEST")}; };
    l.customers = [](const QString&, const QString&, const QString&) { return QStringList{QStringLiteral("CUST1")}; };
    l.defaultCustomer = [](const QString&, const QString&) { return QStringLiteral("CUST1"); };
    l.pair = [](const QString& code) -> std::optional<TradeReportLookups::Pair> {
        if (code == QStringLiteral("CUST1")) return TradeReportLookups::Pair{"RUB", "NKC", "DEP", "DA1", "NKC", "BA1"};
        return std::nullopt;
    };
    l.payCurrency = [](const QString&) { return QStringLiteral("RUB"); };
    // A fixed clock, 3 June 2024 at 10 o'clock, so a date in a test stays before or after the
    // server's today whatever day the test runs.
    l.serverNow = [] {
        PackedTime t;
        t.year = 2024;
        t.month = 6;
        t.day = 3;
        t.hour = 10;
        return t;
    };
    return l;
}

// Drives a real page against the simulator. The tests work through control ids as a user would,
// then read the outcome from the form, the reply label and the simulator's Trade table. The
// manager and the session come from the base fixture, so its setup has to run before the page is
// made.
class RepoReportPageTest : public vornatest::SimDsFixture {
protected:
    void SetUp() override
    {
        SimDsFixture::SetUp();
        CommConnection::SetNames(QStringLiteral("TEST"), QStringLiteral("U1"));
        page = std::make_unique<CRepoReportDlg>(nullptr, manager);
        page->SetSession(&session);
        page->SetLookups(FakeLookups());
        // Brings the page to a cleared form; the tests call it again between reports to start
        // over.
        page->OnCancel();
    }
    void TearDown() override
    {
        // The page goes first, while the manager and session it was given still exist. The firm
        // and user names are static, so they are emptied here and do not carry over into later
        // tests.
        page.reset();
        CommConnection::SetNames(QString(), QString());
        SimDsFixture::TearDown();
    }
    template <class T> T* Item(int id)
    {
        // A missing control, or one of another class, is reported with its id and comes back as
        // null. EXPECT is used because ASSERT returns without a value and cannot stand in a
        // function that has to return one.
        T* w = GetDlgItemAs<T>(page.get(), id);
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    NumericEdit* Numeric(int id) { return dynamic_cast<NumericEdit*>(Item<QLineEdit>(id)); }
    // Types a first leg as a user would.
    void Fill(const char* issue, int direction, const char* qty, const char* lend, const char* repurchase)
    {
        // The issue has to be in before the radio is clicked: the direction radios are on once an
        // instrument is named, and click() does nothing on a disabled button. What is typed
        // afterwards reaches the form through ReadControls at the end, and UpdateForm then brings
        // the controls in line with it.
        Item<QComboBox>(5127)->setEditText(QString::fromLatin1(issue));
        page->OnIssueChange();
        Item<QRadioButton>(kDirections[direction])->click();
        Item<QComboBox>(5076)->setEditText(QStringLiteral("BRKA"));
        Numeric(5172)->SetValueText(QStringLiteral("100"));
        Numeric(5180)->SetValueText(QString::fromLatin1(qty));
        Numeric(5902)->SetValueText(QString::fromLatin1(lend));
        Numeric(5929)->SetValueText(QString::fromLatin1(repurchase));
        Item<QLineEdit>(5089)->setText(QStringLiteral("7"));
        page->ReadControls();
        page->UpdateForm();
    }
    QString Reply() { return Item<QLabel>(1035)->text(); }
    QString Transaction() { return Item<QLineEdit>(5164)->text(); }

    // The radio ids stand in the order of the direction numbers, so an RD_ constant picks its own
    // radio: 5925 at index 0 is lending money.
    static constexpr int kDirections[4] = {5925, 5927, 5911, 5912};
    std::unique_ptr<CRepoReportDlg> page;
};

} // namespace

TEST_F(RepoReportPageTest, AFirstLegGoesThroughTheCheckServiceAsARepo)
{
    for (const char* issue : {"GAZP", "SBER"}) { // signed or not, a repo always goes checked
        // The first round leaves the page in RRS_FILED with a transaction number, so the second
        // issue needs a cleared form.
        page->OnCancel();
        Fill(issue, RD_BORROW_MONEY, "10", "1000", "1010.50");
        EXPECT_EQ(Item<QLabel>(5169)->text(), QStringLiteral("RUB"));
        EXPECT_EQ(page->Form().side, 0); // borrowing money sells the securities first
        Item<QPushButton>(1)->click();
        // The reply is read right after the click without waiting, so this relies on the request
        // being finished before click() returns.
        ASSERT_EQ(Reply(), QStringLiteral("Trade report accepted")) << issue;
        EXPECT_EQ(page->State(), RRS_FILED);
        const std::uint32_t id = Transaction().toUInt();
        EXPECT_EQ(Data().GetValue("Trade", id, "type_ext"), "R");
        // Borrowing money is direction 1, and RepoActionLetter(1, false) gives '5'. Side 0 is
        // stored as 'S', and status 14 is the one the status table maps to state 5.
        EXPECT_EQ(Data().GetValue("Trade", id, "repo_action"), "5");
        EXPECT_EQ(Data().GetValue("Trade", id, "dcc"), "KIV");
        EXPECT_EQ(Data().GetValue("Trade", id, "clear"), "4");
        EXPECT_EQ(Data().GetValue("Trade", id, "volume"), "1000.00");
        EXPECT_EQ(Data().GetValue("Trade", id, "repurchase"), "1010.50");
        EXPECT_EQ(Data().GetValue("Trade", id, "init_action"), "S");
        EXPECT_EQ(Data().GetValue("Trade", id, "conf_name"), "BRKA");
        EXPECT_EQ(Data().GetValue("Trade", id, "status"), "14");
    }
}

TEST_F(RepoReportPageTest, TheReportListAndTheIssueCodesFollowThePage)
{
    // The demo's BRKR depository account (DEP DA00000001) holds GAZP under the account code "AR1".
    ASSERT_TRUE(GlobalCaches::CreateOne(14, manager)); // the settlement pairs
    // The issue codes checked below depend on these pairs, which arrive only as the simulator
    // answers.
    ASSERT_TRUE(WaitFor([&] { return theSettlPairCache->IsReady(); }));
    // A first leg filed on GAZP comes into the page's list of GAZP repo reports; a clear form
    // closes the list.
    Fill("GAZP", RD_BORROW_MONEY, "10", "1000", "1010.50");
    Item<QPushButton>(1)->click();
    ASSERT_EQ(Reply(), QStringLiteral("Trade report accepted"));
    const std::uint32_t id = Transaction().toUInt();
    // Unlike the reply, the row comes by subscription some time after the click, so it has to be
    // waited for.
    EXPECT_TRUE(WaitFor([&] { return page->Reports().IndexOfId(id) >= 0; }));
    page->OnCancel();
    EXPECT_EQ(page->Reports().GetState(), DSDataSource::Closed);
    // Borrowing money sells the securities: the issue codes are those of the customer's account.
    Fill("GAZP", RD_BORROW_MONEY, "10", "1000", "1010.50");
    Item<QComboBox>(5084)->setEditText(QStringLiteral("BRKR"));
    page->OnCustomerEdit(QStringLiteral("BRKR"));
    auto* codes = Item<QComboBox>(5126);
    ASSERT_EQ(codes->count(), 1);
    EXPECT_EQ(codes->itemText(0), QStringLiteral("AR1"));
    EXPECT_EQ(page->Form().issueCode, QStringLiteral("AR1"));
    // Lending money buys them: no issue code.
    Item<QRadioButton>(kDirections[RD_LEND_MONEY])->click();
    EXPECT_TRUE(page->Form().issueCode.isEmpty());
    EXPECT_EQ(codes->count(), 0);
    // The page is destroyed before the cache is, and TearDown then finds the pointer already empty
    // and has nothing left to destroy.
    page.reset();
    GlobalCaches::DestroyOne(14);
}

TEST_F(RepoReportPageTest, MissingAmountsAreNamedAndAnEmptyPriceGoesAsZero)
{
    Fill("GAZP", RD_LEND_MONEY, "10", "", "");
    // The price is emptied as well as the amounts. The reply names only the lend amount, so the
    // empty price was not refused, and the form shows it as 0.00.
    Numeric(5172)->SetValueText(QString());
    page->ReadControls();
    Item<QPushButton>(1)->click();
    EXPECT_EQ(Reply(), QStringLiteral("Lend/Borrow amount was not defined"));
    EXPECT_EQ(page->State(), RRS_ERROR);
    EXPECT_EQ(page->Form().price, QStringLiteral("0.00"));
    // Button 1006 leaves the error state for RRS_NEW, the same move that RepoEditStep gives from
    // RRS_ERROR.
    Item<QPushButton>(1006)->click();
    EXPECT_EQ(page->State(), RRS_NEW);
}

TEST_F(RepoReportPageTest, ANewDateBeforeTodayIsRefused)
{
    Fill("GAZP", RD_LEND_MONEY, "10", "1000", "1010");
    page->Form().newDate = QStringLiteral("01/06/24 00:00:00:00"); // two days before the server's today
    // The count is compared after the click to show that the refused report left no row in the
    // simulator.
    const std::size_t before = Data().RowCount("Trade");
    Item<QPushButton>(1)->click();
    EXPECT_EQ(Reply(), QStringLiteral("Error: New date is invalid"));
    EXPECT_EQ(page->State(), RRS_ERROR);
    EXPECT_EQ(Data().RowCount("Trade"), before);
}

TEST_F(RepoReportPageTest, OnlyRepoRowsAndSignedRepoQuotesAreTaken)
{
    Fill("GAZP", RD_LEND_MONEY, "10", "1000", "1010");
    Item<QPushButton>(1)->click();
    const std::uint32_t id = Transaction().toUInt();
    // The filed report is watched by its id and its row arrives later. Once there, it supplies a
    // genuine report row that can be exported and pasted back.
    ASSERT_TRUE(vornatest::WaitUntil([&] { return page->Watch().IndexOfId(id) >= 0; }));
    CReportItem row;
    ASSERT_TRUE(page->Watch().GetWatchedRow(row));

    page->OnCancel();
    CFEDataObject repo;
    row.ExportTo(repo, nullptr);
    // ConsumeData answers 1 for data it has taken and 0 for data it refuses. The page was cleared
    // just before, so the number, state and amounts below can only come from the pasted row.
    ASSERT_EQ(page->ConsumeData(repo, 0, 0), 1);
    EXPECT_EQ(Transaction().toUInt(), id);
    EXPECT_EQ(page->State(), RRS_FILED);
    EXPECT_EQ(page->Form().lendAmount, QStringLiteral("1000.00"));
    EXPECT_EQ(page->Form().repoKind, '6');
    EXPECT_TRUE(Item<QRadioButton>(5925)->isChecked()); // lend money, as filed

    // Nothing but type_ext differs from the row accepted above, where it was 'R', so the refusal
    // is due to this field. The form is cleared first, and the transaction box staying empty shows
    // that nothing was loaded.
    row.type_ext = 'N';
    CFEDataObject trade;
    row.ExportTo(trade, nullptr);
    page->OnCancel();
    EXPECT_EQ(page->ConsumeData(trade, 0, 0), 0);
    EXPECT_TRUE(Transaction().isEmpty());

    // Makes a quote of one row for 25 from BRKA; only the name and the ask flag vary. The setters
    // address columns by number in the order of the AddColumn calls, so a column inserted among
    // them would shift the numbers.
    auto quote = [](const char* name, int ask) {
        CFEDataObject q;
        q.tableName = QStringLiteral("Quote");
        q.classTag = QStringLiteral("class_CQuoteItem");
        q.AddColumn(QStringLiteral("issue_name"), 18);
        q.AddColumn(QStringLiteral("firm_name"), 18);
        q.AddColumn(QStringLiteral("is_ask"), 7);
        q.AddColumn(QStringLiteral("qty"), BCD_QUANTITY);
        const int r = q.AddRows(1);
        q.SetCString(0, r, QString::fromLatin1(name));
        q.SetCString(1, r, QStringLiteral("BRKA"));
        q.SetInt(2, r, static_cast<std::uint32_t>(ask));
        BcdQty16 qty;
        qty.SetText("25");
        q.SetDecimal(3, r, qty.data(), BCD_QUANTITY);
        return q;
    };
    // Without a sign the name is not taken as a repo quote. With '+' the 25 becomes the quantity
    // of a securities repo, and with '-' it becomes the lend amount of a money repo, 25.00.
    CFEDataObject plain = quote("GAZP", 1);
    EXPECT_EQ(page->ConsumeData(plain, 0, 0), 0);
    CFEDataObject plus = quote("+GAZP", 1);
    ASSERT_EQ(page->ConsumeData(plus, 0, 0), 1);
    EXPECT_EQ(page->Form().direction, RD_BORROW_SECURITIES);
    EXPECT_EQ(page->Form().quantity, QStringLiteral("25"));
    CFEDataObject minus = quote("-GAZP", 0);
    ASSERT_EQ(page->ConsumeData(minus, 0, 0), 1);
    EXPECT_EQ(page->Form().direction, RD_LEND_MONEY);
    EXPECT_EQ(page->Form().lendAmount, QStringLiteral("25.00"));
    EXPECT_EQ(page->State(), RRS_NEW);
}

TEST_F(RepoReportPageTest, TheCounterpartyAffirmsAndTheWatchedRowFollows)
{
    Fill("GAZP", RD_LEND_SECURITIES, "10", "1000", "1010");
    Item<QPushButton>(1)->click();
    const std::uint32_t id = Transaction().toUInt();
    // The row must already be watched, so that the status written next reaches the page as a
    // change of a row it holds.
    ASSERT_TRUE(vornatest::WaitUntil([&] { return page->Watch().IndexOfId(id) >= 0; }));
    // Plays the counterparty by writing status 18 straight into the simulator. The test does not
    // tell the page, which has to reach RRS_DONE through its watched row.
    ASSERT_TRUE(Data().UpdateRow("Trade", id, {{"status", "18"}}));
    ASSERT_TRUE(vornatest::WaitUntil([&] {
        QApplication::processEvents();
        return page->State() == RRS_DONE;
    }));
    // Leaves a picture of the finished page in the fixture's directory. Only the saving is
    // checked, not what the picture shows.
    page->resize(page->GetPreferredSize());
    page->show();
    QApplication::processEvents();
    const QImage image = page->grab().toImage();
    ASSERT_TRUE(image.save(QString::fromStdString((dir / "repo_report_page.png").string())));
    page->hide();
}
