#pragma once
// The gate of every write to the user profile. At first use it tests that the profile can be opened
// for writing (without truncating it); after the first failure it writes nothing more and reports
// the failure once at exit.
#include "Profile.h"

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

class ProfileWriteGuard {
public:
    // The one guard of the process, made at the first call on the application's profile
    // (AppProfilePath()).
    static ProfileWriteGuard& Instance();

    // A guard of the given profile file; runs the open test at once (shows a box on failure).
    explicit ProfileWriteGuard(std::string path);
    ProfileWriteGuard(const ProfileWriteGuard&) = delete;
    ProfileWriteGuard& operator=(const ProfileWriteGuard&) = delete;

    // Writes one value unless a write failed before; a failed write sets the failed flag.
    // Null key deletes the section, null value deletes the key.
    void Write(const char16_t* section, const char16_t* key, const char16_t* value);
    void Write(std::u16string_view section, std::u16string_view key, std::u16string_view value);
    // Integers are written as decimal text.
    void WriteInt(std::u16string_view section, std::u16string_view key, int value);
    void DeleteKey(std::u16string_view section, std::u16string_view key);
    void DeleteSection(std::u16string_view section);

    // For writers that check before writing (or write elsewhere and report failure here).
    bool IsFailed() const { return failed_.load(); }
    void MarkFailed() { failed_.store(true); }

    // At exit: one box and one log line when a write failed; never twice.
    void ReportAtExit();

    const std::string& Path() const { return path_; }

    // Writes to the guard's profile made while a batch is open are saved together, in one replace,
    // when the outermost batch on the file closes (see ProfileBatch); a failed save fails the guard.
    class Batch {
    public:
        explicit Batch(ProfileWriteGuard& guard) : guard_(guard), batch_(guard.Path()) {}
        ~Batch() { Commit(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        // Closes the batch at once; false when the save failed.
        bool Commit();

    private:
        ProfileWriteGuard& guard_;
        ProfileBatch batch_;
    };

    // The texts shown.
    static const char16_t* const kOpenFailedText;
    static const char16_t* const kExitText;

private:
    std::string path_;
    std::atomic<bool> failed_{false};
    std::atomic<bool> reported_{false};
    std::mutex mutex_;
};
