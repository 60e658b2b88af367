/*
 * Replaces the windows and dialogs the connection code talks to with objects that keep what they
 * were given, so that a test can act and then inspect the result. WorkDir sets up the folder and
 * the profile path on first use, and the file helpers go through it, so writing a file is enough
 * to trigger that setup. Posts are accepted for windows the test has opened and handed over by
 * Take, while Msg and Deliver pass a built message straight to the callback on the calling thread.
 */
#pragma once
// Shared pieces of the connection tests: a working folder per process, recording fakes of the
// window target and the shell, and incoming messages built by field letters.
#include "CommConnection.h"
#include "CommServ.h"
#include "ConnectionUi.h"
#include "LoginState.h"
#include "OnCommServMessage.h"
#include "Profile.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace conntest {

// One working folder for the whole test process: the profile guard is process-wide and keeps the
// path of the profile it first saw.
inline const std::filesystem::path& WorkDir()
{
    // The initialiser of a static local runs once, even when several threads call, so the current
    // directory and the profile path change together and just one time.
    static const std::filesystem::path dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vorna-connection-XXXXXX").string();
        // mkdtemp overwrites the X characters in the string's own buffer, so from here on pattern
        // holds the real folder name.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        std::filesystem::current_path(pattern);
        SetAppProfilePath((std::filesystem::path(pattern) / "USER.ini").string());
        // Being static, this object deletes the folder at process exit, not when the lambda
        // returns; the error_code overload keeps a failed removal from throwing out of the
        // destructor.
        static struct Cleanup {
            std::string path;
            ~Cleanup()
            {
                std::error_code ec;
                std::filesystem::remove_all(path, ec);
            }
        } cleanup{pattern};
        return std::filesystem::path(pattern);
    }();
    return dir;
}

inline void WriteFile(const std::string& name, const std::string& text)
{
    std::ofstream out(WorkDir() / name, std::ios::binary | std::ios::trunc);
    out << text;
}

// A file that cannot be opened reads as empty text, so a test cannot tell it from an empty file by
// the result alone.
inline std::string ReadFile(const std::string& name)
{
    std::ifstream in(WorkDir() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a window received.
struct Posted {
    WindowId window;
    unsigned message;
    std::uintptr_t wparam;
    std::intptr_t lparam;
    std::unique_ptr<PostPayload> payload;

    // A missing payload or one of another type gives the marker text, so a wrong post fails a text
    // comparison instead of crashing the test.
    QString Text() const
    {
        auto* t = dynamic_cast<PayloadOf<QString>*>(payload.get());
        return t ? t->value : QStringLiteral("<no text>");
    }
    // The pointer refers into the payload, which this Posted owns: use it only while the Posted
    // lives.
    const CommServMsg* Copy() const
    {
        auto* c = dynamic_cast<CommServMsgPayload*>(payload.get());
        return c && c->valid ? &c->message : nullptr;
    }
};

class RecordingTarget final : public WindowTarget {
public:
    bool Post(WindowId window, unsigned message, std::uintptr_t wparam, std::intptr_t lparam,
              std::unique_ptr<PostPayload> payload) override
    {
        // The lock lets code on another thread post while the test polls Take or Count.
        std::lock_guard lock(mutex_);
        if (!live_.count(window))
            return false; // the payload dies here
        posts_.push_back(Posted{window, message, wparam, lparam, std::move(payload)});
        return true;
    }
    std::intptr_t Send(WindowId, unsigned, std::uintptr_t, std::intptr_t) override { return 0; }
    bool IsWindow(WindowId window) const override
    {
        std::lock_guard lock(mutex_);
        return live_.count(window) != 0;
    }

    void Open(WindowId w)
    {
        std::lock_guard lock(mutex_);
        live_.insert(w);
    }
    void Close(WindowId w)
    {
        std::lock_guard lock(mutex_);
        live_.erase(w);
    }
    // Hands over the posts in the order they came and leaves the list empty, so a call just before
    // an action discards what came earlier.
    std::vector<Posted> Take()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(posts_, {});
    }
    std::size_t Count() const
    {
        std::lock_guard lock(mutex_);
        return posts_.size();
    }

private:
    mutable std::mutex mutex_;
    std::set<WindowId> live_;
    std::vector<Posted> posts_;
};

class RecordingUi final : public ConnectionUi {
public:
    bool RunLoginDialog() override
    {
        ++loginRuns;
        // Copied while the dialog "runs", since the flag may have changed by the time the test
        // looks.
        reconnectSeen = LoginDialogState::Instance().reconnectMode.load();
        return loginAnswer;
    }
    bool VersionWarningExists() override { return warningOpen; }
    // The warning stays open until the test clears warningOpen itself.
    void ShowVersionWarning() override
    {
        ++warnings;
        warningOpen = true;
    }
    void EnableMainWindow(bool enable) override { mainEnabled = enable; }

    int loginRuns = 0;
    bool loginAnswer = false;
    bool reconnectSeen = false;
    int warnings = 0;
    bool warningOpen = false;
    bool mainEnabled = true;
};

// An incoming message with a body built from field letters.
class Msg {
public:
    // The arguments after letters must match them in number and type, as nothing checks them at
    // compile time; "44c", for instance, goes with two 32-bit numbers and a C string.
    Msg(std::uint8_t cls, std::uint16_t type, const char* sender, const char* letters = "", ...)
    {
        CommServConstructMsg(&m_);
        m_.msgClass = cls;
        m_.type = type;
        CommServSetMsgToAddress(&m_, sender);
        va_list args;
        va_start(args, letters);
        CommServMsgVCompose(&m_, letters, args);
        va_end(args);
    }
    ~Msg() { CommServDestructMsg(&m_); }
    // A copy would make two destructors release the same message body.
    Msg(const Msg&) = delete;
    Msg& operator=(const Msg&) = delete;
    CommServMsg* get() { return &m_; }

private:
    CommServMsg m_{};
};

// An empty reply to fill.
class Reply {
public:
    Reply() { CommServConstructMsg(&m_); }
    ~Reply() { CommServDestructMsg(&m_); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    CommServMsg* get() { return &m_; }

private:
    CommServMsg m_{};
};

constexpr std::uint8_t kUser = 0;
constexpr std::uint8_t kText = COMMSERV_CLASS_TEXT;
constexpr std::uint8_t kSystem = COMMSERV_CLASS_SYSTEM;

inline std::uint32_t Deliver(Msg& m, CommServMsg* reply = nullptr) { return OnCommServMessage(m.get(), reply); }

} // namespace conntest
