/*
 * A drop-target dialog that composes and sends the revoke commands for a firm, an instrument or
 * both. Names are typed or come from a dropped row: MatchData tests the table name, and
 * ConsumeData lets FillRevokeFields move the row's columns into fields_. Revoke reads the edits,
 * gets question and command from RevokeActionFor, asks, sends and shows the reply as the result.
 * fields_ and the edits are two copies of the same values, and UpdateData moves them in either
 * direction, so it has to run before fields_ is used and after it is changed.
 */
#include "CoreCommandsRevoke.h"

#include "CFEDataObject.h"
#include "Controls.h"
#include "CoreCommandBody.h"
#include "CoreCommandExchange.h"
#include "DropAcceptTable.h"
#include "FirmCache.h"
#include "FirmRow.h"
#include "IssueRow.h"
#include "Notifier.h"

#include <QApplication>
#include <QCursor>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {


// Reads row 0 only. A column the data lacks gives an empty text, the same as an empty cell.
QString Cell(const CFEDataObject& data, const char* column)
{
    QString text;
    const int c = data.FindColumn(QString::fromLatin1(column));
    if (c >= 0) data.GetText(c, 0, text);
    return text;
}

// In the order firm, issue, result, firm name, issue name. The labels and grid positions in the
// constructor and the values in UpdateData use the same index, so all of them must change
// together.
constexpr int kControlIds[5] = {5112, 5127, 1035, 5114, 5128};

} // namespace

// Pure text building without any sending. Nothing is returned for an unknown id or when a name the
// command needs is empty, and the caller then stops without asking.
std::optional<RevokeAction> RevokeActionFor(unsigned id, const RevokeFields& f)
{
    // Texts are built from the wide names; the sender narrows them to the code page.
    auto cmd = [](const char* format, std::initializer_list<QString> args) {
        // "core revoke_firm_quotes %1" with the firm ABC becomes "core revoke_firm_quotes ABC".
        // Unlike the texts of ComposeCoreCommand, these carry the leading "core " themselves.
        QString s = QString::fromLatin1(format);
        for (const QString& a : args) s = s.arg(a);
        return s;
    };
    switch (id) {
    case ID_REVOKE_FIRM_QUOTES:
        if (f.firm.isEmpty()) return std::nullopt;
        return RevokeAction{QStringLiteral("DANGER\n\nRevoke All Firm Quotes\nFirm = %1").arg(f.firm),
                            cmd("core revoke_firm_quotes %1", {f.firm})};
    case ID_REVOKE_FIRM_LIMITS:
        if (f.firm.isEmpty()) return std::nullopt;
        return RevokeAction{QStringLiteral("DANGER\n\nRevoke All Firm Limits\nFirm = %1").arg(f.firm),
                            cmd("core revoke_firm_limits %1", {f.firm})};
    case ID_REVOKE_ISSUE_QUOTES:
        if (f.issue.isEmpty()) return std::nullopt;
        return RevokeAction{
            QStringLiteral("DANGER\n\nThis Command Will Revoke All Issue Quotes\nIssue = %1").arg(f.issue),
            cmd("core revoke_issue_quotes %1", {f.issue})};
    case ID_REVOKE_FIRM_ISSUE_QUOTES:
        // Both names are required. With the issue missing, the text would otherwise shrink to the
        // command that revokes the quotes of the whole firm.
        if (f.issue.isEmpty() || f.firm.isEmpty()) return std::nullopt;
        // The question names the instrument first; the command takes the firm first.
        return RevokeAction{
            QStringLiteral("DANGER\n\nRevoke Firm Issue Quotes\nIssue = %1\nFirm = %2").arg(f.issue, f.firm),
            QStringLiteral("core revoke_firm_quotes %1 %2").arg(f.firm, f.issue)};
    default: return std::nullopt;
    }
}

RevokeLookups RevokeLookups::Live()
{
    RevokeLookups l;
    l.firmFullName = [](const QString& firm) -> QString {
        if (!theFirmCache) return {};
        FirmRow row;
        row.name = firm;
        // The key goes in through row.name, and the full name is read from the same row after a
        // hit. An unknown firm gives an empty name.
        return theFirmCache->FindByKey(row) ? row.full_name : QString();
    };
    l.issueFullName = [](const QString& issue) { return IssueRow(issue, true).full_name; };
    return l;
}

// Copies what the dropped row offers and leaves other fields alone, so a firm and an instrument
// can be collected from two drops. An unknown table returns false with f unchanged. The table
// names must match those in MatchData, or a drop would be offered and then refused.
bool FillRevokeFields(RevokeFields& f, const CFEDataObject& data, const RevokeLookups& lookups)
{
    // A lookup that is not set gives an empty full name; the short names, which go into the
    // commands, do not depend on it.
    auto firmFull = [&](const QString& n) { return lookups.firmFullName ? lookups.firmFullName(n) : QString(); };
    auto issueFull = [&](const QString& n) { return lookups.issueFullName ? lookups.issueFullName(n) : QString(); };
    const QString& table = data.tableName;
    if (table == QStringLiteral("Issue")) {
        f.issue = Cell(data, "issue_name");
        if (data.classTag.isEmpty()) f.issueFull = Cell(data, "full_name");
    } else if (table == QStringLiteral("Limits")) {
        f.firm = Cell(data, "firm_name");
        f.firmFull = firmFull(f.firm);
    } else if (table == QStringLiteral("Firm")) {
        f.firm = Cell(data, "firm_name");
        f.firmFull = Cell(data, "full_name");
    } else if (table == QStringLiteral("Trade")) {
        f.issue = Cell(data, "issue_name");
        f.issueFull = issueFull(f.issue);
        // Only a trade row of this class supplies a firm; any other trade row changes just the
        // issue and its full name.
        if (data.classTag == QStringLiteral("class_CReportItem")) {
            f.firm = Cell(data, "firm_name");
            f.firmFull = firmFull(f.firm);
        }
    } else if (table == QStringLiteral("Quote")) {
        f.issue = Cell(data, "issue_name");
        f.firm = Cell(data, "firm_name");
        f.issueFull = issueFull(f.issue);
        f.firmFull = firmFull(f.firm);
    } else {
        return false;
    }
    return true;
}

