#pragma once
// The small list of dialogs and panels: a fixed-column header (FixedHeaderWnd, owner of the column
// set) over an embedded virtual list (child 1002) that shows one table cache. Hosts talk to the pane
// as if it were the list: its menu flags, view-rate menu, settings key and font are the list's.
#include "HeaderWnd.h"

#include <memory>

class DSTableBase;

class CListPaneWnd : public FixedHeaderWnd {
public:
    // Takes the column set over. The list gets the style less bit 0x2 (the drop target stays with
    // the pane) and the column set.
    CListPaneWnd(FixedColumnSet* columns, std::uint32_t style, QWidget* parent = nullptr);
    ~CListPaneWnd() override;

    // The embedded list.
    CFEListWnd* GetList() override { return list_; }

    // The table the list will show, kept until Create (not owned; it must outlive the pane).
    void SetTable(DSTableBase* table) { table_ = table; }
    // A table of the pane's own, deleted with it after the list has let go of it; opened Dynamic at
    // Create when it is not open yet.
    void AdoptTable(std::unique_ptr<DSTableBase> table);
    DSTableBase* GetTable() const { return table_; }

    // The stored table becomes the list's model, then the pane is placed under the parent with the
    // control id and created (list child 1002 below the header).
    void Create(QWidget* parent, int id, const QRect& rect = QRect());

    // Forwarded to the list.
    std::uint32_t GetMenuFlags() override;
    void SetMenuFlags(std::uint32_t bits) override;
    ViewRateMenu& GetRateMenu() override;
    QString GetSettingsKey() override;
    LogFont GetLogFont() override;

protected:
    // Subclasses with a list of their own kind (made with the style less 0x2, parent = the pane).
    CListPaneWnd(FixedColumnSet* columns, std::uint32_t style, QWidget* parent, CFEListWnd* list);

private:
    CFEListWnd* list_;
    DSTableBase* table_ = nullptr;
    std::unique_ptr<DSTableBase> ownTable_;
};

// Places a pane inside a frame rectangle of its host: inset by 2 at the left and top and by 3 at
// the right and bottom.
QRect ListPaneRectInFrame(const QRect& frame);
