#pragma once
// The dialog bases of the workstation. Every dialog that lives inside the main window (editor
// pages, order entry, detail headers, filter bars) or is opened from it derives from one of three
// stacked bases:
//   CFEHelpDlg  a dialog with a help context id, passed to all its children, opened with F1;
//   CFEDlg      a part of the main window rather than a free dialog: Enter and Escape close
//               nothing, the main window's accelerators work while a control of the dialog has the
//               focus, it reports itself as the main window's active working window, and copy and
//               paste go to the focused edit control;
//   CFECurDlg   a CFEDlg with everything a working window has (settings key, view rate with its
//               background colour, rate and stop-orders menu items, pasted and dropped rows) and the
//               request cycle (RequestCycle.h).
//
// Messages answered by CFECurDlg are those of CFECurWnd (CurWnd.h); UM_SETVIEWCURRENCY is taken
// only by rate-aware dialogs (FEW_RATE).
#include "CurWnd.h"
#include "DropTarget.h"
#include "FeWindow.h"
#include "FontRecord.h"
#include "RequestCycle.h"
#include "ViewRate.h"

#include <QDialog>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class CFEDataObject;
class DataTransferObject;
class QMenu;
class QPainter;
struct DropAcceptEntry;

// Dialog forms by template id. A form builder creates the controls of a dialog (with their ids,
// SetControlId) inside the given widget; CreateFromTemplate uses it.
using DialogFormBuilder = std::function<bool(QWidget* dialog)>;
void RegisterDialogForm(unsigned templateId, DialogFormBuilder builder);
bool HasDialogForm(unsigned templateId);
// Builds the form into the dialog; false when no form is registered or the builder failed.
bool BuildDialogForm(unsigned templateId, QWidget* dialog);

class CFEHelpDlg : public FeWindowOf<QDialog> {
public:
    explicit CFEHelpDlg(QWidget* parent = nullptr);

    int GetHelpId() const { return helpId_; }
    // Help for the dialog: the help contents for -1, else the id's topic.
    void ShowDialogHelp();

protected:
    bool event(QEvent* e) override;
    int helpId_ = 0; // -1: no topic
};

class CFEDlg : public CFEHelpDlg {
public:
    explicit CFEDlg(QWidget* parent = nullptr);
    ~CFEDlg() override;

    // Enter and Escape (and the buttons that accept or reject) end here; the base does nothing, so
    // an embedded dialog is never closed by them. A modal subclass ends itself with EndDialog.
    virtual void OnOK();
    virtual void OnCancel();
    void EndDialog(int result) { QDialog::done(result); }

    // Clears the main window's active working window when it is this dialog (at destruction).
    void LeaveActiveWindow();

    // Whether a key is one of the main window's accelerators (the keys of its actions).
    static bool IsMainAccelerator(const QKeyCombination& key);

    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    // The context menu's resource: 1210 in test mode, else 1057.
    virtual unsigned ContextMenuId() const;

    // The copy and paste commands on the focused control.
    void OnEditCopy();
    void OnEditPaste();
    bool CanEditCopy() const;
    bool CanEditPaste() const;
};

class CFECurDlg : public CFEDlg, public RequestClient, public CFEDropTarget {
public:
    // flags: the window kind flags (FEW_RATE, FEW_DROPTARGET, FEW_STOPORDERS_ON/OFF).
    // With a parent the dialog is a child widget of it (a pane of a window), not a window.
    explicit CFECurDlg(std::uint32_t flags, QWidget* parent = nullptr);
    ~CFECurDlg() override;

    // A child widget of its parent (a pane), and a dialog window only when run modally.
    void setVisible(bool visible) override;

    // ---- Creation and destruction steps ----
    // The creation: drop target (FEW_DROPTARGET), joining the currency list's notices, the initial
    // view rate (a rate root reads [ViewRate] <settings key>; any other dialog takes its parent's
    // currency; the default currency when there is none) and the background. Runs once, at the
    // latest when the dialog is first shown.
    void Create();
    bool IsCreated() const { return created_; }
    // The destruction: a rate root writes [ViewRate] <settings key>; leaves the currency notices and
    // the active window. Runs once; the destructor runs it when it was not run.
    void Destroy();

    // ---- Hooks ----
    virtual COLORREF GetRateColor(const QString& code);
    virtual bool HasContent();
    // Repaints the dialog and its children (rate-aware dialogs only).
    virtual void Redraw();
    virtual void PaintContent(QPainter& painter);
    virtual std::uint16_t GetCommandId();
    virtual QString GetTitle();
    virtual void AdjustContextMenu(QMenu* popup);
    // Called after a left click took the focus.
    virtual int OnClickActivate(int code);
    // The request cycle with the dialog's compose and reply hooks (ComposeRequest, HandleReply of
    // RequestClient), under the wait cursor.
    virtual int SendRequest(int kind);
    virtual QSize GetPreferredSize();
    virtual std::uint32_t GetMenuFlags();
    virtual void SetMenuFlags(std::uint32_t bits);
    // Builds the modeless dialog from its form as a child of the parent and creates it; false when
    // there is no such form.
    virtual bool CreateFromTemplate(unsigned templateId, QWidget* parent);
    // The key of the dialog's [ViewRate] entry.
    virtual QString GetSettingsKey();

    // ---- Plain operations ----
    std::uint32_t GetFlags() const { return flags_; }
    bool IsStopOrdersCapable() const { return (flags_ & FEW_STOPORDERS) != 0; }
    bool GetStopOrdersView() const { return stopOrdersView_; }
    COLORREF GetBackgroundColor() const { return rate_.Background(); }
    const CurRate& GetViewRate() const { return rate_.Rate(); }
    const QString& GetViewCurrency() const { return rate_.Rate().GetCurrency(); }
    ViewRateMenu& GetRateMenu() { return rateMenu_; }

    void SetViewRate(const QString& code);
    bool ApplyViewRate(const QString& code);
    bool HasParentWindow() const;
    bool IsRateRoot() const;
    // The parent's currency, or the default currency when the parent answers nothing.
    QString GetInitialRate() const;

    // The font record and font object are the subclasses' own; the base keeps them only.
    LogFont& FontRecord() { return fontRecord_; }

    // The data exchange towards (false) or from (true) the controls; run after pasted rows.
    virtual bool UpdateData(bool saveAndValidate);

    unsigned ContextMenuId() const override;
    // The colour notices re-read the background before the dialog's own handling.
    std::intptr_t OnMessage(FeMessage& m) override;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    friend struct CurViewShared;
    std::intptr_t OnSetViewCurrency(const QString& code);
    std::intptr_t OnBuildMenu(QMenu* menu, std::uint32_t bits);
    void ApplyBackground(COLORREF color);
    void OnPaste();
    bool TakesViewCurrency() const;
    bool CanPaste();
    bool ForwardsMenuRequest() const;

    std::uint32_t flags_;
    std::uint32_t menuFlags_ = 0;
    ViewRateState rate_;
    ViewRateMenu rateMenu_;
    bool stopOrdersView_;
    LogFont fontRecord_;
    bool created_ = false;
    bool destroyed_ = false;
    bool joined_ = false;
    bool rateRootAtCreate_ = false;
    QString createdKey_;
};
