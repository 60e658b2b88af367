// The tour of communications: the program (ROOT@ADMIN) and a second workstation (a test client
// logged in as BRKB@TRADER) see each other online and chat through the simulator's chat service;
// the calls show in the main window's Calls pane; the Instrument page offers the listing sections
// and depo accounts as lists.
#include "TourSupport.h"

#include "CallsCache.h"
#include "ChatDlg.h"
#include "CommServ.h"
#include "Controls.h"
#include "DSConnectionManager.h"
#include "EditorRequest.h"
#include "FirmCache.h"
#include "IssueRow.h"
#include "ListWalk.h"
#include "ListWnd.h"
#include "LookupControls.h"
#include "ResourceIds.h"
#include "MainFrame.h"
#include "MainPanes.h"
#include "OptionPagesPrint.h"
#include "QtPump.h"
#include "TabLoWnd.h"
#include "TabUpWnd.h"
#include "UserInput.h"

#include <QPainter>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>

#include <future>
#include <mutex>

namespace tour {
namespace {

// The second workstation: answers presence queries and calls as the program's own callback does,
// takes texts, and remembers what it was told.
class OtherWorkstation {
public:
    bool Start(const QString& endpoint)
    {
        CommServSettings s;
        s.endpoint = endpoint.toStdString();
        s.sendTimeoutMs = 5000;
        if (!session_.Open(s)) return false;
        session_.RegisterCallback("GUI3", CommServCallbackFn([this](CommServMsg* m, CommServMsg* reply) {
            return OnMessage(m, reply);
        }));
        return session_.Identify("BRKB@TRADER", "trader2", "ZQH") != 0;
    }

    // Posts a presence query to the firm's workstations.
    void AskPresence(const char* firm)
    {
        CommServMsg m{};
        session_.PostMsg(Make(m, 0x501, (std::string("$@") + firm + ".GUI3").c_str()));
        CommServDestructMsg(&m);
    }

    // Sends a text on the call (synchronously, on its own thread); the reply's error text or "".
    std::future<std::string> Say(std::uint32_t id, const std::string& text)
    {
        return std::async(std::launch::async, [this, id, text] {
            CommServMsg m{}, r{};
            CommServConstructMsg(&r);
            Make(m, 0x522, "ROOT.ChatServ");
            CommServMsgCompose(&m, "4cc", id, "ROOT@ADMIN.GUI3", text.c_str());
            const int ok = session_.SendMsg(&m, &r);
            const char* error = CommServGetReplyError(&r);
            std::string out = ok ? std::string() : std::string(error ? error : "failed");
            CommServDestructMsg(&m);
            CommServDestructMsg(&r);
            return out;
        });
    }

    // Takes the call up, as the other workstation's page does when its user brings the call up.
    void TakeUp(std::uint32_t id)
    {
        CommServMsg m{};
        Make(m, 0x523, "ROOT.ChatServ");
        CommServMsgCompose(&m, "4c1", id, "ROOT@ADMIN.GUI3", std::uint8_t{0});
        session_.PostMsg(&m);
        CommServDestructMsg(&m);
    }

    // Opens a call to the program; the call id or 0.
    std::future<std::uint32_t> Call()
    {
        return std::async(std::launch::async, [this] {
            CommServMsg m{}, r{};
            CommServConstructMsg(&r);
            Make(m, 0x521, "ROOT.ChatServ");
            CommServMsgCompose(&m, "4c", 0u, "ROOT@ADMIN.GUI3");
            std::uint32_t id = 0;
            if (!session_.SendMsg(&m, &r) || !CommServMsgParse(&r, "4", &id)) id = 0;
            CommServDestructMsg(&m);
            CommServDestructMsg(&r);
            return id;
        });
    }

