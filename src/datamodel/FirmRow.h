#pragma once
// One firm of the Data-Server table "Firm".
#include "RowRecord.h"

#include <QString>
#include <QStringView>

#include <cstdint>

class RowReader;

class FirmRow : public RowRecord {
public:
    // "name,properties,full_name,phone,city,connect_addresses,deleted,modified,trade_on_off".
    static constexpr const char* FieldList =
        "name,properties,full_name,phone,city,connect_addresses,deleted,modified,trade_on_off";
    static constexpr int ColorGroup = 46;

    // Empty texts, id 0, a live firm (blank deleted mark), not modified, no trade mark.
    FirmRow() = default;
    // The search key of firm look-ups: the name and id, the other texts empty, the deleted mark a
    // blank.
    explicit FirmRow(const QString& firmName, std::uint32_t rowId = 0) : id(rowId), name(firmName) {}
    // Reads the fields of FieldList in order.
    explicit FirmRow(RowReader& reader);

    // 0 name, 1 phone, 2 properties, 3 full_name, 4 the trade mark text; others empty.
    QString GetColumnText(int column) const;
    // "On" for trading on, "Off" for off, else empty.
    QString TradeMarkText() const;
    // name, properties, full_name, phone, city, connect_addresses and the trade mark text, one
    // blank between each.
    QString GetSearchText() const;
    // The fields of the search text in order (SearchText.h).
    template <class Visit>
    bool ForEachSearchField(Visit&& visit) const
    {
        return visit(QStringView(name)) || visit(QStringView(properties)) || visit(QStringView(full_name)) ||
               visit(QStringView(phone)) || visit(QStringView(city)) || visit(QStringView(connect_addresses)) ||
               visit(QStringView(TradeMarkText()));
    }
    bool IsLive() const { return deleted == ' '; }

    // Items 5 (normal), 15 (modified) and 18 (deleted) of colour group 46, shared by every firm row.
    static void LoadColors();
    // The modified colour when modified; else the normal colour for a live firm, the deleted one
    // for any other mark.
    std::uint32_t GetTextColor() const;

    // Table "Firm", no class tag, columns id, firm_name, phone, properties, full_name, city,
    // connect_addresses, deleted (1 when the mark is '*'); one row.
    void ExportTo(CFEDataObject& object, void* context) const override;

    std::uint32_t id = 0;
    QString name;
    QString properties;
    QString full_name;
    QString phone;
    QString city;
    QString connect_addresses;
    char deleted = ' ';
    bool modified = false;
    char trade_on_off = 0;
};
