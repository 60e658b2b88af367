// The administrator's core commands: the text each Admin command sends after its form and
// confirmation (against the simulated check service), the form rules, the core exit, the console's
// paged command list and the crypto test.
#include "CacheTestSupport.h"
#include "CommandConsole.h"
#include "CoreCommands.h"
#include "CoreCommandsDialogs.h"
#include "Controls.h"
#include "LookupControls.h"
#include "MainFrame.h"
#include "MainframeSupport.h"
#include "RequestSim.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <map>

using vorna::sim::MasterService;
using vorna::sim::ScriptedReply;

namespace {

// Drops a single trailing NUL so that a body compares equal to a plain literal; a second NUL would
// stay and show as a mismatch.
std::string Body(const vorna::sim::ReceivedRequest& r)
{
    std::string s(r.body.begin(), r.body.end());
    if (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
}

// Sources of the forms without caches: fixed lists, one firm with a B and one with a D account.
CoreParamSources FakeSources(bool schemeReadable = true)
{
    CoreParamSources s;
    s.issues = [] { return QStringList{"GAZP", "LKOH"}; };
    s.lists = [] { return QStringList{"L1", "B1"}; };
    s.groupAccounts = [] { return QStringList{"BRKA", "BRKB", "BRKC"}; };
    s.groupAccountsD = [] { return QStringList{"D1"}; };
    s.groupAccountsB = [] { return QStringList{"B1"}; };
    // nullopt stands for a scheme that cannot be read, which the forms must tell apart from a
    // scheme with no tables.
    s.tables = [schemeReadable]() -> std::optional<QStringList> {
        if (!schemeReadable) return std::nullopt;
        return QStringList{"Issue", "Trade"};
    };
    // BRKC is offered by groupAccounts but has no value here, so it serves as the firm for which a
    // form that needs the account kind must refuse OK.
    s.groupAccountValue = [](const QString& firm) -> std::optional<QString> {
        if (firm == QStringLiteral("BRKA")) return QStringLiteral("ACC-BRKA-D"); // ends in D: kind I
        if (firm == QStringLiteral("BRKB")) return QStringLiteral("ACC-BRKB");   // kind M
        return std::nullopt;
    };
    return s;
}

// Runs main-frame commands against the simulated service with a form runner in place of the
// dialogs. A test fills typed, cancelForm and boxes.answers before ExecuteCommand, then checks
// forms, boxes.boxes and Sent().
class CoreCommandSim : public reqtest::RequestSim {
protected:
    void SetUp() override
    {
        Connect();
        frame = std::make_unique<CMainFrame>(profile.Path());
        frame->CoreCommands().SetSession(&session);
        frame->CoreCommands().SetSources(FakeSources());
        // Plays the user: notes which form was opened, enters the texts and presses OK. Since
        // typed is a std::map the texts go in by ascending control id, so 5002 is set before 5212
        // whatever order a test lists them in.
        frame->CoreCommands().SetFormRunner([this](CoreParamForm& form, QWidget*) -> std::optional<QStringList> {
            forms.push_back(form.Idd());
            for (const auto& [id, text] : typed) form.SetText(id, text);
            // A form that cannot be accepted ends like a cancelled one, because a disabled OK
            // leaves the user no other way out.
            if (cancelForm || !form.CanAccept()) return std::nullopt;
            return form.Arguments();
        });
    }
    void TearDown() override
    {
        // The frame was handed a pointer to session, so it goes before the base fixture tears
        // down.
        frame.reset();
        RequestSim::TearDown();
    }

    // Bodies of the requests the service holds since the last ClearReceived(), in the order it
    // gives them.
    std::vector<std::string> Sent()
    {
        std::vector<std::string> out;
        for (const auto& r : master->Received()) out.push_back(Body(r));
        return out;
    }

    // Members are destroyed in reverse order, so the notifier and the profile folder are declared
    // ahead of the frame that works with them.
    TempProfile profile;
    ScriptedNotifier boxes;
    std::unique_ptr<CMainFrame> frame;
    std::map<int, QString> typed; // control id -> text the user types or chooses
    bool cancelForm = false;
    // Dialog ids of the opened forms in order; a command without a form adds nothing.
    std::vector<int> forms;
};

} // namespace

TEST_F(CoreCommandSim, EveryAdminCommandSendsItsText)
{
    struct Case {
        unsigned id;
        std::map<int, QString> typed;
        const char* sent;
        // Id of the form expected to open, 0 when the command goes straight to the confirmation.
        int form;
    } cases[] = {
        {5268, {}, "core refresh", 0},
        {5515, {}, "core refresh 1", 0},
        {5269, {}, "core repl info", 0},
        {5258, {}, "core repl export export.cx", 0},
        {5328, {{5127, "GAZP"}}, "core set_best_bid_ask GAZP", 5371},
        {5497, {{5127, "LKOH"}}, "core recalc_aggregate_issue LKOH", 5371},
        {5516, {}, "core recalc_BQ", 0},
        {5259, {}, "core global_par", 0},
        {5275, {{1038, "Trade"}, {1037, "17"}}, "core update_rev Trade 17", 1051},
        {5264, {{5015, "A"}, {5016, "B"}}, "core list_rights A B", 5234},
        {5264, {{5016, "B"}}, "core list_rights  B", 5234}, // an empty argument leaves two blanks
        {5265, {}, "core perform_new_day_issue", 0},
        {5267, {{5137, "L1"}}, "core recalc_previous_close_issue L1", 5349},
        {5272, {}, "core start_qel", 0},
        {5274, {}, "core stop_qel", 0},
        {5271, {}, "core start_kiv_qel", 0},
        {5273, {}, "core stop_kiv_qel", 0},
        {5260, {}, "core grnt_clear", 0},
        {5256, {}, "core asset_clear", 0},
        {5921, {{5917, "BRKA"}}, "core asset_grp_clear BRKA I", 5920},
        {5270, {}, "core settlpair_clear", 0},
        {5492, {{5002, "D1"}, {5212, "B1"}}, "core settlpair_grp_clear D1 B1", 5493},
        {5261, {{5002, "BRKB"}}, "core kiv_quote_clear BRKB M", 5230},
        {5262, {{5002, "BRKA"}}, "core kiv_trade_clear BRKA I", 5230},
        {5367, {}, "core table_clear Issue", 5368}, // the first table is chosen at the start
    };
    for (const Case& c : cases) {
        // One fixture serves the whole loop, so the requests, boxes and forms of the preceding
        // case must be dropped or the exact counts below would fail.
        master->ClearReceived();
        boxes.boxes.clear();
        forms.clear();
        typed = c.typed;
        // No answers are scripted, so ScriptedNotifier accepts the confirmation by itself.
        ASSERT_TRUE(ExecuteCommand(*frame, c.id)) << c.id;
        EXPECT_EQ(Sent(), std::vector<std::string>{c.sent}) << c.id;
        EXPECT_EQ(forms, c.form ? std::vector<int>{c.form} : std::vector<int>{}) << c.id;
        // The confirmation, then the reply box.
        ASSERT_EQ(boxes.boxes.size(), 2u) << c.id;
        // sent + 5 skips "core ": the request "core refresh 1" is shown to the user as "refresh
        // 1".
        EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Confirm command execution with text: ") +
                                           QString::fromLatin1(c.sent + 5));
        EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Confirmation"));
        // Only the end of the reply box is compared; what stands before the severity line is left
        // open.
        EXPECT_TRUE(boxes.boxes[1].text.endsWith(QStringLiteral("\nseverity: 0\nDone: ") + QString::fromLatin1(c.sent + 5)))
            << boxes.boxes[1].text.toStdString();
        EXPECT_EQ(boxes.boxes[1].icon, BoxIcon::Information);
    }
}

