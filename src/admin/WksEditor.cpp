/*
 * Edits workstation records, turns them into requests and prints a login sheet and an envelope
 * label for a new password. UpdateData moves text between the controls and the WksEditFields;
 * dropped items enter through ConsumeData and Fill, and ComposeBody runs Check before Compose.
 * OnMakePassword takes the key and extra password from WksInstallation, fills the password fields
 * and then calls PrintSheets. Each print job measures the printer after its dialog, lets a layout
 * function build plain items from those metrics and paints them. Both jobs use the one application
 * printer, so the file name of the first is still set when the second begins.
 */
#include "WksEditor.h"

#include "CFEDataObject.h"
#include "CommServ.h"
#include "Controls.h"
#include "EditorForms.h"
#include "FeDialog.h"
#include "FirmCache.h"
#include "GlobalCaches.h"
#include "IssueEditor.h"
#include "ListPrint.h"
#include "Notifier.h"
#include "OptionPagesPrint.h"
#include "Profile.h"
#include "RequestCycle.h"
#include "ResourceLibrary.h"
#include "UiServices.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>

#include <algorithm>

// GetAcceptTable hands this out as a bare pointer without a count, so the row with null names has
// to stay last. Only the Workstation entry fills the whole record in Fill; the others supply a
// firm.
const DropAcceptEntry kWksAccept[] = {{1, "Workstation", ""},
                                      {1, "Firm", ""},
                                      {1, "Limits", ""},
                                      {1, "Trade", "class_CReportItem"},
                                      {1, "Quote", "class_CQuoteItem"},
                                      {1, "Quote", "class_COwnQuoteItem"},
                                      {1, "Quote", "Alert"},
                                      {0, nullptr, nullptr}};

namespace {

// These ids tie the form built in BuildWksForm to the bindings in CreatePage; a control needs the
// same id in both to reach its field.
constexpr int kExtraPasswordControl = 5110;
constexpr int kExtraConfirmControl = 5111;
constexpr int kFirmIdControl = 5113;
constexpr int kFirmNameControl = 5114;
constexpr int kNameControl = 5119;
constexpr int kVersionsControl = 5177;
constexpr int kPropertiesControl = 5178;
constexpr int kPasswordControl = 1022;
constexpr int kConfirmControl = 5179;
// Has no BindText binding: the field behind it is an int, so UpdateData converts and checks it
// itself.
constexpr int kLanguageControl = 5132;

// OnMakePassword compares the generator's error with this text to tell an unreadable state from
// the other failures, so it has to match that error character for character.
constexpr const char* kStateLoadFailedText = "crypt_keygen_load failed";

// The firm's full name by its short name; empty when the firm cache does not know it.
QString FirmFullName(const QString& firmName)
{
    if (!theFirmCache || firmName.isEmpty()) return QString();
    FirmRow row(firmName);
    return theFirmCache->FindByKey(row) ? row.full_name : QString();
}

// Registered by CreatePage as the builder of the page's template; false means the form could not
// be built, and the echo modes are then not set.
bool BuildWksForm(QWidget* d)
{
    if (!BuildEditorForm(d,
                         {{kEditorIdControl, QStringLiteral("Id")},
                          {kFirmIdControl, QStringLiteral("Firm id")},
                          {kFirmNameControl, QStringLiteral("Firm"), EditorFormField::Edit, 7},
                          {kNameControl, QStringLiteral("Workstation"), EditorFormField::Edit, 31},
                          {kPropertiesControl, QStringLiteral("Properties"), EditorFormField::Edit, 255},
                          {kVersionsControl, QStringLiteral("Versions"), EditorFormField::Edit, 63},
                          {kLanguageControl, QStringLiteral("Language id")},
                          {kPasswordControl, QStringLiteral("Password"), EditorFormField::Edit, 255},
                          {kConfirmControl, QStringLiteral("Confirm password"), EditorFormField::Edit, 255},
                          {kExtraPasswordControl, QStringLiteral("Extra password"), EditorFormField::Edit, 255},
                          {kExtraConfirmControl, QStringLiteral("Confirm extra"), EditorFormField::Edit, 255}},
                         {{kEditorOkButton, QStringLiteral("New")},
                          {kEditorUpdateButton, QStringLiteral("Update")},
                          {kEditorDeleteButton, QStringLiteral("Delete")},
                          {kEditorCancelButton, QStringLiteral("Clear")},
                          {kWksMakePasswordCommand, QStringLiteral("Password")}}))
        return false;
    // Passwords are never shown on the screen.
    for (int id : {kPasswordControl, kConfirmControl, kExtraPasswordControl, kExtraConfirmControl})
        if (auto* edit = GetDlgItemAs<QLineEdit>(d, id)) edit->setEchoMode(QLineEdit::Password);
    return true;
}

} // namespace

