#pragma once
// The property pages that edit one copy of an alert definition: a page per kind (price change,
// price level, news words, market maker, gain or loss, quote activity) and the action page every
// kind has. The pages share CIssueOrGroupPicker, which names one instrument (or firm) or a group
// and opens the group dialogs.
#include "AlertItem.h"
#include "IssueGroups.h"

#include <QDialog>
#include <QWidget>

#include <vector>

class CAlertsDataEnv;
class DSTableBase;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
struct AlertGroupSources;

// One instrument or firm, or a group of them, for a FilterSelection.
class CIssueOrGroupPicker {
public:
    struct Controls {
        QComboBox* item = nullptr;        // the codes of the table (editable: a typed name is kept)
        QComboBox* group = nullptr;       // group names; null when the page has none
        QLineEdit* description = nullptr; // the chosen item's description
        QLineEdit* members = nullptr;     // the chosen group's members; may be null
        QRadioButton* itemRadio = nullptr; // item (index 0) or group (index 1); null: always an item
        QRadioButton* groupRadio = nullptr;
    };

    CIssueOrGroupPicker(QWidget* page, const QString& label, FilterSelection& selection, const GroupSource& source,
                        std::vector<FilterSelection>& groups, DSTableBase& table, Controls controls);

    // The codes of the table (not empty, not starting with '-' or '+'), the group names, then the
    // selection shown.
    void Fill();
    // The item chosen in the item combo: its description, mode 0.
    void ApplyItem();
    // The group chosen in the group combo: its members, mode 1.
    void ApplyGroup();
    // Saving: the selection from the controls (mode 0 the item text, 1 the group with its members,
    // otherwise none).
    void Save();
    // The group list dialog; on OK the program-wide groups are replaced at once.
    void EditGroups();
    // The group list dialog's run (tests replace it): true on OK with the groups and the chosen name.
    std::function<bool(std::vector<FilterSelection>& groups, QString& chosen)> runGroups;

    const Controls& Widgets() const { return c_; }
    FilterSelection& Selection() { return selection_; }

private:
    void FillGroups();
    void ShowMode();

    QWidget* page_;
    QString label_;
    FilterSelection& selection_;
    const GroupSource& source_;
    std::vector<FilterSelection>& groups_;
    DSTableBase& table_;
    Controls c_;
};

// What every page has: the definition copy it edits and where its lists come from.
class CAlertPage : public QWidget {
public:
    CAlertPage(CAlertItem& alert, CAlertsDataEnv& env, const AlertGroupSources& sources, const QString& title);
    // Shows the definition (once, when the sheet opens).
    virtual void Load() = 0;
    // Writes the controls into the definition (the sheet's OK); false with a message when a value
    // cannot be taken (the sheet stays open).
    virtual bool Save(QString& error) = 0;
    QString Title() const { return title_; }

protected:
    CAlertItem& alert_;
    CAlertsDataEnv& env_;
    const AlertGroupSources& sources_;
    QString title_;
};

// The page of a kind (1 to 6) or null for another kind; the action page.
CAlertPage* MakeAlertKindPage(CAlertItem& alert, CAlertsDataEnv& env, const AlertGroupSources& sources);
CAlertPage* MakeAlertActionPage(CAlertItem& alert, CAlertsDataEnv& env, const AlertGroupSources& sources);

// The sheet: caption "<kind name> Alert", the kind page and the action page over a copy.
// What the price change page says when OK would make an alert that can never fire.
inline constexpr const char* kNoInstrumentText = "Choose the instrument or the group whose price is watched.";
inline constexpr const char* kNoPriceText = "Tick at least one price to watch: Last trade, Best bid or Best ask.";

class CAlertSheet final : public QDialog {
public:
    CAlertSheet(CAlertItem& alert, CAlertsDataEnv& env, const AlertGroupSources& sources, QWidget* parent);
    const std::vector<CAlertPage*>& Pages() const { return pages_; }
    void accept() override;
    // Tests replace the message box of a value that cannot be taken.
    std::function<void(const QString&)> warn;

private:
    std::vector<CAlertPage*> pages_;
};

// Decimal text of a numeric edit: digits with at most one point, at most `digits` significant
// digits before and `decimals` after it; group separators (blanks, commas) are dropped. Empty
// stays empty. False for anything else.
bool NormalizeAlertNumber(const QString& shown, int digits, int decimals, QString& plain);
// The text of an instrument's price for a reference (Last Trade, High, Low, Open, Close, Current
// Bid, Current Ask); empty when the reference is unknown.
QString AlertReferencePrice(const struct AlertIssueRow& row, std::int32_t reference);
