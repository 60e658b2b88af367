#pragma once
// Deactivate and restore orders: the login firm's live orders ("Quote") taken off the market in one
// step, and saved orders ("SaveOrder") brought back. One design with a mode flag: 1 deactivate, 0
// restore. Each marked row goes as its own MsgOrder ('S' or 'R'), checked kind 2070.
#include "BcdNumber.h"
#include "DSTableCache.h"
#include "FeDialog.h"
#include "MsgBodies.h"
#include "OrderRequest.h"
#include "PackedTime.h"
#include "QuoteItem.h"
#include "RowRecord.h"

#include "CommServ.h"

#include <QString>

#include <functional>
#include <memory>

class CListPaneWnd;
class QPushButton;

class SavedOrderRow : public RowRecord {
public:
    SavedOrderRow() = default;
    // The row id alone (a deleted row).
    explicit SavedOrderRow(RowReader& reader);
    // Reads SavedOrderCache's field list of the mode.
    SavedOrderRow(RowReader& reader, int mode);

    bool IsSell() const { return type == 'A'; }
    // The row as the quote answer dialog edits it, and the edits it may make taken back.
    CQuoteItem AsQuoteItem() const;
    void TakeEdits(const CQuoteItem& edited);

    std::uint32_t id = 0;
    QString issue_name, firm_name;
    BcdPrice price = BcdPrice::Zero();
    std::uint8_t delivery_days = 0;
    char paycond = 0;
    BcdQuantity qty = BcdQuantity::Zero();
    BcdQuantity res_qty = BcdQuantity::Zero();
    PackedTime moment{};
    QString dcc, settl_pair, memo;
    std::uint8_t order_type = 0, catalyst = 0;
    BcdPrice act_price = BcdPrice::Zero();
    std::uint8_t all_non = 0, quote_order = 0;
    std::uint32_t ext_id = 0;
    QString i_code;
    char type = 0;
    std::uint32_t issueID = 0, firmID = 0;
    BcdAmount max_asset = BcdAmount::Zero();
    std::uint32_t quoteID = 0; // restore mode: the order the saved row came from
    std::uint16_t leave = 1;   // the validity a restored order goes with (editable before Restore)

    bool selected = true; // every row arrives marked
    bool done = false;
    QString message;
};

// The row takes the edits of the quote answer dialog; `amount` is the row's amount as that dialog
// left it (taken into a new customer's currency). A changed quantity or price brings the amount with
// it: a sell's is its quantity, a buy's its quantity times its price (the best ask for a market
// order) in the customer's currency. False, the row unchanged, when that amount does not fit.
bool TakeEditedOrder(SavedOrderRow& row, const CQuoteItem& edited, const BcdAmount& amount,
                     const OrderRequestLookups& lookups);

// Only orders with quote_order 1 and catalyst 1 on a known instrument are listed.
bool AdmitsSavedOrder(const SavedOrderRow& row, const std::function<bool(const QString&)>& issueKnown);
// The list order: (restore only) the later moment first, then instrument, side, price, id.
int CompareSavedOrders(const SavedOrderRow& a, const SavedOrderRow& b, int mode);
// The request of one row: 'S' with the "Quote" id (deactivate) or 'R' with the quoteID and the
// row's validity (restore).
MsgOrder ComposeSavedOrderRequest(const SavedOrderRow& row, int mode);
// The key bounds: the firm (deactivate); firm 0x01 ' ' 0x01 ' ' to firm 0x01 0x7F 0x01 0x7F
// (restore); empty for an empty firm.
std::string SavedOrderBound(const QString& firm, int mode, bool high);

class SavedOrderCache final : public DSTableCache<SavedOrderRow, RowStorage::Value> {
public:
    SavedOrderCache(int mode, DSConnectionManager& manager = TheDSConnectionManager());
    ~SavedOrderCache() override;

    int Mode() const { return mode_; }
    void SetFirm(const QString& firm);
    void SetWindow(WindowId window) { window_ = window; }
    void SetIssueCheck(std::function<bool(const QString&)> known) { issueKnown_ = std::move(known); }

