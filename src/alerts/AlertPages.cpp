/*
 * Builds the property sheet in which one alert is edited: a page chosen by the alert's type,
 * followed by a page for its note and sound. The sheet creates the pages, loads each one from the
 * alert and, on OK, saves them in tab order until one refuses. Pages work on the caller's alert by
 * reference, and so do the pickers they own, which choose an instrument or firm, or a group of
 * them, from a data table and a shared group list. Number edits pass through one normalizer, so
 * the alert stores plain decimal text whatever grouping the user typed.
 */
#include "AlertPages.h"

#include "AlertEvaluation.h"
#include "AlertSounds.h"
#include "AlertTables.h"
#include "AlertBoxWnd.h"
#include "AlertsArea.h"
#include "AlertsDataEnv.h"
#include "AlertsManager.h"
#include "Controls.h"
#include "DSConnectionManager.h"
#include "NumericEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

// ---- numbers --------------------------------------------------------------------------------

bool NormalizeAlertNumber(const QString& shown, int digits, int decimals, QString& plain)
{
    // Spaces, commas and no-break spaces count as digit grouping and are dropped, so "1 234.50"
    // gives "1234.50". A comma is never a decimal point: "1,5" reads as 15.
    QString s = shown;
    s.remove(QLatin1Char(' '));
    s.remove(QLatin1Char(','));
    s.remove(QChar(0x00A0));
    // An empty field is valid and gives empty text, which means no value was entered. It is not
    // turned into zero.
    if (s.isEmpty()) {
        plain.clear();
        return true;
    }
    // Only the first point splits the text. A second one stays in the fraction and fails the digit
    // test, so "1.2.3" is refused.
    const qsizetype point = s.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? s : s.left(point);
    const QString frac = point < 0 ? QString() : s.mid(point + 1);
    // QChar::isDigit also accepts the digits of other scripts; the limit at 127 keeps the stored
    // text to ASCII. A sign is no digit either, so negative input is refused.
    auto allDigits = [](const QString& t) {
        for (QChar c : t)
            if (!c.isDigit() || c.unicode() > 127) return false;
        return true;
    };
    // One side of the point may be missing but not both: ".5" and "5." pass, "." alone does not.
    if (!allDigits(whole) || !allDigits(frac) || (whole.isEmpty() && frac.isEmpty())) return false;
    // Leading zeros go before the length is checked, so "000123" counts as three digits. The last
    // digit is kept, so "000" becomes "0".
    QString w = whole;
    while (w.size() > 1 && w.front() == QLatin1Char('0')) w.remove(0, 1);
    // Too many decimals are refused, not rounded. On every refusal plain is left as the caller
    // passed it.
    if (w.size() > digits || frac.size() > decimals) return false;
    // A missing whole part is written as 0 and a bare trailing point is dropped: ".5" gives "0.5"
    // and "5." gives "5".
    plain = frac.isEmpty() ? (w.isEmpty() ? QStringLiteral("0") : w) : (w.isEmpty() ? QStringLiteral("0") : w) + QLatin1Char('.') + frac;
    return true;
}

namespace {

// A format of 0 stands for no price and gives empty text, so a base price filled from it shows as
// blank instead of a zero.
QString PriceText(const BcdValue& v, BcdFormat format)
{
    if (format == 0) return {};
    return QString::fromStdString(BcdToString(v.bytes.data(), format));
}

} // namespace

// Turns a reference choice into price text for the base price of a gain or loss level. Trade, bid
// and ask carry their own format in the row, while the others are decoded with the format shared
// by all rows. An unknown reference gives empty text.
QString AlertReferencePrice(const AlertIssueRow& row, std::int32_t reference)
{
    const BcdFormat shared = AlertRowFormats::Instance().PriceFormat();
    switch (reference) {
    case AlertLevel::LastTrade: return PriceText(row.trade.price, row.trade.priceFormat);
    case AlertLevel::High: return PriceText(row.high, shared);
    case AlertLevel::Low: return PriceText(row.low, shared);
    case AlertLevel::Open:
    case AlertLevel::Close: return PriceText(row.previousClose, shared);
    case AlertLevel::CurrentBid: return PriceText(row.bid.price, row.bid.priceFormat);
    case AlertLevel::CurrentAsk: return PriceText(row.ask.price, row.ask.priceFormat);
    default: return {};
    }
}

// ---- the picker -----------------------------------------------------------------------------

CIssueOrGroupPicker::CIssueOrGroupPicker(QWidget* page, const QString& label, FilterSelection& selection,
                                         const GroupSource& source, std::vector<FilterSelection>& groups,
                                         DSTableBase& table, Controls controls)
    : page_(page), label_(label), selection_(selection), source_(source), groups_(groups), table_(table), c_(controls)
{
    // The activated signal comes only from a choice by the user, not from setCurrentIndex. That is
    // why Fill and EditGroups call ApplyItem or ApplyGroup themselves after they set an index.
    QObject::connect(c_.item, &QComboBox::activated, page, [this] { ApplyItem(); });
    if (c_.group) QObject::connect(c_.group, &QComboBox::activated, page, [this] { ApplyGroup(); });
    // Typing in a combo chooses item or group as well.
    if (c_.itemRadio) {
        // This signal also comes when code changes the text, as Fill does. The focus test keeps
        // such changes from moving the radio button.
        QObject::connect(c_.item, &QComboBox::editTextChanged, page, [this] {
            if (c_.item->hasFocus()) c_.itemRadio->setChecked(true);
        });
    }
}

// Each entry carries its index in the shared group list as item data. The combo must be refilled
// whenever that list is replaced, or the indexes point at other groups. Callers set the current
// entry afterwards.
void CIssueOrGroupPicker::FillGroups()
{
    if (!c_.group) return;
    c_.group->clear();
    for (std::size_t i = 0; i < groups_.size(); ++i) c_.group->addItem(groups_[i].text, int(i));
}

// Brings the radio buttons in line with the selection's mode. A picker without groups has no radio
// buttons, and nothing happens.
void CIssueOrGroupPicker::ShowMode()
{
    if (!c_.itemRadio || !c_.groupRadio) return;
    if (selection_.mode == FilterSelection::Single || selection_.mode == FilterSelection::Group) {
        (selection_.mode == FilterSelection::Group ? c_.groupRadio : c_.itemRadio)->setChecked(true);
        return;
    }
    // Neither: no button chosen.
    QButtonGroup* group = c_.itemRadio->group();
    // An exclusive button group does not let its checked button be unchecked, so exclusivity is
    // lifted while both buttons are cleared and then put back.
    if (group) group->setExclusive(false);
    c_.itemRadio->setChecked(false);
    c_.groupRadio->setChecked(false);
    if (group) group->setExclusive(true);
}