CRevokeAdminDlg::CRevokeAdminDlg(QWidget* parent) : CFECurDlg(FEW_DROPTARGET, parent), lookups_(RevokeLookups::Live())
{
    auto* grid = new QGridLayout(this);
    const char* labels[5] = {"Firm:", "Issue:", "Result:", "Firm name:", "Issue name:"};
    const int rows[5] = {0, 1, 4, 0, 1};
    const int cols[5] = {0, 0, 0, 2, 2};
    for (int i = 0; i < 5; ++i) {
        edits_[i] = new QLineEdit(this);
        SetControlId(edits_[i], kControlIds[i]);
        grid->addWidget(new QLabel(QString::fromLatin1(labels[i]), this), rows[i], cols[i]);
        // The result edit, index 2, spans the three columns to the right of its label; the others
        // take one column each.
        grid->addWidget(edits_[i], rows[i], cols[i] + 1, 1, i == 2 ? 3 : 1);
    }
    // The result and the two full names are for display: the commands are built from the short
    // names alone.
    edits_[2]->setReadOnly(true);
    edits_[3]->setReadOnly(true);
    edits_[4]->setReadOnly(true);
    const std::pair<unsigned, const char*> buttons[] = {{ID_REVOKE_FIRM_QUOTES, "Revoke Firm Quotes"},
                                                        {ID_REVOKE_FIRM_LIMITS, "Revoke Firm Limits"},
                                                        {ID_REVOKE_ISSUE_QUOTES, "Revoke Issue Quotes"},
                                                        {ID_REVOKE_FIRM_ISSUE_QUOTES, "Revoke Firm Issue Quotes"}};
    int column = 0;
    for (const auto& [id, text] : buttons) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        SetControlId(b, int(id));
        // The init-capture makes a copy of the id, because a structured binding cannot be captured
        // by its plain name in C++17.
        connect(b, &QPushButton::clicked, this, [this, id = id] { Revoke(id); });
        // Puts the four buttons into two rows of two: index 3 gives row 2 + 3 / 2 = 3 and grid
        // column (3 % 2) * 2 = 2.
        grid->addWidget(b, 2 + column / 2, (column % 2) * 2, 1, 2);
        HandleCommand(id, [this, id = id] { Revoke(id); });
        ++column;
    }
    // Row 5 is empty and takes the spare height, so the controls stay together at the top.
    grid->setRowStretch(5, 1);
}

void CRevokeAdminDlg::SetFields(const RevokeFields& fields)
{
    fields_ = fields;
    UpdateData(false);
}

// True copies the edits into fields_, false copies fields_ into the edits. Each call moves all
// five values, so a change made only on the target side is overwritten.
bool CRevokeAdminDlg::UpdateData(bool save)
{
    QString* values[5] = {&fields_.firm, &fields_.issue, &fields_.result, &fields_.firmFull, &fields_.issueFull};
    for (int i = 0; i < 5; ++i) {
        if (save)
            *values[i] = edits_[i]->text();
        else
            edits_[i]->setText(*values[i]);
    }
    return true;
}

void CRevokeAdminDlg::Revoke(unsigned id)
{
    // Fetches what was typed since the last drop, so that the question and the command name what
    // the edits show now.
    UpdateData(true);
    const auto action = RevokeActionFor(id, fields_);
    if (!action) return;
    // Enter answers Cancel: a revoke needs a deliberate OK.
    if (GetNotifier().MessageBox(action->danger.toStdU16String(), u"", BoxButtons::OkCancel, BoxIcon::Error,
                                 BoxAnswer::Cancel) != BoxAnswer::Ok)
        return;
    PackedTime moment;
    QString reply;
    // Set only after the question is answered, so the wait cursor covers just the synchronous
    // exchange.
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const int severity = CoreCommandExchange(action->command, moment, reply,
                                             session_ ? *session_ : CommServDefaultSession());
    QApplication::restoreOverrideCursor();
    // Written for any severity, so a failed exchange shows up in the result edit and not in a box
    // of its own.
    fields_.result = FormatRevokeStatus(moment, severity, reply);
    UpdateData(false);
}

bool CRevokeAdminDlg::MatchData(const DataTransferObject* source, int, int, int)
{
    QString table, tag;
    // Decides from the packet header alone, without reading the row; a source whose header cannot
    // be read is not accepted.
    if (!ReadPacketHeader(table, tag, source)) return false;
    for (const char* t : {"Issue", "Limits", "Firm", "Trade", "Quote"})
        if (table == QString::fromLatin1(t)) return true;
    return false;
}

int CRevokeAdminDlg::ConsumeData(CFEDataObject& data, int, int)
{
    // Saves typed text first. The later UpdateData(false) writes every edit again and would
    // otherwise bring back older values in the fields the row does not fill.
    UpdateData(true);
    if (!FillRevokeFields(fields_, data, lookups_)) return 0;
    UpdateData(false);
    setFocus();
    return 1;
}

// Empties all fields, the last result included, and does not call the base class, so Cancel clears
// the form here and does not close it.
void CRevokeAdminDlg::OnCancel()
{
    fields_ = RevokeFields{};
    UpdateData(false);
}