TEST_F(CoreCommandSim, CancelledFormOrConfirmationSendsNothing)
{
    cancelForm = true;
    typed = {{5127, "GAZP"}};
    ASSERT_TRUE(ExecuteCommand(*frame, 5328));
    // The form comes before the confirmation, so cancelling it must leave no box at all.
    EXPECT_TRUE(boxes.boxes.empty());
    cancelForm = false;

    // A firm without a group account keeps OK disabled: nothing goes out.
    typed = {{5917, "BRKC"}};
    ASSERT_TRUE(ExecuteCommand(*frame, 5921));
    // The form step is over for this command, as 5268 has none; here the user backs out at the
    // confirmation.
    boxes.answers = {BoxAnswer::Cancel};
    ASSERT_TRUE(ExecuteCommand(*frame, 5268));
    EXPECT_TRUE(master->Received().empty());
    // The one box is the confirmation of 5268. Neither the cancelled 5328 nor the refused 5921 got
    // that far.
    ASSERT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(CoreCommandSim, RefusalShowsTheErrorIcon)
{
    ScriptedReply refuse;
    refuse.result = 2;
    refuse.replyText = "Engine busy";
    // The scripted reply is used for the request that follows; its result 2 comes back as the
    // severity and turns the icon to Error.
    master->Script(refuse);
    ASSERT_TRUE(ExecuteCommand(*frame, 5268));
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_TRUE(boxes.boxes[1].text.contains(QStringLiteral("\nseverity: 2\nEngine busy")))
        << boxes.boxes[1].text.toStdString();
    EXPECT_EQ(boxes.boxes[1].icon, BoxIcon::Error);

    ScriptedReply down;
    down.transportError = "timeout";
    master->Script(down);
    ASSERT_TRUE(ExecuteCommand(*frame, 5268));
    // When the transport fails there is no reply to quote, so the box holds just the error text
    // and no severity line.
    EXPECT_EQ(boxes.boxes.back().text, QStringLiteral("CommServ Error: timeout\n"));
    EXPECT_EQ(boxes.boxes.back().icon, BoxIcon::Error);
}

TEST_F(CoreCommandSim, CoreExitNeedsThreeYes)
{
    // The No at the second question must end the sequence: two boxes are recorded, the third is
    // never asked and nothing is sent.
    boxes.answers = {BoxAnswer::Yes, BoxAnswer::No};
    ASSERT_TRUE(ExecuteCommand(*frame, ID_CORE_EXIT));
    EXPECT_TRUE(master->Received().empty());
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("DANGER: System will be stopped!\n\nDo You Want to Continue?"));
    EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Error);
    EXPECT_EQ(boxes.boxes[0].buttons, BoxButtons::YesNo);
    // Enter answers No in every one of them.
    EXPECT_EQ(boxes.boxes[0].defaultButton, BoxAnswer::No);
    EXPECT_EQ(boxes.boxes[1].defaultButton, BoxAnswer::No);

    boxes.answers = {BoxAnswer::Yes, BoxAnswer::Yes, BoxAnswer::Yes};
    ASSERT_TRUE(ExecuteCommand(*frame, ID_CORE_EXIT));
    EXPECT_EQ(Sent(), std::vector<std::string>{"core exit"});
    // The boxes were not cleared: 0 and 1 belong to the refused attempt, 2 to 4 to this one, so
    // index 4 is the third question. A further box after the command is allowed.
    ASSERT_GE(boxes.boxes.size(), 5u);
    EXPECT_EQ(boxes.boxes[4].defaultButton, BoxAnswer::No);
}

