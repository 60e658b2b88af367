#include "SchemeWrapper.h"

#include "BodyReader.h"
#include "MsgRecord.h"

#include "XHandle.h"

#include <cstring>
#include <strings.h>

namespace {


// Shape of one column format; false for a format we cannot size.
bool ShapeOfFormat(const char* format, vorna::detail::RowFieldShape& shape)
{
    using vorna::detail::RowFieldShape;
    const char letter = format[0];
    const long size = std::strtol(format[0] ? format + 1 : format, nullptr, 10);
    switch (letter) {
    case 'u':
    case 'i':
        if (size != 1 && size != 2 && size != 4) return false;
        shape = {RowFieldShape::Fixed, static_cast<std::uint16_t>(size)};
        return true;
    case 'a':
        shape = {RowFieldShape::Fixed, 1};
        return true;
    case 't':
        shape = {RowFieldShape::Fixed, 8};
        return true;
    case 'c':
    case 'w':
        shape = {RowFieldShape::Text, 0};
        return true;
    case 'o':
        shape = {RowFieldShape::Text16, 0};
        return true;
    case 'd':
    case 's':
        if (size < 1 || size > 64) return false;
        shape = {RowFieldShape::Fixed, static_cast<std::uint16_t>((size + 1) / 2)};
        return true;
    default:
        return false;
    }
}

std::string Trimmed(const std::string& text, std::size_t from, std::size_t to)
{
    while (from < to && text[from] == ' ') ++from;
    while (to > from && text[to - 1] == ' ') --to;
    return text.substr(from, to - from);
}

} // namespace

const DSSchemeTable* DSScheme::FindTable(const char* name) const
{
    for (const auto& t : tables)
        if (strcasecmp(t->name, name) == 0) return t.get();
    return nullptr;
}

std::unique_ptr<DSScheme> ParseScheme(const std::uint8_t* body, std::uint32_t length)
{
    vorna::detail::BodyReader in{body, length};
    auto scheme = std::make_unique<DSScheme>();
    if (!in.Read32(scheme->version) || !in.Read32(scheme->tablesCount)) {
        DSOnlineError("OpenScheme cannot parse version, tablesCount");
        return nullptr;
    }
    for (std::uint32_t i = 0; i < scheme->tablesCount; ++i) {
        const char* name = nullptr;
        std::uint32_t columns = 0;
        if (!in.ReadText(name) || !in.Read32(columns)) {
            DSOnlineError("ParseTables cannot parse name, columnsCount for table %u", i);
            return nullptr;
        }
        auto table = std::make_unique<DSSchemeTable>();
        CopyFixedText(table->name, name, sizeof table->name);
        table->columnsCount = columns;
        // Each column takes at least two bytes: a count beyond the body is a broken reply, not a
        // reason to reserve gigabytes.
        if (columns > (length - in.pos) / 2) {
            DSOnlineError("ParseColumn cannot parse name, format for column %s.%u", table->name, 0u);
            return nullptr;
        }
        table->columns.resize(columns);
        for (std::uint32_t j = 0; j < columns; ++j) {
            const char* column = nullptr;
            const char* format = nullptr;
            if (!in.ReadText(column) || !in.ReadText(format)) {
                DSOnlineError("ParseColumn cannot parse name, format for column %s.%u", table->name, j);
                return nullptr;
            }
            CopyFixedText(table->columns[j].name, column, sizeof table->columns[j].name);
            CopyFixedText(table->columns[j].format, format, sizeof table->columns[j].format);
        }
        scheme->tables.push_back(std::move(table));
    }
    return scheme;
}

std::unique_ptr<DSScheme> OpenScheme(DSConnectionManager& manager, const char* address)
{
    DSLink* link = manager.GetLink();
    if (!link) {
        DSOnlineError("OpenScheme cannot get scheme - '%s'", "no messaging connection");
        return nullptr;
    }
    // Before a login the server refuses the request: it is asked for after the login.
    if (!link->CanSend()) return nullptr;
    std::vector<std::uint8_t> reply;
    std::string error;
    if (!link->RequestScheme(address, reply, error)) {
        DSOnlineError("OpenScheme cannot get scheme - '%s'", error.c_str());
        return nullptr;
    }
    return ParseScheme(reply.data(), static_cast<std::uint32_t>(reply.size()));
}

