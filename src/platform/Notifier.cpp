#include "Notifier.h"

#include "CodePage.h"

#include <atomic>
#include <cstdio>

namespace {

class StderrNotifier final : public Notifier {
public:
    BoxAnswer MessageBox(const std::u16string& text, const std::u16string& caption, BoxButtons buttons,
                         BoxIcon) override
    {
        std::fprintf(stderr, "[%s] %s\n", Utf16ToUtf8(caption).c_str(), Utf16ToUtf8(text).c_str());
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
