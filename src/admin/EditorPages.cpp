/*
 * Runs the editor pages' cycle: a dropped row fills a plain field record, bound controls show it,
 * and a button turns it into a request. CAdminEditorDlg holds the shared part, with bindings_
 * tying control ids to members of the page's record and UpdateData copying between the two.
 * ComposeRequest reads the controls, has the page build its body and disables the page;
 * HandleReply shows the outcome and enables it again. BuildPage has to run before ConnectButtons,
 * which looks up existing buttons and passes over absent ones.
 */
#include "EditorPages.h"

#include "CFEDataObject.h"
#include "Controls.h"
#include "EditorForms.h"
#include "FirmCache.h"
#include "GlobalCaches.h"
#include "VoiceNotices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

// ---- Accept tables ---------------------------------------------------------------------------------

const DropAcceptEntry kRegistryAccept[] = {{1, "Registry", ""}, {0, nullptr, nullptr}};
// The null entry ends the table. FirmEditFields::Fill reads the first kind as a complete firm row;
// from the others it takes just the firm name and looks the firm up in the cache.
const DropAcceptEntry kFirmAccept[] = {{1, "Firm", ""},
                                       {1, "Limits", ""},
                                       {1, "Trade", "class_CReportItem"},
                                       {1, "Quote", "class_CQuoteItem"},
                                       {1, "Quote", "class_COwnQuoteItem"},
                                       {1, "Quote", "Alert"},
                                       {0, nullptr, nullptr}};
const DropAcceptEntry kEventAccept[] = {{1, "Event", ""}, {0, nullptr, nullptr}};

// ---- Field records ---------------------------------------------------------------------------------

char RegistryEditFields::AreaLetter() const { return area.startsWith(u'C') ? 'C' : 'P'; }

// The id text is checked before anything is composed. InitMsgRegistry must come before the
// assignments, since it sets up the whole body.
std::optional<MsgRegistry> RegistryEditFields::Compose(char action) const
{
    const std::optional<std::uint32_t> recordId = ReadRecordIdText(id);
    if (!recordId) return std::nullopt;
    MsgRegistry body;
    InitMsgRegistry(body);
    body.msg_action = action;
    body.id = *recordId;
    CopyNarrowField(body.section, section);
    CopyNarrowField(body.item_name, itemName);
    CopyNarrowField(body.item_value, itemValue);
    // The test behind this letter is case-sensitive: "Common" gives 'C', while "common" and an
    // empty text give 'P'.
    body.area = AreaLetter();
    return body;
}

void RegistryEditFields::Fill(const CFEDataObject& data)
{
    // This reading is replaced below when the row has an id column. An id of 4000000000, for
    // instance, would read -294967296 as a signed 32-bit cell.
    id = DroppedColumnText(data, "id");
    section = DroppedColumnText(data, "section");
    itemName = DroppedColumnText(data, "item_name");
    itemValue = DroppedColumnText(data, "item_value");
    area = DroppedColumnText(data, "area");
    // The id is unsigned; its text is the number, not the signed form of the cell.
    if (data.FindColumn(QStringLiteral("id")) >= 0) id = QString::number(DroppedColumnNumber(data, "id"));
}

void RegistryEditFields::Clear()
{
    id.clear();
    section.clear();
    itemName.clear();
    itemValue.clear();
    area.clear();
}

std::optional<MsgFirm> FirmEditFields::Compose(char action) const
{
    const std::optional<std::uint32_t> recordId = ReadRecordIdText(id);
    if (!recordId) return std::nullopt;
    MsgFirm body;
    InitMsgFirm(body);
    body.msg_action = action;
    body.id = *recordId;
    CopyNarrowField(body.name, firmName);
    CopyNarrowField(body.connect_addresses, connectAddresses);
    CopyNarrowField(body.properties, properties);
    // The full name is the one text here stored through CopyWideField; the others go through
    // CopyNarrowField. The helper has to match the type of the body's field.
    CopyWideField(body.full_name, fullName);
    CopyNarrowField(body.phone, phone);
    CopyNarrowField(body.city, city);
    // The mark is a character, not a number: '*' for deleted and a blank for a live firm.
    body.deleted = deleted ? '*' : ' ';
    return body;
}