TEST_F(CoreCommandSim, CryptoTestShowsItsOutcome)
{
    ASSERT_TRUE(ExecuteCommand(*frame, ID_CRYPTO_TEST));
    // A single box means that the crypto test runs without asking for confirmation.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Test OK"));
    EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Rezoz Test"));

    ScriptedReply bad;
    bad.replyText = "NO";
    master->Script(bad);
    ASSERT_TRUE(ExecuteCommand(*frame, ID_CRYPTO_TEST));
    EXPECT_EQ(boxes.boxes.back().text, QStringLiteral("Test failed"));
}

TEST_F(CoreCommandSim, ConsoleListsTheCommandsPageByPageAndRunsOne)
{
    // A sender returns whether the run succeeded and leaves the reply, or the error text, in its
    // second argument. The list fetch and the dialog share this one.
    const ConsoleSender send = [this](const QString& t, QString& r) { return CoreCommandConsoleRun(t, r, session); };
    const ConsoleCommandList list = FetchConsoleCommandList(send);
    EXPECT_TRUE(list.error.isEmpty()) << list.error.toStdString();
    const std::string expected = MasterService::HelpList();
    EXPECT_EQ(list.items.join(u',').toStdString(), expected);
    // Division rounded up: with pages of 100 characters a list of 250 needs (250 + 99) / 100 = 3
    // requests. An exact multiple must not cost an extra one.
    const std::size_t pages = (expected.size() + MasterService::kHelpPage - 1) / MasterService::kHelpPage;
    ASSERT_EQ(list.sent.size(), pages);
    EXPECT_EQ(list.sent[0], QStringLiteral("help 0"));
    // The number after help is an offset in characters and not a page number. The help list must
    // be longer than one page for this entry to exist.
    EXPECT_EQ(list.sent[1], QStringLiteral("help 100"));
    EXPECT_EQ(Sent()[0], "core help 0");

    // The dialog: the list in its combo, a run after the confirmation with the answer shown.
    CCoreCommandDlg dlg(send);
    dlg.LoadCommands();
    EXPECT_EQ(dlg.CommandBox()->count(), int(list.items.size()));
    EXPECT_EQ(dlg.CommandBox()->itemText(0), QStringLiteral("exit"));
    // Nothing is chosen and OK is off: Enter right after opening runs nothing.
    EXPECT_EQ(dlg.CommandBox()->currentIndex(), -1);
    EXPECT_TRUE(dlg.CommandBox()->currentText().isEmpty());
    auto* ok = GetDlgItemAs<QPushButton>(&dlg, 1);
    ASSERT_NE(ok, nullptr);
    EXPECT_FALSE(ok->isEnabled());
    master->ClearReceived();
    // The boxes add up over the whole test, so the count before accept() is kept for comparison.
    const std::size_t asked = boxes.boxes.size();
    // accept() is called directly, past the disabled button, so the dialog itself has to refuse an
    // empty command.
    dlg.accept();
    EXPECT_EQ(boxes.boxes.size(), asked);
    EXPECT_TRUE(Sent().empty());
    // Item 0 is exit. It is chosen only to see OK come on; the text is replaced before accept()
    // runs.
    dlg.CommandBox()->setCurrentIndex(0);
    EXPECT_TRUE(ok->isEnabled());
    // Of the edited text only the first word counts, and trailing blanks of the parameters are
    // cut: "refresh   extra words" with "1  " becomes "refresh 1".
    dlg.CommandBox()->setEditText(QStringLiteral("refresh   extra words"));
    dlg.ParametersEdit()->setText(QStringLiteral("1  "));
    master->ClearReceived();
    dlg.accept();
    EXPECT_EQ(boxes.boxes.back().text, QStringLiteral("Confirm command execution with text: refresh 1"));
    EXPECT_EQ(Sent(), std::vector<std::string>{"core refresh 1"});
    EXPECT_EQ(dlg.ResultText(), QStringLiteral("Done: refresh 1"));

    // A refusal: date and time, the severity and the text.
    ScriptedReply refuse;
    refuse.result = 4;
    refuse.replyText = "Not now";
    master->Script(refuse);
    QString result;
    // Calling the run function directly skips the dialog and its confirmation; a non-zero result
    // must make it return false.
    EXPECT_FALSE(CoreCommandConsoleRun(QStringLiteral("refresh"), result, session));
    EXPECT_TRUE(result.endsWith(QStringLiteral(" (severity: 4): Not now"))) << result.toStdString();
    EXPECT_EQ(result.indexOf(u' '), 8); // "dd/mm/yy hh:mm:ss" first

    // Out of place on the first page: "Bad pos" and an empty list.
    ScriptedReply misplaced;
    // An answer starts with two numbers of five columns each, total and position. This one says
    // total 500, position 100, text "abc", though position 0 was asked for.
    misplaced.replyText = "  500  100abc";
    master->Script(misplaced);
    const ConsoleCommandList bad = FetchConsoleCommandList(send);
    // The message names the position received, then in brackets the one asked for, then a blank
    // and the whole answer with its own leading blanks.
    EXPECT_EQ(bad.error, QStringLiteral("Bad pos 100 (0)   500  100abc"));
    EXPECT_TRUE(bad.items.isEmpty());
}