// Loads the item combo from the table, then shows the stored selection. Items are appended without
// clearing the combo first, so this is meant to run once for each picker.
void CIssueOrGroupPicker::Fill()
{
    {
        // The lock is held over the whole loop, because the row count, the selected row and the
        // cells read from it must belong together. It is released before the controls are set, and
        // ApplyItem takes it again for itself.
        DSLockGuard lock(table_.GetManager(), "CIssueOrGroupPicker::Fill");
        const std::int32_t n = table_.GetRowCount();
        for (std::int32_t r = 0; r < n; ++r) {
            if (!table_.SelectRow(r)) continue;
            QString code;
            table_.GetCellText(0, code, nullptr);
            // Rows with an empty code, or a code that begins with a minus or plus sign, are not
            // offered for choice.
            if (code.isEmpty() || code.startsWith(QLatin1Char('-')) || code.startsWith(QLatin1Char('+'))) continue;
            // The row id is stored and not the row number, since rows can move between this fill
            // and a later choice.
            c_.item->addItem(code, static_cast<qlonglong>(table_.GetRowId(r)));
        }
    }
    FillGroups();
    // Three cases follow: no selection leaves both combos blank, a group selection is looked up in
    // the group combo, and the rest goes to the item combo. A picker without groups takes the last
    // case whatever the stored mode is.
    if (selection_.mode == FilterSelection::None && c_.group) {
        c_.item->setCurrentIndex(-1);
        c_.item->setEditText(QString());
        c_.group->setCurrentIndex(-1);
    } else if (selection_.mode != FilterSelection::Single && c_.group) {
        // The search takes the first entry that starts with the stored text, ignoring case. With
        // no match the index is -1 and ApplyGroup changes nothing.
        const int i = c_.group->findText(selection_.text, Qt::MatchStartsWith);
        c_.group->setCurrentIndex(i);
        ApplyGroup();
    } else {
        // Empty text is a prefix of every code and would select the first one, so it is kept out
        // of the search.
        const int i = selection_.text.isEmpty() ? -1 : c_.item->findText(selection_.text, Qt::MatchStartsWith);
        c_.item->setCurrentIndex(i);
        // A typed name that matches no code is shown as it was stored.
        if (i < 0) c_.item->setEditText(selection_.text);
        // Fills in the description and sets the mode to Single when a code was matched. For a
        // typed name that matched none it returns early and leaves the mode alone.
        ApplyItem();
    }
    // Needed although the Apply methods call it too, because they return early when nothing
    // matches and the buttons would not be set at all.
    ShowMode();
}

// Takes over the item chosen in the combo: shows its description and sets the mode to Single. The
// name itself reaches the selection only in Save.
void CIssueOrGroupPicker::ApplyItem()
{
    const int i = c_.item->currentIndex();
    // An editable combo can keep its old index while the user types something else. Comparing the
    // texts stops the description of the earlier item from being shown for the new text.
    if (i < 0 || c_.item->currentText() != c_.item->itemText(i)) return;
    const auto id = static_cast<std::uint32_t>(c_.item->itemData(i).toLongLong());
    QString description;
    {
        DSLockGuard lock(table_.GetManager(), "CIssueOrGroupPicker::ApplyItem");
        // The row is searched again by id, under the lock, because its position may have changed
        // since Fill. If it is gone, the description and the mode stay as they were.
        const std::int32_t n = table_.GetRowCount();
        std::int32_t row = -1;
        for (std::int32_t r = 0; r < n && row < 0; ++r)
            if (table_.GetRowId(r) == id) row = r;
        if (row < 0 || !table_.SelectRow(row)) return;
        table_.GetCellText(1, description, nullptr);
    }
    if (c_.description) c_.description->setText(description);
    selection_.mode = FilterSelection::Single;
    ShowMode();
}

// Shows the members of the chosen group and sets the mode to Group. The group's name and members
// are copied into the selection only by Save.
void CIssueOrGroupPicker::ApplyGroup()
{
    if (!c_.group) return;
    const int i = c_.group->currentIndex();
    const int g = i < 0 ? -1 : c_.group->itemData(i).toInt();
    // The index stored with the entry is checked against the list as it is now, since the list is
    // shared and may have become shorter.
    if (g < 0 || g >= int(groups_.size())) return;
    if (c_.members) c_.members->setText(groups_[std::size_t(g)].items.join(QLatin1Char(' ')));
    selection_.mode = FilterSelection::Group;
    ShowMode();
}

// Writes the controls into the selection. It follows the radio buttons and not the stored mode,
// and a choice without text ends as None.
void CIssueOrGroupPicker::Save()
{
    // A picker without radio buttons can choose only a single item, so Single is the starting
    // value.
    std::int32_t mode = FilterSelection::Single;
    if (c_.itemRadio && c_.groupRadio) mode = c_.groupRadio->isChecked() ? FilterSelection::Group : c_.itemRadio->isChecked() ? FilterSelection::Single : FilterSelection::None;
    // Members belong to a group selection only. Clearing them first keeps those of an earlier
    // group from staying behind a single item.
    selection_.items.clear();
    if (mode == FilterSelection::Single) {
        selection_.mode = mode;
        // The text is stored as typed, apart from outer spaces, even when it matches no code in
        // the table.
        selection_.text = c_.item->currentText().trimmed();
        if (selection_.text.isEmpty()) selection_.mode = FilterSelection::None;
    } else if (mode == FilterSelection::Group && c_.group) {
        selection_.mode = mode;
        selection_.text = c_.group->currentText();
        const int i = c_.group->currentIndex();
        const int g = i < 0 ? -1 : c_.group->itemData(i).toInt();
        // The name is compared as well as the index, because the shared list may have changed
        // since the combo was filled and the index could then name another group. On a mismatch
        // the name is stored without members.
        if (g >= 0 && g < int(groups_.size()) && groups_[std::size_t(g)].text == selection_.text)
            selection_.items = groups_[std::size_t(g)].items;
        if (selection_.text.isEmpty()) selection_.mode = FilterSelection::None;
    } else {
        selection_.text.clear();
        selection_.mode = FilterSelection::None;
    }
}

// Edits a copy of the shared group list, so leaving the dialog without OK changes nothing. When
// runGroups is set it takes the place of the dialog and returns the groups and the chosen name the
// same way.
void CIssueOrGroupPicker::EditGroups()
{
    std::vector<FilterSelection> groups = groups_;
    QString chosen;
    bool ok = false;
    if (runGroups) {
        ok = runGroups(groups, chosen);
    } else {
        CGroupListDlg dlg(page_, source_, groups, label_);
        ok = dlg.exec() == QDialog::Accepted;
        if (ok) {
            groups = dlg.Editor().Groups();
            chosen = dlg.chosenName;
        }
    }
    if (!ok) return;
    MarkGroupModes(groups);
    groups_ = std::move(groups); // program-wide at once, whatever the sheet does later
    // The combo entries hold indexes into the list just replaced, so they are rebuilt before the
    // chosen name is looked up.
    FillGroups();
    if (c_.group) {
        // A name that is not found gives -1, and ApplyGroup then leaves the members and the mode
        // as they are.
        c_.group->setCurrentIndex(c_.group->findText(chosen, Qt::MatchExactly));
        ApplyGroup();
    }
}

