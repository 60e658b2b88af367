#pragma once
// Two-sided trade reports of the Data-Server table "Trade": one side of a report
// (CReportOwnerData), the report row (CReportItem) with its ownership code, column texts, orders,
// colours and export, and the row tests the report caches apply.
#include "RowRecord.h"
#include "TradeSupport.h"

#include <QString>

#include <cstdint>

class CurRate;
class RowReader;

// One side of a report: the initiator (side 1) or the confirmer (side 0).
class CReportOwnerData {
public:
    CReportOwnerData() = default;
    explicit CReportOwnerData(int side) : side(side) {}
    // Reads name, action, pair and memo.
    CReportOwnerData(RowReader& reader, int side);

    // Exports by the object's export step: 0 or 4 the table name; 0 or 1 the four columns
    // "init_repowndata_name" ... ("conf_" for the confirmer); 0 or 2 one row; 0 or 3 the values.
    void ExportTo(CFEDataObject& object) const;

    bool IsSeller() const { return action == 'S'; }

    int side = 0;
    QString name;
    char action = 0;
    QString pair;
    QString memo;
};

// "init_name, init_action, init_pair, init_memo" (prefix "init_" for side 1, "conf_" for side 0).
QString ReportOwnerFieldList(int side);
// The field list the report caches open "Trade" with; built once.
const char* ReportFieldList();

// The report list's sort column and direction, program-wide, -1 and -1 until the reports window
// sets them.
struct ReportListSort {
    static int Column();
    static int Direction();
    // Changes both under the Data-Server lock and resorts every live report list.
    static void Set(int column, int direction);
};

class CReportItem : public RowRecord {
public:
    static constexpr int ColorGroup = 49;

    CReportItem();
    // Reads the fields of ReportFieldList, then sets the ownership from the login firm.
    explicit CReportItem(RowReader& reader);

    // 3 both sides are the login firm; 2 the confirmer only; 1 the initiator only; 0 neither.
    static int OwnershipOf(const QString& initiator, const QString& confirmer, const QString& loginFirm);
    void SetOwnership(const QString& loginFirm) { ownership = OwnershipOf(initiator.name, confirmer.name, loginFirm); }

    bool IsRepo() const { return type_ext == 'R'; }
    bool IsOwn() const { return ownership == 1; }
    QString TypeText() const;

    // Report lists (columns 0-11), detail lists (0-17), the pending pane and the confirmed pane.
    QString GetColumnText(int column, const CurRate* viewRate) const;
    // A report list's cell as the list draws it: qty (5) and the figure of the amount (6,
    // "1 234.50 USD") in the program's number style; the price (4) stays as every list shows
    // prices. Other columns as GetColumnText, which stays the plain text that copies, exports,
    // sorting and code take.
    QString GetListColumnText(int column, const CurRate* viewRate) const;
    QString GetDetailColumnText(int column, const CurRate* viewRate) const;
    QString GetPaneColumnText(int column) const;
    QString GetConfirmedColumnText(int column) const;

    // The price in the view currency; false with zero for an unknown instrument. A repo's price is
    // the price of its first leg in the instrument's price currency, so it converts like any other
    // report's: left as it is, a repo beside converted rows would read as a price in the view's
    // currency.
    bool GetAmount(const CurRate* viewRate, BcdPrice16& amount) const;
    // The amount in "USD" as a sort key; unknown instruments and missing rates count as zero.
    long double AmountKeyUSD() const;
    // "name(pair)-name(pair)", a pair only when it is not empty.
    QString GetFirmsText() const;
    // "initiator-confirmer".
    QString GetFirmPairText() const;
    // The name of the repo action by the ownership; empty for another action.
    QString GetRepoActionName() const;
    static QString RepoActionName(char repoAction, bool own);

    // Three-way comparison by the report list's column k, the row ids breaking ties.
    int Compare(const CReportItem& other, int column) const;
    bool Less(const CReportItem& other) const;

    // Ownership 1, 2 or 3 and a status that waits for the firm.
    bool NeedsAction() const;
    // The urgency of a pending row at the server time given (lower comes first).
    int PaneRank(const PackedTime& serverTime) const;
    int PaneRank() const;
    bool PaneLess(const CReportItem& other) const;

    // Colour group 49 by status and ownership (first matching rule).
    std::uint32_t GetTextColor() const;
    static std::uint32_t Color(int item);
    static void LoadColors();

    // The bit of the report's kind in a report dialog's type mask; -1 when the kind has none.
    int KindMaskBit() const;

    // Class tag "class_CReportItem", table "Trade": 25 columns, the sides' four columns each, one row.
    void ExportTo(CFEDataObject& object, void* context) const override;

    std::uint32_t id = 0;
    CReportOwnerData initiator{1};
    CReportOwnerData confirmer{0};
    QString issue_name;
    std::int32_t status = 0;
    BcdPrice16 price;
    BcdQty16 qty;
    BcdAmount26 volume;
    BcdAmount26 repurchase;
    PackedTime trade_moment{};
    PackedTime affirm_moment{};
    QString price_currency;
    BcdRate16 price_rate;
    QString payment_currency;
    BcdRate16 payment_rate;
    PackedTime delivery_date{};
    PackedTime new_delivery_date{};
    std::uint32_t clear = 0;
    QString dcc;
    char type = 0;
    char type_ext = 0;
    char repo_action = 0;
    QString i_code;
    std::int32_t ownership = 0;
};
