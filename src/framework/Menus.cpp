/*
 * Builds menus, menu bars and keyboard shortcuts from resource definitions and ties their items to
 * the commands of a window. A menu does not hold its window: it looks for the nearest bound object
 * up its parent chain, at the moment it opens or an item is chosen. BindMenu on the bar or the
 * outermost menu therefore serves the submenus below it, and may come after loading. Opening a
 * menu refreshes its items from QueryCommand; choosing one runs ExecuteCommand. Shortcuts bypass
 * that lookup and carry their window's id themselves.
 */
#include "Menus.h"

#include "ResourceLibrary.h"

#include <QActionGroup>

namespace {

const char* const kTargetProperty = "vornaCommandTarget";

// The command target of a menu: the nearest object up the parent chain that was bound.
FeWindow* TargetOf(QObject* menu)
{
    // The walk ends at the first bound object, even if its window id no longer finds a window;
    // bindings further up are not tried.
    for (QObject* o = menu; o; o = o->parent()) {
        const QVariant v = o->property(kTargetProperty);
        if (v.isValid())
            return FindFeWindow(v.toULongLong());
    }
    return nullptr;
}

// Every menu made here runs its target's update handlers before it shows.
void WatchShow(QMenu* menu)
{
    // Without a target the items keep the state they had.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        if (FeWindow* t = TargetOf(menu))
            UpdateMenu(menu, *t);
    });
}

QMenu* NewMenu(const QString& title, QWidget* parent)
{
    auto* m = new QMenu(title, parent);
    WatchShow(m);
    return m;
}

void Fill(QMenu* menu, const std::vector<MenuItemDef>& items)
{
    for (const MenuItemDef& item : items) {
        switch (item.kind) {
        case MenuItemDef::Kind::Command:
            AppendMenuItem(menu, item.id, item.text);
            break;
        case MenuItemDef::Kind::Separator:
            AppendSeparator(menu, item.id);
            break;
        case MenuItemDef::Kind::Popup:
            Fill(AppendPopup(menu, item.text), item.items);
            break;
        }
    }
}

// The radio group of an item: the items between two separators of its menu form one group, so a
// menu can mark one choice in each of its sections.
QActionGroup* RadioGroupOf(QMenu* menu, QAction* action)
{
    // Example: with the items A, separator, B, C, A gets group vornaRadio0 and B and C share
    // vornaRadio1. The section is counted afresh on each call, so it follows separators added or
    // removed since.
    int section = 0;
    for (QAction* a : menu->actions()) {
        if (a == action) break;
        if (a->isSeparator()) ++section;
    }
    const QString name = QStringLiteral("vornaRadio%1").arg(section);
    auto* group = menu->findChild<QActionGroup*>(name, Qt::FindDirectChildrenOnly);
    if (!group) {
        group = new QActionGroup(menu);
        group->setObjectName(name);
        // Optional exclusivity also allows a section in which nothing is marked.
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    }
    return group;
}

// A chosen item runs its command through the target of its menu.
void RunOnTrigger(QAction* a)
{
    QObject::connect(a, &QAction::triggered, a, [a] {
        // Id and target are read at the time of the click, so a later setData or BindMenu takes
        // effect.
        const unsigned id = CommandIdOf(a);
        if (FeWindow* t = id ? TargetOf(a) : nullptr)
            ExecuteCommand(*t, id);
    });
}

} // namespace

std::unique_ptr<QMenu> LoadMenuResource(unsigned id, QWidget* parent)
{
    const auto* items = FindMenuResource(id);
    if (!items)
        return nullptr;
    // With a parent, the menu is also its QObject child: the returned pointer must be destroyed or
    // released before the parent goes.
    std::unique_ptr<QMenu> menu(NewMenu(QString(), parent));
    Fill(menu.get(), *items);
    return menu;
}

bool LoadMenuBar(QMenuBar* bar, unsigned id)
{
    const auto* items = FindMenuResource(id);
    if (!items || !bar)
        return false;
    // Entries are added behind those already in the bar; nothing is cleared first.
    for (const MenuItemDef& item : *items) {
        if (item.kind == MenuItemDef::Kind::Popup) {
            QMenu* m = NewMenu(item.text, bar);
            Fill(m, item.items);
            bar->addMenu(m);
        } else if (item.kind == MenuItemDef::Kind::Command) {
            QAction* a = bar->addAction(item.text);
            a->setData(item.id);
            RunOnTrigger(a);
        } else {
            bar->addSeparator();
        }
    }
    return true;
}

QMenu* SubMenuAt(QMenu* menu, int position)
{
    // Positions count from 0 and include separators and plain items; a position holding no submenu
    // gives null.
    if (!menu || position < 0 || position >= menu->actions().size())
        return nullptr;
    return menu->actions().at(position)->menu();
}

QMenu* SubMenuAt(QMenuBar* bar, int position)
{
    if (!bar || position < 0 || position >= bar->actions().size())
        return nullptr;
    return bar->actions().at(position)->menu();
}

unsigned CommandIdOf(const QAction* action)
{
    // 0 stands for "no command": a null action, a submenu entry, or an item without a numeric id.
    if (!action || action->menu())
        return 0;
    bool ok = false;
    const uint id = action->data().toUInt(&ok);
    return ok ? id : 0;
}