void FirmEditFields::Fill(const CFEDataObject& data)
{
    // Both tests matter: only an untagged row of the Firm table has the firm's own columns. A row
    // without an id column gives an empty id instead of "0".
    if (data.tableName == QLatin1String("Firm") && data.classTag.isEmpty()) {
        id = data.FindColumn(QStringLiteral("id")) >= 0 ? QString::number(DroppedColumnNumber(data, "id")) : QString();
        firmName = DroppedColumnText(data, "firm_name");
        city = DroppedColumnText(data, "city");
        fullName = DroppedColumnText(data, "full_name");
        phone = DroppedColumnText(data, "phone");
        properties = DroppedColumnText(data, "properties");
        connectAddresses = DroppedColumnText(data, "connect_addresses");
        deleted = DroppedColumnNumber(data, "deleted") ? 1 : 0;
        return;
    }
    firmName = DroppedColumnText(data, "firm_name");
    if (!theFirmCache || firmName.isEmpty()) return;
    // The row goes in holding just the key; after a successful FindByKey the same object holds the
    // firm's data.
    FirmRow row(firmName);
    if (!theFirmCache->FindByKey(row)) return;
    id = QString::number(row.id);
    fullName = row.full_name;
    city = row.city;
    connectAddresses = row.connect_addresses;
    // Any mark other than a blank counts as deleted, which agrees with the '*' that Compose
    // writes.
    deleted = row.deleted != ' ' ? 1 : 0;
}

void FirmEditFields::Clear()
{
    id.clear();
    firmName.clear();
    phone.clear();
    fullName.clear();
    properties.clear();
    city.clear();
    connectAddresses.clear();
    deleted = 0;
}

// 5 March 2024, 14:07:09 and 3 hundredths gives "05/03/24 14:07:09:03". The casts are needed
// because %u in a variable argument list expects exactly an unsigned int.
QString EventMomentText(const PackedTime& t)
{
    return QString::asprintf("%02u/%02u/%02u %02u:%02u:%02u:%02u", unsigned(t.day), unsigned(t.month),
                             unsigned(t.year % 100), unsigned(t.hour), unsigned(t.minute), unsigned(t.second),
                             unsigned(t.centisecond));
}

// Assigns every member, so nothing of the event shown before remains. An absent id column leaves
// the id empty.
void EventViewFields::Fill(const CFEDataObject& data)
{
    id = data.FindColumn(QStringLiteral("id")) >= 0 ? QString::number(DroppedColumnNumber(data, "id")) : QString();
    firm = DroppedColumnText(data, "firm");
    category = DroppedColumnText(data, "category");
    severity = DroppedColumnText(data, "severity");
    inMsg = DroppedColumnText(data, "in_msg");
    outMsg = DroppedColumnText(data, "out_msg");
    wks = DroppedColumnText(data, "wks");
    PackedTime t;
    const int c = data.FindColumn(QStringLiteral("moment"));
    if (c >= 0) data.GetTime(c, -1, t);
    moment = EventMomentText(t);
}

// ---- CAdminEditorDlg -------------------------------------------------------------------------------

CAdminEditorDlg::CAdminEditorDlg(QWidget* parent) : CFECurDlg(FEW_DROPTARGET, parent) { helpId_ = -1; }

// The forms must be registered before CreateFromTemplate asks for one, and the status label can be
// looked up only once the controls exist. On false status_ is still unset, and SetStatus then
// records just the alarm flag.
bool CAdminEditorDlg::BuildPage(unsigned templateId, QWidget* strip)
{
    RegisterEditorForms();
    if (!CreateFromTemplate(templateId, strip)) return false;
    status_ = GetDlgItemAs<QLabel>(this, kEditorStatusControl);
    SetStatus(QString(), false);
    return true;
}

// The binding keeps a raw pointer, so the member must live as long as the page; the pages here
// pass members of their own fields_. Exactly one of the two pointers is set, and UpdateData
// chooses the kind of control by it.
void CAdminEditorDlg::BindText(int controlId, QString* member) { bindings_.push_back({controlId, member, nullptr}); }
void CAdminEditorDlg::BindCheck(int controlId, int* member) { bindings_.push_back({controlId, nullptr, member}); }

// Buttons that the form lacks are skipped. With requests false, update and delete stay unconnected
// and just OK and Cancel are looked for.
void CAdminEditorDlg::ConnectButtons(bool requests)
{
    if (auto* ok = GetDlgItemAs<QPushButton>(this, kEditorOkButton))
        connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    if (auto* cancel = GetDlgItemAs<QPushButton>(this, kEditorCancelButton))
        connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    if (!requests) return;
    HandleCommand(kEditorUpdateButton, [this] { SendRequest('U'); });
    HandleCommand(kEditorDeleteButton, [this] { SendRequest('D'); });
    if (auto* update = GetDlgItemAs<QPushButton>(this, kEditorUpdateButton))
        connect(update, &QPushButton::clicked, this, [this] { SendRequest('U'); });
    if (auto* remove = GetDlgItemAs<QPushButton>(this, kEditorDeleteButton))
        connect(remove, &QPushButton::clicked, this, [this] { SendRequest('D'); });
}

