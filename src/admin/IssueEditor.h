#pragma once
// The Instrument page of the lower strip: creates, changes or deletes one row of the instrument
// table with a type-2 request to the back office. The fields live in IssueEditFields, which
// composes the request body and takes dropped rows without widgets.
#include "DropAcceptTable.h"
#include "EditorPages.h"
#include "RegistryCaches.h"

#include <memory>
#include "PackedTime.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The type-word bits the page's check boxes hold, with their controls (bit 0x40 has none).
// Each box is named by what the bit does in the trading system; its tooltip gives the bit and how
// the program reads it.
struct IssueTypeBox {
    std::uint32_t bit;
    int control;
    const char* name;
    const char* tip;
};
inline constexpr IssueTypeBox kIssueTypeBoxes[] = {
    {0x001, 5216, "Spare 0x001", "Type bit 0x001: kept with the instrument; this workstation does not act on it."},
    {0x002, 5213, "Spare 0x002", "Type bit 0x002: kept with the instrument; this workstation does not act on it."},
    {0x004, 5214, "Signed trading",
     "Type bit 0x004: orders and trade reports go signed to the check service; the schema is KIV."},
    {0x008, 5215, "Back server with 0x800",
     "Type bit 0x008: together with bit 0x800, orders go to the back server (unsigned)."},
    {0x010, 5347, "All-or-none", "Type bit 0x010: order pages offer all-or-none."},
    {0x020, 5350, "Market orders", "Type bit 0x020: order pages offer market orders."},
    {0x080, 5354, "Activation price", "Type bit 0x080: order pages offer an activation price."},
    {0x100, 5356, "Auction", "Type bit 0x100: an auction instrument when its properties also name an AUC_ kind."},
    {0x200, 5622, "Account choice", "Type bit 0x200: with signed trading, the sell order chooses the account."},
    {0x400, 5217, "T+N schema",
     "Type bit 0x400: trade reports take the T+N schema (KIV or T+N together with signed trading)."},
    {0x800, 5218, "Back server with 0x008",
     "Type bit 0x800: together with bit 0x008, orders go to the back server (unsigned)."},
};
// The bits the boxes edit. The others (0x40 and everything above 0x800) have no box: they keep the
// value of the instrument last taken and go back unchanged.
inline constexpr std::uint32_t kIssueTypeBoxBits = 0xFBF;

// The codes of the issue-type list, numbers 1 to 14 in order.
QStringList IssueTypeCodes();
// The number of an issue-type text (cut to 29 characters); 255 for a text that is no code.
std::uint8_t IssueTypeNumberOfText(const QString& text);

// The status of a nominal or total amount text that does not read as a number.
inline constexpr const char* kIssueBadNumberText = "Invalid number";

// The status of a delivery-days text that is not a whole number from 0 to 255.
inline constexpr const char* kIssueBadDeliveryDaysText = "Delivery days must be a whole number from 0 to 255";
// Delivery days as sent in one byte: the decimal digits of the text (blanks around them allowed, an
// empty text is 0); nullopt for any other text or a value past 255, which would go out changed.
std::optional<std::uint8_t> ReadDeliveryDays(const QString& text);

// The standard message of an integer outside its range.
QString IntegerRangeMessage(int low, int high);

struct IssueEditFields {
    QString id, issueName, fullName, isin, nominal, deliveryDays, properties, registrationNumber, totalAmount;
    QString currency, priceCurrency, settleCurrency, issueType, listingLevel, depoAccounts;
    int precision = 0;
    int fraction = 0;
    int deleted = 0;
    std::uint32_t typeBits = 0; // the whole type word of the instrument, boxes or not
    std::optional<PackedTime> listLogDate, cutOffDate, endOfAuction;

    // Empty when every text goes whole into its field of the request; otherwise the text that says
    // which one is too long and what it holds (the first such field in the page's order).
    QString LimitError() const;
    // The body for the action; nullopt when the id names no record, the nominal or total amount
    // is not a number, delivery days does not read, or a text is too long for its field.
    std::optional<MsgIssue> Compose(char action) const;
    // Empties the page as opening and Cancel do: the end of auction keeps its value, precision
    // becomes the default price precision, fraction 0.
    void Clear();
    // An instrument row fills every field. Any other accepted item names an instrument that is
    // looked up in the instrument cache: false (nothing changed) when it is not there. An
    // instrument row whose issue type has no code sets badIssueType.
    bool Fill(const CFEDataObject& data, bool* badIssueType);
};


class CIssueAdminDlg : public CAdminEditorDlg {
public:
    explicit CIssueAdminDlg(QWidget* parent = nullptr);
    bool CreatePage(QWidget* strip) override;
    std::uint16_t GetCommandId() override { return 5289; }
    QString GetTitle() override { return QStringLiteral("Instrument"); }
    QString GetSettingsKey() override { return QStringLiteral("CIssueAdminDlg"); }
    const DropAcceptEntry* GetAcceptTable() override { return kInstrumentRowsAccept; }
    int ConsumeData(CFEDataObject& data, int x, int y) override;
    void OnCancel() override;
    // Also the type boxes and the pickers; reading refuses a precision outside 0 to 16 with the
    // standard message.
    bool UpdateData(bool saveAndValidate) override;

    IssueEditFields& Fields() { return fields_; }

protected:
    bool ComposeBody(char action, MsgRecord& record, CommServMsg& request) override;
    void TakeNewId(std::uint32_t id) override { fields_.id = QString::number(id); }
    void ClearFields() override { fields_.Clear(); }

private:
    // The deleted box can only clear the mark: it is enabled only while set.
    void EnableDeletedBox();
    // The listing level and depo-account fields become lists of the known sections and accounts.
    void MakeLookupLists();
    IssueEditFields fields_;
    std::unique_ptr<CRegistryNameList> depoAccounts_; // "bl_group_accounts_D"
};
