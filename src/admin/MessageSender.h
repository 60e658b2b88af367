#pragma once
// The Message page of the lower strip: one line of text from the administrator to any messaging
// address (a workstation, a group or a service), posted as type 1328 with header byte 12. It waits
// for no reply: "Send OK" says that the messaging library took the message. When the messaging
// server then reports the address gone (it does so at once for an address nobody holds), the page
// shows the failure instead. The library refuses an empty address.
#include "EditorPages.h"

#include <QString>
#include <QTimer>

#include <cstdint>
#include <string>

inline constexpr std::uint16_t kAdminMessageType = 1328; // 0x530
inline constexpr const char* kSendOkText = "Send OK";
inline constexpr const char* kSendAddressGoneText = "Send Failed: address not found";
// How long after a send a report that its address is gone counts for it. The server reports an
// unknown address at once; a later report means a peer that left after the message reached it.
inline constexpr int kSendReportWindowMs = 3000;

struct AdminMessageFields {
    QString address, text;

    // The address as it goes out (the configured code page).
    std::string WireAddress() const;

    // Fills the message: type 1328, header 12, the address and the text ("c") in the configured code
    // page. False when the message cannot take the address (longer than 255 bytes) or the body.
    bool Compose(CommServMsg& message) const;
};

// Builds, posts (through the dialogs' messaging operations) and destroys the message; true when the
// library took it.
bool PostAdminMessage(const AdminMessageFields& fields);

class CMessageAdminDlg : public CAdminEditorDlg {
public:
    explicit CMessageAdminDlg(QWidget* parent = nullptr);
    ~CMessageAdminDlg() override;
    bool CreatePage(QWidget* strip) override;
    std::uint16_t GetCommandId() override { return 5298; }
    QString GetTitle() override { return QStringLiteral("Message"); }
    QString GetSettingsKey() override { return QStringLiteral("CMessageAdminDlg"); }
    // Sends the message; the fields stay for the next one.
    void OnOK() override;
    // Empties address, text and status.
    void OnCancel() override;

    AdminMessageFields& Fields() { return fields_; }

protected:
    bool ComposeBody(char, MsgRecord&, CommServMsg&) override { return false; }
    void TakeNewId(std::uint32_t) override {}
    void ClearFields() override;

private:
    // Listens for a report that the address of the message just sent is gone; the next send, Clear
    // and the end of the report window stop listening.
    void Watch(const std::string& address);
    void StopWatching();

    AdminMessageFields fields_;
    std::string watched_; // empty when not listening
    QTimer watchEnd_;
};
