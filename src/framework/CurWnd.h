#pragma once
// The working window: the base of every window of the program that is not a dialog (panes, tab
// pages, grids, minders, lists, header windows). It gives them one behaviour: a settings key, a
// window font kept in the profile, a display currency inherited from the parent and passed on to the
// children, a background that follows that currency, a context menu collected from the window and
// the framework, a stop-orders view switch, a help context id, and rows taken from the clipboard or
// a drop through an accept table.
//
// Messages (wparam / lparam / answer):
//   UM_SETVIEWCURRENCY   const QString* code (null = "") / - / 1
//   UM_RESETCURRENCY     const QString* code / - / 1 when taken (only while the rate is undefined)
//   UM_GETVIEWCURRENCY   - / - / const QString* of the window's currency code
//   UM_BUILDMENU         QMenu* / request bits (BUILDMENU_...) / 1
//   UM_SETHELPID         help id / - / 1 when it changed
//   UM_SETSTOPORDERSVIEW 1 show, 0 hide / - / 1 when it changed (stop-orders capable windows only)
//   UM_OPTIONSCHANGED    57649 (all colours) / - / 1
//   UM_ACTIVEWINDOW      sent to the main window: 0 / window id stores the active window;
//                        1 / - answers the stored window id
#include "DropTarget.h"
#include "FeWindow.h"
#include "FontRecord.h"
#include "ViewRate.h"

#include <QMenu>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class CFEDataObject;
class DataTransferObject;
class QDropEvent;
class QPainter;
struct DropAcceptEntry;

// The program runs in test mode (the start-up switch): every working window shows menu 1210.
void SetFrameworkTestMode(bool on);
bool IsFrameworkTestMode();

// A drag entering or moving over a drop target, or a drop on it: a copy when canAccept takes the
// data at the point, then, on a drop, accept gets it. Runs inside the UI guard.
using DropQuery = std::function<int(const DataTransferObject*, int keyState, int x, int y)>;
void HandleDropTargetEvent(QDropEvent* e, const DropQuery& canAccept, const DropQuery& accept = {});
// The key state of a drag or drop, as the drop target reports it (button and modifier bits).
int KeyStateOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

class CFECurWnd : public FeWindowOf<QWidget>, public CFEDropTarget {
public:
    // flags: the window kind flags (FEW_...).
    explicit CFECurWnd(std::uint32_t flags, QWidget* parent = nullptr);
    ~CFECurWnd() override;

    // ---- Creation and destruction steps ----
    // What the window's creation does, once: the drop target (FEW_DROPTARGET), joining the currency
    // list's notices, LoadFont, the initial view rate of a window that is not a rate root, the
    // background colour, then the window's own steps (OnCreate). Call it when the window is built
    // and placed under its parent; a window shown before does it at its first show. Later calls do
    // nothing. This is the one creation path: the tab strips, the panes and the tests all take it.
    void Create();
    bool IsCreated() const { return created_; }
    // What the window's destruction does, once: SaveFont, leaving the currency notices. The
    // destructor runs it when it was not run (then with the base class's font saving under the key
    // the window had when it was created), so subclasses with their own saving call it themselves.
    void Destroy();

    // ---- Hooks ----
    // The window's own creation steps (children, models, timers, listeners), run once by Create
    // after the framework's steps.
    virtual void OnCreate();
    // The colour of a currency: the item of that name in the colour table's currency group.
    virtual COLORREF GetRateColor(const QString& code);
    // Whether the window has something to show (a pane is made only then).
    virtual bool HasContent();
    // Invalidates the whole window (without erasing).
    virtual void Redraw();
    // Draws the content; the painter carries the window font. Called under the paint guard.
    virtual void PaintContent(QPainter& painter);
    // The command that shows this window, offered in menus; 0xFFFF for none.
    virtual std::uint16_t GetCommandId();
    // The menu text of that command.
    virtual QString GetTitle();
    // The last hook before a context menu shows.
    virtual void AdjustContextMenu(QMenu* popup);
    virtual QSize GetPreferredSize();
    // Bits ORed into every UM_BUILDMENU request this window handles.
    virtual std::uint32_t GetMenuFlags();
    virtual void SetMenuFlags(std::uint32_t bits);
    virtual ViewRateMenu& GetRateMenu();
    // The key of the window's profile entries; "" keeps the font out of the profile.
    virtual QString GetSettingsKey();
    virtual LogFont GetLogFont();
    // [Font] <settings key>: false when the key or entry is empty or the entry does not parse.
    virtual bool LoadFont();
    virtual bool SaveFont();
    // The data exchange towards (false) or from (true) the controls; run after a paste took rows.
    virtual bool UpdateData(bool saveAndValidate);