QAction* FindMenuItem(QMenu* menu, unsigned id)
{
    if (!menu)
        return nullptr;
    // Searches depth first, so an item inside an earlier submenu wins over a later one at this
    // level. Id 0 finds nothing.
    for (QAction* a : menu->actions()) {
        if (CommandIdOf(a) == id && id != 0)
            return a;
        if (QAction* inner = FindMenuItem(a->menu(), id))
            return inner;
    }
    return nullptr;
}

QAction* AppendMenuItem(QMenu* menu, unsigned id, const QString& text)
{
    QAction* a = menu->addAction(text);
    a->setData(id);
    RunOnTrigger(a);
    return a;
}

QAction* AppendSeparator(QMenu* menu, unsigned id)
{
    QAction* a = menu->addSeparator();
    if (id)
        a->setData(id);
    return a;
}

QMenu* AppendPopup(QMenu* menu, const QString& text)
{
    // The submenu must be a child of its menu, otherwise TargetOf could not climb from it to the
    // bound object.
    QMenu* sub = NewMenu(text, menu);
    menu->addMenu(sub);
    return sub;
}

void DiscardMenuAction(QMenu* menu, QAction* action)
{
    if (!menu || !action)
        return;
    menu->removeAction(action);
    // Qt may still be about to trigger the item: a menu that closes on a click tells its
    // aboutToHide listeners (which edit menus) before it activates the chosen action. So the action
    // lives on until control returns to the event loop that is running now.
    if (action->parent() == menu)
        action->deleteLater();
}

bool DeleteMenuItem(QMenu* menu, unsigned id)
{
    if (!menu)
        return false;
    bool any = false;
    // Removes every match at this level, not inside submenus. actions() returns a copy, so
    // removing does not disturb the loop. Id 0 matches separators without an id.
    for (QAction* a : menu->actions()) {
        if (!a->menu() && CommandIdOf(a) == id) {
            DiscardMenuAction(menu, a);
            any = true;
        }
    }
    return any;
}

bool EnableMenuItem(QMenu* menu, unsigned id, bool enable)
{
    QAction* a = FindMenuItem(menu, id);
    // In a menu with a target this lasts until the next opening, when UpdateMenu sets the state
    // again.
    if (a)
        a->setEnabled(enable);
    return a != nullptr;
}

bool CheckMenuItem(QMenu* menu, unsigned id, bool check)
{
    QAction* a = FindMenuItem(menu, id);
    if (a) {
        a->setCheckable(check);
        a->setChecked(check);
    }
    return a != nullptr;
}

void ApplyCmdUI(QAction* action, const CmdUI& ui)
{
    action->setEnabled(ui.enabled);
    if (ui.radio) {
        if (auto* menu = qobject_cast<QMenu*>(action->parent()))
            action->setActionGroup(RadioGroupOf(menu, action));
    } else {
        action->setActionGroup(nullptr);
    }
    action->setCheckable(ui.checked || ui.radio);
    action->setChecked(ui.checked);
    if (ui.hasText)
        action->setText(ui.text);
}

void UpdateMenu(QMenu* menu, FeWindow& target)
{
    for (QAction* a : menu->actions()) {
        // Submenus refresh themselves when they open, through their own aboutToShow connection.
        if (a->isSeparator() || a->menu())
            continue;
        if (const unsigned id = CommandIdOf(a))
            ApplyCmdUI(a, QueryCommand(target, id));
    }
}

void BindMenu(QMenuBar* bar, FeWindow& target)
{
    bar->setProperty(kTargetProperty, QVariant::fromValue<qulonglong>(target.Id()));
}

void BindMenu(QMenu* menu, FeWindow& target)
{
    menu->setProperty(kTargetProperty, QVariant::fromValue<qulonglong>(target.Id()));
}

unsigned TrackPopupMenu(QMenu* menu, const QPoint& globalPos, FeWindow& target)
{
    if (!menu)
        return 0;
    BindMenu(menu, target);
    // The chosen item has already run its command through its triggered signal when exec returns.
    // The returned id is for information, 0 when the menu was dismissed; a caller that executed it
    // would run the command twice.
    QAction* chosen = menu->exec(globalPos);
    return CommandIdOf(chosen);
}

bool InstallAccelerators(QWidget* window, unsigned id, FeWindow& target)
{
    const auto* table = FindAcceleratorResource(id);
    if (!table || !window)
        return false;
    // The shortcuts keep the id rather than a reference, because the target may be gone when a key
    // is pressed.
    const WindowId targetId = target.Id();
    for (const AcceleratorDef& def : *table) {
        auto* a = new QAction(window);
        a->setShortcut(def.key);
        a->setShortcutContext(Qt::WindowShortcut);
        a->setData(def.id);
        window->addAction(a);
        QObject::connect(a, &QAction::triggered, window, [targetId, cmd = def.id] {
            FeWindow* t = FindFeWindow(targetId);
            // No menu opening refreshes these actions, so whether the command is enabled is asked
            // at each key press.
            if (t && QueryCommand(*t, cmd).enabled)
                ExecuteCommand(*t, cmd);
        });
    }
    return true;
}