// ---- WksEditFields ---------------------------------------------------------------------------------

QString WksEditFields::Check() const
{
    return QString::fromStdString(CheckWorkstationPasswords(password.toStdU16String(), confirm.toStdU16String(),
                                                            extraPassword.toStdU16String(),
                                                            extraConfirm.toStdU16String()));
}

// Both ids are parsed before the body is started, so a bad one yields nullopt and never a
// half-filled body. The confirmations are not part of the body; ComposeBody has them compared by
// Check beforehand.
std::optional<MsgWorkstation> WksEditFields::Compose(char action) const
{
    const std::optional<std::uint32_t> recordId = ReadRecordIdText(id);
    const std::optional<std::uint32_t> firm = ReadRecordIdText(firmId);
    if (!recordId || !firm) return std::nullopt;
    MsgWorkstation body;
    InitMsgWorkstation(body);
    body.msg_action = action;
    body.id = *recordId;
    body.firmID = *firm;
    CopyNarrowField(body.firm_name, firmName);
    CopyNarrowField(body.name, name);
    CopyNarrowField(body.properties, properties);
    CopyNarrowField(body.password, password);
    CopyNarrowField(body.extra_pwd, extraPassword);
    CopyNarrowField(body.versions, versions);
    // The cast keeps only the low byte, so 256 would go out as 0; UpdateData refuses typed values
    // outside 0 to 255 and Fill masks dropped ones.
    body.language_id = static_cast<std::uint8_t>(languageId);
    return body;
}

void WksEditFields::Fill(const CFEDataObject& data)
{
    if (data.tableName == QLatin1String("Workstation")) {
        // The column is looked up first so that an item without it leaves the id text empty
        // instead of showing a number that was never there.
        id = data.FindColumn(QStringLiteral("id")) >= 0 ? QString::number(DroppedColumnNumber(data, "id")) : QString();
        firmName = DroppedColumnText(data, "firm_name");
        name = DroppedColumnText(data, "name");
        properties = DroppedColumnText(data, "properties");
        versions = DroppedColumnText(data, "versions");
        firmId = data.FindColumn(QStringLiteral("firmID")) >= 0 ? QString::number(DroppedColumnNumber(data, "firmID"))
                                                                : QString();
        // The mask keeps the value in the range UpdateData accepts: 258 becomes 2.
        languageId = static_cast<int>(DroppedColumnNumber(data, "language_id") & 0xFF);
        // Passwords typed for the record shown before must not go out with the workstation just
        // dropped.
        for (QString* s : {&password, &confirm, &extraPassword, &extraConfirm}) s->clear();
        return;
    }
    // Any other item supplies just the firm: the record id, workstation name, passwords and
    // language keep their values, so a firm can be dropped onto a partly filled page.
    firmName = DroppedColumnText(data, "firm_name");
    if (!theFirmCache || firmName.isEmpty()) return;
    FirmRow row(firmName);
    if (theFirmCache->FindByKey(row)) firmId = QString::number(row.id);
}

