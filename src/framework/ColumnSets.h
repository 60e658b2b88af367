#pragma once
// The concrete column sets of the list windows. Each is made with `new` by the window that shows
// it and handed to its header window, which owns it from then on (and frees it through Release).
// Column numbers of a set are the column numbers of its list model's cell texts.
#include "ColumnSet.h"

// Defines a set whose constructor only builds its columns from its own table.
#define VORNA_COLUMN_SET(Name, Base)                                                                       \
    class Name : public Base {                                                                             \
    public:                                                                                                \
        Name();                                                                                            \
    }

VORNA_COLUMN_SET(InstrumentsColumnSet, ColumnSet);  // Instruments tab
VORNA_COLUMN_SET(FirmsColumnSet, ColumnSet);        // Firms tab
VORNA_COLUMN_SET(NameColumnSet, FixedColumnSet);    // participation-rights dialog
VORNA_COLUMN_SET(TradesColumnSet, ColumnSet);       // Trades window
VORNA_COLUMN_SET(OrdersColumnSet, ColumnSet);       // Orders window
VORNA_COLUMN_SET(ReportsColumnSet, ColumnSet);      // Reports window
VORNA_COLUMN_SET(NewsColumnSet, ColumnSet);         // news window
VORNA_COLUMN_SET(ActInstrColumnSet, ColumnSet);     // trade lists of the third pane
VORNA_COLUMN_SET(CallsColumnSet, ColumnSet);        // calls window of the third pane
VORNA_COLUMN_SET(WksColumnSet, ColumnSet);          // Wks tab
VORNA_COLUMN_SET(RegistryColumnSet, ColumnSet);     // Info tab
VORNA_COLUMN_SET(RegistryAreaColumnSet, ColumnSet); // Registry tab ("Section" always first)
VORNA_COLUMN_SET(AssetIOColumnSet, FixedColumnSet); // asset history list
VORNA_COLUMN_SET(QuoteEntryColumnSet, FixedColumnSet); // quote list of the auction order dialog
VORNA_COLUMN_SET(PickNameColumnSet, FixedColumnSet);   // participation-rights dialog, two lists
VORNA_COLUMN_SET(StatusNameColumnSet, FixedColumnSet); // participation-rights dialog
VORNA_COLUMN_SET(EventsColumnSet, ColumnSet);          // events window
VORNA_COLUMN_SET(BidAskColumnSet2, ColumnSet);         // Firm Minder
VORNA_COLUMN_SET(SettlPairColumnSet, ColumnSet);       // Admin Settlement Pairs tab
VORNA_COLUMN_SET(OrderBookColumnSet, FixedColumnSet);  // pick lists of the order dialogs
VORNA_COLUMN_SET(AssetsColumnSet, ColumnSet);          // Assets tab
VORNA_COLUMN_SET(AdminAssetsColumnSet, ColumnSet);     // Admin Assets tab
VORNA_COLUMN_SET(BondsColumnSet, ColumnSet);           // Admin Bonds tab
VORNA_COLUMN_SET(SaveOrdersColumnSet, ColumnSet);      // Save Order tab
VORNA_COLUMN_SET(LegalLimitColumnSet, ColumnSet);      // Legal Limits tab

#undef VORNA_COLUMN_SET

// The columns of every Market Minder window: one instance shared by all of them.
// - AcquireSharedColumnSet hands it out (building it on first use) and counts the holders; Release
//   drops one holder and deletes the set with the last one (the next acquisition builds a new one).
// - LoadLayout reads the profile only the first time it runs on the instance.
// - SaveLayout writes only the first time any holder saves during the run: the layout stored is
//   that of the first Market Minder window closed.
class BidAskColumnSet final : public ColumnSet {
public:
    using ColumnSet::LoadLayout;
    using ColumnSet::SaveLayout;
    bool LoadLayout(const ProfileFile& profile, const QString& section) override;
    bool SaveLayout(ProfileWriteGuard& guard, const QString& section) override;
    void Release() override;

    // Holders of the shared instance (0 when none exists).
    static int HolderCount();

private:
    BidAskColumnSet();
    friend BidAskColumnSet* AcquireSharedColumnSet();
    bool loaded_ = false;
};

BidAskColumnSet* AcquireSharedColumnSet();

// Columns of the bid and ask panes of an order book: a notched header strip without captions, half
// as high as a line of the platform's small variable-pitch font; SetFont measures the columns again
// in the list's font.
class FirmPriceSizeColumnSet final : public FixedColumnSet {
public:
    FirmPriceSizeColumnSet();
    // Every column back to its minimum width, measured in the font.
    void SetFont(const LogFont& font) override;
    void DrawHeader(QPainter& painter, const QColor& background) const override;
};

// Pick lists of the quote dialog: no header strip is drawn.
class QuoteBookColumnSet final : public FixedColumnSet {
public:
    QuoteBookColumnSet();
    void DrawHeader(QPainter& painter, const QColor& background) const override;
};

// The saved-order lists of the deactivation (mode 0) and restore dialogs; only the deactivation
// list shows the "Moment" column.
class SavedOrderColumnSet final : public FixedColumnSet {
public:
    explicit SavedOrderColumnSet(int mode);
};

// A new Act/Instr set for each of the two trade lists of the third pane.
ColumnSet* NewTradeListColumns();

namespace vorna::detail {
// Lets tests start again as after program start: the "saved once" flag of the shared Market Minder
// set is cleared.
void ResetSharedColumnSetSaveFlag();
} // namespace vorna::detail