TEST(ConsolePaging, RequestsAndStopsAsTheAnswersSay)
{
    // Pages served from a list of the given length in pages of the given size.
    auto server = [](int total, int page, std::vector<QString>& asked) {
        // total and page are copied into the returned sender, but asked is held by reference and
        // must outlive it.
        return [=, &asked](const QString& text, QString& result) {
            asked.push_back(text);
            // "help 1000" gives section 1, "1000", as the offset of the page to serve.
            const int pos = text.section(u' ', 1).toInt();
            const QString list = QString(total, u'a');
            // Width 5 right-aligns both numbers, so total 40 at position 0 gives "   40    0"
            // followed by the text. mid() shortens the last page to what is left.
            result = QStringLiteral("%1%2").arg(total, 5).arg(pos, 5) + list.mid(pos, page);
            return true;
        };
    };
    std::vector<QString> asked;
    // All 40 characters fit the first page, so no second request may follow. Without a comma in it
    // the text is one item.
    auto one = FetchConsoleCommandList(server(40, 1000, asked));
    EXPECT_EQ(asked, (std::vector<QString>{"help 0"}));
    EXPECT_EQ(one.items, QStringList{QString(40, u'a')});

    asked.clear();
    // The pages bring 1000, 1000 and 500 characters. Each next offset is the length received so
    // far, and reaching the total of 2500 stops the paging.
    auto three = FetchConsoleCommandList(server(2500, 1000, asked));
    EXPECT_EQ(asked, (std::vector<QString>{"help 0", "help 1000", "help 2000"}));
    EXPECT_EQ(three.items.join(QString()).size(), 2500);

    // Each case gives the answers in order, the return value of the sender, the number of requests
    // allowed and the outcome. In "   10    0a,b" the text has 3 characters, so the next request
    // is for position 3 and its answer must carry that number.
    struct Case {
        std::vector<QString> answers;
        bool ok;
        int requests;
        QStringList items;
        QString error;
    } cases[] = {
        // A total of 0 ends after the first page.
        {{"    0    0a,b"}, true, 1, {"a", "b"}, {}},
        // A header-only page adds nothing: the paging stops instead of asking again for ever.
        {{"   10    0a,b", "   10    3"}, true, 2, {"a", "b"}, {}},
        // A short answer ends the list and is shown.
        {{"   10    0a,b", "short"}, true, 2, {}, "short"},
        // A failed run shows its result.
        {{"CommServ Error: timeout\n"}, false, 1, {}, "CommServ Error: timeout\n"},
        // An answer for another position.
        {{"   10    0a,b", "   10    9x"}, true, 2, {}, "Bad pos 9 (3)    10    9x"},
    };
    for (const Case& c : cases) {
        std::size_t n = 0;
        const auto got = FetchConsoleCommandList([&](const QString&, QString& result) {
            // Calls past the last answer get an empty text and are still counted, so one request
            // too many shows in n instead of reading beyond the vector.
            result = n < c.answers.size() ? c.answers[n] : QString();
            ++n;
            return c.ok;
        });
        EXPECT_EQ(int(n), c.requests) << c.answers[0].toStdString();
        // An error discards what earlier pages brought: after "a,b" and then "short" the items are
        // empty and the error is "short".
        EXPECT_EQ(got.items, c.items) << c.answers[0].toStdString();
        EXPECT_EQ(got.error, c.error) << c.answers[0].toStdString();
    }
}

