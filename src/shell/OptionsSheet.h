#pragma once
// The program's options dialog: a modal sheet of up to twelve pages in a fixed order, and its two
// pages for the minders. Pages of the areas above the shell (quote retrieval, trade pane, order
// entry, customer filter, market making) come through RegisterOptionsPage; a position nobody
// registered is left out. The sheet opens on [Options] ActivePage and writes it back when it closes.
#include "FeWindow.h"
#include "PropertyPage.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class CStatus;
class ProfileFile;
class QDialogButtonBox;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;

inline constexpr unsigned ID_VIEW_OPTIONS = 5279;
inline constexpr int kOptionsSheetHelpId = 31;
// What the minder pages tell every window of the main window when applied (UM_OPTIONSCHANGED wparam).
inline constexpr unsigned kMarketMinderOptionsChanged = 5299;
inline constexpr unsigned kFirmMinderOptionsChanged = 5304;

// ---- Widget-free rules of the minder pages ----

// The market minder's tab names as the page shows them: one per line, each ended by "\n"; an empty
// stored name shows its number (from 1).
QString MarketMinderTabNamesText(const ProfileFile& profile);
// The names of an edited text: carriage returns dropped, a line feed or the end ends a name; a
// final line feed adds no empty name; an empty text has none.
QStringList ParseTabNames(const QString& text);
// A stored firm-minder tab count as the page shows it: 0 as 1, above 100 (taken unsigned) as 100.
int ClampFirmMinderTabs(int stored);
// Whether an entered firm-minder tab count may be applied (1 to 100).
bool FirmMinderTabsAllowed(int count);

// ---- The minder pages ----

class CMMPropPage : public PropertyPage {
public:
    static constexpr int kIdd = 5236;
    static constexpr int kTabNamesId = 5157;
    static constexpr int kColorTimeId = 5206;

    // Reads [MMinder] and [MM<i>] now.
    explicit CMMPropPage(QWidget* parent = nullptr);

    bool UpdateData(bool saveAndValidate) override;
    bool OnApply() override;

    QString TabNamesText() const { return names_; }
    int ColorTime() const { return colorTime_; }

private:
    QString names_;
    int colorTime_ = 300;
    QPlainTextEdit* namesEdit_ = nullptr;
    QLineEdit* timeEdit_ = nullptr;
};

class COQPropPage : public PropertyPage {
public:
    static constexpr int kIdd = 5242;
    static constexpr int kTabsId = 5165;
    static constexpr int kColorTimeId = 5206;

    // Reads [OwnQuotes] now.
    explicit COQPropPage(QWidget* parent = nullptr);

    bool UpdateData(bool saveAndValidate) override;
    bool OnApply() override;

    int NumTabs() const { return numTabs_; }
    int ColorTime() const { return colorTime_; }

private:
    int numTabs_ = 3;
    int colorTime_ = 300;
    QLineEdit* tabsEdit_ = nullptr;
    QLineEdit* timeEdit_ = nullptr;
};

// ---- Pages of other areas ----

// Positions (1 to 12) of the pages other areas give the sheet.
inline constexpr int kOptionsPageQuoteRetrieval = 3;
inline constexpr int kOptionsPageTradePane = 7;
inline constexpr int kOptionsPageBuySell = 9;
inline constexpr int kOptionsPageCustomerFilter = 10;
inline constexpr int kOptionsPageMarketMaking = 12;

// Makes a page for the sheet (parented by the sheet); its title is its window title.
using OptionsPageMaker = std::function<PropertyPage*(QWidget* parent)>;
void RegisterOptionsPage(int position, OptionsPageMaker maker);
void ClearOptionsPages(); // tests

// ---- The sheet ----

class COptionsSheet : public FeWindowOf<QDialog> {
public:
    // status: the main window's status line, for its page (none: the page is left out).
    explicit COptionsSheet(QWidget* parent = nullptr, CStatus* status = nullptr);
    ~COptionsSheet() override;

    int PageCount() const;
    PropertyPage* Page(int index) const;
    int ActivePage() const;
    void SetActivePage(int index);
    int HelpId() const { return helpId_; }

    // Applies every modified page; false (and that page shown) when one refuses.
    bool ApplyAll();
    // OK: apply, and close when every page agreed. Cancel: reset the pages and close.
    void accept() override;
    void reject() override;

protected:
    void done(int result) override;

private:
    void UpdateApplyButton();

    QTabWidget* tabs_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    std::vector<PropertyPage*> pages_;
    int helpId_ = 0;
    bool activeSaved_ = false;
};

// Runs the sheet modally over the main window (its options command).
void RunOptionsSheet(QWidget* parent, CStatus* status);