// ---- page helpers ---------------------------------------------------------------------------

CAlertPage::CAlertPage(CAlertItem& alert, CAlertsDataEnv& env, const AlertGroupSources& sources, const QString& title)
    : alert_(alert), env_(env), sources_(sources), title_(title)
{
}

namespace {

// Returns the pointer it was given, with its own type, so that a control can be created, numbered
// and assigned in one expression.
template <class W>
W* Id(W* w, int id)
{
    SetControlId(w, id);
    return w;
}

// A radio group whose button indexes are the values; its first button carries the id.
QButtonGroup* RadioRow(QWidget* page, QBoxLayout* into, const QString& title, int id, const QStringList& labels)
{
    auto* box = new QGroupBox(title, page);
    auto* row = new QHBoxLayout(box);
    auto* group = new QButtonGroup(page);
    for (int i = 0; i < labels.size(); ++i) {
        auto* b = new QRadioButton(labels[i], box);
        if (i == 0) SetControlId(b, id);
        group->addButton(b, i);
        row->addWidget(b);
    }
    row->addStretch();
    into->addWidget(box);
    return group;
}

// An index without a button is ignored, and the group keeps the choice it had.
void CheckIndex(QButtonGroup* g, int index)
{
    if (QAbstractButton* b = g->button(index)) b->setChecked(true);
}
// checkedId is -1 when no button is chosen; it is stored as 0, the first value.
int CheckedIndex(QButtonGroup* g) { return std::max(0, g->checkedId()); }

QLabel* Icon(QWidget* page, int id, std::int32_t image)
{
    auto* l = Id(new QLabel(page), id);
    l->setPixmap(AlertIconPixmap(image));
    l->setFixedSize(18, 18);
    return l;
}

// The controls of a picker laid out in a group box.
struct PickerBox {
    CIssueOrGroupPicker::Controls controls;
    // Stays null when the box is made without groups; the functions that make the pickers test it
    // before connecting.
    QPushButton* groupsButton = nullptr;
};

// Without groups only the item combo and its description are made, and the ids for the radio
// button, group, members and groups button go unused. The picker leaves out the steps for which it
// has no control.
PickerBox MakePickerBox(QWidget* page, QBoxLayout* into, const QString& label, bool withGroups, int radioId, int itemId,
                        int groupId, int descriptionId, int membersId, int buttonId)
{
    PickerBox p;
    auto* box = new QGroupBox(label, page);
    auto* grid = new QGridLayout(box);
    p.controls.item = Id(new QComboBox(box), itemId);
    p.controls.item->setEditable(true);
    // Without this, pressing Enter on typed text would add it as an entry that has no row id
    // behind it.
    p.controls.item->setInsertPolicy(QComboBox::NoInsert);
    p.controls.item->setMinimumContentsLength(12);
    p.controls.description = Id(new QLineEdit(box), descriptionId);
    p.controls.description->setReadOnly(true);
    if (withGroups) {
        p.controls.itemRadio = Id(new QRadioButton(label, box), radioId);
        p.controls.groupRadio = new QRadioButton(QStringLiteral("Group"), box);
        // The picker reaches this button group through the item radio button when it has to clear
        // both buttons.
        auto* radios = new QButtonGroup(box);
        radios->addButton(p.controls.itemRadio, 0);
        radios->addButton(p.controls.groupRadio, 1);
        p.controls.group = Id(new QComboBox(box), groupId);
        p.controls.group->setMinimumContentsLength(12);
        p.controls.members = Id(new QLineEdit(box), membersId);
        p.controls.members->setReadOnly(true);
        p.groupsButton = Id(new QPushButton(QStringLiteral("Groups..."), box), buttonId);
        grid->addWidget(p.controls.itemRadio, 0, 0);
        grid->addWidget(p.controls.item, 0, 1);
        grid->addWidget(p.controls.description, 0, 2, 1, 2);
        grid->addWidget(p.controls.groupRadio, 1, 0);
        grid->addWidget(p.controls.group, 1, 1);
        grid->addWidget(p.controls.members, 1, 2);
        grid->addWidget(p.groupsButton, 1, 3);
    } else {
        grid->addWidget(new QLabel(label, box), 0, 0);
        grid->addWidget(p.controls.item, 0, 1);
        grid->addWidget(p.controls.description, 0, 2);
    }
    grid->setColumnStretch(2, 1);
    into->addWidget(box);
    return p;
}

// The picker is bound to the alert's own Issues selection and to the program's issue groups, so a
// Save writes straight into the alert. PickerIssues must exist, as it is dereferenced here. The
// page owns the returned picker, which the button's handler uses through a plain pointer.
std::unique_ptr<CIssueOrGroupPicker> MakeIssuePicker(QWidget* page, CAlertItem& alert, CAlertsDataEnv& env,
                                                     const AlertGroupSources& sources, const PickerBox& box)
{
    auto picker = std::make_unique<CIssueOrGroupPicker>(page, QStringLiteral("Issue"), alert.Issues, sources.issues,
                                                        GetIssueGroups(), *env.PickerIssues, box.controls);
    if (box.groupsButton) QObject::connect(box.groupsButton, &QPushButton::clicked, page, [p = picker.get()] { p->EditGroups(); });
    return picker;
}

// Does for the alert's Firms selection what MakeIssuePicker does for Issues, with the firm table
// and the program's firm groups.
std::unique_ptr<CIssueOrGroupPicker> MakeFirmPicker(QWidget* page, CAlertItem& alert, CAlertsDataEnv& env,
                                                    const AlertGroupSources& sources, const PickerBox& box)
{
    auto picker = std::make_unique<CIssueOrGroupPicker>(page, QStringLiteral("Firm"), alert.Firms, sources.firms,
                                                        GetFirmGroups(), *env.PickerFirms, box.controls);
    if (box.groupsButton) QObject::connect(box.groupsButton, &QPushButton::clicked, page, [p = picker.get()] { p->EditGroups(); });
    return picker;
}

// The instrument row whose name begins with the text (case-insensitive), from the feed table.
bool FindIssueByPrefix(CAlertsDataEnv& env, const QString& text, AlertIssueRow& row)
{
    // Empty text finds no instrument, and neither does an environment without a feed table.
    if (text.isEmpty() || !env.IssueFeed) return false;
    // One lock covers both the search and the reading of the row, so the index cannot come to mean
    // another row in between.
    DSLockGuard lock(env.IssueFeed->GetManager(), "FindIssueByPrefix");
    const std::int32_t i = env.IssueFeed->FindPrefix(text, 0);
    if (i < 0) return false;
    // The row is copied out, so the caller can use it after the lock is released.
    row = env.IssueFeed->RowAt(i);
    return true;
}

// A numeric edit: shows the value with digit grouping, gives the plain decimal text back.
class NumberEdit final : public QLineEdit {
public:
    NumberEdit(QWidget* parent, int id, int digits, int decimals) : QLineEdit(parent), digits_(digits), decimals_(decimals)
    {
        SetControlId(this, id);
        setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("9 999 999.99999")));
    }
    // The new limits apply from the next Value call; text already in the field is not checked
    // again here.
    void SetLimits(int digits, int decimals)
    {
        digits_ = digits;
        decimals_ = decimals;
    }
    // In the program's number style, as every other edit shows a figure.
    void SetValue(const QString& plain) { setText(ProgramNumberText(plain)); }
    // Gives the plain text, or false with a message that names the field and its limits. An empty
    // field succeeds with empty text.
    bool Value(QString& plain, const QString& what, QString& error) const
    {
        if (NormalizeAlertNumber(text(), digits_, decimals_, plain)) return true;
        error = QStringLiteral("%1: enter a number with at most %2 digits before the point and %3 after it.")
                    .arg(what)
                    .arg(digits_)
                    .arg(decimals_);
        return false;
    }