TEST(ConsoleText, FirstWordAndParametersWithoutTrailingBlanks)
{
    EXPECT_EQ(ConsoleCommandText(QStringLiteral("refresh"), QString()), QStringLiteral("refresh"));
    // Only the first word of the command is used, so the hint "(table)" that follows it in the
    // list is not sent.
    EXPECT_EQ(ConsoleCommandText(QStringLiteral("table_clear  (table)"), QStringLiteral("Trade ")),
              QStringLiteral("table_clear Trade"));
    // Blanks before and between the parameters are kept, as they can stand for an empty argument.
    // One separating blank plus the leading one makes two in front of A.
    EXPECT_EQ(ConsoleCommandText(QStringLiteral("list_rights"), QStringLiteral(" A  B")),
              QStringLiteral("list_rights  A  B"));
}

TEST(CoreParamForms, OkFollowsTheRules)
{
    const CoreParamSources s = FakeSources();
    {
        // The previous-close form keeps OK disabled until a list is chosen.
        CoreParamForm f(CoreParamKind::PrevClose, s);
        EXPECT_FALSE(f.OkEnabled());
        f.SetText(5137, QStringLiteral("L1"));
        EXPECT_TRUE(f.OkEnabled());
        // Clearing the field must take the permission back, not just withhold it at the start.
        f.SetText(5137, QString());
        EXPECT_FALSE(f.CanAccept());
    }
    {
        // The account kind follows the firm's group account.
        CoreParamForm f(CoreParamKind::KivClear, s);
        // A single blank, not an empty string, is the kind while no firm is chosen.
        EXPECT_EQ(f.Text(5212), QStringLiteral(" "));
        EXPECT_FALSE(f.OkEnabled());
        // BRKA's account ends in D and gives I, BRKB's does not and gives M. BRKC comes last, to
        // show that a firm without an account resets the kind and does not keep the M before it.
        struct Case {
            const char* firm;
            const char* kind;
            bool ok;
        } cases[] = {{"BRKA", "I", true}, {"BRKB", "M", true}, {"BRKC", " ", false}};
        for (const Case& c : cases) {
            f.SetText(5002, QString::fromLatin1(c.firm));
            EXPECT_EQ(f.Text(5212), QString::fromLatin1(c.kind)) << c.firm;
            EXPECT_EQ(f.OkEnabled(), c.ok) << c.firm;
        }
        // The firm is still BRKC here, so the blank must survive the attempt to set M.
        f.SetText(5212, QStringLiteral("M")); // the kind is not typed
        EXPECT_EQ(f.Text(5212), QStringLiteral(" "));
    }
    {
        CoreParamForm f(CoreParamKind::SettlPairGroup, s);
        f.SetText(5002, QStringLiteral("D1"));
        // One account of the pair is not enough; OK needs both.
        EXPECT_FALSE(f.CanAccept());
        f.SetText(5212, QStringLiteral("B1"));
        EXPECT_TRUE(f.CanAccept());
        // The order of the arguments is the order in the command text: the D account first, then
        // the B account.
        EXPECT_EQ(f.Arguments(), (QStringList{"D1", "B1"}));
    }
    {
        // No scheme: the table form says so, the revision form stays quiet; both lists are empty.
        const CoreParamSources none = FakeSources(false);
        CoreParamForm t(CoreParamKind::TableSelect, none);
        EXPECT_EQ(t.OpenError(), QStringLiteral("Unable connect to Data Server"));
        EXPECT_TRUE(t.Fields()[0].items.isEmpty());
        CoreParamForm r(CoreParamKind::UpdateRev, none);
        EXPECT_TRUE(r.OpenError().isEmpty());
        EXPECT_TRUE(r.Fields()[0].items.isEmpty());
    }
    // An account that does not end in D is M; only an empty account has the blank kind.
    EXPECT_EQ(AccountKindOf(QStringLiteral("X")), QStringLiteral("M"));
    EXPECT_EQ(AccountKindOf(QString()), QStringLiteral(" "));
}

