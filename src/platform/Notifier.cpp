/*
 * Keeps the current notifier and decides which button answers a box by default. GetNotifier
 * returns the installed object or, when none is set, a fallback that prints to standard error and
 * mostly answers through DefaultBoxAnswer, which searches the list from BoxButtonsOf.
 */
#include "Notifier.h"

#include "CodePage.h"

#include <atomic>
#include <cstdio>

namespace {

class StderrNotifier final : public Notifier {
public:
    BoxAnswer MessageBox(const std::u16string& text, const std::u16string& caption, BoxButtons buttons, BoxIcon,
                         std::optional<BoxAnswer> defaultButton) override
    {
        std::fprintf(stderr, "[%s] %s\n", Utf16ToUtf8(caption).c_str(), Utf16ToUtf8(text).c_str());
        // Nobody can answer: a retry would come back at once, so that box is cancelled.
        if (buttons == BoxButtons::RetryCancel && !defaultButton)
            return BoxAnswer::Cancel;
        return DefaultBoxAnswer(buttons, defaultButton);
    }
};

StderrNotifier g_default;
// Not owned: the installer must keep the object alive while it can still be used.
std::atomic<Notifier*> g_notifier{nullptr};

} // namespace

// The arrays are static, so the returned pointer stays valid.
const BoxAnswer* BoxButtonsOf(BoxButtons buttons, int& count)
{
    static constexpr BoxAnswer ok[] = {BoxAnswer::Ok};
    static constexpr BoxAnswer okCancel[] = {BoxAnswer::Ok, BoxAnswer::Cancel};
    static constexpr BoxAnswer yesNo[] = {BoxAnswer::Yes, BoxAnswer::No};
    static constexpr BoxAnswer yesNoCancel[] = {BoxAnswer::Yes, BoxAnswer::No, BoxAnswer::Cancel};
    static constexpr BoxAnswer retryCancel[] = {BoxAnswer::Retry, BoxAnswer::Cancel};
    switch (buttons) {
    case BoxButtons::OkCancel: count = 2; return okCancel;
    case BoxButtons::YesNo: count = 2; return yesNo;
    case BoxButtons::YesNoCancel: count = 3; return yesNoCancel;
    case BoxButtons::RetryCancel: count = 2; return retryCancel;
    case BoxButtons::Ok: break;
    }
    count = 1;
    return ok;
}

// A named button the box lacks is ignored: YesNo with Cancel named gives Yes.
BoxAnswer DefaultBoxAnswer(BoxButtons buttons, std::optional<BoxAnswer> defaultButton)
{
    int count = 0;
    const BoxAnswer* all = BoxButtonsOf(buttons, count);
    if (defaultButton)
        for (int i = 0; i < count; ++i)
            if (all[i] == *defaultButton) return *defaultButton;
    return all[0];
}

Notifier& GetNotifier()
{
    Notifier* n = g_notifier.load(std::memory_order_acquire);
    return n ? *n : g_default;
}

// Release pairs with the acquire in GetNotifier, so a thread that sees the pointer also sees the
// finished object.
void SetNotifier(Notifier* notifier) { g_notifier.store(notifier, std::memory_order_release); }
