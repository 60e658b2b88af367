/*
 * Lets the user order, show, hide, size and align the columns of a ColumnSet. ColumnChooserState
 * is a working copy with one line per column, and the dialog edits its selected line. Control
 * values reach the state through Store, which can refuse them, before the selection changes, a
 * line moves or the dialog is accepted. The dialog changes the caller's state directly and never
 * calls Apply, so it is up to the caller to write the state to the set after OK and to drop it
 * after Cancel.
 */
#include "ColumnChooser.h"

#include "ColumnSet.h"
#include "Controls.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// ---- ColumnChooserState ---------------------------------------------------------------------

ColumnChooserState::ColumnChooserState(const ColumnSet& set, bool pinFirst, int charWidth)
    : charWidth_(std::max(1, charWidth))
{
    // Marks the definitions already listed as visible columns, so that the second loop adds just
    // the others. Lines thus start with the visible columns in display order, followed by the
    // hidden ones in definition order.
    std::vector<bool> visible(std::size_t(set.GetDefinitionCount()), false);
    for (int i = 0; i < set.GetCount(); ++i) {
        ChooserLine line;
        line.definition = set.GetDefinitionIndex(i);
        line.name = set.GetName(i);
        line.shown = true;
        line.pinned = pinFirst && i == 0;
        line.width = set.GetWidth(i);
        line.alignment = set.GetKind(i) & kColumnAlignMask;
        if (line.definition >= 0 && line.definition < int(visible.size()))
            visible[std::size_t(line.definition)] = true;
        lines_.push_back(line);
    }
    for (int d = 0; d < set.GetDefinitionCount(); ++d) {
        if (visible[std::size_t(d)])
            continue;
        ChooserLine line;
        line.definition = d;
        line.name = set.GetDefinitionName(d);
        line.width = set.GetDefinitionWidth(d);
        line.alignment = set.GetDefinitionKind(d);
        lines_.push_back(line);
    }
}

// A line out of range gives default data. Widths are rounded to whole characters: a width of 50
// with charWidth_ 7 shows as 7 characters, and storing that back makes it 49.
ColumnChooserState::Data ColumnChooserState::DataOf(int line) const
{
    Data d;
    if (line < 0 || line >= int(lines_.size()))
        return d;
    const ChooserLine& l = lines_[std::size_t(line)];
    d.automatic = l.width == -1;
    d.chars = d.automatic ? 0 : int(std::lround(double(l.width) / charWidth_));
    d.shown = l.shown;
    d.alignment = l.alignment;
    return d;
}

// With no line selected there is nothing to store, and true lets the caller go on. The range check
// comes before any change, so a refused width leaves the whole line as it was; it is skipped for
// automatic width, kept as -1. A pinned line stays shown whatever the data says.
bool ColumnChooserState::Store(const Data& data)
{
    if (selected_ < 0 || selected_ >= int(lines_.size()))
        return true;
    if (!data.automatic && (data.chars < kMinChars || data.chars > kMaxChars))
        return false;
    ChooserLine& l = lines_[std::size_t(selected_)];
    l.width = data.automatic ? -1 : data.chars * charWidth_;
    l.shown = l.pinned || data.shown;
    l.alignment = data.alignment & kColumnAlignMask;
    return true;
}

// The line being left is stored first, and a refusal keeps the selection on it. An index out of
// range still stores the data but leaves the selection alone.
bool ColumnChooserState::Select(int line, const Data& current)
{
    if (!Store(current))
        return false;
    if (line >= 0 && line < int(lines_.size()))
        selected_ = line;
    return true;
}

bool ColumnChooserState::CanUp(int line) const
{
    return line > 0 && line < int(lines_.size()) && !lines_[std::size_t(line)].pinned &&
           !lines_[std::size_t(line - 1)].pinned;
}

bool ColumnChooserState::CanDown(int line) const
{
    return line >= 0 && line + 1 < int(lines_.size()) && !lines_[std::size_t(line)].pinned &&
           !lines_[std::size_t(line + 1)].pinned;
}

void ColumnChooserState::MoveUp()
{
    if (!CanUp(selected_))
        return;
    std::swap(lines_[std::size_t(selected_)], lines_[std::size_t(selected_ - 1)]);
    // The selection follows the moved line, so repeated clicks carry the same column onwards.
    --selected_;
}

