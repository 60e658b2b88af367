/*
 * Keeps text and value pairs and mirrors them into a combo box. The two are linked by position
 * alone: combo line i stands for item i, so nothing else may sort the combo or add lines, and
 * changed items need FillCombo before a selection is read back. The validity list works its items
 * out from the instrument, so SetIssue has to come before Fill and SelectDefault.
 */
#include "ItemLists.h"

#include "IssueRow.h"

#include <QComboBox>

CComboList::CComboList() = default;

// DeleteItem is not run here, since a virtual call in a base destructor no longer reaches a
// subclass; one that releases something there has to call Clear in its own destructor.
CComboList::~CComboList()
{
    // Only the items are freed here: the combo belongs to its dialog.
    items_.clear();
}

void CComboList::Fill() { Clear(); }

void CComboList::DeleteItem(ComboItem&) {}

QString CComboList::ItemText(const ComboItem&) const { return QStringLiteral("The Item"); }

void CComboList::SelectDefault() {}

void CComboList::AddItem(const QString& name, std::intptr_t value)
{
    auto item = std::make_unique<ComboItem>();
    item->name = name;
    item->value = value;
    items_.push_back(std::move(item));
}

void CComboList::Clear()
{
    for (auto& item : items_)
        DeleteItem(*item);
    items_.clear();
    cursor_ = 0;
}

const ComboItem* CComboList::FirstItem()
{
    cursor_ = 0;
    return NextItem();
}

const ComboItem* CComboList::NextItem()
{
    // At the end the cursor stays put, so further calls keep giving null. There is one cursor per
    // list, so two walks cannot be nested.
    return cursor_ < items_.size() ? items_[cursor_++].get() : nullptr;
}

void CComboList::Attach(QComboBox* combo)
{
    combo_ = combo;
    FillCombo();
    SelectDefault();
}

void CComboList::FillCombo()
{
    if (!combo_)
        return;
    combo_->clear();
    for (const auto& item : items_)
        combo_->addItem(ItemText(*item));
    combo_->setCurrentIndex(-1); // a filled combo starts without a selection
}

int CComboList::IndexOfValue(std::intptr_t value) const
{
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->value == value)
            return static_cast<int>(i);
    return -1;
}

void CComboList::Select(int index)
{
    if (combo_)
        combo_->setCurrentIndex(index);
}

void CComboList::SelectByValue(std::intptr_t value)
{
    const int index = IndexOfValue(value);
    if (index >= 0)
        Select(index);
}

const ComboItem* CComboList::GetSelectedItem() const
{
    if (!combo_)
        return nullptr;
    const int line = combo_->currentIndex();
    if (line < 0 || static_cast<std::size_t>(line) >= items_.size())
        return nullptr;
    return items_[static_cast<std::size_t>(line)].get();
}

void CComboList::Exchange(bool save, std::intptr_t& value)
{
    if (save) {
        if (const ComboItem* item = GetSelectedItem())
            value = item->value;
    } else {
        SelectByValue(value);
    }
}

void CValidityList::Fill()
{
    Clear();
    IssueRow issue(issue_);
    if (issue_.isEmpty() || !issue.Fetch())
        return;
    AddItem(QStringLiteral("Day"), Day);
    // Back server trading offers all three; otherwise a signed instrument gets Day and IOC, an
    // unsigned one Day and GTC.
    if (issue.IsBackServTrading() || !issue.IsSignedTrading())
        AddItem(QStringLiteral("GTC"), GTC);
    if (issue.IsBackServTrading() || issue.IsSignedTrading())
        AddItem(QStringLiteral("IOC"), IOC);
    // Refilling drops the selection; a caller that wants the default back calls SelectDefault
    // afterwards.
    if (IsAttached())
        FillCombo();
}

void CValidityList::SelectDefault()
{
    IssueRow issue(issue_);
    if (!issue_.isEmpty())
        issue.Fetch(); // an unknown instrument looks like an unsigned one: GTC, which it does not offer
    std::intptr_t wanted;
    if (issue.IsSignedTrading())
        wanted = Day;
    else if (!issue.IsAuction())
        wanted = GTC;
    else
        return;
    Select(IndexOfValue(wanted)); // -1 clears the selection
}
