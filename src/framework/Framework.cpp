#include "Framework.h"

#include "FeWindow.h"
#include "FontRecord.h"
#include "QtClipboard.h"
#include "UiGuard.h"
#include "UiServices.h"

namespace {
QtNotifier g_notifier;
QtClipboard g_clipboard;
} // namespace

void InstallFramework()
{
    SetWindowTarget(&FrameworkWindowTarget());
    SetNotifier(&g_notifier);
    SetClipboardTarget(&g_clipboard);
    InstallFontSubstitutions();
}

void UninstallFramework()
{
    if (GetClipboardTarget() == &g_clipboard)
        SetClipboardTarget(nullptr);
    if (&GetNotifier() == &g_notifier)
        SetNotifier(nullptr);
    if (GetWindowTarget() == &FrameworkWindowTarget())
        SetWindowTarget(nullptr);
}

FeApplication::FeApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool FeApplication::notify(QObject* receiver, QEvent* event)
{
    return GuardUiResult<bool>([&] { return QApplication::notify(receiver, event); }, false);
}
