#include "AdminArea.h"

#include "AdminWindowsRegistration.h"
#include "AreaModules.h"
#include "AuctionRightsDlg.h"
#include "EditorPages.h"
#include "ListFilterBars.h"
#include "RefFilterBars.h"
#include "TradeListWindows.h"
#include "VoiceNotices.h"
#include "WksEditor.h"

namespace {

void RegisterWindows()
{
    RegisterAdminEditorPages();
    RegisterAdminEditorPages2();
    RegisterAdminWindows();
    RegisterRefFilterBars();
    RegisterListFilterBars();
    RegisterAuctionRightsDialog();
}

void Start()
{
    InstallVoiceNotices();
    // New trades and reports are announced as call events 8 and 9 with flag 1 and key 0.
    SetNewRowNoticeHooks([](int event) { VoiceCallEvent(event, 1, 0); }, nullptr);
}

} // namespace

void RegisterAdminArea()
{
    RegisterAreaModule({"administration", RegisterWindows, Start, nullptr});
}
