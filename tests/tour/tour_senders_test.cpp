// Only the trading system steers the workstation. A trader logged in to the same system (a second
// connection as BRKA@TRADER) posts the administrator's workstation every kind of message it obeys:
// Data-Server events over the range of subscription ids, server error, status, clock and loading
// messages, connection events and text commands. The screen stays as it was (every list's rows and
// currency, the status line, the title), no box opens, and the log tells of each kind once. The
// system's own error texts still show: an operator's three come as one box at a time.
#include "TourSupport.h"

#include "ColumnSet.h"
#include "DSConnectionManager.h"
#include "DSTableBase.h"
#include "ListWnd.h"
#include "MainFrame.h"
#include "MainPanes.h"
#include "SecondConnection.h"
#include "Status.h"
#include "StatusPanes.h"
#include "UserInput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProgressBar>

#include <algorithm>
#include <cstdio>
#include <map>

namespace tour {
namespace {

class TourSenders : public TourTest {
protected:
    // What the main window shows a user: every list's rows, cell by cell as the list reads them in
    // its currency, the status line's panes (the running clock aside) and the title.
    QStringList Screen()
    {
        QStringList out;
        out << QStringLiteral("title: ") + Frame()->windowTitle();
        CStatus* status = Frame()->Status();
        for (unsigned pane : {0u, ID_STATUS_CONNECT, ID_STATUS_DATE})
            out << QStringLiteral("status %1: ").arg(pane) + status->PaneText(pane);
        out << QStringLiteral("progress bar: %1").arg(status->ProgressBar() && status->ProgressBar()->isVisible());
        int n = 0;
        for (QWidget* w : Frame()->findChildren<QWidget*>()) {
            auto* list = dynamic_cast<CFEListWnd*>(w);
            if (!list || !list->isVisible() || !list->GetModel() || !list->GetColumns()) continue;
            DSTableBase* model = list->GetModel();
            ColumnSetBase* columns = list->GetColumns();
            DSLockGuard lock(model->GetManager(), "tour");
            const QString name = QStringLiteral("list %1 (%2)").arg(n++).arg(QString::fromStdString(model->GetTable()));
            out << name + QStringLiteral(": %1 rows in %2").arg(model->GetRowCount()).arg(list->GetViewRate().GetCurrency());
            for (std::int32_t r = 0; r < std::min<std::int32_t>(model->GetRowCount(), 100); ++r) {
                if (!model->SelectRow(r)) continue;
                QStringList cells;
                for (int j = 0; j < columns->GetCount(); ++j) {
                    QString text;
                    model->GetListCellText(columns->GetDefinitionIndex(j), text, &list->GetViewRate());
                    cells << text.trimmed();
                }
                out << name + QStringLiteral(" row %1: ").arg(r) + cells.join(QLatin1Char('|'));
            }
        }
        return out;
    }

    // The ids of the subscriptions behind the lists on screen.
    std::vector<std::uint32_t> ListIds()
    {
        std::vector<std::uint32_t> ids;
        for (QWidget* w : Frame()->findChildren<QWidget*>())
            if (auto* list = dynamic_cast<CFEListWnd*>(w); list && list->isVisible() && list->GetModel() && list->GetColumns())
                if (const std::uint32_t id = list->GetModel()->GetConnectionId()) ids.push_back(id);
        return ids;
    }

