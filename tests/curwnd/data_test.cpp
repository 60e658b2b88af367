// Rows pasted or dropped on a working window: the accept table decides, ConsumeData takes them.
#include "CFEDataObject.h"
#include "ClipboardTarget.h"
#include "CurWndSupport.h"
#include "DropAcceptTable.h"
#include "QtClipboard.h"
#include "ResourceIds.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>

using namespace curwndtest;

namespace {

// Both entries name the Issue table and differ only in the class tag, so a block of that table
// with some other tag is refused. The entry with null names ends the table.
const DropAcceptEntry kIssues[] = {{1, "Issue", ""}, {1, "Issue", "ONLY_ISSUE"}, {0, nullptr, nullptr}};

// Records what arrives instead of showing it. The coordinates start at -1, so a paste that
// delivers 0, 0 can be told from one that delivered nothing.
class IssueWnd : public CountingWnd {
public:
    using CountingWnd::CountingWnd;
    const DropAcceptEntry* GetAcceptTable() override { return kIssues; }
    int ConsumeData(CFEDataObject& data, int x, int y) override
    {
        ++consumed;
        lastX = x;
        lastY = y;
        // The column is found by name and read from row 0, which means the block's column names
        // must survive being written and read back.
        data.GetText(data.FindColumn(QStringLiteral("issue_name")), 0, lastName);
        return 1;
    }
    bool UpdateData(bool save) override
    {
        exchanges.push_back(save);
        return true;
    }
    int consumed = 0;
    int lastX = -1;
    int lastY = -1;
    QString lastName;
    std::vector<bool> exchanges;
};

// Builds the serialised form of a one-row table. The column and the row are made first, because
// the cell that SetCString fills is addressed by both.
std::vector<std::uint8_t> Block(const char* table, const char* tag, const char* name = "ABC")
{
    CFEDataObject data;
    data.tableName = QString::fromLatin1(table);
    data.classTag = QString::fromLatin1(tag);
    data.AddColumn(QStringLiteral("issue_name"), 18);
    const int column = data.FindColumn(QStringLiteral("issue_name"));
    data.AddRows(1);
    data.SetCString(column, 0, QString::fromLatin1(name));
    return data.WriteToGlobal();
}

// The clipboard target is one setting for the whole process. The previous one is remembered before
// the memory clipboard replaces it and is put back in the destructor body, before that clipboard
// is destroyed.
struct ClipboardFixture : ::testing::Test {
    ClipboardFixture() : previous(GetClipboardTarget()) { SetClipboardTarget(&clipboard); }
    ~ClipboardFixture() override { SetClipboardTarget(previous); }
    // A block of nullopt leaves only the text on the clipboard. A failing ASSERT_TRUE leaves this
    // helper only; the calling test goes on with the failure recorded.
    void Put(std::optional<std::vector<std::uint8_t>> block, std::optional<std::string> text = std::nullopt)
    {
        ClipboardContent c;
        c.universal = std::move(block);
        c.text8 = std::move(text);
        ASSERT_TRUE(clipboard.Put(c));
    }
    FakeRateSource rates;
    MemoryClipboard clipboard;
    ClipboardTarget* previous;
};

// A block of nullopt stands for content that has plain text and no rows.
struct AcceptCase {
    const char* name;
    std::optional<std::pair<const char*, const char*>> block; // table, class tag
    bool accepted;
};

// Table name and tag are compared with case: "issue" and "only_issue" are refused although they
// differ from an accepted entry in nothing else. The paste and the drop test share these cases, so
// both ways in must decide alike.
const AcceptCase kAcceptCases[] = {
    {"table without a tag", std::make_pair("Issue", ""), true},
    {"table with its tag", std::make_pair("Issue", "ONLY_ISSUE"), true},
    {"table name case differs", std::make_pair("issue", ""), false},
    {"tag case differs", std::make_pair("Issue", "only_issue"), false},
    {"another tag", std::make_pair("Issue", "class_CQuoteItem"), false},
    {"another table", std::make_pair("Quote", ""), false},
    {"no block", std::nullopt, false},
};

} // namespace

