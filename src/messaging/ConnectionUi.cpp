/*
 * Keeps the connection's user-interface object and two window ids in atomics, so any thread can
 * read them; g_defaultUi answers while no other object is set.
 */
#include "ConnectionUi.h"

#include <atomic>

namespace {
ConnectionUi g_defaultUi;
std::atomic<ConnectionUi*> g_ui{nullptr};
std::atomic<WindowId> g_mainWindow{0};
std::atomic<WindowId> g_progressDialog{0};
} // namespace

ConnectionUi& GetConnectionUi()
{
    ConnectionUi* ui = g_ui.load(std::memory_order_acquire);
    return ui ? *ui : g_defaultUi;
}

// Stores the pointer without taking ownership, so the object must outlive its use; null brings
// back g_defaultUi.
void SetConnectionUi(ConnectionUi* ui) { g_ui.store(ui, std::memory_order_release); }

void SetMainWindow(WindowId window) { g_mainWindow.store(window); }
WindowId GetMainWindow() { return g_mainWindow.load(); }
void SetStartupProgressDialog(WindowId window) { g_progressDialog.store(window); }
WindowId GetStartupProgressDialog() { return g_progressDialog.load(); }