    // The program's log (the messaging library's log file), line by line.
    QStringList Log() const
    {
        QFile file(WorkPath() + QStringLiteral("/comm.log"));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The log's lines of dropped messages, by what was dropped.
    std::map<QString, QStringList> Dropped() const
    {
        std::map<QString, QStringList> out;
        for (const QString& line : Log()) {
            const int at = line.indexOf(QStringLiteral("Dropped "));
            if (at < 0) continue;
            const QString rest = line.mid(at + 8);
            out[rest.left(rest.indexOf(QStringLiteral(": ")))] << rest;
        }
        return out;
    }

    QString StatusText(unsigned pane) const { return Frame()->Status()->PaneText(pane); }
};

TEST_F(TourSenders, ATradersForgedMessagesChangeNothingOnScreenAndTheSystemsErrorsShowOneBoxAtATime)
{
    // The demo market stands still, so that whatever moves on screen was moved by the trader.
    QStringList quiet;
    if (SimulatorProcess::HasOption(QStringLiteral("--activity")))
        quiet << QStringLiteral("--activity") << QStringLiteral("0");
    StartSimulator(quiet);
    // The demo's first profile: the minders list the demo firms' instruments and orders.
    ASSERT_TRUE(UseDemoProfile());
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(hands::SettleUntil([&] { return StatusText(ID_STATUS_CONNECT).contains(QStringLiteral("ON LINE")); }, 20000))
        << "the status line says \"" << StatusText(ID_STATUS_CONNECT).toStdString() << "\" once logged in";
    // The Firm Minder and the trade lists of the lower pane have their rows.
    auto* pane1 = dynamic_cast<CMainPane1Wnd*>(Frame()->Pane(0) ? Frame()->Pane(0)->Widget() : nullptr);
    ASSERT_NE(pane1, nullptr);
    QWidget* firms = pane1->Content(MainPaneContent::FirmMinder);
    ASSERT_NE(firms, nullptr);
    const auto rowsOf = [](QWidget* w) {
        std::int32_t rows = 0;
        for (QWidget* child : w->findChildren<QWidget*>())
            if (auto* list = dynamic_cast<CFEListWnd*>(child); list && list->isVisible() && list->GetModel() && list->GetColumns())
                rows += list->GetRowCount();
        return rows;
    };
    ASSERT_TRUE(hands::SettleUntil([&] { return rowsOf(firms) > 0; }, 20000)) << "the Firm Minder shows no rows";
    ASSERT_TRUE(Frame()->Pane(2) && Frame()->Pane(2)->Widget());
    EXPECT_TRUE(hands::SettleUntil([&] { return rowsOf(Frame()->Pane(2)->Widget()) > 0; }, 20000))
        << "the trade lists show no rows";
    const std::vector<std::uint32_t> ids = ListIds();
    ASSERT_FALSE(ids.empty()) << "no list on screen has a subscription";
    // Rows settle: the screen reads the same twice, a second apart.
    QStringList before = Screen();
    for (int i = 0; i < 10; ++i) {
        hands::Settle(1000);
        const QStringList again = Screen();
        if (again == before) break;
        before = again;
    }
    const QString date = StatusText(ID_STATUS_DATE);

    // The trader, on line beside the administrator, tries every message the workstation obeys.
    SecondConnection trader;
    ASSERT_TRUE(trader.LogIn(Simulator().Endpoint())) << trader.LastError();
    const std::uint32_t first = *std::min_element(ids.begin(), ids.end()) - 10;
    const std::uint32_t last = *std::max_element(ids.begin(), ids.end()) + 10;
    for (std::uint32_t id = first; id <= last; ++id) {
        // The Begin of a load, then its end: what emptied the lists when it was taken.
        ASSERT_TRUE(trader.Post(0, DSMsg::Begin, "44c", id, 0u, ""));
        trader.Post(0, DSMsg::ReplBegin, "4", id);
        trader.Post(0, DSMsg::AddRow, "44c", id, 900000u, "USD");
        trader.Post(0, DSMsg::UpdateRow, "44c", id, 1u, "USD");
        trader.Post(0, DSMsg::DeleteRow, "44", id, 2u);
        trader.Post(0, DSMsg::Error, "4c", id, "Table closed by the server");
        trader.Post(0, DSMsg::ReplEnd, "4", id);
        trader.Post(0, DSMsg::Synchronized, "4", id);
    }
    for (int i = 0; i < 200; ++i)
        trader.Post(0, 0x8700, "c", "Trading halted. Call +7 495 000-00-00 now");
    trader.Post(0, 0x8701, "c", "MARKET CLOSED");
    trader.Post(0, 0x8324, "211111", 2031, 6, 1, 12, 0, 0);
    trader.Post(0, 0x8702, "c", "37");
    trader.Post(COMMSERV_CLASS_SYSTEM, COMMSERV_EV_GONE_LIST, "cc", ".ds", "");
    trader.Post(COMMSERV_CLASS_SYSTEM, COMMSERV_EV_DISCONNECTED);
    trader.Post(COMMSERV_CLASS_SYSTEM, COMMSERV_EV_LOGINFAILED, "c", "Your password has expired");
    trader.Post(COMMSERV_CLASS_TEXT, 0xFFFE, "c", "LOGINFAILED Your password has expired");
    trader.Post(COMMSERV_CLASS_TEXT, 0, "c", "exit");
    trader.Sync();

    const std::map<QString, int> expected = {
        {QStringLiteral("Data-Server events"), 8 * static_cast<int>(last - first + 1)},
        {QStringLiteral("server error texts (0x8700)"), 200},
        {QStringLiteral("server status texts (0x8701)"), 1},
        {QStringLiteral("server times (0x8324)"), 1},
        {QStringLiteral("load progress messages (0x8702)"), 1},
        {QStringLiteral("connection events"), 3},
        {QStringLiteral("text commands \"LOGINFAILED\""), 1},
        {QStringLiteral("text commands \"exit\""), 1},
    };
    // Nothing opens meanwhile: a box, the login dialog or the end of the program would show here.
    const std::vector<Seen> opened = WhileWatching(
        [&] { hands::SettleUntil([&] { return Dropped().size() >= expected.size(); }, 30000); });
    for (const Seen& s : opened)
        ADD_FAILURE() << "the trader's messages opened \"" << s.caption.toStdString() << "\"";
    hands::Settle(1500);
    const QStringList after = Screen();
    Picture(Frame(), QStringLiteral("Main window - after a trader's forged messages"));
    QStringList changed;
    for (const QString& line : after)
        if (!before.contains(line)) changed << line;
    for (const QString& line : before)
        if (!after.contains(line)) changed << QStringLiteral("gone: ") + line;
    EXPECT_TRUE(changed.isEmpty()) << "the trader changed the screen: "
                                   << changed.mid(0, 12).join(QStringLiteral("\n  ")).toStdString();
    EXPECT_TRUE(StatusText(ID_STATUS_CONNECT).contains(QStringLiteral("ON LINE")));
    EXPECT_EQ(StatusText(ID_STATUS_DATE), date) << "the trader set the server's date";

    // The log tells of each kind once: how many, from whom; none of the trader's texts.
    const auto dropped = Dropped();
    for (const auto& [kind, count] : expected) {
        ASSERT_TRUE(dropped.count(kind)) << "the log does not tell of the dropped " << kind.toStdString();
        const QStringList& lines = dropped.at(kind);
        EXPECT_EQ(lines.size(), 1) << lines.join(QStringLiteral("\n")).toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("%1: %2 from \"BRKA@TRADER\" in ").arg(kind).arg(count)))
            << lines[0].toStdString();
    }
    EXPECT_EQ(dropped.size(), expected.size());
    for (const QString& line : Log())
        EXPECT_FALSE(line.contains(QStringLiteral("Trading halted")) || line.contains(QStringLiteral("MARKET CLOSED")))
            << "the trader's text is in the log: " << line.toStdString();
    trader.Close();