void ColumnChooserState::MoveDown()
{
    if (!CanDown(selected_))
        return;
    std::swap(lines_[std::size_t(selected_)], lines_[std::size_t(selected_ + 1)]);
    ++selected_;
}

void ColumnChooserState::SetShown(int line, bool shown)
{
    if (line >= 0 && line < int(lines_.size()))
        lines_[std::size_t(line)].shown = lines_[std::size_t(line)].pinned || shown;
}

// Rebuilds the visible columns from nothing: each shown line is appended at the current count, so
// hidden lines between shown ones leave no gap.
void ColumnChooserState::Apply(ColumnSet& set, const std::function<int(int)>& maxCellWidth) const
{
    set.ClearVisible();
    for (const ChooserLine& l : lines_) {
        if (!l.shown)
            continue;
        const int position = set.GetCount();
        set.ShowDefinition(l.definition, position);
        // The definition's flags are kept except for the alignment bits, which come from the line.
        const std::uint32_t kind = (set.GetDefinitionFlags(l.definition) & ~kColumnAlignMask) | l.alignment;
        set.SetVisibleKind(position, kind);
        int width = l.width;
        // Automatic width is the widest cell plus padding on both sides, but no less than two
        // characters: with charWidth_ 7 the result is at least 14, even without a callback.
        if (width == -1)
            width = std::max((maxCellWidth ? maxCellWidth(l.definition) : 0) + 2 * kCellTextPadding, 2 * charWidth_);
        set.SetWidth(position, width);
    }
}

// ---- CColumnChooserDlg ----------------------------------------------------------------------

CColumnChooserDlg::CColumnChooserDlg(ColumnChooserState& state, QWidget* parent) : QDialog(parent), state_(state)
{
    setWindowTitle(QStringLiteral("Columns"));
    list_ = new QListWidget(this);
    up_ = new QPushButton(QStringLiteral("Up"), this);
    down_ = new QPushButton(QStringLiteral("Down"), this);
    show_ = new QPushButton(QStringLiteral("Show"), this);
    hide_ = new QPushButton(QStringLiteral("Hide"), this);
    width_ = new QLineEdit(this);
    width_->setMaxLength(5);
    // This limits typing only; the range that counts is checked in ColumnChooserState::Store.
    width_->setValidator(new QIntValidator(0, 9999, width_));
    fixed_ = new QRadioButton(QStringLiteral("Width (characters)"), this);
    automatic_ = new QRadioButton(QStringLiteral("Automatic"), this);
    // Radio buttons with the same parent exclude one another, so without two separate groups
    // choosing an alignment would clear the width mode.
    auto* widthGroup = new QButtonGroup(this);
    widthGroup->addButton(fixed_);
    widthGroup->addButton(automatic_);
    const char* alignNames[] = {"Left", "Centre", "Right"};
    auto* alignGroup = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        align_[i] = new QRadioButton(QString::fromLatin1(alignNames[i]), this);
        alignGroup->addButton(align_[i]);
    }
    SetControlId(list_, IDC_LIST);
    SetControlId(up_, IDC_UP);
    SetControlId(down_, IDC_DOWN);
    SetControlId(show_, IDC_SHOW);
    SetControlId(hide_, IDC_HIDE);
    SetControlId(width_, IDC_WIDTH);
    SetControlId(align_[0], IDC_LEFT);
    SetControlId(align_[1], IDC_CENTRE);
    SetControlId(align_[2], IDC_RIGHT);
    SetControlId(fixed_, IDC_FIXEDWIDTH);
    SetControlId(automatic_, IDC_AUTOWIDTH);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CColumnChooserDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CColumnChooserDlg::reject);
    auto* side = new QVBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(up_), static_cast<QWidget*>(down_), static_cast<QWidget*>(show_),
                       static_cast<QWidget*>(hide_), static_cast<QWidget*>(fixed_), static_cast<QWidget*>(width_),
                       static_cast<QWidget*>(automatic_), static_cast<QWidget*>(align_[0]),
                       static_cast<QWidget*>(align_[1]), static_cast<QWidget*>(align_[2])})
        side->addWidget(w);
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(list_);
    top->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);

    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) { OnRowChanged(row); });
    // Also runs when Show or Hide sets the check state in code, so both ways of changing
    // visibility reach the state here. The changed item need not be the selected one, hence the
    // row lookup.
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (filling_)
            return;
        state_.SetShown(list_->row(item), item->checkState() == Qt::Checked);
        UpdateButtons();
    });
    // The controls are stored before the move because FillList reloads them from the state and
    // would discard what was typed. If the width is refused, nothing moves.
    const auto move = [this](bool upwards) {
        if (!state_.Store(ReadControls()))
            return;
        upwards ? state_.MoveUp() : state_.MoveDown();
        FillList();
    };
    connect(up_, &QPushButton::clicked, this, [move] { move(true); });
    connect(down_, &QPushButton::clicked, this, [move] { move(false); });
    const auto check = [this](bool on) {
        // A partly checked box marks a pinned line, which these buttons leave alone.
        if (QListWidgetItem* item = list_->currentItem(); item && item->checkState() != Qt::PartiallyChecked)
            item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    };
    connect(show_, &QPushButton::clicked, this, [check] { check(true); });
    connect(hide_, &QPushButton::clicked, this, [check] { check(false); });
    FillList();
}

