// The revoke page: its command texts, filling from dropped rows by table, and a revoke against the
// simulated check service.
#include "CoreCommandsRevoke.h"
#include "MainframeSupport.h"
#include "RequestSim.h"

#include "CFEDataObject.h"
#include "Controls.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// One row of the given table and class tag with 8-bit text columns.
CFEDataObject Table(const char* table, const char* tag, std::initializer_list<std::pair<const char*, const char*>> cells)
{
    CFEDataObject d;
    d.tableName = QString::fromLatin1(table);
    d.classTag = QString::fromLatin1(tag);
    // The columns are added in list order, so the running index in the second loop writes each
    // text into the column made for the same pair.
    for (const auto& c : cells) d.AddColumn(QString::fromLatin1(c.first), 18);
    d.AddRows(1);
    int i = 0;
    for (const auto& c : cells) d.SetString(i++, 0, c.second);
    return d;
}

QLineEdit* Edit(QWidget& page, int id)
{
    // A missing control is recorded as a failure, and the shared dummy is returned so that callers
    // can go on dereferencing the result. The dummy is a widget, so the first call has to come
    // after the QApplication exists.
    auto* e = GetDlgItemAs<QLineEdit>(&page, id);
    EXPECT_NE(e, nullptr) << id;
    static QLineEdit dummy;
    return e ? e : &dummy;
}

RevokeLookups FakeLookups()
{
    // The suffixes tell a looked-up full name from one carried by the row: firm BRKA gives "BRKA
    // Ltd" by lookup, while a row with its own full_name gives "Broker A".
    RevokeLookups l;
    l.firmFullName = [](const QString& f) { return f + QStringLiteral(" Ltd"); };
    l.issueFullName = [](const QString& i) { return i + QStringLiteral(" plc"); };
    return l;
}

} // namespace

// The danger text and the command come from the same fields but order the names differently: for
// 5095 the question lists the issue before the firm, while the command reads "BRKB GAZP".
TEST(RevokeTexts, EachCommandNeedsItsNamesAndPutsTheFirmFirst)
{
    RevokeFields f;
    f.firm = QStringLiteral("BRKB");
    f.issue = QStringLiteral("GAZP");
    struct Case {
        unsigned id;
        const char* danger;
        const char* command;
    } cases[] = {
        {5092, "DANGER\n\nRevoke All Firm Quotes\nFirm = BRKB", "core revoke_firm_quotes BRKB"},
        {5093, "DANGER\n\nRevoke All Firm Limits\nFirm = BRKB", "core revoke_firm_limits BRKB"},
        {5094, "DANGER\n\nThis Command Will Revoke All Issue Quotes\nIssue = GAZP", "core revoke_issue_quotes GAZP"},
        {5095, "DANGER\n\nRevoke Firm Issue Quotes\nIssue = GAZP\nFirm = BRKB", "core revoke_firm_quotes BRKB GAZP"},
    };
    for (const Case& c : cases) {
        const auto a = RevokeActionFor(c.id, f);
        ASSERT_TRUE(a) << c.id;
        EXPECT_EQ(a->danger, QString::fromLatin1(c.danger));
        EXPECT_EQ(a->command, QString::fromLatin1(c.command));
    }
    // With the firm alone, 5092 yields an action, while 5094 and 5095 yield nothing because the
    // issue is empty. The result is an empty optional, so callers must test it before use.
    RevokeFields firmOnly;
    firmOnly.firm = QStringLiteral("BRKB");
    EXPECT_TRUE(RevokeActionFor(5092, firmOnly));
    EXPECT_FALSE(RevokeActionFor(5094, firmOnly));
    EXPECT_FALSE(RevokeActionFor(5095, firmOnly));
    EXPECT_FALSE(RevokeActionFor(5093, RevokeFields{}));
}

