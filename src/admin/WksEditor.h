#pragma once
// The Workstation page of the lower strip: creates, changes and deletes the workstations of the
// member firms with a type-3 request to the back office, and makes a new password that it prints
// on a two-part login sheet and an envelope label.
//
// Passwords are secrets: they go only into the request, the page's own fields and the upper part of
// the printed sheet; nothing here logs or traces them. The fields live in WksEditFields, which
// checks, composes and takes dropped rows without widgets; the sheet's layout is a plain list of
// texts and frames, so it is tested without a printer.
#include "EditorPages.h"
#include "PasswordGenerator.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPainter;
class QPrinter;

inline constexpr std::uint16_t kWorkstationRequestType = 3;
inline constexpr unsigned kWksTemplate = 5253;
// Makes a password and prints the login sheet.
inline constexpr int kWksMakePasswordCommand = 5120;
// The lines of the login sheet's fixed text (six, split at line feeds).
inline constexpr unsigned kLoginSheetTextId = 5505;
inline constexpr const char* kWksPrintDocumentName = "QEL Workstation";
inline constexpr const char* kWksPrintErrorText = "Wks printing error\n";

struct WksEditFields {
    QString id, extraPassword, extraConfirm, firmId, firmName, name, versions, properties, password, confirm;
    int languageId = 0;

    // "Password error", "ExtraPwd error" or "Password contains incorrect char" in that order;
    // empty when the request may go.
    QString Check() const;
    // The body for the action; nullopt when the id or the firm id names no record.
    std::optional<MsgWorkstation> Compose(char action) const;
    // A workstation row fills the record and empties the four password fields; any other accepted
    // item names a firm: its name, and its id when the firm cache knows it.
    void Fill(const CFEDataObject& data);
    // Empties every field, language id 0.
    void Clear();
};

extern const DropAcceptEntry kWksAccept[];

// ---- the login sheet ---------------------------------------------------------------------------

// The printable page and the font, in device units: w and h are the page less twice the physical
// offsets, cw the average character width, lh the height plus the external leading. width measures
// a text in the font; without it a text is cw per character wide.
struct SheetMetrics {
    int w = 0, h = 0, cw = 0, lh = 0;
    std::function<int(const QString&)> width;

    int TextWidth(const QString& text) const;
};

// One thing drawn: a text with its top-left corner, or a frame from (x, y) to (right, bottom).
struct SheetItem {
    enum Kind { Text, Frame } kind = Text;
    int x = 0, y = 0, right = 0, bottom = 0;
    QString text;
    friend bool operator==(const SheetItem&, const SheetItem&) = default;
};

struct LoginSheetData {
    QStringList lines; // the six lines of the fixed text (missing ones are empty)
    QString firmName, wksName, password, fullName;
};

// The login sheet: two tear lines, the framed login and password in the upper part, the firm's
// copy without the password in the lower part. A fixed line or the full name that would run past the
// tear lines' right end goes on in the rows below, broken between words.
std::vector<SheetItem> LoginSheetLayout(const SheetMetrics& m, const LoginSheetData& data);
// A text broken into rows that each fit in room (between words, inside a word only when the word
// alone is wider); at least one row.
QStringList WrapSheetText(const SheetMetrics& m, const QString& text, int room);
// The file a print job proposes when the printer prints to a file: its own name in the folder of
// the last file, so the label never proposes (and overwrites) the sheet just printed.
QString SheetFileName(const QString& lastFile, int job, const QString& firmName, const QString& wksName);
// The envelope label: the firm's full name and the workstation name.
std::vector<SheetItem> EnvelopeLabelLayout(const SheetMetrics& m, const LoginSheetData& data);

// Draws the items; text positions are their top-left corners.
void PaintSheet(QPainter& painter, const std::vector<SheetItem>& items);
// The metrics of a printer with the font.
SheetMetrics PrinterSheetMetrics(QPrinter& printer, const QFont& font);

// ---- the page ----------------------------------------------------------------------------------

// What the page needs from the installation to make a password: the generator's key and the
// workstation extra password: [PasswordGenerator] Key of password.ini beside the messaging
// configuration file, and its [COMMSERV] ExtraPassword; error says what is missing.
struct WksInstallation {
    std::optional<PasswordKey> key;
    std::string extraPassword;
    std::string error;
    static WksInstallation Read();
};

class CWksAdminDlg : public CAdminEditorDlg {
public:
    explicit CWksAdminDlg(QWidget* parent = nullptr);
    bool CreatePage(QWidget* strip) override;
    std::uint16_t GetCommandId() override { return 5318; }
    QString GetTitle() override { return QStringLiteral("Wks"); }
    QString GetSettingsKey() override { return QStringLiteral("CWksAdminDlg"); }
    const DropAcceptEntry* GetAcceptTable() override { return kWksAccept; }
    int ConsumeData(CFEDataObject& data, int x, int y) override;
    void OnCancel() override;
    bool UpdateData(bool saveAndValidate) override;

    // Command 5120: a new password into both password fields, the extra password into both of its
    // fields, then the sheet and the label.
    void OnMakePassword();

    WksEditFields& Fields() { return fields_; }

    // Where the generator's state lives ("rnd" beside the user's profile unless set) and what the
    // installation gives; tests point them elsewhere.
    void SetStateFilePath(std::string path) { statePath_ = std::move(path); }
    std::string StateFilePath() const { return statePath_.empty() ? DefaultPasswordStatePath() : statePath_; }
    void SetInstallation(WksInstallation installation) { installation_ = std::move(installation); }
    // Sees each job's items just before they are drawn (job 1 the sheet, 2 the label); tests use
    // it to read what is printed.
    using PrintObserver = std::function<void(int job, const std::vector<SheetItem>& items)>;
    void SetPrintObserver(PrintObserver observer) { printObserver_ = std::move(observer); }

protected:
    bool ComposeBody(char action, MsgRecord& record, CommServMsg& request) override;
    void TakeNewId(std::uint32_t id) override { fields_.id = QString::number(id); }
    void ClearFields() override { fields_.Clear(); }

private:
    enum class PrintOutcome { Printed, Cancelled, NoDevice, Failed };
    PrintOutcome PrintJob(int job, const std::function<std::vector<SheetItem>(const SheetMetrics&)>& layout);
    void PrintSheets();

    WksEditFields fields_;
    std::string statePath_; // empty: beside the profile
    std::optional<WksInstallation> installation_;
    PrintObserver printObserver_;
};

// Registers the News and Workstation pages with the lower tab strip under their titles; the program
// calls it before the main window is built.
void RegisterAdminEditorPages2();
