#pragma once
// The colour page of the options sheet: edits a private copy of the program's colour table (pick a
// group, an item and a colour; reset a group to its built-in colours; load, save and delete colour
// schemes). Nothing reaches the running windows until Apply, which copies the colours into the
// program's table, tells every window below the main window to re-read its colours and stores them.
#include "ColorSchemes.h"
#include "ColorTable.h"
#include "PropertyPage.h"

#include <QPointer>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

// Form and control ids of the page.
inline constexpr int IDD_COLOR_PAGE = 1047;
inline constexpr int IDC_COLOR_GROUPS = 1045;
inline constexpr int IDC_COLOR_ITEMS = 1015;
inline constexpr int IDC_COLOR_SAMPLE = 1020;
inline constexpr int IDC_COLOR_CHOOSE = 1003;
inline constexpr int IDC_COLOR_RESET = 1036;
inline constexpr int IDC_COLOR_SCHEMES = 1008;
inline constexpr int IDC_COLOR_SAVE = 1043;
inline constexpr int IDC_COLOR_DELETE = 1005;

class CQelColorPropPage : public PropertyPage {
public:
    // Takes the working copy of theColorTable now (empty without a program table).
    explicit CQelColorPropPage(QWidget* parent = nullptr);
    ~CQelColorPropPage() override;

    // Where Apply's notice goes (its descendants); without one, the application's main window.
    void SetMainWindow(QWidget* mainWindow) { mainWindow_ = mainWindow; }

    // The built-in colours into table's current groups (nothing without a program table).
    virtual void LoadBuiltInScheme(CColorTableBase& table);
    // The profile's colours into table's current groups.
    virtual void LoadCurrentScheme(CColorTableBase& table);

    void FillGroupList();
    void FillItemList();
    void FillSchemeBox();
    // The handlers of the controls.
    void OnGroupChanged();
    void OnItemChanged();
    void OnChooseColor();
    void OnResetGroup();
    void OnSchemeChanged();
    void OnSaveScheme();
    void OnDeleteScheme();

    bool OnApply() override;
    // Cancel: the selected group of the working copy back to its built-in colours (the copy is
    // discarded with the page).
    void OnReset() override;

    // The sample's colour: the selected item's, else the button face.
    COLORREF SampleColor() const;
    const CColorTableBase& WorkingCopy() const { return working_; }
    CColorTableBase& WorkingCopy() { return working_; }
    const ColorSchemes& Schemes() const { return schemes_; }
    // Position of the selected item in the selected group's items; -1 for none.
    int SelectedItem() const { return selectedItem_; }
    QString SelectedGroup() const;

    QListWidget* GroupList() const { return groups_; }
    QListWidget* ItemList() const { return items_; }
    QLabel* Sample() const { return sample_; }
    QPushButton* ChooseButton() const { return choose_; }
    QPushButton* ResetButton() const { return reset_; }
    QComboBox* SchemeBox() const { return schemeBox_; }

private:
    CColorGroup* FindWorkingGroup(const QString& name) const;
    void RepaintSample();
    void ShowError(const QString& text);

    CColorTableBase working_;
    ColorSchemes schemes_;
    int selectedItem_ = -1;
    QPointer<QWidget> mainWindow_;

    QListWidget* groups_;
    QListWidget* items_;
    QLabel* sample_;
    QPushButton* choose_;
    QPushButton* reset_;
    QComboBox* schemeBox_;
    QPushButton* save_;
    QPushButton* delete_;
};