TEST(RevokeTexts, DroppedRowsFillTheFieldsByTable)
{
    const RevokeLookups l = FakeLookups();
    // An empty expected string means the row must leave that field blank. The class tag matters as
    // well as the table: an Issue row tagged class_X gives its name but no full name, and a Trade
    // row gives its firm only when tagged class_CReportItem.
    struct Case {
        CFEDataObject data;
        const char* firm;
        const char* firmFull;
        const char* issue;
        const char* issueFull;
    } cases[] = {
        {Table("Issue", "", {{"issue_name", "GAZP"}, {"full_name", "Gazprom"}}), "", "", "GAZP", "Gazprom"},
        {Table("Issue", "class_X", {{"issue_name", "GAZP"}, {"full_name", "Gazprom"}}), "", "", "GAZP", ""},
        {Table("Limits", "", {{"firm_name", "BRKA"}}), "BRKA", "BRKA Ltd", "", ""},
        {Table("Firm", "", {{"firm_name", "BRKA"}, {"full_name", "Broker A"}}), "BRKA", "Broker A", "", ""},
        {Table("Trade", "", {{"issue_name", "LKOH"}, {"firm_name", "BRKA"}}), "", "", "LKOH", "LKOH plc"},
        {Table("Trade", "class_CReportItem", {{"issue_name", "LKOH"}, {"firm_name", "BRKA"}}), "BRKA", "BRKA Ltd",
         "LKOH", "LKOH plc"},
        {Table("Quote", "", {{"issue_name", "LKOH"}, {"firm_name", "BRKC"}}), "BRKC", "BRKC Ltd", "LKOH", "LKOH plc"},
    };
    for (const Case& c : cases) {
        // Fresh fields for each case, so that a name left by the previous row cannot pass for one
        // this row filled.
        RevokeFields f;
        ASSERT_TRUE(FillRevokeFields(f, c.data, l)) << c.data.tableName.toStdString();
        EXPECT_EQ(f.firm, QString::fromLatin1(c.firm)) << c.data.tableName.toStdString();
        EXPECT_EQ(f.firmFull, QString::fromLatin1(c.firmFull)) << c.data.tableName.toStdString();
        EXPECT_EQ(f.issue, QString::fromLatin1(c.issue)) << c.data.tableName.toStdString();
        EXPECT_EQ(f.issueFull, QString::fromLatin1(c.issueFull)) << c.data.tableName.toStdString();
    }
    // An unlisted table is refused even though its row has a firm_name column.
    RevokeFields f;
    EXPECT_FALSE(FillRevokeFields(f, Table("Asset", "", {{"firm_name", "BRKA"}}), l));
}

class RevokeSim : public reqtest::RequestSim {};

TEST_F(RevokeSim, RevokeAfterTheDangerQuestionShowsTheResult)
{
    Connect();
    ScriptedNotifier boxes;
    CRevokeAdminDlg page;
    page.SetSession(&session);
    page.SetLookups(FakeLookups());

    // A dropped quote row names both.
    CFEDataObject quote = Table("Quote", "", {{"issue_name", "GAZP"}, {"firm_name", "BRKB"}});
    // The return value 1 means the row was taken. It has no full_name column, so the edit shows
    // the looked-up "BRKB Ltd".
    ASSERT_EQ(page.ConsumeData(quote, 0, 0), 1);
    EXPECT_EQ(Edit(page, 5114)->text(), QStringLiteral("BRKB Ltd"));

    // This answers the first question with Cancel, after which nothing may have reached the
    // service. The second call has no scripted Cancel and does send.
    boxes.answers = {BoxAnswer::Cancel};
    page.Revoke(ID_REVOKE_FIRM_ISSUE_QUOTES);
    EXPECT_TRUE(master->Received().empty());

    page.Revoke(ID_REVOKE_FIRM_ISSUE_QUOTES);
    const auto received = master->Received();
    ASSERT_EQ(received.size(), 1u);
    const auto& body = received[0].body;
    // The command travels with its terminating NUL: 33 characters plus one make 34. The explicit
    // length is needed because a string built from the literal alone would stop before the NUL.
    EXPECT_EQ(std::string(body.begin(), body.end()), std::string("core revoke_firm_quotes BRKB GAZP\0", 34));
    EXPECT_EQ(boxes.boxes.back().text, QStringLiteral("DANGER\n\nRevoke Firm Issue Quotes\nIssue = GAZP\nFirm = BRKB"));
    EXPECT_EQ(boxes.boxes.back().icon, BoxIcon::Error);
    EXPECT_EQ(boxes.boxes.back().buttons, BoxButtons::OkCancel);
    EXPECT_EQ(boxes.boxes.back().defaultButton, BoxAnswer::Cancel); // Enter sends nothing
    // The test runs no event loop of its own after Revoke, so it relies on the reply being in the
    // fields by now.
    EXPECT_TRUE(page.Fields().result.contains(QStringLiteral(" severity 0 "))) << page.Fields().result.toStdString();

    // A name cleared by hand: nothing is asked or sent.
    Edit(page, 5112)->clear();
    // The boxes of the earlier questions are still in the list, so the count is compared instead
    // of testing for an empty list. Clearing the control has to reach the fields the command is
    // built from, or the dropped firm BRKB would be sent again.
    const std::size_t asked = boxes.boxes.size();
    page.Revoke(ID_REVOKE_FIRM_QUOTES);
    EXPECT_EQ(boxes.boxes.size(), asked);
    EXPECT_EQ(master->Received().size(), 1u);

    // Cancel of the page empties the five texts.
    page.OnCancel();
    // One field and one control are sampled, because Cancel has to empty both the page's data and
    // what it displays.
    EXPECT_TRUE(page.Fields().issue.isEmpty());
    EXPECT_TRUE(Edit(page, 1035)->text().isEmpty());
}
