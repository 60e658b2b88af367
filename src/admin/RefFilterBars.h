#pragma once
// The filter bars above the instrument, firm and workstation lists of the upper tab strip. Each
// change goes at once to the list window as a synchronous UM_NOTIFY (texts as `const QString*`,
// valid during the call); typed texts go after a pause of 700 ms. Nothing is kept between runs.
//
//   CIssueFilterDlg  36 chosen list name, 41 the check box (0 or 1), 40 the typed text
//   CFirmFilterDlg   37 address of the check box value, 39 the typed text; buttons 5641 limits,
//                    5642 import and 5643 export send UM_LIMITSCOMMAND / UM_LIMITSIMPORT / UM_LIMITSEXPORT
//   WksFilterBar     44 the five column texts joined by ";", its edits lying over their columns
#include "FeDialog.h"
#include "FeWindow.h"

#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>

class ColumnSet;
class DSTableBase;
class LookupComboBox;
class QCheckBox;
class QLineEdit;

inline constexpr unsigned UM_LIMITSCOMMAND = 0x4F7;
inline constexpr unsigned UM_LIMITSEXPORT = 0x4F8;
inline constexpr unsigned UM_LIMITSIMPORT = 0x4F9;

inline constexpr int kTypingPauseMs = 700;

// The typing pause of a bar: each change restarts it; when it ends the bar sends its text.
class TypingPause {
public:
    TypingPause(QObject* owner, std::function<void()> onElapsed);
    void Restart();
    bool Running() const { return timer_.isActive(); }
    // The pause ends now, as when the timer fires (nothing when it does not run).
    void Elapse();

private:
    QTimer timer_;
    std::function<void()> onElapsed_;
};

// ---- Instrument and firm bars ----

class CIssueFilterDlg : public CFECurDlg {
public:
    static constexpr int kIdd = 5934;
    static constexpr int kCheckId = 5342;
    static constexpr int kListComboId = 5137;
    static constexpr int kTextId = 5937;

    // lists: the registry's list sections (column 0 is the name); null: the program's list cache.
    explicit CIssueFilterDlg(QWidget* parent = nullptr, DSTableBase* lists = nullptr);
    ~CIssueFilterDlg() override;

    bool UpdateData(bool saveAndValidate) override;
    std::uint32_t CheckValue() const { return check_; }
    const QString& ListName() const { return listName_; }
    const QString& FilterText() const { return text_; }
    TypingPause& Pause() { return pause_; }

private:
    void Send(std::uintptr_t code, std::intptr_t lparam);

    std::uint32_t check_ = 1;
    QString text_;
    QString listName_;
    QCheckBox* checkBox_ = nullptr;
    LookupComboBox* lists_ = nullptr;
    QLineEdit* edit_ = nullptr;
    TypingPause pause_;
};

class CFirmFilterDlg : public CFECurDlg {
public:
    static constexpr int kIdd = 5935;
    static constexpr int kCheckId = 5342;
    static constexpr int kTextId = 5937;
    static constexpr int kLimitsId = 5641;
    static constexpr int kImportId = 5642;
    static constexpr int kExportId = 5643;

    explicit CFirmFilterDlg(QWidget* parent = nullptr);

    bool UpdateData(bool saveAndValidate);
    std::uint32_t CheckValue() const { return check_; }
    const QString& FilterText() const { return text_; }
    TypingPause& Pause() { return pause_; }

    // The three buttons (the file buttons ask for a file through the dialog service). The buttons
    // are disabled: the firm list does nothing with their messages.
    void OnLimits();
    void OnImport();
    void OnExport();

private:
    void Send(unsigned message, std::uintptr_t wparam, std::intptr_t lparam);

    std::uint32_t check_ = 1;
    QString text_;
    QCheckBox* checkBox_ = nullptr;
    QLineEdit* edit_ = nullptr;
    TypingPause pause_;
};

// The file filter of the limits import and export.
QString LimitsFileFilter();

// ---- Workstation bar ----

class WksFilterBar : public FeWidget {
public:
    static constexpr int kIdd = 5844;
    // Edit ids and the column titles they lie over, in the order of the filter text.
    static constexpr std::array<int, 5> kEditIds = {5650, 5651, 5110, 5111, 5112};
    static const QStringList& ColumnTitles();

    explicit WksFilterBar(QWidget* parent = nullptr);

    void SetColumns(ColumnSet* columns) { columns_ = columns; }
    // Moves each edit over its column; an edit whose column is not shown is hidden and emptied.
    void PlaceEdits();
    // The five texts joined by ";" (always four semicolons).
    QString FilterText() const;
    QLineEdit* Edit(int position) const { return edits_[static_cast<std::size_t>(position)]; }
    TypingPause& Pause() { return pause_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    ColumnSet* columns_ = nullptr;
    std::array<QLineEdit*, 5> edits_{};
    std::array<QString, 5> texts_;
    TypingPause pause_;
};

// Puts the three bars under the instrument, firm and workstation tabs.
void RegisterRefFilterBars();