// Names each text member by hand, so a new one has to be added to this list or it survives
// OnCancel and ClearFields.
void WksEditFields::Clear()
{
    for (QString* s : {&id, &extraPassword, &extraConfirm, &firmId, &firmName, &name, &versions, &properties, &password,
                       &confirm})
        s->clear();
    languageId = 0;
}

// ---- the login sheet -------------------------------------------------------------------------------

int SheetMetrics::TextWidth(const QString& text) const
{
    // The fallback counts each character as cw units, at least 1: five characters at cw 10 measure
    // 50.
    return width ? width(text) : std::max(1, cw) * static_cast<int>(text.size());
}

// Fills each row greedily. With cw 10, no width function and room 100, "alpha beta gamma" gives
// "alpha beta" (10 characters, exactly 100) and then "gamma".
QStringList WrapSheetText(const SheetMetrics& m, const QString& text, int room)
{
    QStringList rows;
    QString row;
    const auto fits = [&](const QString& t) { return m.TextWidth(t) <= room; };
    // Empty parts are skipped, so a run of blanks counts as a single one and leading blanks
    // vanish.
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString joined = row.isEmpty() ? word : row + QLatin1Char(' ') + word;
        if (fits(joined)) {
            row = joined;
            continue;
        }
        // The row is empty when the very first word is too wide; without this test a blank row
        // would come out ahead of it.
        if (!row.isEmpty()) rows << row;
        row = word;
        // A word wider than the room alone is cut where it has to be (a row keeps one character).
        while (row.size() > 1 && !fits(row)) {
            // Searches downwards for the longest head that fits but stops at one character, so
            // every pass shortens the row and the loop ends even when room is narrower than a
            // character. With room for four characters, "ABCDEFGHIJ" gives "ABCD" and "EFGH"; "IJ"
            // stays open for the next word.
            qsizetype n = row.size() - 1;
            while (n > 1 && !fits(row.left(n))) --n;
            rows << row.left(n);
            row = row.mid(n);
        }
    }
    // Empty text still gives one empty row, which is what callers may count on.
    if (!row.isEmpty() || rows.isEmpty()) rows << row;
    return rows;
}

