#pragma once
// Combo and list boxes whose items are one column of a table cache: they fill themselves from the
// table, follow its changes, jump to an item as the user types its first letters, and show the
// descriptions of a comma-separated list of codes in a pop-up.
//
// Threads: the table's listeners run on the messaging thread inside the Data-Server lock. Here they
// only post UM_NOTIFY (21 refill, 42 reset) to the control's window id, at most one of each code at a
// time; every refill and every read of the table runs on the user-interface thread under the lock.
#include "FeWindow.h"
#include "TableListener.h"

#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class DSTableBase;
class QKeyEvent;

// UM_NOTIFY codes of the lookup controls (21, NOTIFY_REFILL, refills).
inline constexpr std::uintptr_t NOTIFY_EMPTY_ITEM = 22; // answers a const QString* to the empty-item text
inline constexpr std::uintptr_t NOTIFY_TABLE_RESET = 42;

// Control notifications travel to the parent as WM_COMMAND with the control id in the low and the
// code in the high 16 bits (a parent handles them as that command id).
inline constexpr unsigned CBN_SELCHANGE_CODE = 1;
constexpr unsigned ControlNotifyCommand(int controlId, unsigned code)
{
    return (code << 16) | (static_cast<unsigned>(controlId) & 0xFFFFu);
}
// Posts the notification of a control to its parent window; false when the parent is no framework
// window.
bool PostControlNotify(QWidget* control, unsigned code);

// The typed prefix expires this long after the last key.
inline constexpr std::int64_t kTypeAheadMs = 1500;
// The description pop-up closes by itself after this long.
inline constexpr int kDescriptionPopupMs = 10000;

namespace vorna::detail {

// The typed prefix of a typing search, on the program's clock.
class TypeAhead {
public:
    // Appends c to the prefix (a new prefix when the last key is kTypeAheadMs old) and asks find for
    // the first item that begins with it. Found: the index. Not found: -1 and c is taken off again.
    int Key(QChar c, const std::function<int(const QString& prefix)>& find);
    const QString& Prefix() const { return prefix_; }
    void Clear() { prefix_.clear(); }

private:
    QString prefix_;
    std::int64_t lastKeyMs_ = 0;
};

// What the table's listener may touch: the window id and which notices are on their way.
struct FollowState {
    WindowId window = 0;
    bool resetAsTableReset = false; // reset notices post 42 instead of 21
    std::atomic<bool> refillPending{false};
    std::atomic<bool> resetPending{false};
};
extern const TableListener LookupFollowListener;

// The texts of a column in row order (empty ones too), read under the table's lock.
QStringList ReadTableColumn(DSTableBase& table, int column, const char* source);

// The character a key press adds to the typing search, or nothing when the key keeps its normal
// handling (F1, Ctrl, Enter, Esc; with spaceIsKey also the space bar; keys that give no single
// character). Letters A to Z give their capital.
std::optional<QChar> TypeAheadChar(const QKeyEvent& e, bool spaceIsKey);

} // namespace vorna::detail

// The descriptions of the comma-separated codes of a text: each code trimmed, found as a prefix of a
// row key (case-insensitive, from row 0) and described by the column's text of that row; a code
// without a row, or an empty one, gets three blanks. Reads the table under its lock.
QStringList DescribeCodes(DSTableBase& table, int descriptionColumn, const QString& text);

// The description pop-up of a control: a borderline tool window at the control's bottom-right corner
// with one line per description, closed after kDescriptionPopupMs, on loss of focus or by the next one.
class DescriptionPopup {
public:
    ~DescriptionPopup();
    void Show(QWidget* control, const QStringList& descriptions);
    void Close();
    QLabel* Window() const { return label_; }

private:
    QPointer<QLabel> label_;
};

