#pragma once
// Fakes shared by the data-model tests: a recording Data-Server link, a feed that builds the
// server's events for one subscription and hands them to the dispatcher, a recording listener, and
// a fixture holding a manager on the recording link.
#include "DSConnectionManager.h"
#include "DSTableCache.h"
#include "DSObservableSource.h"
#include "../support/RowBytes.h" // by path: other test folders include this header directly
#include "TableListener.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace cachetest {

using vornatest::Bytes;

// The open request as sent, taken apart.
struct OpenRequest {
    std::string address;
    std::uint32_t id = 0;
    int kind = 0;
    std::string table, fields, keys, lower, upper;
    std::uint32_t flags = 0;
};

class FakeLink : public DSLink {
public:
    bool SendOpen(const std::string& address, const std::vector<std::uint8_t>& body, std::uint32_t) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        OpenRequest r;
        r.address = address;
        std::size_t pos = 0;
        auto u32 = [&] {
            std::uint32_t v = body[pos] | body[pos + 1] << 8 | body[pos + 2] << 16 | static_cast<std::uint32_t>(body[pos + 3]) << 24;
            pos += 4;
            return v;
        };
        auto text = [&] {
            std::string s(reinterpret_cast<const char*>(body.data() + pos));
            pos += s.size() + 1;
            return s;
        };
        r.id = u32();
        r.kind = body[pos++];
        r.table = text();
        r.fields = text();
        r.keys = text();
        r.lower = text();
        r.upper = text();
        r.flags = u32();
        opens.push_back(r);
        return true;
    }
    void PostClose(const std::string&, const std::vector<std::uint8_t>& body) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closes.push_back(body[0] | body[1] << 8 | body[2] << 16 | static_cast<std::uint32_t>(body[3]) << 24);
    }
    bool RequestScheme(const std::string&, std::vector<std::uint8_t>&, std::string& error) override
    {
        error = "no scheme";
        return false;
    }
    void WatchChannel(const std::string&, std::uint32_t) override {}
    void UnwatchChannel(const std::string&, std::uint32_t) override {}

    std::vector<OpenRequest> Opens()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return opens;
    }
    std::vector<std::uint32_t> Closes()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return closes;
    }

private:
    std::mutex mutex_;
    std::vector<OpenRequest> opens;
    std::vector<std::uint32_t> closes;
};

// Builds the server's events for one subscription and dispatches them (the dispatcher takes the
// lock, as on the messaging thread).
class Feed {
public:
    Feed(DSConnectionManager& manager, const DSDataSource& source) : manager_(manager), source_(source) {}

    // `count`: the rows the load announces (0: none announced).
    void Begin(std::uint32_t count = 0) { Send(DSMsg::Begin, Head().u32(count).c(source_.GetTable())); }
    void ReplBegin() { Send(DSMsg::ReplBegin, Head()); }
    void ReplEnd() { Send(DSMsg::ReplEnd, Head()); }
    void Sync() { Send(DSMsg::Synchronized, Head()); }
    void Error(const std::string& text) { Send(DSMsg::Error, Head().c(text)); }
    // A row event: the row id, then the fields already encoded.
    void Row(std::uint16_t type, std::uint32_t rowId, const Bytes& fields)
    {
        Bytes b = Head();
        b.u32(rowId);
        b.b.insert(b.b.end(), fields.b.begin(), fields.b.end());
        Send(type, b);
    }
    void Add(std::uint32_t rowId, const Bytes& fields) { Row(DSMsg::AddRow, rowId, fields); }
    void Update(std::uint32_t rowId, const Bytes& fields) { Row(DSMsg::UpdateRow, rowId, fields); }
    void Delete(std::uint32_t rowId, const Bytes& fields = {}) { Row(DSMsg::DeleteRow, rowId, fields); }

private:
    Bytes Head() { return Bytes().u32(source_.GetConnectionId()); }
    void Send(std::uint16_t type, const Bytes& b)
    {
        manager_.DispatchEvent(type, b.b.data(), static_cast<std::uint32_t>(b.b.size()));
    }
    DSConnectionManager& manager_;
    const DSDataSource& source_;
};

// Registry row fields: section, item_name, item_value.
inline Bytes RegistryFields(const std::string& section, const std::string& name, const std::string& value)
{
    return Bytes().c(section).c(name).c(value);
}

