#pragma once
// The lower tab strip: the order-entry and administration dialogs of the main window's second pane.
// It works like the upper strip (TabUpWnd.h) with plain labels, dialog pages made from their forms,
// and no windows below the pages; activating a tab first lets the pane give the strip its height.
#include "TabUpWnd.h"

class CTabLoWnd : public vorna::detail::TabStrip {
public:
    explicit CTabLoWnd(QWidget* parent = nullptr);
    ~CTabLoWnd() override;

    int Create(QWidget* parent, const QRect& rect, int controlId);

    TabEntry CreateTab(const QString& title, int position) override;
    // Lets the pane fit the strip's height (the fit hook with true), then selects the label and
    // puts the focus in the page's first field.
    void ActivateTab(const QString& title) override;
    // The row's height: the tallest page's preferred size with its label (the widest page's width).
    QSize GetRequiredSize();
    // What the shown page truly needs, with the labels and frame: its layout's minimum (a page
    // without a layout: its preferred size). The strip's minimum follows it, so one page's width
    // or height never makes another scroll.
    QSize ShownPageMinimum();
    // The width the widest page truly needs, with the frame: the pane's minimum width, so every
    // page fits across in the room the main window gives the pane.
    int WidestPageMinimum();
    // What a page truly needs without the strip's labels and frame.
    static QSize PageMinimum(QWidget* page);
    // Sets the strip's minimum to ShownPageMinimum(); showing a page and a page's layout change do.
    void UpdateMinimum();

    // Codes 1 " Quote Update  ", 2 " Trade Report ", 3 " Sell Order  ", 4 " Buy Order  ",
    // 5 " Communications  ", 6 " News  ": activates the page and hands it the item. 1 when the page
    // exists and took the item; 0 otherwise (so the upper strip can still take it).
    static int OpenTabWithItem(int code, CTabLoWnd* strip, CFEDataObject* item);

    // The pane's hooks: fit the strip's row (FitUpperRow) and lay the pane out again after a Tabs
    // Order (RestoreLayout).
    void SetFitHook(std::function<void(bool)> hook) { fit_ = std::move(hook); }
    void SetRestoreLayoutHook(std::function<void()> hook) { restoreLayout_ = std::move(hook); }

    bool RunTabsOrder() override;

    // The strip is scrolled up by `y` pixels in the area around it: the labels stay at the top of
    // what shows, over the page, so a tall page scrolls under them and they never leave the view.
    void SetLabelsTop(int y);
    int LabelsTop() const { return labelsTop_; }

protected:
    void ShowPage(int index) override;
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void PlaceLabels();

    int labelsTop_ = 0;

    std::function<void(bool)> fit_;
    std::function<void()> restoreLayout_;
};

// Pane 2's activation callback for an opened alert: the lower strip first, then the upper. 1 when a
// tab took the item.
int OpenTabWithItemInPane(int code, CTabLoWnd* lower, CTabUpWnd* upper, CFEDataObject* item);