TEST(CoreCommandText, CharactersOutsideTheCodePageAreRefused)
{
    // Must exist before the checks, so that the box raised by a refusal is recorded here.
    ScriptedNotifier boxes;
    EXPECT_TRUE(CheckCoreCommandText(QStringLiteral("set_best_bid_ask GAZP")));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_FALSE(CheckCoreCommandText(QStringLiteral("set_best_bid_ask \u4E2D")));
    ASSERT_EQ(boxes.boxes.size(), 1u);
}

TEST(CoreParamDialogs, OkFollowsTheFormAndReturnsTheArguments)
{
    // The dialog works on this form and keeps the chosen values in it, so the form is declared
    // first and outlives the dialog.
    CoreParamForm form(CoreParamKind::PrevClose, FakeSources());
    CoreParamDialog dialog(form);
    auto* ok = GetDlgItemAs<QPushButton>(&dialog, 1);
    auto* list = GetDlgItemAs<QComboBox>(&dialog, 5137);
    // Checked with ASSERT because both pointers are used without further tests below.
    ASSERT_TRUE(ok && list);
    EXPECT_EQ(list->count(), 2);
    EXPECT_FALSE(ok->isEnabled());
    dialog.accept(); // refused: the dialog stays open
    EXPECT_EQ(dialog.result(), 0);
    // Index 1 is B1, the second of the fixed lists; a plain combo box has no empty item in front.
    list->setCurrentIndex(1);
    EXPECT_TRUE(ok->isEnabled());
    dialog.accept();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(form.Arguments(), QStringList{"B1"});

    // The account kind follows the chosen firm in its (disabled) box.
    CoreParamForm kiv(CoreParamKind::KivClear, FakeSources());
    // A second form and dialog of their own, as the kind field belongs to the KivClear form.
    CoreParamDialog kivDialog(kiv);
    auto* firm = GetDlgItemAs<QComboBox>(&kivDialog, 5002);
    auto* kind = GetDlgItemAs<QComboBox>(&kivDialog, 5212);
    ASSERT_TRUE(firm && kind);
    EXPECT_FALSE(kind->isEnabled());
    firm->setCurrentText(QStringLiteral("BRKA"));
    EXPECT_EQ(kind->currentText(), QStringLiteral("I"));
    EXPECT_TRUE(GetDlgItemAs<QPushButton>(&kivDialog, 1)->isEnabled());
}

