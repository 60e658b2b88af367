// The server's error texts in their box: one box up at a time however many come, the ones that came
// while it was up counted in the box that follows it, and every text in the log.
#include "Log.h"
#include "Notifier.h"
#include "ServerErrorBox.h"

#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// A user who reads each box; while a box is up, `whileUp` runs as the box's own event loop runs
// what the window is sent meanwhile.
class Reader final : public Notifier {
public:
    // The notifier in place is saved here and put back by the destructor, so Readers must end in
    // the reverse order of their making, as a Reader local to a test does over the fixture's own.
    Reader() : previous_(&GetNotifier()) { SetNotifier(this); }
    ~Reader() override { SetNotifier(previous_); }

    // Runs the scripted `whileUp` step before it returns, so a Show called from that step
    // re-enters the error box while the outer Show is still on the stack. `up_` counts the
    // nesting: a box opened from inside another would raise it to 2, and `maxUp` would keep that.
    BoxAnswer MessageBox(const std::u16string& text, const std::u16string& caption, BoxButtons, BoxIcon icon,
                         std::optional<BoxAnswer>) override
    {
        ++up_;
        maxUp = std::max(maxUp, up_);
        boxes.push_back(QString::fromStdU16String(text));
        captions.push_back(QString::fromStdU16String(caption));
        icons.push_back(icon);
        // The box was already pushed, so box n has step n - 1: with one box noted, `whileUp[0]`
        // runs. A box beyond the end of the list, or one with an empty function, just closes.
        if (boxes.size() <= whileUp.size() && whileUp[boxes.size() - 1]) whileUp[boxes.size() - 1]();
        --up_;
        return BoxAnswer::Ok;
    }

    std::vector<std::function<void()>> whileUp; // by box, in order
    std::vector<QString> boxes, captions;
    std::vector<BoxIcon> icons;
    int maxUp = 0;

private:
    Notifier* previous_;
    int up_ = 0;
};

class ServerErrorBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The line arrives as a view, so it is copied into a QString that the fixture can keep
        // after the call.
        SetLogSink([this](std::u16string_view line) { log.push_back(QString::fromStdU16String(std::u16string(line))); });
    }
    // The sink holds a pointer to the fixture; it is cleared while `log` still exists, so that no
    // later line is written into a destroyed vector.
    void TearDown() override { SetLogSink({}); }

    void Send(const QString& text) { box.Show(text, QStringLiteral("VORNA")); }
    void SendMany(const QString& text, int n)
    {
        for (int i = 0; i < n; ++i) Send(text);
    }

    ServerErrorBox box;
    Reader reader;
    std::vector<QString> log;
};

TEST_F(ServerErrorBoxTest, TwoHundredTextsMakeOneBoxAndOneThatCountsTheRest)
{
    const QString halted = QStringLiteral("Trading halted");
    // The 199 calls come from inside the first box, so they must be held back until it closes. The
    // next box says 199 and not 200, since the first text had a box of its own.
    reader.whileUp = {[&] { SendMany(halted, 199); }};
    Send(halted);
    EXPECT_EQ(reader.maxUp, 1) << "a second box opened over the first";
    ASSERT_EQ(reader.boxes.size(), 2u);
    EXPECT_EQ(reader.boxes[0], halted);
    EXPECT_EQ(reader.boxes[1], halted + QStringLiteral("\n\nReceived 199 times while the previous box was open."));
    EXPECT_EQ(reader.captions[1], QStringLiteral("VORNA"));
    EXPECT_EQ(reader.icons[1], BoxIcon::Error);
    EXPECT_FALSE(box.IsOpen());
    // One line for the text that opened the box and 199 for those held back: logging does not wait
    // for a box.
    ASSERT_EQ(log.size(), 200u) << "every text is in the log";
    EXPECT_EQ(log.back(), QStringLiteral("Server error: Trading halted"));

    // The next text after that shows on its own.
    Send(QStringLiteral("Table Trade is closed"));
    ASSERT_EQ(reader.boxes.size(), 3u);
    EXPECT_EQ(reader.boxes[2], QStringLiteral("Table Trade is closed"));
}

