#include "NewsEditor.h"

#include "CFEDataObject.h"
#include "CommConnection.h"
#include "Controls.h"
#include "DSConnectionManager.h"
#include "EditorForms.h"
#include "FeDialog.h"
#include "NewsWnd.h"
#include "RequestCycle.h"
#include "SchemeWrapper.h"
#include "WindowMessages.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>
#include <cstring>

const DropAcceptEntry kNewsAccept[] = {{1, "News", ""}, {1, "News", "Alert"}, {0, nullptr, nullptr}};

namespace {

constexpr int kBodyControl = 5056;
constexpr int kSubjectControl = 5205;
constexpr int kImportantControl = 5176;
constexpr int kPrefixControl = 5177;
constexpr int kSourceControl = 5106;

bool BuildNewsForm(QWidget* d)
{
    if (!BuildEditorForm(d,
                         {{kEditorIdControl, QStringLiteral("Id")},
                          {kSourceControl, QStringLiteral("Source"), EditorFormField::Combo},
                          {kSubjectControl, QStringLiteral("Subject"), EditorFormField::Edit},
                          {kImportantControl, QStringLiteral("Important"), EditorFormField::Check},
                          {kPrefixControl, QStringLiteral("QEL mark"), EditorFormField::Check}},
                         {{kEditorOkButton, QStringLiteral("Send")},
                          {kEditorDeleteButton, QStringLiteral("Delete")},
                          {kEditorCancelButton, QStringLiteral("Clear")}}))
        return false;
    // The body takes a column of its own beside the fields, as tall as the form.
    auto* status = GetDlgItemAs<QLabel>(d, kEditorStatusControl);
    if (!status) return false;
    const QRect s = status->geometry();
    auto* body = new QPlainTextEdit(d);
    SetControlId(body, kBodyControl);
    const int left = s.right() + 8;
    const int width = std::max(320, s.width());
    body->setGeometry(left, s.left(), width, s.top() - s.left() - 4);
    status->setGeometry(s.left(), s.top(), left + width - s.left(), s.height());
    return true;
}

} // namespace

QStringList NewsSourceNames() { return {QStringLiteral("BRENK"), QStringLiteral("Feed")}; }

QString NewsEditFields::LimitError() const
{
    const qsizetype subjectSize = subject.size() + (prefixMark ? qsizetype(std::strlen(kNewsSubjectPrefix)) : 0);
    if (subjectSize > kNewsSubjectLimit)
        return prefixMark ? QStringLiteral("The subject holds at most %1 characters, the QEL mark included").arg(kNewsSubjectLimit)
                          : QStringLiteral("The subject holds at most %1 characters").arg(kNewsSubjectLimit);
    if (body.size() > kNewsBodyEditLimit)
        return QStringLiteral("The body holds at most %1 characters").arg(kNewsBodyEditLimit);
    return QString();
}

QString NewsEditFields::MissingError() const
{
    if (source.trimmed().isEmpty()) return QStringLiteral("A news item needs a source");
    if (subject.trimmed().isEmpty()) return QStringLiteral("A news item needs a subject");
    return QString();
}

std::optional<MsgNews> NewsEditFields::Compose(char action, const QString& author) const
{
    // Withdrawing an item needs only its id, so a long stored text does not stand in its way.
    if (action != 'D' && (!MissingError().isEmpty() || !LimitError().isEmpty())) return std::nullopt;
    std::uint32_t recordId = 0;
    if (action != 'N') {
        const std::optional<std::uint32_t> read = ReadRecordIdText(id);
        if (!read) return std::nullopt;
        recordId = *read;
    }
    MsgNews news;
    InitMsgNews(news);
    news.msg_action = action;
    news.id = recordId;
    CopyNarrowField(news.source_id, source);
    news.priority = important ? 1 : 2;
    CopyNarrowField(news.category, QStringLiteral("news"));
    CopyWideField(news.subject, prefixMark ? QString::fromLatin1(kNewsSubjectPrefix) + subject : subject);
    CopyNarrowField(news.opt_info, author);
    CopyWideField(news.body, body);
    return news;
}

std::uint32_t NewsEditFields::Fill(const CFEDataObject& data)
{
    std::uint32_t value = 0;
    const int c = data.FindColumn(QStringLiteral("id"));
    if (c >= 0) data.GetInt(c, -1, value);
    id = c >= 0 ? QString::number(value) : QString();
    subject = DroppedColumnText(data, "subject");
    source = DroppedColumnText(data, "source_id");
    body.clear();
    status.clear();
    important = 0;
    return value;
}

void NewsEditFields::Clear()
{
    for (QString* s : {&id, &status, &subject, &body, &source}) s->clear();
    important = 0;
}

// ---- CNewsAdminDlg ---------------------------------------------------------------------------------

