#pragma once
// Fixtures of the list tests: the offscreen application with a temporary profile, a table cache fed with scripted Data-Server events, a column set measured with a
// fixed-pitch measurer, and windows that record the messages a list posts.
#include "CacheTestSupport.h"
#include "ColumnSet.h"
#include "FeWindow.h"
#include "TextMeasurer.h"

#include <QCoreApplication>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

namespace liststest {

// Processes events until pred holds or ms have passed; the last answer of pred counts.
bool PumpUntil(const std::function<bool()>& pred, int ms = 30000);
// Processes the events already queued (posted ones included).
void Pump();

// A test table: rows {key, name} in key order; column 0 is the name, column 1 the key.
class NameCache final : public DSTableCache<cachetest::KeyRow, RowStorage::Pointer> {
public:
    explicit NameCache(DSConnectionManager& m) : DSTableCache(false, m) {}
    ~NameCache() override { Close(); }

    int GetRowCommand(std::int32_t) override { return rowCommand; }
    std::int32_t GetRowColor(std::int32_t index) override { return index == colouredRow ? rowColor : -1; }
    // A cell the test draws itself (painter, cell rectangle, column; true: drawn).
    int DrawCell(void* painter, const void* rect, std::int32_t column) override
    {
        return drawCell && drawCell(*static_cast<QPainter*>(painter), *static_cast<const QRect*>(rect), column);
    }
    std::int32_t FindPrefix(const QString& text, std::int32_t start) override
    {
        searches.push_back(text.toStdString() + "@" + std::to_string(start));
        return DSTableCache::FindPrefix(text, start);
    }

    int rowCommand = 0;
    std::int32_t colouredRow = -1;
    std::int32_t rowColor = -1;
    std::vector<std::string> searches; // "text@start" of every search, UI thread only
    std::function<bool(QPainter&, const QRect&, std::int32_t)> drawCell;
    QString listKeySuffix;              // appended to the key in the list's text only

protected:
    const char* GetTableName() const override { return "Test"; }
    const char* GetFieldList() const override { return "key,name"; }
    const char* GetKeyList() const override { return "key"; }
    int CompareKeys(const cachetest::KeyRow& a, const cachetest::KeyRow& b) const override
    {
        return a.key < b.key ? -1 : a.key > b.key ? 1 : 0;
    }
    QStringView SearchText(const cachetest::KeyRow& row) const override { return row.name; }
    void FormatCell(const cachetest::KeyRow& row, std::int32_t column, QString& text) const override
    {
        text = column == 0 ? row.name : QString::number(row.key);
    }
    void FormatListCell(const cachetest::KeyRow& row, std::int32_t column, QString& text, const CurRate*) const override
    {
        FormatCell(row, column, text);
        if (column == 1)
            text += listKeySuffix; // what a list shows may differ from the plain text
    }
};

// A framework window that records the messages and commands it receives.
class Recorder final : public FeWidget {
public:
    explicit Recorder(QWidget* parent = nullptr);
    struct Message {
        unsigned message;
        std::uintptr_t wparam;
        std::intptr_t lparam;
    };
    std::vector<Message> messages;
    std::vector<unsigned> commands;
    // The wparams of one message, in order.
    std::vector<std::uintptr_t> Params(unsigned message) const;
};

// The common parts of a list test: a cache on a recording link, its feed, and a column set of two
// columns ("Name", "Key") at fixed widths.
class ListFixture : public ::testing::Test {
public:
    ListFixture();
    ~ListFixture() override;

    // Loads rows {key = 10 * (i + 1), name} as one synchronised load.
    void LoadNames(const std::vector<std::string>& names);
    // The id of the row at an index (under the lock).
    std::uint32_t IdAt(std::int32_t index);

    FixedTextMeasurer measurer{7, 14};
    ScopedTextMeasurer measuring{measurer};
    cachetest::FakeLink link;
    DSConnectionManager manager{&link};
    NameCache cache{manager};
    cachetest::Feed feed{manager, cache};
    ColumnSet columns;
};

// Row height of the lists under the fixture's measurer (14 + 2).
inline constexpr int kRowHeight = 16;

} // namespace liststest