TEST_F(ServerErrorBoxTest, DifferentTextsWhileABoxIsUpShowTheLastWithTheirCount)
{
    struct Case {
        std::vector<QString> meanwhile;
        QString next; // the box after the first
    };
    // A single text is shown bare, repeats of one text get the "Received n times" wording, and a
    // mixture shows the last text with the count of them all. For B, C, C that count is 3, not the
    // 2 times C came, and the repeated C at the end does not make it a plain repeat.
    const Case cases[] = {
        {{QStringLiteral("B")}, QStringLiteral("B")},
        {{QStringLiteral("B"), QStringLiteral("C")},
         QStringLiteral("C\n\nThe last of 2 server errors received while the previous box was open; the log holds each of them.")},
        {{QStringLiteral("B"), QStringLiteral("B"), QStringLiteral("B")},
         QStringLiteral("B\n\nReceived 3 times while the previous box was open.")},
        {{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("C")},
         QStringLiteral("C\n\nThe last of 3 server errors received while the previous box was open; the log holds each of them.")},
    };
    for (const Case& c : cases) {
        // A fresh Reader for each case starts with no boxes, so its `whileUp[0]` belongs to the
        // box for "A"; it covers the fixture's reader until the turn ends. The error box itself is
        // shared by the cases, so a count left over from one would show in the next.
        Reader one;
        one.whileUp = {[&] {
            for (const QString& t : c.meanwhile) Send(t);
        }};
        Send(QStringLiteral("A"));
        ASSERT_EQ(one.boxes.size(), 2u) << c.next.toStdString();
        EXPECT_EQ(one.boxes[1], c.next);
        EXPECT_EQ(one.maxUp, 1);
    }
}

TEST_F(ServerErrorBoxTest, TextsThatComeWhileTheFollowingBoxIsUpGetABoxOfTheirOwn)
{
    // Box 1 is "A"; the two texts sent during it make box 2, and "late", sent during box 2, makes
    // box 3 without a count. The log then has 1 + 2 + 1 = 4 lines.
    reader.whileUp = {[&] { SendMany(QStringLiteral("A"), 2); }, [&] { Send(QStringLiteral("late")); }};
    Send(QStringLiteral("A"));
    ASSERT_EQ(reader.boxes.size(), 3u);
    EXPECT_EQ(reader.boxes[2], QStringLiteral("late"));
    EXPECT_EQ(reader.maxUp, 1);
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(ServerErrorBoxTest, TheLogLineIsOneLineAndALongTextIsCutWithItsLength)
{
    // Each control character becomes one space, so "\r\n" leaves two and the closing tab leaves
    // one.
    EXPECT_EQ(ServerErrorBox::LogLine(QStringLiteral("two\r\nlines\t")), QStringLiteral("Server error: two  lines "));
    const QString line = ServerErrorBox::LogLine(QString(5000, QLatin1Char('x')));
    EXPECT_TRUE(line.endsWith(QStringLiteral("x... (5000 characters)"))) << line.right(40).toStdString();
    // The prefix is 14 characters and the ending 21, so 5000 characters come out as a line of 14 +
    // 1000 + 21 = 1035. The number in the ending is the full length, not the length kept.
    EXPECT_EQ(line.size(), QStringLiteral("Server error: ").size() + 1000 + QStringLiteral("... (5000 characters)").size());
}

TEST_F(ServerErrorBoxTest, TheWindowMayGoWhileItsBoxIsUp)
{
    auto owned = std::make_unique<ServerErrorBox>();
    reader.whileUp = {[&] {
        owned->Show(QStringLiteral("more"), QStringLiteral("VORNA"));
        // The outer Show is still running on the object destroyed here, so once MessageBox returns
        // it must not touch its members. The waiting "more" goes with the object, which is why
        // only one box is counted.
        owned.reset(); // the main window closed from inside the box's loop
    }};
    owned->Show(QStringLiteral("first"), QStringLiteral("VORNA"));
    EXPECT_EQ(reader.boxes.size(), 1u) << "a box shown for a window that is gone";
}

} // namespace