    std::vector<std::string> Seen() const
    {
        std::lock_guard lock(mu_);
        return seen_;
    }
    bool Saw(const std::string& line) const
    {
        const auto all = Seen();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    std::uint32_t LastCall() const { return lastCall_; }

private:
    CommServMsg* Make(CommServMsg& m, std::uint16_t type, const char* to)
    {
        CommServConstructMsg(&m);
        m.msgClass = 252;
        m.type = type;
        m.header = COMMSERV_HEADER_TEXT;
        CommServSetMsgToAddress(&m, to);
        return &m;
    }

    std::uint32_t OnMessage(CommServMsg* m, CommServMsg* reply)
    {
        if (!m) return COMMSERV_RC_HANDLED;
        std::uint32_t id = 0;
        const char *a = nullptr, *b = nullptr, *c = nullptr;
        std::lock_guard lock(mu_);
        switch (m->type) {
        case 0x501: { // who is online: this workstation
            CommServMsg answer{};
            Make(answer, 0x502, m->address);
            CommServMsgCompose(&answer, "ccc", "BRKB", "TRADER", "");
            session_.PostMsg(&answer);
            CommServDestructMsg(&answer);
            break;
        }
        case 0x502:
            if (CommServMsgParse(m, "ccc", &a, &b, &c)) seen_.push_back(std::string("online ") + a + "@" + b);
            break;
        case 0x521:
            if (CommServMsgParse(m, "4c", &id, &a)) {
                lastCall_ = id;
                seen_.push_back(std::string("call from ") + a);
                if (reply) CommServMsgCompose(reply, "4", id);
            }
            break;
        case 0x522:
            if (CommServMsgParse(m, "4cc", &id, &a, &b)) {
                seen_.push_back(std::string("text ") + b);
                if (reply) CommServMsgCompose(reply, "1", 0);
            }
            break;
        case 0x524: seen_.push_back("hang-up"); break;
        default: break;
        }
        return COMMSERV_RC_HANDLED;
    }

    CommServSession session_;
    mutable std::mutex mu_;
    std::vector<std::string> seen_;
    std::atomic<std::uint32_t> lastCall_{0};
};

class TourComms : public TourTest {
protected:
    // The user scrolls the lower strip with its scroll bar (clicks above or below the handle)
    // until all of `w` shows below the strip's labels; whether it does.
    bool ScrollIntoView(QWidget* w)
    {
        auto* area = Frame()->findChild<QScrollArea*>(QStringLiteral("LowerStripArea"));
        if (!area || !w) return false;
        const auto global = [](QWidget* x) { return QRect(x->mapToGlobal(QPoint(0, 0)), x->size()); };
        const auto room = [&] {
            QRect r = global(area->viewport());
            r.setTop(std::max(r.top(), global(LowerStrip()->TabBar()).bottom() + 1));
            return r;
        };
        for (int i = 0; i < 60; ++i) {
            const QRect at = global(w);
            const QRect in = room();
            if (in.contains(at)) return true;
            QScrollBar* bar = area->verticalScrollBar();
            if (!bar->isVisible()) return false;
            const int across = bar->width();
            const bool down = at.bottom() > in.bottom();
            hands::Click(bar, QPoint(across / 2, down ? bar->height() - across / 2 : across / 2));
        }
        return room().contains(global(w));
    }
};

template <class T>
T* Control(QWidget* page, int id)
{
    return qobject_cast<T*>(GetDlgItem(page, id));
}

TEST_F(TourComms, TwoWorkstationsSeeEachOtherAndChatAndTheCallsShowInTheCallsPane)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    OtherWorkstation other;
    ASSERT_TRUE(other.Start(Simulator().Endpoint())) << CommServGetLastError();

    auto* page = dynamic_cast<CChatDlg*>(OpenLowerTab(QStringLiteral("Communications")));
    ASSERT_NE(page, nullptr) << "the Communications tab is not the communications page";
    ExpectInsideMainWindow(page, QStringLiteral("Communications"));

    // The user picks the other firm: its logged-in user shows after the presence query.
    auto* firms = Control<QComboBox>(page, CChatDlg::FirmCombo);
    ASSERT_NE(firms, nullptr);
    const int brkb = firms->findText(QStringLiteral("BRKB"));
    ASSERT_GE(brkb, 0) << "the firm combo lacks the demo firm BRKB";
    ASSERT_TRUE(hands::ChooseInCombo(firms, QStringLiteral("BRKB"))) << "BRKB could not be chosen in the firm box";
    auto* users = Control<QListWidget>(page, CChatDlg::UserList);
    ASSERT_TRUE(vornatest::PumpUntil([&] { return users->count() > 0; }, 10000)) << "BRKB@TRADER never showed online";
    EXPECT_EQ(users->item(0)->text(), QStringLiteral("TRADER"));
    EXPECT_EQ(Control<QLabel>(page, CChatDlg::FirmName)->text(), QStringLiteral("Baltic Capital Ltd"));
    EXPECT_EQ(Control<QLabel>(page, CChatDlg::PhoneText)->text(), QStringLiteral(" +7 495 101-01-03"));

    // The other workstation sees the program's user online.
    other.AskPresence("ROOT");
    EXPECT_TRUE(vornatest::PumpUntil([&] { return other.Saw("online ROOT@ADMIN"); }, 10000))
        << "the program did not answer the presence query";

