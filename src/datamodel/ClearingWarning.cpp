/*
 * Decides whether a history row deserves the clearing dialog and remembers the user's wish to see
 * no more of them. A posted row is unwrapped by the handler and passed to the check, which returns
 * at the first condition that fails. The dialog and the settings guard are replaceable pointers
 * held here, and the caller keeps ownership of both.
 */
#include "ClearingWarning.h"

#include "AssetIOCache.h"
#include "CommConnection.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "WindowTarget.h"

#include <atomic>

namespace {
std::atomic<ClearingWarningUi*> gUi{nullptr};
std::atomic<ProfileWriteGuard*> gGuard{nullptr};

ProfileWriteGuard& Guard()
{
    ProfileWriteGuard* g = gGuard.load();
    return g ? *g : ProfileWriteGuard::Instance();
}

constexpr char16_t kSection[] = u"ClearingWarning";
constexpr char16_t kKey[] = u"ShowWarning";
} // namespace

ClearingWarningUi* GetClearingWarningUi() { return gUi.load(); }
void SetClearingWarningUi(ClearingWarningUi* ui) { gUi.store(ui); }
void SetClearingWarningGuard(ProfileWriteGuard* guard) { gGuard.store(guard); }

bool CheckClearingWarning(const CAssetsHistoryItem& row)
{
    if (!CommConnection::IsLoggedIn()) return false;
    if (row.firm_name.isEmpty() || row.firm_name != CommConnection::GetName1()) return false;
    if (row.status != ClearingWaitStatus) return false;
    // One guard serves both the read and the later write, so a stored "0" lands in the file this
    // test reads.
    ProfileWriteGuard& guard = Guard();
    if (ProfileFile(guard.Path()).GetInt(kSection, kKey, 1) == 0) return false;
    // Must come before the comparison below, which reads theServerTime.
    CommConnection::InitServerTime();
    if (PackedTimeDiff(row.moment, theServerTime, PT_DAY) != 0) return false;

    ClearingWarningUi* ui = gUi.load();
    if (!ui) return false;
    if (ui->ShowClearingWarning(row.acct_num, row.GetColumnText(3))) guard.Write(kSection, kKey, u"0");
    return true;
}

void OnClearingWarningPosted(std::unique_ptr<PostPayload> payload)
{
    auto* copy = dynamic_cast<PayloadOf<CAssetsHistoryItem>*>(payload.get());
    if (!copy || !theAssetIONotifyCache) return;
    CheckClearingWarning(copy->value);
}
