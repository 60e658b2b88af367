#include "Notifier.h"

#include <atomic>
#include <cstdio>

namespace {

std::string ToUtf8(const std::u16string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

class StderrNotifier final : public Notifier {
public:
    BoxAnswer MessageBox(const std::u16string& text, const std::u16string& caption, BoxButtons buttons,
                         BoxIcon) override
    {
        std::fprintf(stderr, "[%s] %s\n", ToUtf8(caption).c_str(), ToUtf8(text).c_str());
        switch (buttons) {
        case BoxButtons::YesNo:
        case BoxButtons::YesNoCancel:
            return BoxAnswer::Yes;
        case BoxButtons::RetryCancel:
            return BoxAnswer::Cancel;
        default:
            return BoxAnswer::Ok;
        }
    }
};

StderrNotifier g_default;
std::atomic<Notifier*> g_notifier{nullptr};

} // namespace

Notifier& GetNotifier()
{
    Notifier* n = g_notifier.load(std::memory_order_acquire);
    return n ? *n : g_default;
}

void SetNotifier(Notifier* notifier) { g_notifier.store(notifier, std::memory_order_release); }