TEST(CoreParamDialogs, ALookupOverItsCacheFollowsTheRowsAndItsEmptyItemIsNoValue)
{
    // The cache needs the manager and the feed needs both, so the order of these declarations is
    // also the order they depend on each other.
    cachetest::FakeLink link;
    DSConnectionManager manager(&link);
    cachetest::KeyCache<RowStorage::Pointer> lists(manager, false);
    lists.OpenDynamic();
    cachetest::Feed feed(manager, lists);
    // Both rows are fed and synchronized before the dialog opens, so the first count below does
    // not depend on timing.
    feed.Begin();
    feed.Add(1, cachetest::Fields(1, "B1"));
    feed.Add(2, cachetest::Fields(2, "B2"));
    feed.ReplEnd();
    feed.Sync();

    CoreParamSources sources = FakeSources();
    // With a cache set, the list field becomes a LookupComboBox over its rows and the fixed L1 and
    // B1 are not shown.
    sources.listTable = &lists;
    CoreParamForm form(CoreParamKind::PrevClose, sources);
    {
        CoreParamDialog dialog(form);
        auto* list = dynamic_cast<LookupComboBox*>(GetDlgItem(&dialog, 5137));
        ASSERT_NE(list, nullptr) << "a lookup box over the cache";
        auto* ok = GetDlgItemAs<QPushButton>(&dialog, 1);
        EXPECT_EQ(list->count(), 3); // the empty item, B1, B2
        // Items are found by text, so the test does not rely on the order of the rows.
        list->setCurrentIndex(list->findText(QStringLiteral("B2")));
        EXPECT_TRUE(ok->isEnabled());
        list->setCurrentIndex(0); // " ": no list chosen
        // The box shows a blank for its empty item, but the form must receive an empty string; a
        // blank taken as a value would enable OK.
        EXPECT_EQ(form.Text(5137), QString());
        EXPECT_FALSE(ok->isEnabled());

        // A row that comes while the dialog is open is there when the box takes the focus.
        feed.Add(3, cachetest::Fields(3, "B3"));
        // The focus event is sent by hand, since the dialog is never shown and would not get one
        // by itself.
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(list, &in);
        EXPECT_GE(list->findText(QStringLiteral("B3")), 0);
        list->setCurrentIndex(list->findText(QStringLiteral("B3")));
        dialog.accept();
        EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    }
    // Read after the dialog is gone: the choice lives in the form, not in the box.
    EXPECT_EQ(form.Arguments(), QStringList{"B3"});
}
