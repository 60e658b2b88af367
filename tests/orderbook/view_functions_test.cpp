// The shared view functions: the login firm, the percent-quote flag and the repaint request from
// another thread.
#include "ViewFunctions.h"

#include "OrderBookTestSupport.h"

#include <QApplication>
#include <QPaintEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace booktest;

namespace {

class PaintRecorder final : public QWidget {
public:
    std::vector<QRect> painted;

protected:
    void paintEvent(QPaintEvent* e) override { painted.push_back(e->rect()); }
};

using ViewFunctionsTest = BookFixture;

TEST_F(ViewFunctionsTest, LoginFirmIsACopyOfTheFirmPartOfTheLoginName)
{
    EXPECT_EQ(GetLoginFirm(), QStringLiteral("BRKA"));
    CommConnection::SetNames(QString(), QStringLiteral("U1"));
    EXPECT_EQ(GetLoginFirm(), QString());
}

TEST_F(ViewFunctionsTest, PercentQuoteFlag)
{
    Issue pct = MakeIssue("BOND1");
    pct.priceCurrency = "PCT";
    AddIssue(1, pct);
    Issue rub = MakeIssue("GAZP");
    rub.priceCurrency = "RUB";
    AddIssue(2, rub);
    EXPECT_EQ(PercentQuoteFlag(QStringLiteral("BOND1")), 0x80u);
    EXPECT_EQ(PercentQuoteFlag(QString()), 0x80u);
    EXPECT_EQ(PercentQuoteFlag(QStringLiteral("GAZP")), 0u);
    EXPECT_EQ(PercentQuoteFlag(QStringLiteral("UNKNOWN")), 0u);
}

TEST(RequestRepaint, InvalidatesTheTopLeftPixelFromAnyThread)
{
    EXPECT_EQ(RequestRepaint(nullptr), 0);

    PaintRecorder window;
    window.resize(50, 40);
    window.show();
    ASSERT_TRUE(vornatest::WaitUntil([&] {
        QApplication::processEvents();
        return !window.painted.empty();
    }));
    window.painted.clear();

    // From the messaging thread (as a table listener calls it): queued to the window's thread.
    int results[3] = {};
    std::thread listener([&] {
        for (int& r : results) r = RequestRepaint(&window);
    });
    listener.join();
    EXPECT_EQ(results[0] + results[1] + results[2], 3);
    ASSERT_TRUE(vornatest::WaitUntil([&] {
        QApplication::processEvents();
        return !window.painted.empty();
    }));
    EXPECT_EQ(window.painted.front(), QRect(0, 0, 1, 1));

    // On the window's own thread it invalidates at once.
    window.painted.clear();
    EXPECT_EQ(RequestRepaint(&window), 1);
    ASSERT_TRUE(vornatest::WaitUntil([&] {
        QApplication::processEvents();
        return !window.painted.empty();
    }));
    EXPECT_EQ(window.painted.front(), QRect(0, 0, 1, 1));
}

TEST(RequestRepaint, AWindowGoneBeforeTheQueuedRequestIsSkipped)
{
    auto* window = new PaintRecorder;
    window->show();
    std::thread listener([&] { EXPECT_EQ(RequestRepaint(window), 1); });
    listener.join();
    delete window; // the queued request must not reach it
    QApplication::processEvents();

    // A later window is repainted on request (no stale merge keeps it waiting).
    PaintRecorder next;
    next.show();
    ASSERT_TRUE(vornatest::WaitUntil([&] {
        QApplication::processEvents();
        return !next.painted.empty();
    }));
    next.painted.clear();
    std::thread again([&] { EXPECT_EQ(RequestRepaint(&next), 1); });
    again.join();
    ASSERT_TRUE(vornatest::WaitUntil([&] {
        QApplication::processEvents();
        return !next.painted.empty();
    }));
}

} // namespace
