/*
 * Packs a yield question into a fixed 48-byte block, sends it to the yield service and passes the
 * answer on to the window that asked. RequestYieldCalc builds the block and hands the window id to
 * the messaging library as context; OnYieldReply gets that id back, checks the reply and posts a
 * copy of the block. The service address is shared by all requests, guarded by a mutex and read
 * from the profile on first use unless it was set before.
 */
#include "YieldRequest.h"

#include "CodePage.h"
#include "Profile.h"
#include "WindowMessages.h"

#include <QDir>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// Writes the lowest byte first whatever the host's byte order: selector 1 in two bytes becomes 01
// 00.
void PutLE(std::uint8_t* p, std::uint64_t v, unsigned bytes)
{
    for (unsigned i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t GetLE(const std::uint8_t* p, unsigned bytes)
{
    std::uint64_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) v |= std::uint64_t(p[i]) << (8 * i);
    return v;
}

// Guards both the address and the flag. The flag is separate because an empty address can be a
// loaded one.
std::mutex g_addressMu;
bool g_addressLoaded = false;
std::string g_address;

} // namespace

YieldBlock MakeYieldBlock(const QString& issue, std::uint16_t kind, const std::uint8_t* value,
                          std::uint16_t selector, const PackedTime& moment)
{
    // Zeroing the block supplies the issue's terminating NUL, the gaps and whichever value field
    // stays unused.
    YieldBlock b{};
    PutLE(b.data() + YIELD_OFS_SELECTOR, selector, 2);
    const std::string narrow =
        WideToNarrow(std::u16string_view(reinterpret_cast<const char16_t*>(issue.utf16()), issue.size()));
    // At most 7 bytes, and never past an embedded NUL: the field stays one terminated text.
    const std::size_t n = std::min({narrow.size(), YIELD_ISSUE_CHARS, std::strlen(narrow.c_str())});
    std::memcpy(b.data() + YIELD_OFS_ISSUE, narrow.data(), n);
    std::uint64_t bits;
    // The double's bits go through an integer so that PutLE can fix their byte order.
    const double date = OleDateFromPackedTime(moment);
    std::memcpy(&bits, &date, sizeof bits);
    PutLE(b.data() + YIELD_OFS_MOMENT, bits, 8);
    PutLE(b.data() + YIELD_OFS_KIND, kind, 2);
    // The 8 value bytes are copied as they come, without conversion, so the caller must supply
    // them already packed. Each kind fills the field that is given; the wanted one stays zero.
    if (value && kind == YIELD_KIND_YIELD_WANTED) std::memcpy(b.data() + YIELD_OFS_PRICE, value, 8);
    if (value && kind == YIELD_KIND_PRICE_WANTED) std::memcpy(b.data() + YIELD_OFS_YIELD, value, 8);
    return b;
}

std::uint16_t YieldBlockSelector(const YieldBlock& block)
{
    return static_cast<std::uint16_t>(GetLE(block.data() + YIELD_OFS_SELECTOR, 2));
}

std::uint16_t YieldBlockKind(const YieldBlock& block)
{
    return static_cast<std::uint16_t>(GetLE(block.data() + YIELD_OFS_KIND, 2));
}

std::string YieldBlockIssue(const YieldBlock& block)
{
    const char* p = reinterpret_cast<const char*>(block.data() + YIELD_OFS_ISSUE);
    // The bound of 8 keeps the read inside the field even when a received block has no NUL there.
    return std::string(p, strnlen(p, 8));
}

double YieldBlockMoment(const YieldBlock& block)
{
    const std::uint64_t bits = GetLE(block.data() + YIELD_OFS_MOMENT, 8);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// ---- the service's address ----------------------------------------------------------------------

std::string ReadYieldServiceAddress(const ProfileFile& profile)
{
    std::u16string text = profile.GetString(u"ROOT", u"YieldServ", u"<.yield");
    std::string address = WideToNarrow(text);
    if (address.size() > YIELD_ADDRESS_CHARS) address.resize(YIELD_ADDRESS_CHARS);
    return address;
}

void LoadYieldServiceAddress()
{
    const std::string ini = QDir::current().filePath(QStringLiteral("QelGUI.ini")).toStdString();
    SetYieldServiceAddress(ReadYieldServiceAddress(ProfileFile(ini)));
}

void SetYieldServiceAddress(const std::string& address)
{
    std::lock_guard lock(g_addressMu);
    g_address = address.substr(0, YIELD_ADDRESS_CHARS);
    g_addressLoaded = true;
}

std::string YieldServiceAddress()
{
    {
        // The lock ends with this block because LoadYieldServiceAddress takes the same mutex
        // through SetYieldServiceAddress; holding it across that call would deadlock.
        std::lock_guard lock(g_addressMu);
        if (g_addressLoaded) return g_address;
    }
    LoadYieldServiceAddress();
    std::lock_guard lock(g_addressMu);
    return g_address;
}

// ---- request and reply --------------------------------------------------------------------------

int RequestYieldCalc(const QString& issue, std::uint16_t kind, const std::uint8_t* value, WindowId receiver,
                     std::uint16_t selector, CommServSession& session)
{
    PackedTime now;
    PackedTimeNow(now);
    const YieldBlock block = MakeYieldBlock(issue, kind, value, selector, now);
    const std::string address = YieldServiceAddress();
    CommServMsg message;
    CommServConstructMsg(&message);
    message.type = YIELD_REQUEST_TYPE;
    CommServSetMsgToAddress(&message, address.c_str());
    CommServMsgCompose(&message, "d", block.data(), static_cast<std::uint32_t>(block.size()));
    // The window id travels inside the context pointer itself, so there is no context object to
    // free if no reply comes.
    const int sent = session.AsynchSendMsg(&message, &OnYieldReply,
                                           reinterpret_cast<void*>(static_cast<std::uintptr_t>(receiver)));
    CommServDestructMsg(&message);
    return sent;
}

void OnYieldReply(CommServMsg* reply, void* context)
{
    if (!reply || CommServGetReplyError(reply)) return;
    // The exact length makes the copy below valid: 4 leading bytes plus the 48 of the block are
    // 52.
    if (!reply->body || reply->bodyLength != YIELD_REPLY_SIZE) return;
    const auto receiver = static_cast<WindowId>(reinterpret_cast<std::uintptr_t>(context));
    const WindowTarget* target = GetWindowTarget();
    // Posting needs an installed window target and a receiver that still exists, since the window
    // may have closed while the request was under way.
    if (receiver == 0 || !target || !target->IsWindow(receiver)) return;
    YieldBlock block;
    std::memcpy(block.data(), reply->body + 4, YIELD_BLOCK_SIZE);
    // A window that goes between the check and the post frees the payload there.
    PostToWindow(receiver, UM_YIELDREPLY, 0, 0, std::make_unique<PayloadOf<YieldBlock>>(block));
}