// Relies on the status line being the last control placed: at x 7, y 200, 340 wide and 24 high it
// gives 347 by 224. x + width is used because QRect::right() is one pixel less.
QSize CAdminEditorDlg::GetPreferredSize()
{
    if (!status_) return QSize(0, 0);
    const QRect r = status_->geometry();
    return QSize(r.x() + r.width(), r.y() + r.height());
}

// True copies the controls into the bound members, false the members into the controls. A control
// that is missing or of another type is skipped, and the result is true in every case, so nothing
// is validated here.
bool CAdminEditorDlg::UpdateData(bool saveAndValidate)
{
    for (const Binding& b : bindings_) {
        QWidget* control = GetDlgItem(this, b.id);
        if (b.text) {
            if (auto* combo = qobject_cast<QComboBox*>(control)) {
                // Combo text is trimmed, whereas a line edit further down keeps its spaces as
                // typed. An editable combo shows even a value outside its list; a fixed one loses
                // its selection then, because findText returns -1.
                if (saveAndValidate)
                    *b.text = combo->currentText().trimmed();
                else if (combo->isEditable())
                    combo->setEditText(*b.text);
                else
                    combo->setCurrentIndex(combo->findText(*b.text));
                continue;
            }
            auto* edit = qobject_cast<QLineEdit*>(control);
            if (!edit) continue;
            if (saveAndValidate)
                *b.text = edit->text();
            else
                edit->setText(*b.text);
        } else if (b.check) {
            auto* box = qobject_cast<QCheckBox*>(control);
            if (!box) continue;
            if (saveAndValidate)
                *b.check = box->isChecked() ? 1 : 0;
            else
                box->setChecked(*b.check != 0);
        }
    }
    return true;
}

QString CAdminEditorDlg::StatusText() const { return status_ ? status_->text() : QString(); }

// The flag is stored before the label is tested, so StatusAlarm() also answers on a page that has
// no label. The palette is copied, changed in one role and set back, which leaves its other
// colours alone.
void CAdminEditorDlg::SetStatus(const QString& text, bool alarm)
{
    statusAlarm_ = alarm;
    if (!status_) return;
    status_->setText(text);
    QPalette palette = status_->palette();
    palette.setColor(QPalette::WindowText, alarm ? QColor(127, 0, 0) : QColor(Qt::black));
    status_->setPalette(palette);
}

void CAdminEditorDlg::ComposeFailed(const QString& text)
{
    SetStatus(text, true);
    VoiceBeep(kVoiceBeepError);
}

// kind is the action letter given to SendRequest. The page is disabled only after the body has
// been composed, because HandleReply is what enables it again; a compose that fails earlier leaves
// the page usable.
bool CAdminEditorDlg::ComposeRequest(int kind, MsgRecord& record, CommServMsg& request, int& sync)
{
    if (!UpdateData(true)) return false;
    if (!ComposeBody(static_cast<char>(kind), record, request)) return false;
    sync = 1;
    setEnabled(false);
    SetStatus(QString::fromLatin1(kEditorWaitText), true);
    // The send that follows is synchronous and holds up the event loop, so an ordinary update
    // would not show the wait text in time. repaint() draws it at once.
    if (status_) status_->repaint();
    return true;
}

// A new id goes into the fields before UpdateData(false) brings it to the screen. That call loses
// no typed text, as ComposeRequest read the controls into the fields and the page has been
// disabled since.
void CAdminEditorDlg::HandleReply(MsgRecord&, const CommServMsg& reply, int& result)
{
    const EditorReplyView view = JudgeEditorReply(result, reply, ReplyCoding());
    if (view.newId) TakeNewId(*view.newId);
    UpdateData(false);
    SetStatus(view.status, view.failed);
    setEnabled(true);
    if (view.failed) VoiceBeep(kVoiceBeepError);
}

// A value typed but not yet sent survives a drop that does not supply it, such as the phone when a
// quote names the firm. The first UpdateData is called by its qualified name, so a page's override
// is bypassed there; the second call is virtual. The result is 1 whatever fill found.
int CAdminEditorDlg::ShowFilled(const std::function<void()>& fill)
{
    // What the page shows now is what the fields the fill does not name keep.
    CAdminEditorDlg::UpdateData(true);
    fill();
    UpdateData(false);
    setFocus();
    return 1;
}

// ---- CRegAdminDlg ----------------------------------------------------------------------------------