// The Descriptions menu of a box whose items its owner fills (not a lookup box of its own): a right
// press in the box or its edit opens the lookup controls' menu instead of the edit's own, and its
// entry describes the codes of the box's text from a column of the table (asked for at each use;
// null: nothing to describe). Owned by the box.
class LookupDescriptions final : public QObject {
public:
    LookupDescriptions(QComboBox* box, std::function<DSTableBase*()> table, int descriptionColumn);

    // Command 1063: the descriptions of the codes of the box's text.
    void Show();
    const DescriptionPopup& Popup() const { return popup_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QComboBox* box_;
    std::function<DSTableBase*()> table_;
    int descriptionColumn_;
    DescriptionPopup popup_;
};

// The beep of a typed character that matches no item. The default is the dialog service's beep;
// the voice program's beep can be put here.
void SetLookupBeep(std::function<void()> beep);

// ---- Combo boxes ----

// Typing search and exact finds over a combo box.
class LookupComboBoxBase : public FeWindowOf<QComboBox> {
public:
    explicit LookupComboBoxBase(QWidget* parent = nullptr);

    // The item equal to text case-sensitively, searching after start and wrapping (-1: from the
    // top); -1 when none.
    int FindExact(int start, const QString& text) const;
    // Selects that item (or clears the selection) and answers its index or -1.
    int SelectExact(int start, const QString& text);
    // Selects the first item that begins with text (case-insensitive); otherwise clears the
    // selection and, when editable, shows the text.
    void SelectPrefixOrSetText(const QString& text);
    // Item order of sorted combos: case-insensitive, by the user's locale.
    static int CompareItem(const QString& a, const QString& b);

    const QString& TypedPrefix() const { return typeAhead_.Prefix(); }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    vorna::detail::TypeAhead typeAhead_;
};

// A combo that runs a step each time its list opens (a group box reloads its names).
class DropDownLookupCombo final : public LookupComboBoxBase {
public:
    DropDownLookupCombo(QWidget* parent, std::function<void()> onDropDown)
        : LookupComboBoxBase(parent), onDropDown_(std::move(onDropDown))
    {
    }
    void showPopup() override
    {
        if (onDropDown_) onDropDown_();
        LookupComboBoxBase::showPopup();
    }

private:
    std::function<void()> onDropDown_;
};

// Items are one column of a table; optional empty item " "; follows the table while focused.
class LookupComboBox : public LookupComboBoxBase {
public:
    LookupComboBox(DSTableBase* table, int itemColumn, int descriptionColumn, QWidget* parent = nullptr);
    ~LookupComboBox() override;

    virtual void Refill();
    virtual QString EmptyItemText() const { return QStringLiteral(" "); }
    // Exchanges the table; a control that follows for life moves its listener and refills.
    void SetSource(DSTableBase* table);
    DSTableBase* Source() const { return table_; }

    void SetAddEmptyItem(bool on) { addEmptyItem_ = on; }
    bool AddEmptyItem() const { return addEmptyItem_; }
    void SetRefillWhenFocused(bool on) { refillWhenFocused_ = on; }
    bool FollowsForLife() const { return followsForLife_; }
    bool IsFollowing() const { return joined_; }

    // Command 1063: the descriptions of the codes of the window text.
    void ShowDescriptions();
    const DescriptionPopup& Popup() const { return popup_; }

protected:
    // For the children that follow the table from construction to destruction.
    void FollowForLife(bool resetAsTableReset);
    void Join();
    void Leave();
    // The table's texts of the item column, under the lock, in row order (empty ones too).
    QStringList ReadColumn() const;

    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    // The edit part of an editable box would show its own edit menu: its right press opens ours.
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    virtual void OnTableReset() { Refill(); }