    // Dial with a first line: the call opens at the other side and the line arrives there.
    // The user clicks the other firm's user, types the line and presses Dial.
    hands::Click(users->viewport(), users->visualItemRect(users->item(0)).center());
    EXPECT_TRUE(hands::SettleUntil([&] { return users->currentRow() == 0; }, 2000)) << "the click chose no user";
    hands::TypeIntoField(Control<QLineEdit>(page, CChatDlg::InputLine), QStringLiteral("Hello from ROOT"));
    hands::Click(Control<QPushButton>(page, CChatDlg::DialButton));
    EXPECT_TRUE(vornatest::PumpUntil([&] { return other.Saw("text Hello from ROOT"); }, 10000));
    EXPECT_TRUE(other.Saw("call from ROOT@ADMIN.GUI3"));
    auto* log = Control<QPlainTextEdit>(page, CChatDlg::LogText);
    EXPECT_TRUE(vornatest::PumpUntil([&] { return log->toPlainText().contains(QStringLiteral(" --> Hello from ROOT")); }, 10000));
    EXPECT_EQ(Control<QLabel>(page, CChatDlg::UserName)->text(), QStringLiteral("TRADER"));
    auto* state = Control<QLabel>(page, CChatDlg::StateText);
    EXPECT_EQ(state->text(), QStringLiteral("CONNECTING")) << "the other side has not taken the call up yet";

    // The other side takes the call up: the call is online at the program.
    other.TakeUp(other.LastCall());
    EXPECT_TRUE(vornatest::PumpUntil([&] { return state->text() == QStringLiteral("ONLINE"); }, 10000))
        << "taken up at the other side, the call still shows " << state->text().toStdString();