// Computes positions only and draws nothing. The examples below take w 1000, h 1500, cw 10, lh 20
// and a heading of 40 characters.
std::vector<SheetItem> LoginSheetLayout(const SheetMetrics& m, const LoginSheetData& data)
{
    // A text resource with fewer lines prints gaps instead of reading past the end of the list.
    const auto line = [&](int i) { return i < data.lines.size() ? data.lines[i] : QString(); };
    std::vector<SheetItem> items;
    const auto text = [&](int x, int y, const QString& t) { items.push_back({SheetItem::Text, x, y, 0, 0, t}); };
    // Free texts end where the tear lines end; what is longer goes on in the rows below.
    const int right = m.w - m.w / 10;
    // Continuation rows keep the starting x. The room is at least 1, so an x at or beyond the
    // right limit still gives WrapSheetText a positive width.
    const auto wrapped = [&](int x, int y, const QString& t) {
        for (const QString& row : WrapSheetText(m, t, std::max(1, right - x))) {
            text(x, y, row);
            y += m.lh;
        }
    };
    const auto frame = [&](int x, int y, int r, int b) { items.push_back({SheetItem::Frame, x, y, r, b, {}}); };
    // Held at 1 or more because the dash count divides by it.
    const int cw = std::max(1, m.cw);
    const int lh = m.lh;

    // Tear lines.
    const int dashes = (8 * m.w) / (10 * cw);
    // Each dash is an item of its own placed cw apart, so the line's length does not depend on how
    // wide the font draws a dash. In the example 80 dashes run from x 100 to about 900, at y 500
    // and 1000.
    for (int row : {m.h / 3, 2 * m.h / 3})
        for (int i = 0; i < dashes; ++i) text(m.w / 10 + i * cw, row, QStringLiteral("-"));

    // The upper part: heading, framed login and password.
    const int x0 = (m.w - cw * static_cast<int>(line(0).size())) / 2;
    // Centres a block of nine rows in the top third: (500 - 180) / 2 = 160. The heading is centred
    // by average character width, here at x 300, and everything else on the sheet is offset from
    // that x0.
    const int y0 = (m.h / 3 - 9 * lh) / 2;
    text(x0, y0, line(0));
    const int login = y0 + 3 * lh;
    text(x0, login, QStringLiteral("Login:"));
    text(x0 + 10 * cw, login, data.firmName);
    // Frames lie one unit outside their text cells: ten cells for the firm, one as a gap, twenty
    // for the workstation. In the example they span 399 to 499 and 509 to 709, and the password
    // frame covers 399 to 709, so the right edges line up.
    frame(x0 + 10 * cw - 1, login - 1, x0 + 20 * cw - 1, login + lh + 1);
    text(x0 + 21 * cw, login, data.wksName);
    frame(x0 + 21 * cw - 1, login - 1, x0 + 41 * cw - 1, login + lh + 1);
    const int pwd = y0 + 5 * lh;
    text(x0, pwd, QStringLiteral("Password:"));
    text(x0 + 10 * cw, pwd, data.password);
    frame(x0 + 10 * cw - 1, pwd - 1, x0 + 41 * cw - 1, pwd + lh + 1);
    wrapped(x0, y0 + 8 * lh, line(1));

    // The lower part, the firm's copy: no password.
    const int y1 = y0 + 2 * m.h / 3;
    // Starts as far below the second tear line as the heading is below the top of the page: 160 +
    // 1000 = 1160.
    wrapped(x0, y1, line(2));
    // Shares its row with the third fixed line, 13 cells in; a long name wraps under its own
    // start, not under x0.
    wrapped(x0 + 13 * cw, y1, data.fullName);
    text(x0, y1 + 2 * lh, QStringLiteral("Login:"));
    text(x0 + 10 * cw, y1 + 2 * lh, data.firmName);
    text(x0 + 20 * cw, y1 + 2 * lh, data.wksName);
    wrapped(x0, y1 + 4 * lh, line(3));
    wrapped(x0, y1 + 6 * lh, line(4));
    // Drawn into the row of the fifth fixed line, 28 cells in, so the wording of the text resource
    // and this offset have to be changed together.
    text(x0 + 28 * cw, y1 + 6 * lh, data.wksName);
    wrapped(x0, y1 + 8 * lh, line(5));
    return items;
}

// Two lines a tenth of the page in from the left and top, with one blank row between them; the
// password is not used.
std::vector<SheetItem> EnvelopeLabelLayout(const SheetMetrics& m, const LoginSheetData& data)
{
    return {{SheetItem::Text, m.w / 10, m.h / 10, 0, 0, data.fullName},
            {SheetItem::Text, m.w / 10, m.h / 10 + 2 * m.lh, 0, 0, data.wksName}};
}

void PaintSheet(QPainter& painter, const std::vector<SheetItem>& items)
{
    // drawText expects the baseline while items hold the top edge, so the ascent is added. It
    // comes from the painter's current font, which the caller therefore has to set first.
    const int ascent = painter.fontMetrics().ascent();
    for (const SheetItem& item : items) {
        // drawRect puts the outline's right and bottom lines one unit past the QRect's inclusive
        // corner, hence the minus one: a frame from 399 to 499 is drawn with its sides exactly
        // there.
        if (item.kind == SheetItem::Frame)
            painter.drawRect(QRect(QPoint(item.x, item.y), QPoint(item.right - 1, item.bottom - 1)));
        else
            painter.drawText(item.x, item.y + ascent, item.text);
    }
}