private:
    int digits_;
    int decimals_;
};

// ---- the action block of the price pages ----

struct ActionBlock {
    // The three check boxes exist only when Build was asked for the mask. They are made together,
    // so Load and Save test only the first. Build must run before either of them.
    QButtonGroup* show = nullptr;
    QButtonGroup* option = nullptr;
    QCheckBox* last = nullptr;
    QCheckBox* bid = nullptr;
    QCheckBox* ask = nullptr;

    void Build(QWidget* page, QBoxLayout* into, bool withMask)
    {
        if (withMask) {
            auto* box = new QGroupBox(QStringLiteral("Watch"), page);
            auto* row = new QHBoxLayout(box);
            last = Id(new QCheckBox(QStringLiteral("Last trade"), box), 1104);
            bid = Id(new QCheckBox(QStringLiteral("Best bid"), box), 1105);
            ask = Id(new QCheckBox(QStringLiteral("Best ask"), box), 1107);
            row->addWidget(last);
            row->addWidget(bid);
            row->addWidget(ask);
            row->addStretch();
            into->addWidget(box);
        }
        show = RadioRow(page, into, QStringLiteral("Order tab on a double click"), 1113,
                        {QStringLiteral("None"), QStringLiteral("Show Message")});
        option = RadioRow(page, into, QStringLiteral("Otherwise open"), 1109,
                          {QStringLiteral("Nothing"), QStringLiteral("Quote Update"), QStringLiteral("Trade Report")});
    }
    void Load(const CAlertItem& a)
    {
        CheckIndex(show, a.ShowMessage ? 1 : 0);
        // A stored value outside 0 to 2 is moved to the nearest button, so 5 shows as the third
        // one and is saved as 2.
        CheckIndex(option, std::clamp(a.Option, 0, 2));
        if (last) {
            last->setChecked(a.PriceMask & CAlertItem::LastTradePrice);
            bid->setChecked(a.PriceMask & CAlertItem::BidPrice);
            ask->setChecked(a.PriceMask & CAlertItem::AskPrice);
        }
    }
    // Without the check boxes PriceMask is left alone, because the gain and loss page writes it
    // from its own buttons.
    void Save(CAlertItem& a) const
    {
        a.ShowMessage = CheckedIndex(show);
        a.Option = CheckedIndex(option);
        if (last) {
            // Each box sets or clears only its bit.
            auto bit = [&](QCheckBox* b, std::int32_t v) { a.PriceMask = b->isChecked() ? (a.PriceMask | v) : (a.PriceMask & ~v); };
            bit(last, CAlertItem::LastTradePrice);
            bit(bid, CAlertItem::BidPrice);
            bit(ask, CAlertItem::AskPrice);
        }
    }
};

// ---- kind 1: price change ----

class CAlertChangePage final : public CAlertPage {
public:
    CAlertChangePage(CAlertItem& a, CAlertsDataEnv& env, const AlertGroupSources& s)
        : CAlertPage(a, env, s, QStringLiteral("Price Change"))
    {
        auto* v = new QVBoxLayout(this);
        box_ = MakePickerBox(this, v, QStringLiteral("Issue"), true, 1118, 1101, 1116, 1100, 1103, 1090);
        picker_ = MakeIssuePicker(this, a, env, s, box_);
        actions_.Build(this, v, true);
        v->addStretch();
    }
    void Load() override
    {
        // This kind needs an instrument or a group.
        if (alert_.Issues.mode > FilterSelection::Group) alert_.Issues.mode = FilterSelection::Single;
        // Runs after the mode has been corrected, since Fill decides by the mode which combo to
        // show the selection in.
        picker_->Fill();
        actions_.Load(alert_);
    }
    bool Save(QString& error) override
    {
        // The checks below read the alert, so the controls are saved into it first. A refused save
        // has therefore already written them.
        picker_->Save();
        actions_.Save(alert_);
        // A change of nothing, or of no price, never fires: the sheet stays open and says so.
        if (alert_.Issues.text.trimmed().isEmpty()) {
            error = QString::fromLatin1(kNoInstrumentText);
            return false;
        }
        if (!(alert_.PriceMask & (CAlertItem::LastTradePrice | CAlertItem::BidPrice | CAlertItem::AskPrice))) {
            error = QString::fromLatin1(kNoPriceText);
            return false;
        }
        return true;
    }

private:
    PickerBox box_;
    std::unique_ptr<CIssueOrGroupPicker> picker_;
    ActionBlock actions_;
};

// ---- kind 2: price level ----