void CColumnChooserDlg::FillList()
{
    // Filling raises the same signals as the user's clicks. Without this flag, half-built items
    // would write their check states back to the lines being read.
    filling_ = true;
    list_->clear();
    for (const ChooserLine& l : state_.Lines()) {
        auto* item = new QListWidgetItem(l.name, list_);
        if (l.pinned) {
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::PartiallyChecked);
        } else {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(l.shown ? Qt::Checked : Qt::Unchecked);
        }
    }
    list_->setCurrentRow(state_.Selected());
    filling_ = false;
    // The row change above was ignored because of the flag, so the controls are filled explicitly.
    ShowLine(state_.Selected());
}

ColumnChooserState::Data CColumnChooserDlg::ReadControls() const
{
    ColumnChooserState::Data d;
    d.automatic = automatic_->isChecked();
    d.chars = width_->text().toInt();
    // Uses the state's selection, not the list's current row: during a row change the list is
    // already on the new line while the controls still show the old one.
    const QListWidgetItem* item = list_->item(state_.Selected());
    // The partly checked box of a pinned line counts as shown.
    d.shown = item && item->checkState() != Qt::Unchecked;
    d.alignment = align_[2]->isChecked() ? 2 : align_[1]->isChecked() ? 1 : 0;
    return d;
}

void CColumnChooserDlg::ShowLine(int line)
{
    // In an exclusive group a checked button cannot be cleared directly, so of the next two calls
    // the one that passes true makes the switch. An alignment above 2 selects the last button
    // instead of running past the array.
    const ColumnChooserState::Data d = state_.DataOf(line);
    automatic_->setChecked(d.automatic);
    fixed_->setChecked(!d.automatic);
    width_->setText(d.automatic ? QString() : QString::number(d.chars));
    align_[std::min<std::uint32_t>(d.alignment, 2)]->setChecked(true);
    UpdateButtons();
}

void CColumnChooserDlg::UpdateButtons()
{
    const int line = state_.Selected();
    const QListWidgetItem* item = list_->item(line);
    // A missing item is treated like a pinned one, which disables both Show and Hide.
    const Qt::CheckState check = item ? item->checkState() : Qt::PartiallyChecked;
    show_->setEnabled(check == Qt::Unchecked);
    hide_->setEnabled(check == Qt::Checked);
    up_->setEnabled(state_.CanUp(line));
    down_->setEnabled(state_.CanDown(line));
}

// Clearing the list reports row -1, which must not count as a selection. The flag is set again
// while the old row is restored, so that this does not start another round of storing.
void CColumnChooserDlg::OnRowChanged(int row)
{
    if (filling_ || row < 0 || row == state_.Selected())
        return;
    if (!state_.Select(row, ReadControls())) {
        // The width of the line left is out of range: stay on it.
        filling_ = true;
        list_->setCurrentRow(state_.Selected());
        filling_ = false;
        width_->setFocus();
        return;
    }
    ShowLine(row);
}

void CColumnChooserDlg::accept()
{
    // Edits to the selected line may not have been stored yet, as no row change followed them. A
    // refused width keeps the dialog open with the focus on the box.
    if (!state_.Store(ReadControls())) {
        width_->setFocus();
        return;
    }
    QDialog::accept();
}
