#pragma once
// The font, print and warning pages of the options sheet, and the register of the working windows
// whose fonts the font page sets.
#include "FontRecord.h"
#include "OptionPagesPrint.h"
#include "PropertyPage.h"

#include <QString>
#include <QStringList>

#include <map>

class CFECurWnd;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

// Form ids of the pages and their controls.
inline constexpr int IDD_FONT_PAGE = 5816;
inline constexpr int IDD_PRINT_PAGE = 1050;
inline constexpr int IDD_WARNING_PAGE = 5926;
inline constexpr int IDC_FONT_WINDOWS = 5534;
inline constexpr int IDC_FONT_PREVIEW = 5537;
inline constexpr int IDC_FONT_CHOOSE = 1009;
inline constexpr int IDC_FONT_DEFAULT = 5521;
inline constexpr int IDC_PRINT_SEPARATOR = 1040;
inline constexpr int IDC_PRINT_FACE = 1010;
inline constexpr int IDC_PRINT_SIZE = 1011;
inline constexpr int IDC_PRINT_FILENAME = 1008;
inline constexpr int IDC_PRINT_TO_FILE = 1007;
inline constexpr int IDC_PRINT_HARDCOPY = 1012;
inline constexpr int IDC_PRINT_BROWSE = 1002;
inline constexpr int IDC_PRINT_FONT = 1009;
inline constexpr int IDC_SHOW_WARNING = 5922;

// Display title -> working window, program-wide, in ascending ordinal order of the titles. Entries
// are never removed, but they hold the window weakly: a closed window is found as none.
namespace FontWindowMap {
void Enter(const QString& title, CFECurWnd* window);
// The live window of the title; none for a closed window, and for an absent title (which is then
// entered without a window).
CFECurWnd* Find(const QString& title);
QStringList Names();
} // namespace FontWindowMap

// The preview text of a font: the face, ", Bold" from weight 700, the italic mark, ", " and the size
// in points (the height taken at dpi dots per inch).
QString FontPreviewText(const LogFont& font, int dpi = 96);

class CFontPage : public PropertyPage {
public:
    explicit CFontPage(QWidget* parent = nullptr);

    // The entry selected in the list changed.
    void OnSelChange();
    // Button 1009: the font dialog on the preview font.
    void OnChooseFont();
    // Button 5521: the program's user-interface font.
    void OnDefaultFont();
    // Sets the edited fonts into the windows that still exist; the modified flag stays set.
    bool OnApply() override;

    const LogFont& PreviewFont() const { return preview_; }
    const std::map<QString, LogFont>& EditedFonts() const { return edited_; }
    QListWidget* WindowList() const { return list_; }
    QString PreviewText() const { return FontPreviewText(preview_); }

private:
    QString SelectedName() const;

    QListWidget* list_;
    QWidget* previewBox_;
    std::map<QString, LogFont> edited_;
    LogFont preview_;
};

class CPrintPropPage : public PropertyPage {
public:
    explicit CPrintPropPage(QWidget* parent = nullptr);

    bool UpdateData(bool saveAndValidate) override;
    // Button 1002: the export file.
    void OnBrowse();
    // Button 1009: the print font.
    void OnChooseFont();
    bool OnApply() override;

    const PrintOptions& Options() const { return options_; }

private:
    void OnControlChanged();

    PrintOptions options_;
    QLineEdit* separator_;
    QLineEdit* face_;
    QLineEdit* size_;
    QLineEdit* filename_;
    QCheckBox* toFile_;
    QCheckBox* hardcopy_;
};

class CWarningPropPage : public PropertyPage {
public:
    explicit CWarningPropPage(QWidget* parent = nullptr);

    bool UpdateData(bool saveAndValidate) override;
    bool OnApply() override;
    int ShowWarning() const { return showWarning_; }

private:
    int showWarning_;
    QCheckBox* check_;
};
