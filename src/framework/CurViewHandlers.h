#pragma once
// What a working window (CFECurWnd) and a working dialog (CFECurDlg) do alike, written once: the
// display currency's messages, the stop-orders switch, the colour and currency-list notices, the
// rate menu's commands, paste, the items they add to menus and their context menu, and the paint
// that falls back to the default currency when a value meets an undefined rate.
//
// Both classes keep the same state under the same names (flags_, rate_, stopOrdersView_) and
// befriend CurViewShared. Where they differ they answer through members of their own:
//   TakesViewCurrency()   whether UM_SETVIEWCURRENCY / UM_RESETCURRENCY are taken
//   ApplyBackground(c)    the background colour of the current currency
//   CanPaste()            whether Edit > Paste is enabled
//   ForwardsMenuRequest() whether a request for the own item goes on to the children first
// and InstallHandlers takes the answer to an options notice other than the colours'.
#include "FeWindow.h"
#include "Menus.h"
#include "ResourceIds.h"
#include "UiGuard.h"
#include "ViewRate.h"
#include "XHandle.h"

#include <QMenu>
#include <QString>

#include <cstdint>
#include <memory>

struct CurViewShared {
    // The code a message carries (a null pointer is the empty code).
    static QString CodeOf(std::uintptr_t wparam)
    {
        const auto* code = reinterpret_cast<const QString*>(wparam);
        return code ? *code : QString();
    }

    // The exception code of a value that met an undefined rate.
    static constexpr std::uint32_t kUndefinedRateCode = 2;

    // The first steps of creation, once: the drop target, joining the currency list's notices and
    // the settings key the destruction saves under. False when the window was created before.
    template <class W>
    static bool BeginCreate(W& w)
    {
        if (w.created_)
            return false;
        w.created_ = true;
        if (w.flags_ & FEW_DROPTARGET)
            w.setAcceptDrops(true);
        GetViewRateSource().Join(w.Id());
        w.joined_ = true;
        w.createdKey_ = w.GetSettingsKey();
        return true;
    }

    // Leaves the currency list's notices, once.
    template <class W>
    static void LeaveRateNotices(W& w)
    {
        if (!w.joined_)
            return;
        w.joined_ = false;
        GetViewRateSource().Leave(w.Id());
    }

    template <class W>
    static COLORREF BackgroundOf(W& w)
    {
        return (w.flags_ & FEW_RATE) ? w.GetRateColor(w.GetViewCurrency()) : GetSysColor(COLOR_BTNFACE);
    }

    // Before a window's own handling of a message: the colour notices (UM_OPTIONSCHANGED with
    // 57649, sent after the colour options were applied) make the window take its background again.
    // Done here rather than by a message handler, which a window may replace with its own.
    template <class W>
    static void RereadColors(W& w, const FeMessage& m)
    {
        if (m.message == UM_OPTIONSCHANGED && m.wparam == ID_ALL_COLORS_CHANGED) {
            w.ApplyBackground(BackgroundOf(w));
            w.Redraw();
        }
    }

    template <class W>
    static void InstallHandlers(W& w, std::intptr_t otherOptionsAnswer)
    {
        w.HandleMessage(UM_SETVIEWCURRENCY, [&w](FeMessage& m) -> std::intptr_t {
            return w.TakesViewCurrency() ? w.OnSetViewCurrency(CodeOf(m.wparam)) : 0;
        });
        w.HandleMessage(UM_RESETCURRENCY, [&w](FeMessage& m) -> std::intptr_t {
            if (m.wparam == 0 || !w.GetViewRate().IsUndefined() || !w.TakesViewCurrency())
                return 0;
            return w.OnSetViewCurrency(CodeOf(m.wparam));
        });
        w.HandleMessage(UM_GETVIEWCURRENCY,
                        [&w](FeMessage&) { return reinterpret_cast<std::intptr_t>(&w.GetViewCurrency()); });
        w.HandleMessage(UM_BUILDMENU, [&w](FeMessage& m) {
            return w.OnBuildMenu(reinterpret_cast<QMenu*>(m.wparam), static_cast<std::uint32_t>(m.lparam));
        });
        w.HandleMessage(UM_SETSTOPORDERSVIEW, [&w](FeMessage& m) -> std::intptr_t {
            const bool show = m.wparam != 0;
            if (!w.IsStopOrdersCapable() || show == w.stopOrdersView_)
                return 0;
            w.stopOrdersView_ = show;
            if (w.HasParentWindow())
                SendFeMessage(w.parentWidget(), UM_SETSTOPORDERSVIEW, m.wparam);
            SendToDescendants(&w, UM_SETSTOPORDERSVIEW, m.wparam, 0, false);
            return 1;
        });
        // The colours themselves are re-read by OnMessage (RereadColors), whatever handler a window
        // installs for this message.
        w.HandleMessage(UM_OPTIONSCHANGED, [otherOptionsAnswer](FeMessage& m) -> std::intptr_t {
            return m.wparam == ID_ALL_COLORS_CHANGED ? 1 : otherOptionsAnswer;
        });
        w.HandleMessage(UM_CURRENCYLISTCHANGED, [&w](FeMessage&) -> std::intptr_t {
            CurrencyListNoticeTaken(w.Id());
            w.rate_.Refresh(GetViewRateSource());
            // The currency's colour may be new too (the colour table learns currencies as they come).
            w.ApplyBackground(BackgroundOf(w));
            w.Redraw();
            return 1;
        });

        if (w.flags_ & FEW_RATE) {
            w.HandleCommandRange(ViewRateMenu::FirstCommand, ViewRateMenu::LastCommand, [&w](unsigned id) {
                const QString code = w.GetRateMenu().GetName(id);
                SendFeMessage(&w, UM_SETVIEWCURRENCY, reinterpret_cast<std::uintptr_t>(&code));
            });
            w.HandleUpdateRange(ViewRateMenu::FirstCommand, ViewRateMenu::LastCommand, [&w](CmdUI& ui) {
                ui.SetRadio(w.GetRateMenu().GetName(ui.id) == w.GetViewCurrency());
            });
        }
        // Only a window that can show stop orders takes the switch; any other passes it on, so the
        // menu item reaches a window it works in or shows disabled.
        if (w.IsStopOrdersCapable())
            w.HandleCommand(ID_VIEW_STOP_ORDERS,
                            [&w] { SendFeMessage(&w, UM_SETSTOPORDERSVIEW, w.stopOrdersView_ ? 0 : 1); });
        w.HandleCommand(ID_EDIT_PASTE, [&w] { w.OnPaste(); });
        w.HandleUpdate(ID_EDIT_PASTE, [&w](CmdUI& ui) { ui.Enable(w.CanPaste()); });
    }

