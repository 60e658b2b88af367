#pragma once
// The Data Server's database scheme: its tables and, for each, its columns with a format text
// ("u4", "c31", "o255", "d16.5" ...). Read once at start-up; the program asks only for the type
// letter of a column. Also the fixed list of event categories.
#include "DSConnectionManager.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct DSSchemeColumn {
    char name[64];   // at most 63 characters kept
    char format[32]; // at most 31 characters kept
};

struct DSSchemeTable {
    char name[64]; // at most 63 characters kept
    std::uint32_t columnsCount = 0;
    std::vector<DSSchemeColumn> columns;
};

struct DSScheme {
    std::uint32_t version = 0;
    std::uint32_t tablesCount = 0;
    std::vector<std::unique_ptr<DSSchemeTable>> tables;

    // The first table whose name equals `name` ignoring case, or null.
    const DSSchemeTable* FindTable(const char* name) const;
};

// Sends the scheme request to the address through the manager's link and reads the reply; null on
// any failure (written with DSOnlineError).
std::unique_ptr<DSScheme> OpenScheme(DSConnectionManager& manager, const char* address);
// Reads a scheme reply body; null on failure.
std::unique_ptr<DSScheme> ParseScheme(const std::uint8_t* body, std::uint32_t length);
inline void FreeScheme(std::unique_ptr<DSScheme>& scheme) { scheme.reset(); }

class SchemeWrapper {
public:
    explicit SchemeWrapper(DSConnectionManager& manager) : manager_(manager) {}
    ~SchemeWrapper();
    SchemeWrapper(const SchemeWrapper&) = delete;
    SchemeWrapper& operator=(const SchemeWrapper&) = delete;

    // Reads the scheme from ".ds" unless one is held. With `required` and no scheme: XHandle 1.
    // Returns whether a scheme is held.
    bool Open(bool required);
    // The first letter of the column's format. XHandle 1 when there is no scheme, no such table or
    // no such column (names compared ignoring case).
    char FieldType(const char* table, const char* column) const;

    const DSScheme* GetScheme() const { return scheme_.load(std::memory_order_acquire); }
    // Holds the given scheme (when none is held yet); for start-up paths that read it otherwise.
    void Adopt(std::unique_ptr<DSScheme> scheme);

    // How the fields of a field list (names separated by commas; empty for every column) travel in
    // a row of the table. False when the table, a field or a format is unknown.
    bool RowShapeOf(const std::string& table, const std::string& fields, vorna::detail::RowShape& shape) const;

private:
    DSConnectionManager& manager_;
    std::atomic<DSScheme*> scheme_{nullptr}; // set once, then only read
};

// The process-wide wrapper, over the process-wide manager.
SchemeWrapper& TheSchemeWrapper();

// The 43 event categories, ended by a null entry.
const char* const* GetEventCategoryNames();
