/*
 * Composes short typed messages and posts them to one fixed address without waiting for an answer.
 * The sending functions choose the message type and the letters that describe their arguments;
 * PostNotice does the building, posting and clean-up for them all. The one state kept here is the
 * mode, which VoiceSay reads back and sends again after its text.
 */
#include "VoiceNotices.h"

#include "CodePage.h"
#include "CommServ.h"
#include "ListWnd.h"
#include "LoginDlg.h"
#include "LookupControls.h"
#include "RequestCycle.h"

#include <atomic>
#include <cstdarg>
#include <string>

namespace {

// Relaxed order is enough, as no other data is published through this number.
std::atomic<int> g_voiceMode{0};

// Builds one notice, posts it and destroys it; the result of posting is ignored.
void PostNotice(std::uint16_t type, const char* letters, ...)
{
    RequestMessaging& messaging = GetRequestMessaging();
    CommServMsg msg{};
    // Nothing was constructed, so this return skips DestructMsg; past this point every path
    // reaches it.
    if (!messaging.ConstructMsg(&msg)) return;
    msg.type = type;
    msg.header = COMMSERV_HEADER_TEXT;
    va_list args;
    va_start(args, letters);
    const int composed = CommServMsgVCompose(&msg, letters, args);
    va_end(args);
    if (composed && CommServSetMsgToAddress(&msg, kVoiceAddress)) messaging.PostMsg(&msg);
    messaging.DestructMsg(&msg);
}

} // namespace

void VoiceBeep(int kind) { PostNotice(kVoiceBeepType, "4", static_cast<std::uint32_t>(kind)); }

void VoiceCallEvent(int event, int flag, std::uint64_t callKey)
{
    // The letters must match the arguments in number and width. A callKey of 0x0000000500000007
    // goes out as 7, then 5.
    PostNotice(kVoiceCallEventType, "1144", static_cast<unsigned>(event & 0xFF), static_cast<unsigned>(flag & 0xFF),
               static_cast<std::uint32_t>(callKey & 0xFFFFFFFFu), static_cast<std::uint32_t>(callKey >> 32));
}

void VoiceSay(const QString& text)
{
    const std::string narrow = WideToNarrow(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                                static_cast<std::size_t>(text.size())));
    PostNotice(kVoiceSayType, "c", narrow.c_str());
    VoiceSetMode(VoiceMode());
}

void VoiceSetMode(int mode)
{
    g_voiceMode.store(mode, std::memory_order_relaxed);
    PostNotice(kVoiceModeType, "1", static_cast<unsigned>(mode & 0xFF));
}

int VoiceMode() { return g_voiceMode.load(std::memory_order_relaxed); }

void VoiceSetIntercomType(int intercomType)
{
    std::uint32_t value = 0;
    if (intercomType == 1)
        value = 2;
    else if (intercomType == 2)
        value = 1;
    PostNotice(kVoiceIntercomType, "4", value);
}

void InstallVoiceNotices()
{
    SetListSearchBeep([](int kind) { VoiceBeep(kind); });
    SetLookupBeep([] { VoiceBeep(kVoiceBeepError); });
    CLoginDlg::SetBeepFunction([] { VoiceBeep(kVoiceBeepError); });
}