class CAlertLevelPage final : public CAlertPage {
public:
    CAlertLevelPage(CAlertItem& a, CAlertsDataEnv& env, const AlertGroupSources& s)
        : CAlertPage(a, env, s, QStringLiteral("Price Level"))
    {
        auto* v = new QVBoxLayout(this);
        // A price level belongs to one instrument, so the box is made without groups and the
        // unused ids are passed as 0.
        box_ = MakePickerBox(this, v, QStringLiteral("Issue"), false, 0, 1101, 0, 1100, 0, 0);
        picker_ = MakeIssuePicker(this, a, env, s, box_);
        auto* levels = new QGroupBox(QStringLiteral("Levels"), this);
        auto* g = new QGridLayout(levels);
        rise_ = new NumberEdit(levels, 1153, 16, 5);
        drop_ = new NumberEdit(levels, 1154, 16, 5);
        riseCurrency_ = Id(new QLabel(levels), 1151);
        dropCurrency_ = Id(new QLabel(levels), 1152);
        g->addWidget(new QLabel(QStringLiteral("Rises to"), levels), 0, 0);
        g->addWidget(rise_, 0, 1);
        g->addWidget(riseCurrency_, 0, 2);
        g->addWidget(new QLabel(QStringLiteral("Drops to"), levels), 1, 0);
        g->addWidget(drop_, 1, 1);
        g->addWidget(dropCurrency_, 1, 2);
        v->addWidget(levels);
        actions_.Build(this, v, true);
        v->addStretch();
        // The picker has its own handler on this signal. LookUpCurrency applies the item itself,
        // so the result does not depend on which handler runs first.
        QObject::connect(box_.controls.item, &QComboBox::activated, this, [this] { LookUpCurrency(); });
    }
    void Load() override
    {
        picker_->Fill();
        // Reads the text of the item combo, so it must follow Fill. The labels set below then show
        // the currency found, or the stored one when no instrument matched.
        LookUpCurrency();
        rise_->SetValue(alert_.RiseLevel.Value);
        drop_->SetValue(alert_.DropLevel.Value);
        riseCurrency_->setText(alert_.RiseLevel.Currency);
        dropCurrency_->setText(alert_.DropLevel.Currency);
        actions_.Load(alert_);
    }
    bool Save(QString& error) override
    {
        QString rise, drop;
        // Both numbers are read before anything is written, so a bad entry leaves the alert as it
        // was. The first bad field supplies the message.
        if (!rise_->Value(rise, QStringLiteral("Rises to"), error) || !drop_->Value(drop, QStringLiteral("Drops to"), error))
            return false;
        picker_->Save();
        alert_.RiseLevel.Value = rise;
        alert_.DropLevel.Value = drop;
        // This page offers no reference price to compare with, so the reference is reset to 0.
        alert_.RiseLevel.Reference = 0;
        alert_.DropLevel.Reference = 0;
        actions_.Save(alert_);
        return true;
    }

private:
    // Takes the currency of the first instrument whose name begins with the combo's text and
    // writes it to both levels at once, without waiting for Save. When none matches, the earlier
    // currency stays.
    void LookUpCurrency()
    {
        picker_->ApplyItem();
        AlertIssueRow row;
        if (!FindIssueByPrefix(env_, box_.controls.item->currentText(), row)) return;
        alert_.RiseLevel.Currency = alert_.DropLevel.Currency = row.priceCurrency;
        riseCurrency_->setText(row.priceCurrency);
        dropCurrency_->setText(row.priceCurrency);
    }

    PickerBox box_;
    std::unique_ptr<CIssueOrGroupPicker> picker_;
    NumberEdit* rise_;
    NumberEdit* drop_;
    QLabel* riseCurrency_;
    QLabel* dropCurrency_;
    ActionBlock actions_;
};

// ---- kind 3: news words ----

class CAlertNewsPage final : public CAlertPage {
public:
    CAlertNewsPage(CAlertItem& a, CAlertsDataEnv& env, const AlertGroupSources& s)
        : CAlertPage(a, env, s, QStringLiteral("News"))
    {
        // A selection with no text is none.
        if (a.Issues.text.isEmpty()) a.Issues.mode = FilterSelection::None;
        if (a.Firms.text.isEmpty()) a.Firms.mode = FilterSelection::None;
        auto* v = new QVBoxLayout(this);
        issueBox_ = MakePickerBox(this, v, QStringLiteral("Issue"), true, 1118, 1101, 1116, 1100, 1196, 1090);
        firmBox_ = MakePickerBox(this, v, QStringLiteral("Firm"), true, 1123, 1102, 1127, 1103, 1197, 1094);
        issues_ = MakeIssuePicker(this, a, env, s, issueBox_);
        firms_ = MakeFirmPicker(this, a, env, s, firmBox_);
        auto* words = new QGroupBox(QStringLiteral("Words"), this);
        auto* g = new QGridLayout(words);
        word_ = Id(new QLineEdit(words), 1143);
        list_ = Id(new QListWidget(words), 1144);
        list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
        auto* add = Id(new QPushButton(QStringLiteral("Add"), words), 1084);
        auto* remove = Id(new QPushButton(QStringLiteral("Remove"), words), 1131);
        g->addWidget(word_, 0, 0);
        g->addWidget(add, 0, 1);
        g->addWidget(list_, 1, 0, 2, 1);
        g->addWidget(remove, 1, 1);
        v->addWidget(words);
        auto* src = new QGroupBox(QStringLiteral("News sources"), this);
        auto* h = new QHBoxLayout(src);
        sources_ = Id(new QLineEdit(src), 1148);
        sources_->setReadOnly(true);
        auto* choose = Id(new QPushButton(QStringLiteral("Sources..."), src), 1150);
        h->addWidget(sources_, 1);
        h->addWidget(choose);
        v->addWidget(src);
        show_ = RadioRow(this, v, QStringLiteral("On a double click"), 1113, {QStringLiteral("None"), QStringLiteral("Show Message")});
        v->addStretch();
        QObject::connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
        QObject::connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
        QObject::connect(choose, &QPushButton::clicked, this, [this] { OnSources(); });
    }
    void Load() override
    {
        issues_->Fill();
        firms_->Fill();
        list_->clear();
        // The list shows the words in the order of the alert's Words. The two must stay row for
        // row the same, because OnRemove uses one index for both.
        for (const QString& w : alert_.Words) list_->addItem(w);
        sources_->setText(alert_.Sources.items.join(QLatin1Char(' ')));
        CheckIndex(show_, alert_.ShowMessage ? 1 : 0);
    }
    // Words and sources are not handled here: OnAdd, OnRemove and OnSources have already changed
    // them in the alert.
    bool Save(QString&) override
    {
        issues_->Save();
        firms_->Save();
        alert_.ShowMessage = CheckedIndex(show_);
        return true;
    }
    // Adds the word to the alert and to the list together. It is stored as typed, with outer
    // spaces and repeats kept; an empty field adds nothing.
    void OnAdd()
    {
        const QString w = word_->text();
        if (w.isEmpty()) return;
        alert_.Words.push_back(w);
        list_->addItem(w);
        word_->clear();
    }
    void OnRemove()
    {
        // From the top; the index is looked at again after each removal.
        for (int i = 0; i < list_->count();) {
            if (list_->item(i)->isSelected()) {
                // The index stays put after a removal because the next entry moves into its place.
                // With A, B and C and the first two selected, A goes at 0, then B at 0, and C is
                // then passed over at 0.
                alert_.Words.erase(alert_.Words.begin() + i);
                // takeItem hands the item over to the caller, so it has to be deleted here.
                delete list_->takeItem(i);
            } else {
                ++i;
            }
        }
    }
    void OnSources()
    {
        // The dialog works on a copy, so the alert's sources change only when the choice is
        // confirmed.
        FilterSelection chosen = alert_.Sources;
        chosen.text.clear();
        bool ok = false;
        if (chooseSources) {
            ok = chooseSources(chosen);
        } else {
            // This group list is never shown. It is built only because the members dialog works on
            // top of one, and here it holds the single selection being edited.
            CGroupListDlg list(this, sources_Source(), {chosen}, QString());
            CGroupMembersDlg members(list, chosen);
            ok = members.exec() == QDialog::Accepted;
            if (ok) chosen = members.result;
        }
        if (!ok) return;
        alert_.Sources = chosen;
        // The sources are a list of members, so they are stored in Group mode whatever mode the
        // dialog gave back.
        alert_.Sources.mode = FilterSelection::Group;
        sources_->setText(alert_.Sources.items.join(QLatin1Char(' ')));
    }
    // Tests replace the members dialog of the news sources.
    std::function<bool(FilterSelection&)> chooseSources;

private:
    // The page's line edit sources_ hides the base class member of the same name, so the group
    // sources have to be reached through the class name.
    const GroupSource& sources_Source() const { return CAlertPage::sources_.newsSources; }

