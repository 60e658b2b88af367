#pragma once
// Menus and accelerators from the resource library, edited by command id. Every item's QAction
// carries its command id as data. A menu bound to a command target runs the target's update handlers
// before each (sub-)menu shows and routes the chosen command through the target.
#include "FeWindow.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <memory>

// A popup menu whose sub-menus are the resource's top-level entries (so "its first popup" is
// SubMenuAt(menu, 0)); null when the resource is missing.
std::unique_ptr<QMenu> LoadMenuResource(unsigned id, QWidget* parent = nullptr);
// Fills a menu bar with the resource's top-level entries; false when the resource is missing.
bool LoadMenuBar(QMenuBar* bar, unsigned id);

QMenu* SubMenuAt(QMenu* menu, int position);
QMenu* SubMenuAt(QMenuBar* bar, int position);

// 0 for items without a command (separators without an id, sub-menus).
unsigned CommandIdOf(const QAction* action);
// The item with a command id; sub-menus are searched too.
QAction* FindMenuItem(QMenu* menu, unsigned id);
QAction* AppendMenuItem(QMenu* menu, unsigned id, const QString& text);
QAction* AppendSeparator(QMenu* menu, unsigned id = 0);
QMenu* AppendPopup(QMenu* menu, const QString& text);
// Takes an item out of the menu. An item the menu owns is deleted only once control is back in the
// running event loop, so an item that Qt is about to trigger (menus edited from aboutToHide) stays
// valid until it has been.
void DiscardMenuAction(QMenu* menu, QAction* action);
// Removes every item with the id from the menu (not its sub-menus) as DiscardMenuAction does; false
// when none was there.
bool DeleteMenuItem(QMenu* menu, unsigned id);
bool EnableMenuItem(QMenu* menu, unsigned id, bool enable);
bool CheckMenuItem(QMenu* menu, unsigned id, bool check);

// Applies a command state to an item.
void ApplyCmdUI(QAction* action, const CmdUI& ui);
// Runs the update handlers for the menu's own command items.
void UpdateMenu(QMenu* menu, FeWindow& target);

// Binds a menu bar or popup to a command target (by its id: a target that is gone does nothing).
void BindMenu(QMenuBar* bar, FeWindow& target);
void BindMenu(QMenu* menu, FeWindow& target);

// Shows a bound popup at a global position and runs the chosen command; returns its id or 0.
unsigned TrackPopupMenu(QMenu* menu, const QPoint& globalPos, FeWindow& target);

// Installs the accelerator table of a resource on a window: each key runs its command through the
// target when the command is enabled. False when the resource is missing.
bool InstallAccelerators(QWidget* window, unsigned id, FeWindow& target);