    int InsertRow(SavedOrderRow& row) override;
    int UpdateRow(SavedOrderRow& row) override;
    const char* GetRangeLow(char* buffer) override;
    const char* GetRangeHigh(char* buffer) override;
    void OnAddRow(RowReader& reader) override;
    void OnUpdateRow(RowReader& reader) override;
    void OnDeleteRow(RowReader& reader) override;

    // A click in "Sel" turns the mark (a done row stays unmarked).
    int OnCellClick(std::int32_t index, std::int32_t column) override;
    int DrawCell(void* painter, const void* rect, std::int32_t column) override;
    // A double click asks the dialog to edit the row (1006); the list runs no command of its own.
    int GetRowCommand(std::int32_t) override;
    std::int32_t GetColorGroup() override { return 42; }
    std::uint32_t GetCellTextColor(std::int32_t column) override;

    // Copy of a row under the lock; the row written back (mark, done flag, message).
    std::optional<SavedOrderRow> RowCopy(std::int32_t index);
    void WriteBack(SavedOrderRow& row) { UpdateRowKept(row); }

    // The column texts of the mode ("Sel", ["Moment",] "Instr", "Issue", "Act", "Customer", "Price",
    // "Quantity", "Rsrv Qty", "System message").
    static QString ColumnText(const SavedOrderRow& row, int mode, int column);

protected:
    const char* GetTableName() const override { return mode_ ? "Quote" : "SaveOrder"; }
    const char* GetFieldList() const override;
    const char* GetKeyList() const override { return mode_ ? "firm_name" : "firm_name,issue_name,type"; }
    int CompareKeys(const SavedOrderRow& a, const SavedOrderRow& b) const override
    {
        return CompareSavedOrders(a, b, mode_);
    }
    QStringView SearchText(const SavedOrderRow& row) const override { return row.firm_name; }
    void FormatCell(const SavedOrderRow& row, std::int32_t column, QString& text) const override
    {
        text = ColumnText(row, mode_, column);
    }
    void FormatListCell(const SavedOrderRow& row, std::int32_t column, QString& text, const CurRate*) const override
    {
        text = ColumnText(row, mode_, column);
    }

private:
    int UpdateRowKept(SavedOrderRow& row) { return DSTableCache::UpdateRow(row); }
    int mode_;
    QString firm_;
    std::string low_, high_;
    std::atomic<WindowId> window_{0};
    std::function<bool(const QString&)> issueKnown_;
};

class CSavedOrdersDlg : public CFECurDlg {
public:
    // mode 1 "Deactivate Orders", 0 "Restore Orders".
    explicit CSavedOrdersDlg(int mode, QWidget* parent = nullptr,
                             DSConnectionManager& manager = TheDSConnectionManager());
    ~CSavedOrdersDlg() override;

    void SetSession(CommServSession* session) { session_ = session; }
    QString GetTitle() override { return mode_ ? QStringLiteral("Deactivate Orders") : QStringLiteral("Restore Orders"); }
    QString GetSettingsKey() override { return mode_ ? QStringLiteral("CDeactivateOrdersDlg") : QStringLiteral("CRestoreOrdersDlg"); }
    QSize GetPreferredSize() override { return {900, 360}; }

    // The send loop over the marked rows; the dialog stays open.
    void OnOK() override;
    void OnCancel() override { EndDialog(QDialog::Rejected); }

    // 1006 "Edit Saved Order" (restore only): the current row, unless done, in the quote answer
    // dialog; an accepted edit replaces the row, and Restore sends it.
    void OnEditSavedOrder();

    SavedOrderCache& Cache() { return *cache_; }
    CListPaneWnd* Pane() const { return pane_; }
    QPushButton* SendButton() const { return send_; }
    QPushButton* EditButton() const { return edit_; }

private:
    int mode_;
    DSConnectionManager& manager_;
    CommServSession* session_ = nullptr;
    std::unique_ptr<SavedOrderCache> cache_;
    CListPaneWnd* pane_ = nullptr;
    QPushButton* send_ = nullptr;
    QPushButton* edit_ = nullptr;
};

// 5486 and 5488 of the upper strip run the dialogs.
void RegisterSavedOrderDialogs();
