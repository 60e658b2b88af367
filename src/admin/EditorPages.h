#pragma once
// The administrator's editor pages of the lower tab strip: the shared page base and the registry
// item, firm and event pages.
//
// Each request page composes a COREMSG request for the back-office service, sends it synchronously
// and shows the answer in its status line (control 1035): dark red (RGB 127, 0, 0) while the
// request is under way or when it failed, black otherwise; each failure beeps at the voice program.
// A page never changes a table cache itself: the changed record comes back through the Data-Server
// tables. The fields of each page live in a plain record (RegistryEditFields ...) that composes the
// request body and takes dropped rows, so tests drive them without widgets.
#include "DropAcceptTable.h"
#include "EditorRequest.h"
#include "FeDialog.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CFEDataObject;
class QLabel;

// ---- Field records -------------------------------------------------------------------------------

struct RegistryEditFields {
    QString id, section, itemName, itemValue, area;

    // 'C' when the area text begins with a capital C, else 'P'.
    char AreaLetter() const;
    // The body for the action ('N', 'U', 'D'); nullopt when the id text names no record.
    std::optional<MsgRegistry> Compose(char action) const;
    // id, section, item_name, item_value and area from the row's columns.
    void Fill(const CFEDataObject& data);
    // Empties every field.
    void Clear();
};

struct FirmEditFields {
    QString id, firmName, phone, fullName, properties, city, connectAddresses;
    int deleted = 0; // the check box

    std::optional<MsgFirm> Compose(char action) const;
    // A firm row fills every field; any other accepted item names a firm, whose id, full name,
    // city, connect addresses and deleted mark come from the firm cache when it is known there.
    void Fill(const CFEDataObject& data);
    void Clear();
};

struct EventViewFields {
    QString id, firm, category, severity, inMsg, outMsg, wks, moment;

    void Fill(const CFEDataObject& data);
};

// "dd/mm/yy hh:mm:ss:cc", every part two digits.
QString EventMomentText(const PackedTime& t);

// Accept tables of the pages.
extern const DropAcceptEntry kRegistryAccept[];
extern const DropAcceptEntry kFirmAccept[];
extern const DropAcceptEntry kEventAccept[];

// ---- The page base -------------------------------------------------------------------------------

// A page of the lower strip built from its form: the fields are bound to their controls by id, OK
// sends 'N', 1043 'U' and 1005 'D' (when the page has requests), Cancel clears.
class CAdminEditorDlg : public CFECurDlg {
public:
    explicit CAdminEditorDlg(QWidget* parent = nullptr);

    // Builds the page from its form as a child of the strip; false when that failed.
    virtual bool CreatePage(QWidget* strip) = 0;

    // The bottom-right corner of the status control; (0, 0) before the page is built.
    QSize GetPreferredSize() override;
    bool UpdateData(bool saveAndValidate) override;
    // OK sends a new record.
    void OnOK() override { SendRequest('N'); }

    // What the status line shows, and whether it is in the failure colour.
    QString StatusText() const;
    bool StatusAlarm() const { return statusAlarm_; }
    void SetStatus(const QString& text, bool alarm);

    static constexpr std::uint32_t kStatusAlarmColor = 0x0000007F; // RGB(127, 0, 0)

protected:
    // Binds a text member or a check member to a control of the form (after the form is built).
    void BindText(int controlId, QString* member);
    void BindCheck(int controlId, int* member);
    // Connects the request buttons and commands (OK, 1043, 1005, Cancel).
    void ConnectButtons(bool requests);
    bool BuildPage(unsigned templateId, QWidget* strip);

    // Compose: the body of the request into the record and message; false to cancel (with the
    // status already set).
    virtual bool ComposeBody(char action, MsgRecord& record, CommServMsg& request) = 0;
    virtual ReplyTextCoding ReplyCoding() const { return ReplyTextCoding::ReplyCodePage; }
    virtual void TakeNewId(std::uint32_t id) = 0;
    virtual void ClearFields() = 0;

    bool ComposeRequest(int kind, MsgRecord& record, CommServMsg& request, int& sync) override;
    void HandleReply(MsgRecord& record, const CommServMsg& reply, int& result) override;

    // A failed compose: the text in the failure colour, a beep.
    void ComposeFailed(const QString& text);

    // Takes the data through fill, then shows it and takes the focus.
    int ShowFilled(const std::function<void()>& fill);

private:
    struct Binding {
        int id;
        QString* text;
        int* check;
    };
    std::vector<Binding> bindings_;
    QLabel* status_ = nullptr;
    bool statusAlarm_ = false;
};

class CRegAdminDlg : public CAdminEditorDlg {
public:
    explicit CRegAdminDlg(QWidget* parent = nullptr);
    bool CreatePage(QWidget* strip) override;
    std::uint16_t GetCommandId() override { return 5308; }
    QString GetTitle() override { return QStringLiteral("Registry"); }
    QString GetSettingsKey() override { return QStringLiteral("CRegAdminDlg"); }
    const DropAcceptEntry* GetAcceptTable() override { return kRegistryAccept; }
    int ConsumeData(CFEDataObject& data, int x, int y) override;
    void OnCancel() override;

    RegistryEditFields& Fields() { return fields_; }

protected:
    bool ComposeBody(char action, MsgRecord& record, CommServMsg& request) override;
    ReplyTextCoding ReplyCoding() const override { return ReplyTextCoding::AnsiCodePage; }
    void TakeNewId(std::uint32_t id) override { fields_.id = QString::number(id); }
    void ClearFields() override { fields_.Clear(); }

private:
    RegistryEditFields fields_;
};

class CFirmAdminDlg : public CAdminEditorDlg {
public:
    explicit CFirmAdminDlg(QWidget* parent = nullptr);
    bool CreatePage(QWidget* strip) override;
    std::uint16_t GetCommandId() override { return 5286; }
    QString GetTitle() override { return QStringLiteral("Firm"); }
    QString GetSettingsKey() override { return QStringLiteral("CFirmAdminDlg"); }
    const DropAcceptEntry* GetAcceptTable() override { return kFirmAccept; }
    int ConsumeData(CFEDataObject& data, int x, int y) override;
    void OnCancel() override;

    FirmEditFields& Fields() { return fields_; }

protected:
    bool ComposeBody(char action, MsgRecord& record, CommServMsg& request) override;
    void TakeNewId(std::uint32_t id) override { fields_.id = QString::number(id); }
    void ClearFields() override { fields_.Clear(); }

private:
    FirmEditFields fields_;
};

// A viewer of one event row: no request; Enter and Escape do nothing.
class CEventAdminDlg : public CAdminEditorDlg {
public:
    explicit CEventAdminDlg(QWidget* parent = nullptr);
    bool CreatePage(QWidget* strip) override;
    std::uint16_t GetCommandId() override { return 5284; }
    QString GetTitle() override { return QStringLiteral("Event"); }
    QString GetSettingsKey() override { return QStringLiteral("CEventAdminDlg"); }
    const DropAcceptEntry* GetAcceptTable() override { return kEventAccept; }
    int ConsumeData(CFEDataObject& data, int x, int y) override;
    void OnOK() override {}
    void OnCancel() override {}

    EventViewFields& Fields() { return fields_; }

protected:
    bool ComposeBody(char, MsgRecord&, CommServMsg&) override { return false; }
    void TakeNewId(std::uint32_t) override {}
    void ClearFields() override {}

private:
    EventViewFields fields_;
};

// Registers the editor pages (registry item, firm, event, message, instrument) with the lower tab strip under
// their titles; the program calls it before the main window is built.
void RegisterAdminEditorPages();