SheetMetrics PrinterSheetMetrics(QPrinter& printer, const QFont& font)
{
    const QRect paper = printer.paperRect(QPrinter::DevicePixel).toRect();
    const QRect page = printer.pageRect(QPrinter::DevicePixel).toRect();
    // Built against the printer, so text is measured in the same device units as the page and not
    // at screen resolution.
    const QFontMetrics fm(font, &printer);
    SheetMetrics m;
    // Takes the left offset off both sides, so positions are centred on the paper even if the
    // right margin differs: paper 5000 wide with an offset of 100 gives 4800.
    m.w = paper.width() - 2 * (page.left() - paper.left());
    m.h = paper.height() - 2 * (page.top() - paper.top());
    m.cw = std::max(1, fm.averageCharWidth());
    m.lh = fm.height() + fm.leading();
    // Captures the font metrics by copy, because the function is called after this local is gone.
    m.width = [fm](const QString& text) { return fm.horizontalAdvance(text); };
    return m;
}

QString SheetFileName(const QString& lastFile, int job, const QString& firmName, const QString& wksName)
{
    // Only characters every file system takes.
    const auto safe = [](QString part) {
        // Replaces every character except letters, digits, "-" and "_", blanks inside a name
        // included: "AB/C" and "T 01" lead to "AB_C T_01 login sheet.pdf".
        for (QChar& c : part)
            if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_')) c = QLatin1Char('_');
        return part;
    };
    // Names are trimmed before the replacement, or padding blanks would turn into underscores; the
    // outer trim drops the joining blank when one name is empty.
    const QString login = (safe(firmName.trimmed()) + QLatin1Char(' ') + safe(wksName.trimmed())).trimmed();
    QString name = job == 1 ? QStringLiteral("login sheet.pdf") : QStringLiteral("label.pdf");
    if (!login.isEmpty()) name = login + QLatin1Char(' ') + name;
    // Without an earlier file the current directory is used.
    const QString folder = lastFile.isEmpty() ? QDir::currentPath() : QFileInfo(lastFile).absolutePath();
    return QDir(folder).filePath(name);
}

// ---- WksInstallation ------------------------------------------------------------------------------

WksInstallation WksInstallation::Read()
{
    WksInstallation out;
    const char* configured = CommServGetIniPath();
    // A null or empty path from the messaging layer falls back to QelGUI.ini in the current
    // directory.
    const std::string ini = configured && *configured ? configured : "QelGUI.ini";
    // The generator's key is kept in password.ini beside the messaging configuration.
    const std::size_t slash = ini.rfind('/');
    // Keeps everything up to the last slash: "conf/QelGUI.ini" leads to "conf/password.ini", and a
    // path without a slash to plain "password.ini".
    const std::string keyFile = (slash == std::string::npos ? std::string() : ini.substr(0, slash + 1)) + "password.ini";
    PasswordKey key{};
    // The key stays unset when loading fails, so callers test the optional and not the zeroed
    // local.
    if (LoadPasswordKey(keyFile, key, out.error)) out.key = key;
    out.extraPassword = GetPrivateProfileStringA("COMMSERV", "ExtraPassword", "", ini);
    // Reported only when the key was loaded, so that the loader's own error is not overwritten.
    if (out.key && out.extraPassword.empty())
        out.error = "The installation has no extra password: set [COMMSERV] ExtraPassword in QelGUI.ini.";
    return out;
}

// ---- CWksAdminDlg ----------------------------------------------------------------------------------

CWksAdminDlg::CWksAdminDlg(QWidget* parent) : CAdminEditorDlg(parent) {}