    // UM_BUILDMENU: the own command (once, though the request may come twice), the rate items and
    // the stop-orders switch, as the request bits and the window's own menu flags ask.
    template <class W>
    static std::intptr_t BuildMenu(W& w, QMenu* menu, std::uint32_t bits)
    {
        if (!menu)
            return 1;
        bits |= w.GetMenuFlags();
        if (bits & BUILDMENU_OWNITEM) {
            if (w.ForwardsMenuRequest())
                SendToDescendants(&w, UM_BUILDMENU, reinterpret_cast<std::uintptr_t>(menu),
                                  static_cast<std::intptr_t>(bits), false);
            const std::uint16_t id = w.GetCommandId();
            if (id == ViewRateMenu::SeparatorId)
                AppendSeparator(menu, id);
            else if (id != 0xFFFF && !FindMenuItem(menu, id))
                AppendMenuItem(menu, id, w.GetTitle());
        }
        if ((w.flags_ & FEW_RATE) && (bits & BUILDMENU_RATEBITS))
            w.GetRateMenu().FillMenu(bits & BUILDMENU_RATEBITS, menu);
        if ((bits & BUILDMENU_STOPORDERS) && w.IsStopOrdersCapable()) {
            QAction* item = AppendMenuItem(menu, ID_VIEW_STOP_ORDERS, QStringLiteral("View Stop Orders"));
            item->setCheckable(true);
            item->setChecked(w.stopOrdersView_);
        }
        return 1;
    }

    // The context menu's resource with the window's items added; popup is its first sub-menu, the one
    // shown. Null when the resource is missing.
    template <class W>
    static std::unique_ptr<QMenu> BuildContextMenu(W& w, QMenu*& popup)
    {
        popup = nullptr;
        std::unique_ptr<QMenu> menu = LoadMenuResource(w.ContextMenuId(), &w);
        if (!menu)
            return nullptr;
        popup = SubMenuAt(menu.get(), 0);
        if (!popup)
            return nullptr;
        if (w.flags_ & FEW_RATE)
            SendFeMessage(&w, UM_BUILDMENU, reinterpret_cast<std::uintptr_t>(popup), BUILDMENU_ADDRATES);
        if (w.IsStopOrdersCapable())
            SendFeMessage(&w, UM_BUILDMENU, reinterpret_cast<std::uintptr_t>(popup), BUILDMENU_STOPORDERS);
        w.AdjustContextMenu(popup);
        return menu;
    }

    // Builds and tracks the context menu; the command runs through the main window's routing, which
    // reaches the active window (the window's own routing when there is no main window).
    template <class W>
    static unsigned ShowContextMenu(W& w, const QPoint& globalPos)
    {
        QMenu* popup = nullptr;
        std::unique_ptr<QMenu> menu = BuildContextMenu(w, popup);
        if (!menu)
            return 0;
        FeWindow* main = AsFeWindow(GetMainWidget());
        return TrackPopupMenu(popup, globalPos, main ? *main : static_cast<FeWindow&>(w));
    }

    // Paints under the UI guard; a value that met an undefined rate sets the default currency back,
    // other faults go on to the last-chance box.
    template <class W, class Paint>
    static void PaintGuarded(W& w, Paint&& paint)
    {
        GuardUi([&] {
            try {
                paint();
            } catch (const XHandle& x) {
                if (x.GetCode() != kUndefinedRateCode)
                    throw;
                w.SetViewRate(QString());
            }
        });
    }

};
