/*
 * Connects the lower layers' interfaces to Qt objects that live as long as the program, and wraps
 * event delivery in a guard. InstallFramework hands out pointers to these objects and
 * UninstallFramework takes them back.
 */
#include "Framework.h"

#include "DSConnectionManager.h"
#include "DataModelPorts.h"
#include "DropAcceptTable.h"
#include "FeWindow.h"
#include "FontRecord.h"
#include "QtClipboard.h"
#include "UiGuard.h"
#include "UiServices.h"

namespace {
QtNotifier g_notifier;
QtClipboard g_clipboard;
ColorTableSource g_colors;
QtDataServerErrorSink g_errorSink;
} // namespace

void InstallFramework()
{
    SetWindowTarget(&FrameworkWindowTarget());
    SetNotifier(&g_notifier);
    SetClipboardTarget(&g_clipboard);
    InstallUniversalDataTransfer();
    SetColorSource(&g_colors);
    SetDataServerErrorSink(&g_errorSink);
    // The connection manager is asked for each time a source is made, not at installation.
    SetCurrencySourceFactory([] { return std::make_unique<CurrencyCacheSource>(TheDSConnectionManager()); });
    InstallFontSubstitutions();
}

void UninstallFramework()
{
    SetCurrencySourceFactory(nullptr);
    // This sink, and the colours, clipboard, notifier and window target below, are cleared only
    // while still the ones installed here, so a later replacement stays.
    if (GetDataServerErrorSink() == &g_errorSink)
        SetDataServerErrorSink(nullptr);
    if (&GetColorSource() == &g_colors)
        SetColorSource(nullptr);
    SetDSDataTransfer(nullptr);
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