bool CWksAdminDlg::CreatePage(QWidget* strip)
{
    // Registration is by template number, so a second page reuses the form already registered.
    if (!HasDialogForm(kWksTemplate)) RegisterDialogForm(kWksTemplate, BuildWksForm);
    if (!BuildPage(kWksTemplate, strip)) return false;
    // The bindings hold addresses of members of fields_, so fields_ may be changed in place but
    // has to live as long as the page.
    BindText(kEditorIdControl, &fields_.id);
    BindText(kExtraPasswordControl, &fields_.extraPassword);
    BindText(kExtraConfirmControl, &fields_.extraConfirm);
    BindText(kFirmIdControl, &fields_.firmId);
    BindText(kFirmNameControl, &fields_.firmName);
    BindText(kNameControl, &fields_.name);
    BindText(kVersionsControl, &fields_.versions);
    BindText(kPropertiesControl, &fields_.properties);
    BindText(kPasswordControl, &fields_.password);
    BindText(kConfirmControl, &fields_.confirm);
    ConnectButtons(true);
    HandleCommand(kWksMakePasswordCommand, [this] { OnMakePassword(); });
    if (auto* make = GetDlgItemAs<QPushButton>(this, kWksMakePasswordCommand))
        connect(make, &QPushButton::clicked, this, [this] { OnMakePassword(); });
    fields_.Clear();
    UpdateData(false);
    return true;
}

bool CWksAdminDlg::UpdateData(bool saveAndValidate)
{
    auto* language = GetDlgItemAs<QLineEdit>(this, kLanguageControl);
    if (!saveAndValidate) {
        CAdminEditorDlg::UpdateData(false);
        if (language) language->setText(QString::number(fields_.languageId));
        return true;
    }
    // The language is checked before the base class transfers the bound texts, so a refused number
    // leaves all of fields_ as it was. Empty text does not parse and is refused too.
    if (language) {
        bool ok = false;
        const int value = language->text().trimmed().toInt(&ok);
        // The request carries the language in one byte: a larger number would go out as another.
        if (!ok || value < 0 || value > 255) {
            GetNotifier().MessageBox(IntegerRangeMessage(0, 255).toStdU16String(), u"", BoxButtons::Ok, BoxIcon::Warning);
            language->setFocus();
            return false;
        }
        fields_.languageId = value;
    }
    return CAdminEditorDlg::UpdateData(true);
}

// Fills record and request only after the passwords and both ids have passed; each failure shows
// its own message and returns false.
bool CWksAdminDlg::ComposeBody(char action, MsgRecord& record, CommServMsg& request)
{
    const QString problem = fields_.Check();
    if (!problem.isEmpty()) {
        SetStatus(problem, true);
        UpdateData(false);
        return false;
    }
    const std::optional<MsgWorkstation> body = fields_.Compose(action);
    if (!body) {
        ComposeFailed(QString::fromLatin1(kEditorBadIdText));
        return false;
    }
    if (!ComposeEditorRequest(kWorkstationRequestType, *body, EditorBackServAddress(), record, request)) {
        ComposeFailed(QString::fromLatin1(kRequestSendFailedText));
        return false;
    }
    return true;
}

int CWksAdminDlg::ConsumeData(CFEDataObject& data, int, int)
{
    // Removes the message of an earlier action, which would not belong to the dropped item.
    SetStatus(QString(), false);
    return ShowFilled([&] { fields_.Fill(data); });
}

void CWksAdminDlg::OnCancel()
{
    // Empties the page in place and sends nothing; the base class's OnCancel is not called.
    fields_.Clear();
    SetStatus(QString(), false);
    UpdateData(false);
}

