#pragma once
// The tab strip of the workstation: the main window's upper and lower strips and the minders derive
// from it. Each tab carries its page window; the strip shows one page at a time over its display
// area, routes commands to the shown page first, lets rows be dragged onto a tab (the tab under the
// cursor opens and its page takes the drop), and keeps its font ([Font] CFETabCtrl, or the key a
// subclass names) and help context like the other framework windows.
//
// Pages are children of the strip (InsertItem makes them so) but the strip does not decide their
// lifetime: the subclass that made a page deletes it; a page deleted early simply leaves its tab
// without a window.
#include "DropTarget.h"
#include "FeWindow.h"
#include "FontRecord.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

class CFEDataObject;
class DataTransferObject;
class QTabBar;
struct DropAcceptEntry;

class CFETabCtrl : public FeWindowOf<QWidget>, public CFEDropTarget {
public:
    explicit CFETabCtrl(int helpId = 0, QWidget* parent = nullptr);
    ~CFETabCtrl() override;

    // The creation (drop target, font from the profile), once; at the latest at the first show.
    void Create();
    bool IsCreated() const { return created_; }
    // The destruction (font to the profile), once; the destructor runs it when it was not run.
    void Destroy();

    // ---- tabs ----
    // Inserts a tab with its page (made a child of the strip, hidden until shown); returns its index.
    int InsertItem(int index, const QString& text, QWidget* page);
    int AddItem(const QString& text, QWidget* page) { return InsertItem(GetItemCount(), text, page); }
    bool DeleteItem(int index);
    int GetItemCount() const;
    int GetCurSel() const;
    QString GetItemText(int index) const;
    // The page of tab i; null for an index out of range or a page that is gone.
    QWidget* GetPage(int index) const;
    // The tab under a point of the strip, or -1.
    int HitTest(const QPoint& p) const;
    // The area the pages fill, in the strip's coordinates.
    QRect GetDisplayRect() const;
    // The strip's size whose display area is `page`: the labels' row and the frame added.
    QSize StripSizeFor(const QSize& page) const;
    QTabBar* TabBar() const { return bar_; }

    // ---- hooks ----
    // Shows the page of tab i, hides the pages of all other tabs and gives the focus to page i.
    virtual void ShowPage(int index);
    // Makes tab i current, then ShowPage(i).
    virtual void SelectTab(int index);
    virtual std::uint16_t GetCommandId();
    virtual QString GetTitle();
    // The tab under (x, y) becomes current; then the current page decides when it is a working
    // dialog (CFECurDlg); any other page refuses.
    bool CanAcceptData(const DataTransferObject* source, int keyState, int x, int y) override;
    // The current page's AcceptData when it is a working dialog, else 0.
    int AcceptData(const DataTransferObject* source, int keyState, int x, int y) override;
    // The key of the [Font] entry: "CFETabCtrl".
    virtual QString GetSettingsKey();
    virtual LogFont GetLogFont();

    int GetHelpId() const { return helpId_; }

    // The current page first (when it is a framework window); the paste command is decided by the
    // strip itself: a working dialog page's rule, else disabled.
    bool OnCmdMsg(unsigned id, CmdKind kind, CmdUI* ui) override;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

    LogFont& WindowFont() { return font_; }
    void ApplyFont();

private:
    void LayoutPages();
    bool OfferDrop(QDropEvent* e, bool drop);

    QTabBar* bar_;
    std::vector<QPointer<QWidget>> pages_; // in tab order
    int helpId_;
    LogFont font_;
    bool created_ = false;
    bool destroyed_ = false;
    QString createdKey_;
};