    PickerBox issueBox_, firmBox_;
    std::unique_ptr<CIssueOrGroupPicker> issues_, firms_;
    QLineEdit* word_;
    QListWidget* list_;
    QLineEdit* sources_;
    QButtonGroup* show_;
};

// ---- kind 4: market maker ----

class CAlertMMPage final : public CAlertPage {
public:
    CAlertMMPage(CAlertItem& a, CAlertsDataEnv& env, const AlertGroupSources& s)
        : CAlertPage(a, env, s, QStringLiteral("Market Maker"))
    {
        auto* v = new QVBoxLayout(this);
        active_ = Id(new QCheckBox(QStringLiteral("Check the quotes of the firm"), this), 1218);
        v->addWidget(active_);
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Check"), this));
        period_ = Id(new QComboBox(this), 1109);
        period_->addItems({QStringLiteral("every 5 minutes"), QStringLiteral("every 15 minutes"), QStringLiteral("every hour")});
        row->addWidget(period_);
        row->addStretch();
        v->addLayout(row);
        show_ = RadioRow(this, v, QStringLiteral("On a double click"), 1113, {QStringLiteral("None"), QStringLiteral("Show Message")});
        v->addStretch();
    }
    void Load() override
    {
        // On this page Activity is a plain on/off value and not the set of bits used by the quote
        // activity page.
        active_->setChecked(alert_.Activity != 0);
        // Option holds the index of the period here, so the order of the combo entries is part of
        // what is stored. Values outside 0 to 2 move to the nearest entry.
        period_->setCurrentIndex(std::clamp(alert_.Option, 0, 2));
        CheckIndex(show_, alert_.ShowMessage ? 1 : 0);
    }
    bool Save(QString&) override
    {
        alert_.Activity = active_->isChecked() ? 1 : 0;
        alert_.Option = period_->currentIndex();
        alert_.ShowMessage = CheckedIndex(show_);
        return true;
    }

private:
    QCheckBox* active_;
    QComboBox* period_;
    QButtonGroup* show_;
};

// ---- kind 5: gain or loss ----

class CAlertGainLossPage final : public CAlertPage {
public:
    CAlertGainLossPage(CAlertItem& a, CAlertsDataEnv& env, const AlertGroupSources& s)
        : CAlertPage(a, env, s, QStringLiteral("Gain/Loss"))
    {
        auto* v = new QVBoxLayout(this);
        box_ = MakePickerBox(this, v, QStringLiteral("Issue"), false, 0, 1101, 0, 1100, 0, 0);
        picker_ = MakeIssuePicker(this, a, env, s, box_);
        // The button index is the price bit: 1 last trade, 2 bid, 4 ask (0 and 3 mean nothing).
        auto* priceBox = new QGroupBox(QStringLiteral("Price"), this);
        auto* ph = new QHBoxLayout(priceBox);
        price_ = new QButtonGroup(this);
        const QString labels[] = {QString(), QStringLiteral("Last trade"), QStringLiteral("Best bid"), QString(), QStringLiteral("Best ask")};
        // All five buttons are made so that a button's index can equal its price bit; those
        // without a label are hidden and stay out of the layout. Choosing "Best ask" thus gives 4
        // directly.
        for (int i = 0; i < 5; ++i) {
            auto* b = new QRadioButton(labels[i], priceBox);
            if (i == 0) SetControlId(b, 1104);
            price_->addButton(b, i);
            if (labels[i].isEmpty()) b->hide();
            else ph->addWidget(b);
        }
        ph->addStretch();
        v->addWidget(priceBox);
        auto* levels = new QGroupBox(QStringLiteral("Levels"), this);
        auto* g = new QGridLayout(levels);
        g->addWidget(Icon(levels, 1214, 1180), 0, 0);
        g->addWidget(Icon(levels, 1217, 1182), 1, 0);
        gain_ = MakeRow(levels, g, 0, QStringLiteral("Gains more than"), 1153, 1155, 1159, 1161, 1151);
        loss_ = MakeRow(levels, g, 1, QStringLiteral("Loses more than"), 1154, 1157, 1162, 1164, 1152);
        gain_.value->SetLimits(5, 15);
        loss_.value->SetLimits(5, 16);
        v->addWidget(levels);
        actions_.Build(this, v, false);
        v->addStretch();
        // Choosing another instrument renews the base prices as well, since the old ones belong to
        // the instrument shown before.
        QObject::connect(box_.controls.item, &QComboBox::activated, this, [this] {
            picker_->ApplyItem();
            LookUp(true);
        });
        QObject::connect(gain_.reference, &QComboBox::activated, this, [this] { BasePrice(gain_); });
        QObject::connect(loss_.reference, &QComboBox::activated, this, [this] { BasePrice(loss_); });
    }
    void Load() override
    {
        // An alert with no price chosen starts with the ask, as otherwise none of the visible
        // buttons would be checked.
        if (alert_.PriceMask == 0) alert_.PriceMask = CAlertItem::AskPrice;
        picker_->Fill();
        // The buttons can show one price only. A mask that holds several bits is clamped, so 7
        // becomes 4 and shows as the ask.
        CheckIndex(price_, std::clamp(alert_.PriceMask, 0, 4));
        ShowLevel(gain_, alert_.RiseLevel);
        ShowLevel(loss_, alert_.DropLevel);
        actions_.Load(alert_);
        // Comes last, so that the feed's currency replaces the stored one just shown. Passing
        // false keeps the stored base prices.
        LookUp(false);
    }
    bool Save(QString& error) override
    {
        // Works on copies and writes them back after both levels were read, so a refused entry
        // leaves the alert unchanged. Fields of a level that the page does not show keep their
        // values through the copy.
        AlertLevel rise = alert_.RiseLevel, drop = alert_.DropLevel;
        if (!TakeLevel(gain_, rise, QStringLiteral("Gain"), error) || !TakeLevel(loss_, drop, QStringLiteral("Loss"), error))
            return false;
        picker_->Save();
        alert_.RiseLevel = rise;
        alert_.DropLevel = drop;
        alert_.PriceMask = std::max(0, price_->checkedId());
        actions_.Save(alert_);
        return true;
    }

private:
    // The controls of one level, gain or loss. The widgets belong to the group box given as
    // parent; the row only points at them.
    struct LevelRow {
        NumberEdit* value = nullptr;
        QCheckBox* percent = nullptr;
        QComboBox* reference = nullptr;
        NumberEdit* base = nullptr;
        QLabel* currency = nullptr;
    };
    static LevelRow MakeRow(QWidget* parent, QGridLayout* g, int r, const QString& label, int valueId, int percentId,
                            int referenceId, int baseId, int currencyId)
    {
        LevelRow row;
        row.value = new NumberEdit(parent, valueId, 5, 15);
        row.percent = Id(new QCheckBox(QStringLiteral("%"), parent), percentId);
        row.currency = Id(new QLabel(parent), currencyId);
        row.reference = Id(new QComboBox(parent), referenceId);
        // The index in this list is stored as the level's Reference and handed to
        // AlertReferencePrice, so the order has to match the AlertLevel constants.
        row.reference->addItems({QStringLiteral("Last Trade"), QStringLiteral("High"), QStringLiteral("Low"), QStringLiteral("Open"),
                                 QStringLiteral("Close"), QStringLiteral("Current Bid"), QStringLiteral("Current Ask")});
        row.base = new NumberEdit(parent, baseId, 16, 5);
        g->addWidget(new QLabel(label, parent), r, 1);
        g->addWidget(row.value, r, 2);
        g->addWidget(row.percent, r, 3);
        g->addWidget(row.currency, r, 4);
        g->addWidget(new QLabel(QStringLiteral("compared to"), parent), r, 5);
        g->addWidget(row.reference, r, 6);
        g->addWidget(row.base, r, 7);
        return row;
    }
    static void ShowLevel(LevelRow& row, const AlertLevel& level)
    {
        row.value->SetValue(level.Value);
        row.percent->setChecked(level.IsPercent != 0);
        // A stored reference outside 0 to 6 shows as no choice. If the user leaves it so,
        // TakeLevel saves it as 0, the first entry.
        row.reference->setCurrentIndex(level.Reference >= 0 && level.Reference <= 6 ? level.Reference : -1);
        row.base->SetValue(level.BasePrice);
        row.currency->setText(level.Currency);
    }
    // Reads one row of controls into a level, and changes the level only when both numbers are
    // valid.
    static bool TakeLevel(const LevelRow& row, AlertLevel& level, const QString& what, QString& error)
    {
        QString value, base;
        if (!row.value->Value(value, what, error) || !row.base->Value(base, what + QStringLiteral(" base price"), error))
            return false;
        level.Value = value;
        level.BasePrice = base;
        level.IsPercent = row.percent->isChecked() ? 1 : 0;
        level.Reference = std::max(0, row.reference->currentIndex());
        // The label is where LookUp leaves the currency, so this line is what carries it into the
        // alert.
        level.Currency = row.currency->text();
        return true;
    }
    // The currencies, and on a new instrument the base prices (the loss's first).
    void LookUp(bool renewBase)
    {
        // When no instrument matches the text, currencies and base prices all stay as they are.
        AlertIssueRow row;
        if (!FindIssueByPrefix(env_, box_.controls.item->currentText(), row)) return;
        gain_.currency->setText(row.priceCurrency);
        loss_.currency->setText(row.priceCurrency);
        if (renewBase) {
            BasePrice(loss_);
            BasePrice(gain_);
        }
    }
    // Puts the current price of the chosen reference into the base field, over whatever was typed
    // there. The field becomes blank when the instrument has no such price.
    void BasePrice(LevelRow& level)
    {
        const int reference = level.reference->currentIndex();
        AlertIssueRow row;
        // No reference or no matching instrument leaves the base price alone.
        if (reference < 0 || !FindIssueByPrefix(env_, box_.controls.item->currentText(), row)) return;
        level.base->SetValue(AlertReferencePrice(row, reference));
    }

