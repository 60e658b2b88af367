/*
 * Lets a test drive the Data-Server client without a network. The client sends its requests
 * through the fake link, which records them and answers as the test's flags dictate. The test then
 * feeds replies and events to the manager, and the recording subscription turns the resulting
 * callbacks into short texts, kept in order of arrival. Log lines are gathered separately, under a
 * mutex.
 */
#pragma once
// Fakes shared by the Data-Server client tests: a recording link, a recording subscription, a log
// capture and small body builders.
#include "Clock.h"
#include "DSConnectionManager.h"
#include "Log.h"
#include "RowBytes.h"
#include "RowReader.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace dstest {

using vornatest::Bytes;

class FakeLink : public DSLink {
public:
    struct Sent {
        std::string address;
        std::vector<std::uint8_t> body;
        std::uint32_t id;
    };
    bool acceptSends = true;
    bool loggedIn = true; // CanSend
    std::vector<Sent> opens, closes;
    std::vector<std::pair<std::string, std::uint32_t>> watched, unwatched;
    bool schemeOk = true;
    std::vector<std::uint8_t> schemeReply;
    std::string schemeError;
    std::vector<std::string> schemeAddresses;

    bool SendOpen(const std::string& a, const std::vector<std::uint8_t>& body, std::uint32_t id) override
    {
        // Either flag alone refuses the open, and a refused one is not recorded, so opens holds
        // only what was taken.
        if (!acceptSends || !loggedIn) return false;
        opens.push_back({a, body, id});
        return true;
    }
    void PostClose(const std::string& a, const std::vector<std::uint8_t>& body) override
    {
        // The id is the first four bytes, lowest first: 04 03 02 01 gives 0x01020304, and a
        // shorter body gives 0. The top byte is cast before the shift because 0x80 or more moved
        // 24 places does not fit a signed int.
        std::uint32_t id = body.size() >= 4 ? body[0] | body[1] << 8 | body[2] << 16 | static_cast<std::uint32_t>(body[3]) << 24 : 0;
        closes.push_back({a, body, id});
    }
    bool RequestScheme(const std::string& a, std::vector<std::uint8_t>& reply, std::string& error) override
    {
        schemeAddresses.push_back(a);
        if (!schemeOk) {
            error = schemeError;
            return false;
        }
        reply = schemeReply;
        return true;
    }
    bool CanSend() const override { return loggedIn; }
    void WatchChannel(const std::string& a, std::uint32_t id) override { watched.emplace_back(a, id); }
    void UnwatchChannel(const std::string& a, std::uint32_t id) override { unwatched.emplace_back(a, id); }
};

// Records every event as a short text.
class RecordingSource : public DSDataSource {
public:
    using DSDataSource::DSDataSource;
    std::vector<std::string> events;
    std::vector<std::string> texts; // first text field of each row

    void OnError(const char* text) override { events.push_back(std::string("error:") + text); }
    void OnBegin() override { events.push_back("begin"); }
    void OnBeginInfo(std::uint32_t count, const char* text) override
    {
        events.push_back("info:" + std::to_string(count) + ":" + text);
    }
    void OnAddRow(RowReader& r) override { Row("add", r); }
    void OnUpdateRow(RowReader& r) override { Row("update", r); }
    void OnDeleteRow(RowReader& r) override { Row("delete", r); }
    void OnSynchronized() override { events.push_back("sync"); }
    void OnConnected() override { events.push_back("connected"); }
    void OnDisconnected() override { events.push_back("disconnected"); }
    void OnReplBegin() override { events.push_back("replbegin"); }
    void OnReplEnd() override { events.push_back("replend"); }
    void OnBegin2() override { events.push_back("begin2"); }

private:
    void Row(const char* kind, RowReader& r)
    {
        events.push_back(std::string(kind) + ":" + std::to_string(r.GetRowId()));
        if (readText) {
            const char* t = r.GetNextString();
            texts.push_back(t ? t : "<null>");
        }
    }

public:
    // Off by default, so a row is recorded by its id alone; a test turns it on when the row's
    // first field is a text.
    bool readText = false;
};

// Captures the program's log while alive.
class LogCapture {
public:
    LogCapture()
    {
        // The sink holds this, so the capture must outlive it; the destructor takes the sink away
        // before the members go.
        SetLogSink([this](std::u16string_view line) {
            std::lock_guard<std::mutex> lock(mutex_);
            std::string s;
            // Only the low byte of each character is kept: ASCII survives, while U+0416 becomes
            // 0x16.
            for (char16_t c : line) s.push_back(static_cast<char>(c));
            lines_.push_back(s);
        });
    }
    ~LogCapture() { SetLogSink({}); }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    bool Contains(const std::string& part)
    {
        // Lines() takes the mutex and returns a copy; holding the lock here as well would
        // deadlock, as std::mutex is not recursive.
        for (const auto& l : Lines())
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace dstest