CNewsAdminDlg::CNewsAdminDlg(DSConnectionManager* manager, QWidget* parent)
    : CAdminEditorDlg(parent), manager_(ManagerOf(manager))
{
    // The body column's type decides how it is read (UTF-16 unless the scheme says otherwise).
    bool wide = true;
    // Before a login (a cancelled one) the scheme is not read yet: the default holds.
    if (const SchemeWrapper* scheme = manager_.GetScheme(); scheme && scheme->GetScheme()) {
        const char type = scheme->FieldType("News", "body");
        if (type) wide = type == 'o';
    }
    source_ = std::make_unique<NewsBodySource>(manager_, Id(), wide);
    HandleMessage(UM_POSTOBJECT, [this](FeMessage&) -> std::intptr_t {
        ShowArrivedBody();
        return 0;
    });
}

CNewsAdminDlg::~CNewsAdminDlg() { source_.reset(); }

bool CNewsAdminDlg::CreatePage(QWidget* strip)
{
    if (!HasDialogForm(kNewsTemplate)) RegisterDialogForm(kNewsTemplate, BuildNewsForm);
    if (!BuildPage(kNewsTemplate, strip)) return false;
    BindText(kEditorIdControl, &fields_.id);
    BindText(kSubjectControl, &fields_.subject);
    BindText(kSourceControl, &fields_.source);
    BindCheck(kImportantControl, &fields_.important);
    BindCheck(kPrefixControl, &fields_.prefixMark);
    if (auto* subject = GetDlgItemAs<QLineEdit>(this, kSubjectControl)) subject->setMaxLength(kNewsSubjectLimit);
    bodyEdit_ = GetDlgItemAs<QPlainTextEdit>(this, kBodyControl);
    if (bodyEdit_) {
        // A change that would pass the limit (typing or a paste) is refused whole, never cut.
        connect(bodyEdit_, &QPlainTextEdit::textChanged, this, [this] {
            const QString text = bodyEdit_->toPlainText();
            // A stored body longer than the limit may still be shortened.
            if (text.size() <= kNewsBodyEditLimit || text.size() <= bodyShown_.size()) {
                bodyShown_ = text;
                return;
            }
            const QSignalBlocker block(bodyEdit_);
            bodyEdit_->setPlainText(bodyShown_);
            bodyEdit_->moveCursor(QTextCursor::End);
            SetStatus(QStringLiteral("The body holds at most %1 characters").arg(kNewsBodyEditLimit), true);
        });
    }
    if (auto* sources = GetDlgItemAs<QComboBox>(this, kSourceControl)) sources->addItems(NewsSourceNames());
    ConnectButtons(false);
    // A news item is changed by sending it anew: there is no update command.
    HandleCommand(kEditorDeleteButton, [this] { SendRequest('D'); });
    if (auto* remove = GetDlgItemAs<QPushButton>(this, kEditorDeleteButton))
        connect(remove, &QPushButton::clicked, this, [this] { SendRequest('D'); });
    fields_.Clear();
    UpdateData(false);
    return true;
}

bool CNewsAdminDlg::UpdateData(bool saveAndValidate)
{
    CAdminEditorDlg::UpdateData(saveAndValidate);
    if (!bodyEdit_) return true;
    if (saveAndValidate) {
        fields_.body = bodyEdit_->toPlainText();
    } else if (bodyEdit_->toPlainText() != fields_.body) {
        // A stored body longer than the limit is shown whole; sending it is refused with the limit.
        const QSignalBlocker block(bodyEdit_);
        bodyEdit_->setPlainText(fields_.body);
        bodyShown_ = fields_.body;
    }
    return true;
}

bool CNewsAdminDlg::ComposeBody(char action, MsgRecord& record, CommServMsg& request)
{
    if (action != 'D') {
        // Refused here with what is wrong: the back office would take the item, and the news list
        // would never show one without a source.
        QString problem = fields_.MissingError();
        if (problem.isEmpty()) problem = fields_.LimitError();
        if (!problem.isEmpty()) {
            ComposeFailed(problem);
            return false;
        }
    }
    const std::optional<MsgNews> body = fields_.Compose(action, CommConnection::GetName3());
    if (!body) {
        ComposeFailed(QString::fromLatin1(kEditorBadIdText));
        return false;
    }
    if (!ComposeEditorRequest(kNewsRequestType, *body, EditorBackServAddress(), record, request)) {
        ComposeFailed(QString::fromLatin1(kRequestSendFailedText));
        return false;
    }
    return true;
}

int CNewsAdminDlg::ConsumeData(CFEDataObject& data, int, int)
{
    SetStatus(QString(), false);
    return ShowFilled([&] { OpenBody(fields_.Fill(data)); });
}

void CNewsAdminDlg::OnCancel()
{
    fields_.Clear();
    SetStatus(QString(), false);
    // A body still on its way is replaced by an empty one.
    OpenBody(0);
    UpdateData(false);
}

void CNewsAdminDlg::OpenBody(std::uint32_t id)
{
    // The source's ids are signed; an id above that range names no item the table holds.
    source_->Fetch(id <= 0x7FFFFFFFu ? static_cast<std::int32_t>(id) : 0);
}

void CNewsAdminDlg::ShowArrivedBody()
{
    QString body;
    QString keywords;
    {
        DSLockGuard lock(manager_, "CNewsAdminDlg::ShowBody");
        source_->Take(body, keywords);
    }
    CAdminEditorDlg::UpdateData(true);
    fields_.body = body;
    UpdateData(false);
}