CRegAdminDlg::CRegAdminDlg(QWidget* parent) : CAdminEditorDlg(parent) {}

// The ids must match those in BuildRegistryForm: a binding without its control is skipped
// silently, and the field then neither shows nor takes text.
bool CRegAdminDlg::CreatePage(QWidget* strip)
{
    if (!BuildPage(kRegistryTemplate, strip)) return false;
    BindText(1013, &fields_.id);
    BindText(1039, &fields_.section);
    BindText(1017, &fields_.itemName);
    BindText(1044, &fields_.itemValue);
    BindText(1001, &fields_.area);
    ConnectButtons(true);
    return true;
}

// Each failure goes through ComposeFailed, since the caller returns without setting a status of
// its own. A bad id and a request that could not be composed get different texts.
bool CRegAdminDlg::ComposeBody(char action, MsgRecord& record, CommServMsg& request)
{
    const std::optional<MsgRegistry> body = fields_.Compose(action);
    if (!body) {
        ComposeFailed(QString::fromLatin1(kEditorBadIdText));
        return false;
    }
    if (!ComposeEditorRequest(kRegistryRequestType, *body, EditorBackServAddress(), record, request)) {
        ComposeFailed(QString::fromLatin1(kRequestSendFailedText));
        return false;
    }
    return true;
}

// The drop position is not used. Capturing by reference is sound because ShowFilled runs the
// lambda before it returns.
int CRegAdminDlg::ConsumeData(CFEDataObject& data, int, int) { return ShowFilled([&] { fields_.Fill(data); }); }

// Clear() empties just the members; UpdateData(false) is what empties the controls.
void CRegAdminDlg::OnCancel()
{
    // The status line keeps its text.
    fields_.Clear();
    UpdateData(false);
}

// ---- CFirmAdminDlg ---------------------------------------------------------------------------------

CFirmAdminDlg::CFirmAdminDlg(QWidget* parent) : CAdminEditorDlg(parent) {}

bool CFirmAdminDlg::CreatePage(QWidget* strip)
{
    if (!BuildPage(kFirmTemplate, strip)) return false;
    BindText(1013, &fields_.id);
    BindText(5219, &fields_.firmName);
    BindText(5170, &fields_.phone);
    BindText(5119, &fields_.fullName);
    BindText(5178, &fields_.properties);
    BindText(5068, &fields_.city);
    BindCheck(5090, &fields_.deleted);
    BindText(5071, &fields_.connectAddresses);
    ConnectButtons(true);
    return true;
}

// Follows the registry page with the firm's body and request type. The reply's text is decoded by
// the base class's ReplyCoding, which the registry page overrides.
bool CFirmAdminDlg::ComposeBody(char action, MsgRecord& record, CommServMsg& request)
{
    const std::optional<MsgFirm> body = fields_.Compose(action);
    if (!body) {
        ComposeFailed(QString::fromLatin1(kEditorBadIdText));
        return false;
    }
    if (!ComposeEditorRequest(kFirmRequestType, *body, EditorBackServAddress(), record, request)) {
        ComposeFailed(QString::fromLatin1(kRequestSendFailedText));
        return false;
    }
    return true;
}

int CFirmAdminDlg::ConsumeData(CFEDataObject& data, int, int) { return ShowFilled([&] { fields_.Fill(data); }); }

// Unlike the registry page, this one also wipes the status line and returns it to black, so the
// last answer disappears together with the fields.
void CFirmAdminDlg::OnCancel()
{
    fields_.Clear();
    SetStatus(QString(), false);
    UpdateData(false);
}

// ---- CEventAdminDlg --------------------------------------------------------------------------------

CEventAdminDlg::CEventAdminDlg(QWidget* parent) : CAdminEditorDlg(parent) {}

// Binds the read-only controls of BuildEventForm. ConnectButtons(false) keeps update and delete
// unconnected, in line with a ComposeBody that refuses every request.
bool CEventAdminDlg::CreatePage(QWidget* strip)
{
    if (!BuildPage(kEventTemplate, strip)) return false;
    BindText(5065, &fields_.category);
    BindText(5112, &fields_.firm);
    BindText(1013, &fields_.id);
    BindText(5124, &fields_.inMsg);
    BindText(5134, &fields_.severity);
    BindText(5143, &fields_.moment);
    BindText(5168, &fields_.outMsg);
    BindText(5218, &fields_.wks);
    ConnectButtons(false);
    return true;
}

// ShowFilled first reads the controls back, which has no lasting effect here because Fill then
// assigns every field.
int CEventAdminDlg::ConsumeData(CFEDataObject& data, int, int) { return ShowFilled([&] { fields_.Fill(data); }); }