    DSTableBase* table_;
    int itemColumn_;
    int descriptionColumn_;
    bool addEmptyItem_ = true;
    bool refillWhenFocused_ = true;
    bool followsForLife_ = false;
    bool joined_ = false;

private:
    std::unique_ptr<vorna::detail::FollowState> follow_;
    DescriptionPopup popup_;
    QString emptyText_; // the answer to UM_NOTIFY 22 points here
};

// Follows the table for its whole life.
class LiveLookupComboBox : public LookupComboBox {
public:
    LiveLookupComboBox(DSTableBase* table, int itemColumn, int descriptionColumn, QWidget* parent = nullptr);
};

// Empty item "Any"; follows for life; after a table reset selects the first real item, or a text the
// owner left for it; own background colour.
class ColoredLookupComboBox : public LookupComboBox {
public:
    ColoredLookupComboBox(DSTableBase* table, int itemColumn, int descriptionColumn, QWidget* parent = nullptr);

    void Refill() override;
    QString EmptyItemText() const override { return QStringLiteral("Any"); }
    // Reset state 2: the next table reset selects this text.
    void SelectAfterReset(const QString& text);
    int ResetState() const { return resetState_; }
    void SetColour(const QColor& colour);
    QColor Colour() const { return colour_; }

protected:
    void OnTableReset() override;

private:
    QString pending_;
    int resetState_ = 0;
    QColor colour_{Qt::white};
};

// Editable combo: every row's text is an item (empty and repeated ones too), completed inline while
// typing (case-sensitive); follows for life; own background colour.
class LookupComboBoxEx : public FeWindowOf<QComboBox> {
public:
    LookupComboBoxEx(DSTableBase* table, int itemColumn, QWidget* parent = nullptr);
    ~LookupComboBoxEx() override;

    void Refill();
    void SetColour(const QColor& colour);
    QColor Colour() const { return colour_; }

private:
    DSTableBase* table_;
    int itemColumn_;
    QColor colour_{Qt::white};
    std::unique_ptr<vorna::detail::FollowState> follow_;
};

// ---- List boxes ----

class LookupListBoxBase : public FeWindowOf<QListWidget> {
public:
    explicit LookupListBoxBase(QWidget* parent = nullptr);
    const QString& TypedPrefix() const { return typeAhead_.Prefix(); }
    // The first item that begins with text (case-insensitive); -1 when none.
    int FindPrefix(const QString& text) const;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    vorna::detail::TypeAhead typeAhead_;
};

// Items are one column of a table, with an optional empty item " "; the owner sends UM_NOTIFY 21
// when it wants a refill. Check boxes on the items when checkable.
class CDSListBox : public LookupListBoxBase {
public:
    CDSListBox(DSTableBase* table, int itemColumn, int descriptionColumn, QWidget* parent = nullptr,
               bool checkable = false);

    void Refill();
    QString EmptyItemText() const { return QStringLiteral(" "); }
    void SetAddEmptyItem(bool on) { addEmptyItem_ = on; }
    // The selected item's text (its Qt::UserRole text when it has one); empty without a selection.
    QString CurrentText() const;
    void ShowDescriptions();
    const DescriptionPopup& Popup() const { return popup_; }

protected:
    void focusOutEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    DSTableBase* table_;
    int itemColumn_;
    int descriptionColumn_;
    bool addEmptyItem_ = false;
    bool checkable_;
    DescriptionPopup popup_;
    QString emptyText_;
};

// The check list of the filter pages.
class CDSCheckListBox : public CDSListBox {
public:
    CDSCheckListBox(DSTableBase* table, int itemColumn, int descriptionColumn, QWidget* parent = nullptr)
        : CDSListBox(table, itemColumn, descriptionColumn, parent, true)
    {
    }
};

// ---- Dialog data exchange ----

// With E the control's empty-item text: saving gives the combo text, "" for E; loading "" selects
// E; loading another text refills first when it is no item, then selects it exactly.
void DDX_LookupCombo(bool save, LookupComboBox& combo, QString& text);
// The same, but a loaded text is selected by prefix (or shown when editable).
void DDX_LookupComboText(bool save, LookupComboBox& combo, QString& text);
