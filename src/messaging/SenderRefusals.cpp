#include "SenderRefusals.h"

#include "Log.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr std::size_t kMaxSenders = 64;

bool SameAddress(const std::string& a, const char* b)
{
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::u16string Number(std::uint64_t n)
{
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

} // namespace

SenderRefusals::SenderRefusals(std::u16string what, std::u16string why) : what_(std::move(what)), why_(std::move(why)) {}

std::u16string SenderRefusals::Printable(const char* sender)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::u16string out;
    const char* s = sender ? sender : "";
    for (std::size_t i = 0; s[i] && i < 255; ++i) {
        const auto ch = static_cast<unsigned char>(s[i]);
        if (ch >= 0x20 && ch < 0x7F && ch != '\\') {
            out += static_cast<char16_t>(ch);
        } else {
            out += u"\\x";
            out += static_cast<char16_t>(kHex[ch >> 4]);
            out += static_cast<char16_t>(kHex[ch & 15]);
        }
    }
    return out;
}

void SenderRefusals::Count(const char* sender, std::int64_t nowMs)
{
    const char* s = sender ? sender : "";
    std::lock_guard lock(mutex_);
    if (pending_.load(std::memory_order_relaxed) == 0) {
        firstMs_ = nowMs;
        senders_.clear();
        moreSenders_ = false;
    }
    lastMs_ = nowMs;
    if (std::none_of(senders_.begin(), senders_.end(), [s](const std::string& a) { return SameAddress(a, s); })) {
        if (senders_.size() < kMaxSenders) senders_.emplace_back(s, strnlen(s, 255));
        else moreSenders_ = true;
    }
    pending_.fetch_add(1, std::memory_order_release);
}

void SenderRefusals::Flush(std::int64_t nowMs, bool force)
{
    if (pending_.load(std::memory_order_acquire) == 0) return;
    std::u16string line;
    {
        std::lock_guard lock(mutex_);
        const std::uint64_t count = pending_.load(std::memory_order_relaxed);
        if (count == 0) return;
        if (!force && nowMs - lastMs_ < QuietMs && nowMs - firstMs_ < MaxMs) return;
        // "Dropped Data-Server events: 200 from "BRKA@TRADER" in 0.3 s: not from ..."
        line = u"Dropped " + what_ + u": " + Number(count) + u" from ";
        for (std::size_t i = 0; i < senders_.size() && i < NamedSenders; ++i) {
            if (i) line += u", ";
            line += u"\"" + Printable(senders_[i].c_str()) + u"\"";
        }
        if (senders_.size() > NamedSenders || moreSenders_)
            line += u" and " + std::u16string(moreSenders_ ? u"more than " : u"") +
                    Number(senders_.size() - NamedSenders) + u" other senders";
        const std::int64_t spanMs = std::max<std::int64_t>(0, lastMs_ - firstMs_);
        line += u" in " + Number(static_cast<std::uint64_t>(spanMs / 1000)) + u"." +
                Number(static_cast<std::uint64_t>(spanMs % 1000 / 100)) + u" s: " + why_;
        pending_.store(0, std::memory_order_release);
        senders_.clear();
        moreSenders_ = false;
    }
    WriteLog(line);
}
