#pragma once
// The Message page of the lower strip: one line of text from the administrator to any messaging
// address (a workstation, a group or a service), posted as type 1328 with header byte 12. It waits
// for no reply: "Send OK" only says that the messaging library took the message.
#include "EditorPages.h"

#include <QString>

#include <cstdint>

inline constexpr std::uint16_t kAdminMessageType = 1328; // 0x530
inline constexpr const char* kSendOkText = "Send OK";

struct AdminMessageFields {
    QString address, text;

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
    AdminMessageFields fields_;
};
