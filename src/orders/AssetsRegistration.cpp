// The asset and auction windows join the program: the asset history (5389), the withdrawal page,
// the Assets tab's detail panel, the auction order dialog (5400) and the deactivate and restore
// dialogs (5486, 5488).
#include "AssetsRegistration.h"

#include "AssetHistoryDlg.h"
#include "AssetViewDlg.h"
#include "AssetWithdrawDlg.h"
#include "AuctionOrderDlg.h"
#include "DeactivateRestore.h"

void RegisterAssetAndAuctionWindows()
{
    RegisterAssetHistoryDialog();
    RegisterAssetWithdrawPage();
    InstallAssetViewDetail();
    RegisterSavedOrderDialogs();
    RegisterAuctionOrderDialog();
}