    // The other side answers on the same call; the program shows it and answers the text.
    std::future<std::string> answered = other.Say(other.LastCall(), "Hi from BRKB");
    EXPECT_TRUE(vornatest::PumpUntil([&] { return log->toPlainText().contains(QStringLiteral("Hi from BRKB")); }, 10000));
    ASSERT_TRUE(vornatest::PumpUntil([&] { return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
    EXPECT_EQ(answered.get(), "") << "the program's answer to the text did not reach the sender";
    Picture(Frame(), QStringLiteral("Lower tab - Communications - chat"));

    // File > Print while the call is shown: the print dialog's file output gives a PDF.
    const QString pdf = PictureFolder() + QStringLiteral("/conversation.pdf");
    QFile::remove(pdf);
    // The user's last click was into the page's input line.
    hands::Click(Control<QLineEdit>(page, CChatDlg::InputLine));
    bool dialogSeen = false;
    WhileWatching([&] { EXPECT_TRUE(ChooseMenuCommand(ID_FILE_PRINT)) << "File > Print is disabled"; },
                  PrintToPdfFile(pdf, dialogSeen));
    EXPECT_TRUE(dialogSeen) << "Print opened no print dialog";
    QFile printed(pdf);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly)) << pdf.toStdString();
    EXPECT_TRUE(printed.readAll().startsWith("%PDF"));
    // The same page drawn for a person to read.
    {
        QImage sheet(794, 300, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        painter.translate(40, 40);
        painter.setFont(CreatePrintFont(&sheet, PrintSettings::Read()));
        EXPECT_EQ(page->PrintHeading(), QStringLiteral("@ADMIN to BRKB@TRADER"));
        EXPECT_TRUE(PaintChatConversation(painter, 1000, [] { return false; }, page->PrintStamp(),
                                          page->PrintHeading(), page->LogLines()));
        painter.end();
        sheet.save(PictureFolder() + QStringLiteral("/Communications_-_printed_conversation.png"));
    }

    // A call from the other workstation enters the Calls pane beside the one dialed.
    std::future<std::uint32_t> incoming = other.Call();
    ASSERT_TRUE(vornatest::PumpUntil([&] { return incoming.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
    const std::uint32_t incomingId = incoming.get();
    EXPECT_NE(incomingId, 0u);
    ASSERT_TRUE(vornatest::PumpUntil([] { return theCallsCache && theCallsCache->GetRowCount() == 2; }, 10000));
    CCallsHeaderWnd* pane = nullptr;
    for (QWidget* w : Frame()->findChildren<QWidget*>())
        if (auto* calls = dynamic_cast<CCallsHeaderWnd*>(w)) pane = calls;
    ASSERT_NE(pane, nullptr) << "the main window has no Calls pane";
    EXPECT_GE(CheckLists(pane, QStringLiteral("Calls"), true), 2);
    Picture(Frame(), QStringLiteral("Main window - Calls pane"));

    // A double click on the incoming call's row brings it up on the page.
    CFEListWnd* list = pane->GetList();
    ASSERT_NE(list, nullptr);
    hands::DoubleClick(list, QPoint(10, list->GetRowHeight() * 3 / 2));
    EXPECT_TRUE(vornatest::PumpUntil([&] { return page->Console().CurrentCall() == ChatKey(incomingId, 0); }, 10000))
        << "the call of the row double-clicked is not shown";
    EXPECT_EQ(state->text(), QStringLiteral("ONLINE"));
    EXPECT_FALSE(log->toPlainText().contains(QStringLiteral("Hello from ROOT"))) << "the log is the dialed call's";
    EXPECT_EQ(Control<QLabel>(page, CChatDlg::UserName)->text(), QStringLiteral("TRADER"));
    // The call dialed before is released (held at the service), the incoming one is shown.
    Picture(Frame(), QStringLiteral("Lower tab - Communications - incoming call"));

    // Hanging up the shown call tells the other side.
    hands::Click(Control<QPushButton>(page, CChatDlg::HangUpButton));
    EXPECT_TRUE(vornatest::PumpUntil([&] { return other.Saw("hang-up"); }, 10000));
    EXPECT_EQ(theCallsCache->GetRowCount(), 1);

    // A firm's row dragged from the Firms tab onto the page picks that firm and asks who of it is
    // online.
    ASSERT_TRUE(hands::ChooseInCombo(firms, QStringLiteral("BRKA")));
    ASSERT_TRUE(hands::SettleUntil([&] { return firms->currentText() == QStringLiteral("BRKA"); }, 2000));
    QWidget* firmsTab = OpenTab(UpperStrip(), QStringLiteral("Firms"));
    ASSERT_NE(firmsTab, nullptr);
    CFEListWnd* firmList = nullptr;
    for (QWidget* w : firmsTab->findChildren<QWidget*>())
        if (auto* l = dynamic_cast<CFEListWnd*>(w); l && !firmList && l->isVisible() && l->GetModel()) firmList = l;
    ASSERT_NE(firmList, nullptr) << "the Firms tab shows no list";
    ASSERT_TRUE(vornatest::PumpUntil([&] { return firmList->GetRowCount() > 0; }, 10000)) << "the Firms list is empty";
    ASSERT_NE(theFirmCache, nullptr);
    FirmRow firm(QStringLiteral("BRKB"));
    ASSERT_TRUE(theFirmCache->FindByKey(firm));
    const auto brkbRow = [&] {
        DSLockGuard lock(firmList->GetModel()->GetManager(), "tour");
        return firmList->GetModel()->IndexOfId(firm.id);
    };
    const std::optional<QPoint> from = WalkToRow(firmList, brkbRow);
    ASSERT_TRUE(from) << "the Firms list does not show BRKB";
    const QPoint onto = VisibleCentre(page);
    ASSERT_NE(onto, QPoint(-1, -1)) << "the Communications page went out of sight";
    WhileWatching([&] { hands::Drag(firmList, *from, page, onto); });
    EXPECT_EQ(firms->currentText(), QStringLiteral("BRKB"));
    EXPECT_EQ(Control<QLabel>(page, CChatDlg::FirmName)->text(), QStringLiteral("Baltic Capital Ltd"));
    EXPECT_TRUE(vornatest::PumpUntil([&] { return users->count() > 0; }, 10000)) << "no presence query after the drop";
    Picture(Frame(), QStringLiteral("Lower tab - Communications - firm dropped"));
    ExitProgram();
}

TEST_F(TourComms, TheInstrumentPageOffersTheListingSectionsAndDepoAccounts)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    QWidget* page = OpenLowerTab(QStringLiteral("Instrument"));
    ASSERT_NE(page, nullptr);
    const struct {
        int control;
        const char* item;
    } lists[] = {{5139, "L1"}, {5099, "DEP"}};
    for (const auto& l : lists) {
        auto* combo = dynamic_cast<LookupComboBox*>(GetDlgItem(page, l.control));
        ASSERT_NE(combo, nullptr) << l.control << " is not a list";
        // The user opens the box's list by a click (the box fills itself as it takes the focus);
        // while the table is still coming the list lacks the item, and the user looks again after
        // the focus went on with Tab.
        const QString item = QString::fromLatin1(l.item);
        bool offered = false;
        for (int attempt = 0; attempt < 20 && !offered; ++attempt) {
            // The box may lie below the part of the page in view: the user scrolls to it first.
            ASSERT_TRUE(ScrollIntoView(combo)) << l.control << " cannot be scrolled into view";
            hands::Click(combo, combo->isEditable() ? QPoint(combo->width() - 8, combo->height() / 2) : QPoint(-1, -1));
            if (!hands::SettleUntil([&] { return combo->view()->isVisible(); }, 3000)) {
                ADD_FAILURE() << "the list of " << l.control << " did not open on a click";
                break;
            }
            hands::Settle(50);
            offered = combo->findText(item) >= 0;
            if (offered)
                Picture(combo->view()->window(), QStringLiteral("Lower tab - Instrument - list %1").arg(l.control));
            hands::CloseMenus();
            if (!offered) {
                hands::Key(Qt::Key_Tab);
                hands::Settle(500);
            }
        }
        EXPECT_TRUE(offered) << l.control << " does not offer " << l.item;
    }
    Picture(Frame(), QStringLiteral("Lower tab - Instrument - lists"));
    ExitProgram();
}

// An instrument dropped on the Instrument page shows its depo account although the account list
// names others, and an Update of another field sends it back as it was, with its currencies and
// type word.
TEST_F(TourComms, AnUpdatedInstrumentKeepsItsDepoAccountCurrenciesAndTypeWord)
{
    StartSimulator();
    KeepInMinder({QStringLiteral("GAZP")});
    ASSERT_TRUE(StartProgram());
    QWidget* page = OpenLowerTab(QStringLiteral("Instrument"));
    ASSERT_NE(page, nullptr);
    IssueRow before(QStringLiteral("GAZP"));
    ASSERT_TRUE(hands::SettleUntil([&] { return before.Fetch(); }, 10000)) << "GAZP is not in the instrument table";
    ASSERT_FALSE(before.depo_accounts.isEmpty());

    const QPoint onto = VisibleCentre(page);
    ASSERT_NE(onto, QPoint(-1, -1)) << "the Instrument page is out of sight";
    ASSERT_TRUE(DragFromMinder(QStringLiteral("GAZP"), page, onto));
    auto* name = dynamic_cast<QLineEdit*>(GetDlgItem(page, 5219));
    auto* depo = dynamic_cast<QComboBox*>(GetDlgItem(page, 5099));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(depo, nullptr);
    ASSERT_TRUE(hands::SettleUntil([&] { return name->text() == QStringLiteral("GAZP"); }, 5000))
        << "the dropped instrument did not reach the page";
    EXPECT_EQ(depo->currentText(), before.depo_accounts) << "the depo box does not show the instrument's account";

    // The user changes the properties only and presses Update.
    const QString properties = before.properties + QStringLiteral(" TOUR");
    hands::TypeIntoField(GetDlgItem(page, 5178), properties.trimmed());
    // The buttons lie below the pane's fold: Tab walks the focus there and the pane scrolls along.
    QWidget* update = GetDlgItem(page, kEditorUpdateButton);
    ASSERT_NE(update, nullptr);
    for (int tabs = 0; tabs < 60 && !update->hasFocus(); ++tabs)
        hands::Key(Qt::Key_Tab);
    ASSERT_TRUE(update->hasFocus()) << "Tab never reaches the Update button";
    ASSERT_NE(VisibleCentre(update), QPoint(-1, -1)) << "the focused Update button stays out of sight";
    hands::Click(update, VisibleCentre(update));
    IssueRow after(QStringLiteral("GAZP"));
    ASSERT_TRUE(hands::SettleUntil([&] { return after.Fetch() && after.properties == properties.trimmed(); }, 10000))
        << "the update did not come back from the trading system";
    Picture(Frame(), QStringLiteral("Lower tab - Instrument - GAZP updated"));
    EXPECT_EQ(after.depo_accounts, before.depo_accounts) << "the update lost the depo account";
    EXPECT_EQ(after.settl_currency, before.settl_currency) << "the update lost the settle currency";
    EXPECT_EQ(after.currency, before.currency);
    EXPECT_EQ(after.price_currency, before.price_currency);
    EXPECT_EQ(after.lstg, before.lstg);
    EXPECT_EQ(after.full_name, before.full_name);
    EXPECT_EQ(after.type, before.type) << "the update changed type bits the page does not edit";
    ExitProgram();
}

} // namespace
} // namespace tour
