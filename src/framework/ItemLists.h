#pragma once
// Fixed choices of a combo box: a list of (text, value) items that fills the combo, selects by
// value and reads the chosen value back. CValidityList holds the order validities an instrument
// offers.
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QComboBox;

struct ComboItem {
    QString name;
    std::intptr_t value = 0;
};

class CComboList {
public:
    CComboList();
    virtual ~CComboList();
    CComboList(const CComboList&) = delete;
    CComboList& operator=(const CComboList&) = delete;

    // Rebuilds the items; the base only empties the list.
    virtual void Fill();
    // Called for each item just before the list frees it.
    virtual void DeleteItem(ComboItem& item);
    // The text shown for an item: "The Item" in the base.
    virtual QString ItemText(const ComboItem& item) const;
    // Selects the preferred item; the base selects nothing.
    virtual void SelectDefault();

    void AddItem(const QString& name, std::intptr_t value);
    // DeleteItem for every item, then the list is empty.
    void Clear();
    std::size_t Count() const { return items_.size(); }
    const ComboItem& ItemAt(std::size_t i) const { return *items_[i]; }
    // The walk over the items in list order; null at the end.
    const ComboItem* FirstItem();
    const ComboItem* NextItem();

    // Takes over the combo (not owned): fills it and selects the default.
    void Attach(QComboBox* combo);
    bool IsAttached() const { return combo_ != nullptr; }
    QComboBox* Combo() const { return combo_; }
    // Empties the combo and adds the text of each item in list order.
    void FillCombo();
    // Position of the first item with the value; -1 when none.
    int IndexOfValue(std::intptr_t value) const;
    // Selects a line of the attached combo (-1: none).
    void Select(int index);
    // Selects the item of the value when there is one.
    void SelectByValue(std::intptr_t value);
    // The item of the combo's selected line; null without a combo or a selection.
    const ComboItem* GetSelectedItem() const;
    // Dialog data exchange: saving stores the selected item's value (unchanged when nothing is
    // selected); loading selects the item with the value.
    void Exchange(bool save, std::intptr_t& value);

private:
    std::vector<std::unique_ptr<ComboItem>> items_;
    std::size_t cursor_ = 0;
    QPointer<QComboBox> combo_;
};

// Order validities: "Day" 1, "GTC" 65000, "IOC" 0, offered by how the instrument trades.
class CValidityList : public CComboList {
public:
    static constexpr std::intptr_t Day = 1;
    static constexpr std::intptr_t GTC = 65000;
    static constexpr std::intptr_t IOC = 0;

    // Day always for a known instrument; GTC when it goes to the back server or is not signed; IOC
    // when it goes to the back server or is signed. An unknown instrument gives no items.
    void Fill() override;
    QString ItemText(const ComboItem& item) const override { return item.name; }
    // Signed instruments: Day; others GTC, except auction instruments (nothing selected here).
    // The selection is cleared when the wanted value is not offered.
    void SelectDefault() override;

    void SetIssue(const QString& name) { issue_ = name; }
    const QString& Issue() const { return issue_; }

private:
    QString issue_;
};