    // An operator's error texts are the system's own: three at once show as one box, then one that
    // counts the other two; the user closes each with its OK button.
    SecondConnection oper;
    ASSERT_TRUE(oper.LogIn(Simulator().Endpoint(), "ROOT@OPER", "oper1")) << oper.LastError();
    const auto errorsLogged = [&] { return Log().filter(QStringLiteral("Server error: Trading halted")).size(); };
    QStringList boxes;
    int mostBoxesUp = 0;
    WhileWatching(
        [&] {
            for (int i = 0; i < 3; ++i) oper.Post(0, 0x8700, "c", "Trading halted");
            oper.Sync();
            hands::SettleUntil([&] { return boxes.size() >= 2; }, 30000);
        },
        [&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box) return CloseLikeAUser(w);
            int up = 0;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (qobject_cast<QMessageBox*>(top) && top->isVisible()) ++up;
            mostBoxesUp = std::max(mostBoxesUp, up);
            // The user reads the first box while the other texts arrive.
            if (boxes.isEmpty()) hands::SettleUntil([&] { return errorsLogged() >= 3; }, 20000);
            boxes << box->text();
            Picture(box, QStringLiteral("Server error box %1").arg(boxes.size()));
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            ASSERT_NE(ok, nullptr) << "the error box has no OK button";
            hands::Click(ok);
        });
    EXPECT_EQ(mostBoxesUp, 1) << "two error boxes were up at once";
    EXPECT_EQ(boxes, (QStringList{QStringLiteral("Trading halted"),
                                  QStringLiteral("Trading halted\n\nReceived 2 times while the previous box was open.")}));
    EXPECT_EQ(errorsLogged(), 3) << "the log lost a server error text";
    oper.Close();
    ExitProgram();
}

} // namespace
} // namespace tour