    PickerBox box_;
    std::unique_ptr<CIssueOrGroupPicker> picker_;
    QButtonGroup* price_;
    LevelRow gain_, loss_;
    ActionBlock actions_;
};

// ---- kind 6: quote activity ----

class CAlertActivityPage final : public CAlertPage {
public:
    CAlertActivityPage(CAlertItem& a, CAlertsDataEnv& env, const AlertGroupSources& s)
        : CAlertPage(a, env, s, QStringLiteral("Activity"))
    {
        auto* v = new QVBoxLayout(this);
        issueBox_ = MakePickerBox(this, v, QStringLiteral("Issue"), true, 1118, 1101, 1116, 1100, 1196, 1090);
        firmBox_ = MakePickerBox(this, v, QStringLiteral("Firm"), true, 1123, 1102, 1127, 1103, 1197, 1094);
        issues_ = MakeIssuePicker(this, a, env, s, issueBox_);
        firms_ = MakeFirmPicker(this, a, env, s, firmBox_);
        auto* box = new QGroupBox(QStringLiteral("Activity"), this);
        auto* g = new QGridLayout(box);
        struct Bit {
            int id, icon, image;
            const char* label;
        };
        // The position in this table is the bit number in the alert's Activity: the first entry is
        // bit 0, the last is bit 5. Moving an entry would change the meaning of stored alerts.
        const Bit bits[] = {{1160, 1220, 1187, "Add Quote"},      {1163, 1223, 1176, "Raise Price"},
                            {1165, 1226, 1178, "Drop Price"},     {1166, 1229, 1189, "Withdraw Quote"},
                            {1167, 1232, 1191, "Increase Volume"}, {1168, 1234, 1193, "Decrease Volume"}};
        for (int i = 0; i < 6; ++i) {
            g->addWidget(Icon(box, bits[i].icon, bits[i].image), i / 2, (i % 2) * 2);
            checks_[i] = Id(new QCheckBox(QString::fromLatin1(bits[i].label), box), bits[i].id);
            g->addWidget(checks_[i], i / 2, (i % 2) * 2 + 1);
        }
        v->addWidget(box);
        actions_.Build(this, v, false);
        v->addStretch();
    }
    void Load() override
    {
        // This kind needs an instrument or group and a firm or group.
        if (alert_.Issues.mode > FilterSelection::Group) alert_.Issues.mode = FilterSelection::Single;
        if (alert_.Firms.mode > FilterSelection::Group) alert_.Firms.mode = FilterSelection::Single;
        issues_->Fill();
        firms_->Fill();
        // Box i shows bit i, so an Activity of 5 checks the first and the third box.
        for (int i = 0; i < 6; ++i) checks_[i]->setChecked(alert_.Activity & (1 << i));
        actions_.Load(alert_);
    }
    bool Save(QString&) override
    {
        issues_->Save();
        firms_->Save();
        // Only the six bits shown are set or cleared and higher ones are kept. Starting from 1
        // with the first and third boxes checked, the value becomes 1 | 4 = 5.
        for (int i = 0; i < 6; ++i) alert_.Activity = checks_[i]->isChecked() ? (alert_.Activity | (1 << i)) : (alert_.Activity & ~(1 << i));
        actions_.Save(alert_);
        return true;
    }

private:
    PickerBox issueBox_, firmBox_;
    std::unique_ptr<CIssueOrGroupPicker> issues_, firms_;
    QCheckBox* checks_[6] = {};
    ActionBlock actions_;
};

