#pragma once
// The clearing warning: an asset operation of the login firm that waits for its clearing today.
// The check runs on the user-interface thread: for each copy the asset-operation cache posts to the
// main window, and over all rows at start and after each login dialog. The dialog itself belongs to
// the application shell, which installs it here.
#include <QString>

#include <memory>

class CAssetsHistoryItem;
class ProfileWriteGuard;
struct PostPayload;

class ClearingWarningUi {
public:
    virtual ~ClearingWarningUi() = default;
    // Shows the warning modally with the account for "-ACCOUNT-" and the asset for "-ACTIVE-";
    // true when the user ticked the box that stops further warnings.
    virtual bool ShowClearingWarning(const QString& account, const QString& asset) = 0;
};

// The installed dialog, or null (then nothing is shown).
ClearingWarningUi* GetClearingWarningUi();
void SetClearingWarningUi(ClearingWarningUi* ui);

// The guard the setting is read from (its file) and written through; null restores the
// application's guard (ProfileWriteGuard::Instance).
void SetClearingWarningGuard(ProfileWriteGuard* guard);

// The operation status that waits for the clearing ("ASS_CC_WAC").
constexpr int ClearingWaitStatus = 3;

// Shows the warning when, in this order: the workstation is logged in; the row's firm is the login
// firm (Name1, exactly); its status is 3; [ClearingWarning] ShowWarning (default 1) is not 0; its
// moment is on the day of the server time. When the user ticks the box, ShowWarning is written
// as "0". Returns true when the warning was shown.
bool CheckClearingWarning(const CAssetsHistoryItem& row);

// The main window's handler of UM_CLEARINGWARNING: runs the check on the posted copy when it is a
// whole asset-operation row and theAssetIONotifyCache exists; the copy is freed either way.
void OnClearingWarningPosted(std::unique_ptr<PostPayload> payload);