TEST_F(ClipboardFixture, PasteTakesOnlyRowsOfTheAcceptTable)
{
    for (const AcceptCase& c : kAcceptCases) {
        SCOPED_TRACE(c.name);
        // A new window for each case starts the counters at zero, so consumed can be compared with
        // exactly 1 or 0.
        IssueWnd w(0);
        w.Create();
        if (c.block)
            Put(Block(c.block->first, c.block->second));
        else
            Put(std::nullopt, std::string("plain text"));

        EXPECT_EQ(QueryCommand(w, ID_EDIT_PASTE).enabled, c.accepted);
        // The command counts as handled even when the content is refused. Only consumed and the
        // exchanges show whether rows were taken.
        EXPECT_TRUE(ExecuteCommand(w, ID_EDIT_PASTE));
        EXPECT_EQ(w.consumed, c.accepted ? 1 : 0);
        if (c.accepted) {
            // A paste has no mouse position, so the point handed to ConsumeData is 0, 0.
            EXPECT_EQ(w.lastX, 0);
            EXPECT_EQ(w.lastY, 0);
            EXPECT_EQ(w.lastName, QStringLiteral("ABC"));
            EXPECT_EQ(w.exchanges, std::vector<bool>{false}); // towards the controls
        } else {
            EXPECT_TRUE(w.exchanges.empty());
        }
    }
}

TEST_F(ClipboardFixture, TheBaseWindowAndAMissingClipboardRefuse)
{
    Put(Block("Issue", ""));
    CountingWnd base(0);
    base.Create();
    // The clipboard holds a block that IssueWnd would take, so the refusal comes from the base
    // window having no accept table of its own for it.
    EXPECT_FALSE(base.MatchData(nullptr, 0, 0, 0));
    EXPECT_FALSE(QueryCommand(base, ID_EDIT_PASTE).enabled);

    IssueWnd w(0);
    w.Create();
    // From here on there is no clipboard to ask. The fixture's destructor puts the previous target
    // back, so the test does not.
    SetClipboardTarget(nullptr);
    EXPECT_FALSE(w.MatchData(nullptr, 0, 0, 0));
    EXPECT_EQ(w.ReadData(nullptr, 1, 0, 0), 0);
    EXPECT_TRUE(ExecuteCommand(w, ID_EDIT_PASTE));
    EXPECT_EQ(w.consumed, 0);
}

TEST_F(ClipboardFixture, DropsAreDecidedByTheSameTableAndCarryThePoint)
{
    for (const AcceptCase& c : kAcceptCases) {
        SCOPED_TRACE(c.name);
        IssueWnd w(FEW_DROPTARGET);
        // The size makes sure that the point 5, 7 used below lies inside the window.
        w.resize(100, 100);
        w.Create();
        EXPECT_TRUE(w.acceptDrops());

        ClipboardContent content;
        if (c.block)
            content.universal = Block(c.block->first, c.block->second, "XYZ");
        else
            content.text8 = "plain text";
        // The drag and drop events keep only a plain pointer to the data, so this owner has to
        // outlive both of them.
        std::unique_ptr<QMimeData> mime(ToMimeData(content));

        QDragEnterEvent enter(QPoint(5, 7), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted);

        // The drop is sent even when the enter event was refused, which Qt itself would not do.
        // The window must therefore check the content again on the drop and not rely on the
        // earlier answer.
        QDropEvent drop(QPointF(5, 7), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &drop);
        EXPECT_EQ(w.consumed, c.accepted ? 1 : 0);
        if (c.accepted) {
            EXPECT_EQ(w.lastX, 5);
            EXPECT_EQ(w.lastY, 7);
            EXPECT_EQ(w.lastName, QStringLiteral("XYZ"));
        }
    }
    // Without FEW_DROPTARGET, Create leaves the window closed to drops.
    IssueWnd noDrops(0);
    noDrops.Create();
    EXPECT_FALSE(noDrops.acceptDrops());
}