// Records every notice as text: "reset", "move 2 5", "insert 3", "delete 1", "update 0".
class RecordingListener {
public:
    explicit RecordingListener(DSObservableSource& source) : source_(source) { source_.AddListener(&kListener, this); }
    ~RecordingListener() { source_.RemoveListener(this); }

    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        out.swap(notices_);
        return out;
    }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return notices_.size();
    }

private:
    void Add(std::string s)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        notices_.push_back(std::move(s));
    }
    static RecordingListener* Self(void* c) { return static_cast<RecordingListener*>(c); }
    static const TableListener kListener;
    DSObservableSource& source_;
    std::mutex mutex_;
    std::vector<std::string> notices_;
};

// Defined after the class: its lambdas call members of the then complete class.
inline const TableListener RecordingListener::kListener = {
    [](void* c) { Self(c)->Add("reset"); },
    [](void* c, std::int32_t f, std::int32_t l) { Self(c)->Add("move " + std::to_string(f) + " " + std::to_string(l)); },
    [](void* c, std::int32_t i) { Self(c)->Add("insert " + std::to_string(i)); },
    [](void* c, std::int32_t i) { Self(c)->Add("delete " + std::to_string(i)); },
    [](void* c, std::int32_t i) { Self(c)->Add("update " + std::to_string(i)); },
};

using Notices = std::vector<std::string>;

// A row of a test table: a numeric key and a name (the search text).
class KeyRow : public RowRecord {
public:
    KeyRow() = default;
    KeyRow(std::uint32_t rowId, std::uint32_t k, QString n) : id(rowId), key(k), name(std::move(n)) {}
    explicit KeyRow(RowReader& r) : id(r.GetRowId())
    {
        key = r.GetNextUint32();
        const char* n = r.GetNextString();
        name = n ? QString::fromUtf8(n) : QString();
    }
    int TestAttribute(int column) const override { return column == 1 && key > 100 ? 1 : 0; }
    std::uint32_t id = 0;
    std::uint32_t key = 0;
    QString name;
};

inline Bytes Fields(std::uint32_t key, const std::string& name)
{
    Bytes b;
    b.b.reserve(5 + name.size()); // from an empty vector GCC 12 warns falsely (-Wstringop-overflow)
    b.u32(key).c(name);
    return b;
}

template <RowStorage Form>
class KeyCache final : public DSTableCache<KeyRow, Form> {
public:
    KeyCache(DSConnectionManager& m, bool semaphores) : DSTableCache<KeyRow, Form>(semaphores, m) {}
    ~KeyCache() override { this->Close(); }

protected:
    const char* GetTableName() const override { return "Test"; }
    const char* GetFieldList() const override { return "key,name"; }
    const char* GetKeyList() const override { return "key"; }
    int CompareKeys(const KeyRow& a, const KeyRow& b) const override
    {
        return a.key < b.key ? -1 : a.key > b.key ? 1 : 0;
    }
    QStringView SearchText(const KeyRow& row) const override { return row.name; }
    void FormatCell(const KeyRow& row, std::int32_t column, QString& text) const override
    {
        if (column == 0) text = row.name;
    }
};


// A manager on a recording link, for tests that feed the server's events by hand.
class FakeLinkTest : public ::testing::Test {
public:
    FakeLinkTest() : manager(&link) {}

    // Loads the rows as one synchronised range.
    template <class Cache>
    void Load(Cache& cache, const std::vector<std::pair<std::uint32_t, Bytes>>& rows)
    {
        Feed feed(manager, cache);
        feed.Begin();
        for (const auto& [id, fields] : rows) feed.Add(id, fields);
        feed.ReplEnd();
        feed.Sync();
    }

    // The row ids of the cache in its order.
    template <class Cache>
    static std::vector<std::uint32_t> Ids(Cache& cache)
    {
        DSLockGuard lock(cache.GetManager());
        std::vector<std::uint32_t> out;
        for (std::int32_t i = 0; i < cache.GetRowCount(); ++i) out.push_back(cache.RowAt(i).id);
        return out;
    }

    FakeLink link;
    DSConnectionManager manager;
};

} // namespace cachetest