// ---- the action page ----

const QString kNoSound = QStringLiteral(" (None)");

// The page every alert has next to the page of its kind: the note and the sound file. In the sound
// list, silence is shown as a special entry, while the alert stores it as empty text; Load and
// Save convert between the two.
class CAlertActionPage final : public CAlertPage {
public:
    CAlertActionPage(CAlertItem& a, CAlertsDataEnv& env, const AlertGroupSources& s)
        : CAlertPage(a, env, s, QStringLiteral("Action"))
    {
        auto* v = new QVBoxLayout(this);
        v->addWidget(new QLabel(QStringLiteral("Note"), this));
        note_ = Id(new QPlainTextEdit(this), 1099);
        v->addWidget(note_);
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Sound"), this));
        sound_ = Id(new QComboBox(this), 1087);
        sound_->setMinimumContentsLength(24);
        row->addWidget(sound_, 1);
        auto* browse = Id(new QPushButton(QStringLiteral("Browse..."), this), 1090);
        auto* play = Id(new QPushButton(this), 1088);
        play->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
        play->setToolTip(QStringLiteral("Play"));
        row->addWidget(browse);
        row->addWidget(play);
        v->addLayout(row);
        QObject::connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
        QObject::connect(play, &QPushButton::clicked, this, [this] { OnPlay(); });
    }
    void Load() override
    {
        note_->setPlainText(alert_.MessageText);
        sound_->clear();
        // An empty name in the environment's list stands for no sound and is shown as the special
        // entry.
        for (const QString& f : env_.SoundFiles) sound_->addItem(f.isEmpty() ? kNoSound : f);
        // If the environment's list had no empty name, the entry for no sound is added on top, so
        // silence can be chosen in any case.
        if (sound_->findText(kNoSound, Qt::MatchExactly) < 0) sound_->insertItem(0, kNoSound);
        const QString shown = alert_.SoundFile.isEmpty() ? kNoSound : alert_.SoundFile;
        // A stored file that is not in the environment's list is added. Otherwise the combo could
        // not show it, and Save would replace it with another choice.
        if (sound_->findText(shown, Qt::MatchExactly) < 0) sound_->addItem(shown);
        sound_->setCurrentIndex(sound_->findText(shown, Qt::MatchExactly));
    }
    bool Save(QString&) override
    {
        alert_.MessageText = note_->toPlainText();
        const QString s = sound_->currentText();
        // The special entry is turned back into empty text, so its wording never reaches the
        // stored alert.
        alert_.SoundFile = s == kNoSound ? QString() : s;
        return true;
    }
    // A chosen file joins the list (once) and is selected.
    void TakeFile(const QString& path)
    {
        // A cancelled file dialog returns an empty path, and the choice then stays as it was.
        if (path.isEmpty()) return;
        int i = sound_->findText(path, Qt::MatchExactly);
        if (i < 0) {
            sound_->addItem(path);
            i = sound_->count() - 1;
        }
        sound_->setCurrentIndex(i);
    }
    void OnBrowse()
    {
        TakeFile(QFileDialog::getOpenFileName(this, QStringLiteral("Sound"), QString(),
                                              QStringLiteral("Wave files (*.wav);;MIDI files (*.mid);;All files (*)")));
    }
    void OnPlay()
    {
        // Plays what the combo shows now, without saving it; the entry for no sound plays nothing.
        const QString s = sound_->currentText();
        if (!s.isEmpty() && s != kNoSound) PlayAlertSound(s);
    }

private:
    QPlainTextEdit* note_;
    QComboBox* sound_;
};

} // namespace

// Makes the page that fits the alert's type, or returns null for an unknown type. The page has no
// parent yet, so the caller must give it one or delete it.
CAlertPage* MakeAlertKindPage(CAlertItem& a, CAlertsDataEnv& env, const AlertGroupSources& s)
{
    switch (a.Type) {
    case CAlertItem::PriceChange: return new CAlertChangePage(a, env, s);
    case CAlertItem::PriceLevel: return new CAlertLevelPage(a, env, s);
    case CAlertItem::NewsWords: return new CAlertNewsPage(a, env, s);
    case CAlertItem::MarketMaker: return new CAlertMMPage(a, env, s);
    case CAlertItem::GainLoss: return new CAlertGainLossPage(a, env, s);
    case CAlertItem::QuoteActivity: return new CAlertActivityPage(a, env, s);
    default: return nullptr;
    }
}

// Does not depend on the type and never returns null. As with the kind page, the caller has to
// take over the page.
CAlertPage* MakeAlertActionPage(CAlertItem& a, CAlertsDataEnv& env, const AlertGroupSources& s)
{
    return new CAlertActionPage(a, env, s);
}

// ---- the sheet ------------------------------------------------------------------------------

CAlertSheet::CAlertSheet(CAlertItem& alert, CAlertsDataEnv& env, const AlertGroupSources& sources, QWidget* parent)
    : QDialog(parent)
{
    // The alert and the environment are held by reference in the pages and must outlive the sheet.
    // Some edits, such as the news words, go into the alert before OK, and Cancel does not undo
    // them, so a caller that needs the old state has to keep a copy.
    setObjectName(QStringLiteral("AlertSheet"));
    setWindowTitle(env.TypeName(alert.Type) + QStringLiteral(" Alert"));
    auto* v = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    for (CAlertPage* page : {MakeAlertKindPage(alert, env, sources), MakeAlertActionPage(alert, env, sources)}) {
        // An unknown type has no kind page; the sheet then opens with the action page alone.
        if (!page) continue;
        pages_.push_back(page);
        // addTab makes the page a child of the tab widget, so it is deleted together with the
        // sheet. The pages_ list only points at it.
        tabs->addTab(page, page->Title());
        page->Load();
    }
    v->addWidget(tabs);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
}

// Saves the pages in tab order and stops at the first that refuses, which leaves the sheet open
// for a correction. Pages before it have already written to the alert; the next OK simply saves
// them again.
void CAlertSheet::accept()
{
    for (CAlertPage* page : pages_) {
        QString error;
        if (!page->Save(error)) {
            // When warn is set it receives the message in place of the message box, so the sheet
            // can run without a box that waits for the user.
            if (warn) warn(error);
            else QMessageBox::warning(this, windowTitle(), error);
            return;
        }
    }
    // Reached only when every page has saved; the base class then closes the sheet with the
    // Accepted result.
    QDialog::accept();
}
