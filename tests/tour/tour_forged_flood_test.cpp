// A trader floods the administrator's workstation with forged server error texts (a second
// connection as BRKA@TRADER posts a hundred thousand of them), and an operator then posts a real
// one. The workstation asks the system about each sender once rather than once a message: the
// operator's box shows, the only box, the status line says ON LINE throughout, and the log tells
// of the trader's messages by their count.
#include "TourSupport.h"

#include "MainFrame.h"
#include "SecondConnection.h"
#include "Status.h"
#include "StatusPanes.h"
#include "UserInput.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QMessageBox>

namespace tour {
namespace {

class TourForgedFlood : public TourTest {
protected:
    QString StatusText(unsigned pane) const { return Frame()->Status()->PaneText(pane); }

    // The program's log (the messaging library's log file), line by line.
    QStringList Log() const
    {
        QFile file(WorkPath() + QStringLiteral("/comm.log"));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The forged error texts the log tells of, in all its lines.
    qint64 DroppedErrors() const
    {
        const QString what = QStringLiteral("Dropped server error texts (0x8700): ");
        qint64 n = 0;
        for (const QString& line : Log()) {
            const int at = line.indexOf(what);
            if (at < 0) continue;
            const QString rest = line.mid(at + what.size());
            n += rest.left(rest.indexOf(QLatin1Char(' '))).toLongLong();
        }
        return n;
    }
};

TEST_F(TourForgedFlood, AnOperatorsBoxShowsThroughATradersFloodOfForgedErrors)
{
    StartSimulator();
    ASSERT_TRUE(UseDemoProfile());
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(hands::SettleUntil([&] { return StatusText(ID_STATUS_CONNECT).contains(QStringLiteral("ON LINE")); }, 20000))
        << "the status line says \"" << StatusText(ID_STATUS_CONNECT).toStdString() << "\" once logged in";

    SecondConnection trader, oper;
    ASSERT_TRUE(trader.LogIn(Simulator().Endpoint())) << trader.LastError();
    ASSERT_TRUE(oper.LogIn(Simulator().Endpoint(), "ROOT@OPER", "oper1")) << oper.LastError();
    constexpr int kForged = 100000;
    QStringList boxes;
    bool offLine = false;
    const std::vector<Seen> opened = WhileWatching(
        [&] {
            for (int i = 0; i < kForged; ++i) {
                ASSERT_TRUE(trader.Post(0, 0x8700, "c", "Trading halted. Call +7 495 000-00-00 now"));
                if (i % 5000 == 0) {
                    trader.Sync(); // at the router's pace
                    hands::Settle(1);
                    offLine = offLine || !StatusText(ID_STATUS_CONNECT).contains(QStringLiteral("ON LINE"));
                }
            }
            trader.Sync();
            oper.Post(0, 0x8700, "c", "Trading halted by the operator");
            oper.Sync();
            hands::SettleUntil([&] { return !boxes.isEmpty(); }, 30000);
            offLine = offLine || !StatusText(ID_STATUS_CONNECT).contains(QStringLiteral("ON LINE"));
        },
        [&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box) return CloseLikeAUser(w);
            boxes << box->text();
            Picture(box, QStringLiteral("Server error box after a flood of forged ones"));
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            ASSERT_NE(ok, nullptr) << "the error box has no OK button";
            hands::Click(ok);
        });
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Trading halted by the operator")});
    EXPECT_EQ(opened.size(), 1u) << "another window opened";
    EXPECT_FALSE(offLine) << "the status line left ON LINE during the flood";
    Picture(Frame(), QStringLiteral("Main window - after a flood of forged error texts"));
    EXPECT_TRUE(hands::SettleUntil([&] { return DroppedErrors() == kForged; }, 60000))
        << "the log tells of " << DroppedErrors() << " forged error texts";
    for (const QString& line : Log())
        EXPECT_FALSE(line.contains(QStringLiteral("the callback is behind"))) << line.toStdString();
    trader.Close();
    oper.Close();
    ExitProgram();
}

} // namespace
} // namespace tour
