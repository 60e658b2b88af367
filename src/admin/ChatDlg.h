#pragma once
// The Communications page of the lower strip: the workstation's telephone and chat console. A firm
// is picked and its online users listed; a call is opened with one of them through the chat service
// and lines of text go both ways; calls are held, taken up and hung up; the firm's phone number is
// handed to the desktop's dialer as a "tel:" link. The calls live in theCallsCache, which the main
// window's Calls pane shows; activating a row there brings the call up here. The logic is
// ChatConsole; this class draws its screen and feeds it the user's actions and the chat messages.
#include "ChatConsole.h"
#include "FeDialog.h"

#include <QTimer>

#include <memory>

class CallsCache;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPainter;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QRadioButton;

class CChatDlg : public CFECurDlg {
public:
    static constexpr unsigned Template = 5225;
    // Control ids.
    enum : int {
        FirmCombo = 5112, UserList = 1017, DialButton = 5063, HangUpButton = 5121, ReleaseButton = 5123,
        SendButton = 5189, InputLine = 5161, LogText = 5124, FirmName = 5073, UserName = 5074, StateText = 5075,
        PhoneText = 5170, PhoneButton = 5107, VoiceBox = 5148, Intercom1 = 5217, Intercom2 = 5182, Intercom3 = 5166,
    };
    static constexpr int kInputLimit = 250;

    // link: the chat service (null: the program's messaging session).
    explicit CChatDlg(std::unique_ptr<ChatLink> link = nullptr, QWidget* parent = nullptr);
    ~CChatDlg() override;

    bool CreatePage(QWidget* strip);
    std::uint16_t GetCommandId() override { return 5283; }
    QString GetTitle() override { return QStringLiteral("Communications"); }
    QString GetSettingsKey() override { return QStringLiteral("CChatDlg"); }
    int ConsumeData(CFEDataObject& data, int x, int y) override;
    const DropAcceptEntry* GetAcceptTable() override;
    QSize GetPreferredSize() override;

    ChatConsole& Console() { return *console_; }
    int IntercomType() const { return intercomType_; }

    // The dial hook of Phone: the number as a "tel:" link to the desktop (tests replace it).
    using Dialer = std::function<void(const QString& number)>;
    static void SetDialer(Dialer dialer);

    // Export and print of the conversation (command 57607). The export appends the log's lines to
    // the list export file; it throws ListExportError when the file cannot be opened or written.
    void ExportConversation();
    bool PrintConversation(QPrinter& printer);
    // What the printed page shows: the server time, the heading "@<own user> to <peer>", the
    // log's lines (each cut to 256 characters).
    QString PrintStamp() const;
    QString PrintHeading() const;
    QStringList LogLines() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    void BuildControls();
    void Show();
    void RefillFirms();
    void OnFirmChosen();
    void OnDial();
    void OnSend();
    void OnPhone();
    void OnPrint();
    void OnIntercom(int type);
    void AskPresence();

    std::unique_ptr<ChatLink> link_;
    std::unique_ptr<CallsCache> ownCalls_; // only when the program has no calls list (tests)
    std::unique_ptr<ChatConsole> console_;
    QComboBox* firms_ = nullptr;
    QListWidget* users_ = nullptr;
    QPushButton *dial_ = nullptr, *hangUp_ = nullptr, *release_ = nullptr, *send_ = nullptr, *phoneButton_ = nullptr;
    QLineEdit* input_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
    QLabel *firmName_ = nullptr, *userName_ = nullptr, *state_ = nullptr, *phone_ = nullptr;
    QCheckBox* voice_ = nullptr;
    QRadioButton* radios_[3] = {};
    int intercomType_ = 2;
    bool firmsDirty_ = true;
    bool joined_ = false;
    bool filling_ = false;
    QTimer presenceOnce_, presenceRepeat_, autoAnswer_;
};

// A printed conversation as the painter's device gets it: the stamp at the left of line 0 and the
// heading 24 "X" widths in, a rule under them, then the lines from line 2 on; a line that would
// pass the page's bottom goes to the first line of a new page (newPage; false when the device
// failed, which ends the painting with false).
bool PaintChatConversation(QPainter& painter, int pageHeight, const std::function<bool()>& newPage,
                           const QString& stamp, const QString& heading, const QStringList& lines);

// Puts the page into the lower strip's factory by its class name.
void RegisterChatPage();