void CWksAdminDlg::OnMakePassword()
{
    // Brings the typed text into fields_ first: the sheets are printed from there, and the later
    // UpdateData(false) would otherwise overwrite what was typed. A refused language number stops
    // the command here.
    if (!UpdateData(true)) return;
    // Read at the first use and then kept, failures included, so a change to the ini files is not
    // noticed by this page object. A value from SetInstallation prevents the read.
    if (!installation_) installation_ = WksInstallation::Read();
    if (!installation_->key || installation_->extraPassword.empty()) {
        SetStatus(QString::fromStdString(installation_->error), true);
        UpdateData(false);
        return;
    }
    PasswordGenerator generator(*installation_->key);
    std::string password;
    std::string error;
    if (GeneratePasswordWithStateFile(generator, StateFilePath(), password, error)) {
        // Password and confirmation are set together so that the comparison in Check holds when
        // the record is sent.
        fields_.password = fields_.confirm = QString::fromLatin1(password);
        fields_.extraPassword = fields_.extraConfirm = QString::fromStdString(installation_->extraPassword);
        // Overwrites the local copy only; the password lives on in fields_ for the sheet and a
        // later request.
        std::fill(password.begin(), password.end(), '\0');
    } else {
        SetStatus(QString::fromStdString(error), true);
        // A state that cannot be read still prints the fields as they are; without the file, or
        // when the advanced state cannot be written back (the next password would repeat this
        // one), nothing is printed.
        if (error != kStateLoadFailedText) {
            UpdateData(false);
            return;
        }
    }
    // Shows the new password fields before the print dialogs open. Nothing is sent here: the
    // password reaches the back office only when the record is sent through ComposeBody.
    UpdateData(false);
    PrintSheets();
}

CWksAdminDlg::PrintOutcome CWksAdminDlg::PrintJob(
    int job, const std::function<std::vector<SheetItem>(const SheetMetrics&)>& layout)
{
    QPrinter& printer = ApplicationPrinter();
    printer.setDocName(QString::fromLatin1(kWksPrintDocumentName));
    // Set before the dialog runs. For job 2 the printer still holds the file of job 1, which is
    // how the label gets the same folder.
    if (printer.outputFormat() == QPrinter::PdfFormat)
        printer.setOutputFileName(SheetFileName(printer.outputFileName(), job, fields_.firmName, fields_.name));
    // Returns before the wait cursor is set, so there is nothing to restore.
    if (!GetDialogService().RunPrintDialog(this, printer)) return PrintOutcome::Cancelled;
    // Override cursors stack, so every path from here has to reach the restore below; an early
    // return would leave the wait cursor on.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    PrintOutcome outcome = PrintOutcome::Printed;
    QPainter painter;
    if (!printer.isValid() || !painter.begin(&printer)) {
        outcome = PrintOutcome::NoDevice;
    } else {
        // Font and metrics are taken after the dialog because paper, orientation or printer may
        // have changed in it.
        const QFont font = CreatePrintFont(&printer, PrintSettings::Read());
        painter.setFont(font);
        const std::vector<SheetItem> items = layout(PrinterSheetMetrics(printer, font));
        if (printObserver_) printObserver_(job, items);
        PaintSheet(painter, items);
        // Ending the painter finishes the job, so some errors only appear now; the printer state
        // is checked as well, and a failed job is aborted.
        if (!painter.end() || printer.printerState() == QPrinter::Error) {
            CommServPrint(kWksPrintErrorText);
            printer.abort();
            outcome = PrintOutcome::Failed;
        }
    }
    QGuiApplication::restoreOverrideCursor();
    return outcome;
}

void CWksAdminDlg::PrintSheets()
{
    LoginSheetData data;
    // Without the resource the list stays empty and the sheet prints just its labels, names and
    // password.
    if (const std::optional<QString> text = LoadResString(kLoginSheetTextId)) data.lines = text->split(QLatin1Char('\n'));
    data.firmName = fields_.firmName;
    data.wksName = fields_.name;
    data.password = fields_.password;
    data.fullName = FirmFullName(fields_.firmName);
    // The layout is passed as a function because the metrics it needs exist only inside the job,
    // once the printer is chosen.
    const PrintOutcome first = PrintJob(1, [&](const SheetMetrics& m) { return LoginSheetLayout(m, data); });
    data.password.fill(QChar(0));
    // Only a missing device ends the run. After a cancelled or failed sheet the label is still
    // offered, so it can be printed alone.
    if (first == PrintOutcome::NoDevice) return;
    PrintJob(2, [&](const SheetMetrics& m) { return EnvelopeLabelLayout(m, data); });
}