SchemeWrapper::~SchemeWrapper()
{
    delete scheme_.load();
}

void SchemeWrapper::Adopt(std::unique_ptr<DSScheme> scheme)
{
    DSScheme* expected = nullptr;
    if (scheme && scheme_.compare_exchange_strong(expected, scheme.get())) scheme.release();
}

bool SchemeWrapper::Open(bool required)
{
    if (!GetScheme()) Adopt(OpenScheme(manager_, ".ds"));
    if (!GetScheme() && required) throw XHandle(1, nullptr, 0, "::DS DB SchemeWrapper: No DS !", 558);
    return GetScheme() != nullptr;
}

char SchemeWrapper::FieldType(const char* table, const char* column) const
{
    const DSScheme* scheme = GetScheme();
    if (!scheme) throw XHandle(1, nullptr, 0, "::DS DB SchemeWrapper: No Scheme !", 581);
    const DSSchemeTable* t = scheme->FindTable(table);
    if (!t) throw XHandle(1, nullptr, 0, "DS SchemeWrapper:Table: No Table !", 595);
    for (const DSSchemeColumn& c : t->columns)
        if (strcasecmp(c.name, column) == 0) return c.format[0];
    throw XHandle(1, nullptr, 0, "DS SchemeWrapper:FieldType: No field !", 606);
}

bool SchemeWrapper::RowShapeOf(const std::string& table, const std::string& fields,
                               vorna::detail::RowShape& shape) const
{
    shape.clear();
    const DSScheme* scheme = GetScheme();
    const DSSchemeTable* t = scheme ? scheme->FindTable(table.c_str()) : nullptr;
    if (!t) return false;
    vorna::detail::RowFieldShape f{};
    auto add = [&](const DSSchemeColumn& c) {
        if (!ShapeOfFormat(c.format, f)) return false;
        shape.push_back(f);
        return true;
    };
    // Every column but id, which the row event carries ahead of the fields.
    auto fail = [&] { shape.clear(); return false; };
    if (Trimmed(fields, 0, fields.size()).empty()) {
        for (std::size_t i = 1; i < t->columns.size(); ++i)
            if (!add(t->columns[i])) return fail();
        return true;
    }
    std::size_t start = 0;
    while (start <= fields.size()) {
        std::size_t comma = fields.find(',', start);
        if (comma == std::string::npos) comma = fields.size();
        const std::string name = Trimmed(fields, start, comma);
        const DSSchemeColumn* found = nullptr;
        for (const DSSchemeColumn& c : t->columns)
            if (strcasecmp(c.name, name.c_str()) == 0) { found = &c; break; }
        if (!found || !add(*found)) return fail();
        start = comma + 1;
    }
    return true;
}

SchemeWrapper& TheSchemeWrapper()
{
    static SchemeWrapper wrapper(TheDSConnectionManager());
    return wrapper;
}

const char* const* GetEventCategoryNames()
{
    static const char* const names[] = {
        "LOGIN[LOGINOK]", "LOGIN[LOGOUT]", "std_update_old_revisions", "Cmd", "quote", "quoteS", "trade",
        "registry", "rightsale", "bond", "yield", "catalyst", "order", "firm", "workstation", "issue", "news",
        "limit", "startup", "command", "feed back", "IPO_server", "table clear", "asset clear",
        "asset_grp clear", "settlpair clear", "settlpair_grp clear", "legallimit clear", "KIV_trade clear",
        "KIV_quote clear", "KIV stopped", "MsgAssetOut", "trade_auction", "a_quote_upd", "record deleted",
        "Synchro", "bl_timer", "set_best_bid_ask", "recalc_aggregate_issue", "recalc_BQ", "QEL stopped",
        "KIV QEL started", "KIV QEL stopped", nullptr};
    return names;
}