    // ---- Plain operations ----
    std::uint32_t GetFlags() const { return flags_; }
    bool IsStopOrdersCapable() const { return (flags_ & FEW_STOPORDERS) != 0; }
    bool GetStopOrdersView() const { return stopOrdersView_; }
    int GetHelpId() const { return helpId_; }
    COLORREF GetBackgroundColor() const { return rate_.Background(); }
    const CurRate& GetViewRate() const { return rate_.Rate(); }
    const QString& GetViewCurrency() const { return rate_.Rate().GetCurrency(); }

    // Once created: sends UM_SETVIEWCURRENCY to itself; before: applies the code at once.
    void SetViewRate(const QString& code);
    // True when the rate changed (empty code = the default currency; "" always without FEW_RATE).
    bool ApplyViewRate(const QString& code);
    bool HasParentWindow() const;
    // The parent is no framework window: the window keeps its own rate.
    bool IsRateRoot() const;
    // The parent's currency for a window that is not a rate root; "" otherwise.
    QString GetInitialRate() const;
    // [ViewRate] <settings key>, for the subclasses that are rate roots: LoadViewRate sets the stored
    // currency (the default one when none is stored), SaveViewRate writes the current one.
    void LoadViewRate();
    void SaveViewRate();

    // Replaces the window font (null: nothing) and repaints.
    void SetWindowFont(const LogFont* font);

    // The colour notices re-read the background before the window's own handling.
    std::intptr_t OnMessage(FeMessage& m) override;

    // Help for the window: the help contents for id -1, else the help id's topic.
    void ShowWindowHelp();

    // The context menu's resource: 1210 in test mode, 1216 with FEW_LISTMENU, else 1057.
    unsigned ContextMenuId() const;
    // The context menu's resource loaded with the window's items added (the popup is its first
    // sub-menu, the one shown); null when the resource is missing.
    std::unique_ptr<QMenu> BuildContextMenu(QMenu*& popup);
    // Builds and tracks the context menu at a global position; the command runs through the main
    // window's routing (this window's when there is no main window). Returns the command or 0.
    unsigned ShowContextMenu(const QPoint& globalPos);

    // The main window's active working window.
    static void SetActiveFEWindow(QWidget* window);
    static QWidget* GetActiveFEWindow();
    // The default display currency (first entry of the base-currency list, or "").
    static QString GetDefaultViewRate();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

    LogFont& WindowFont() { return font_; }

private:
    friend struct CurViewShared;
    std::intptr_t OnSetViewCurrency(const QString& code);
    std::intptr_t OnBuildMenu(QMenu* menu, std::uint32_t bits);
    void OnFontDialog();
    void OnPaste();
    bool TakesViewCurrency() const;
    bool CanPaste();
    bool ForwardsMenuRequest() const;
    void ApplyBackground(COLORREF color);
    void SaveFontOnDestroy();

    std::uint32_t flags_;
    std::uint32_t menuFlags_ = 0;
    int helpId_ = 0;
    ViewRateState rate_;
    ViewRateMenu rateMenu_;
    bool stopOrdersView_;
    LogFont font_;
    bool created_ = false;
    bool destroyed_ = false;
    bool joined_ = false;
    QString createdKey_; // the settings key at creation, for the destructor's saving
};

// Sends UM_BUILDMENU with BUILDMENU_OWNITEM to the window and then to all its descendants (the main
// window's pane menu); nothing for a null window.
void BuildMenuOfTree(QWidget* window, QMenu* menu);
