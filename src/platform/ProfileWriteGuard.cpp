/*
 * Passes profile writes through one object that stops writing after a failure. The constructor
 * probes whether the file can be opened for writing; a failed probe or write sets failed_, and
 * from then on Write drops what it is given. A failed probe is shown to the user at once, a failed
 * write only by ReportAtExit. The other write and delete forms end in the pointer form of Write,
 * which holds the lock.
 */
#include "ProfileWriteGuard.h"

#include "Log.h"
#include "Notifier.h"
#include "Profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char16_t* const ProfileWriteGuard::kOpenFailedText =
    u"Cannot write to Vorna configuration files. Contact your system administrator. System operation "
    u"will be continued. Press OK to continue";
const char16_t* const ProfileWriteGuard::kExitText =
    u"Cannot write to Vorna configuration files. Contact your system administrator. Pess OK to exit the "
    u"program";

ProfileWriteGuard& ProfileWriteGuard::Instance()
{
    // Built on the first call, which fixes the path: a later SetAppProfilePath does not move the
    // guard. That call may also show the message box.
    static ProfileWriteGuard guard(AppProfilePath());
    return guard;
}

ProfileWriteGuard::ProfileWriteGuard(std::string path) : path_(std::move(path))
{
    // Open for writing, creating when missing, but never truncating: the profile holds the user's
    // settings.
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // A read-only file (no write permission bit) is never written, also by a user the
        // permissions do not stop: the test fails for it as the first write would.
        struct stat st {};
        const bool readOnly = ::fstat(fd, &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
        ::close(fd);
        if (!readOnly)
            return;
    }
    failed_.store(true);
    GetNotifier().MessageBox(kOpenFailedText, u"", BoxButtons::Ok, BoxIcon::None);
}

void ProfileWriteGuard::Write(const char16_t* section, const char16_t* key, const char16_t* value)
{
    std::lock_guard lock(mutex_);
    if (failed_.load())
        return;
    if (!section)
        return;
    ProfileFile file(path_);
    // Inside a batch a failed save does not show up here, but in Batch::Commit.
    bool ok = !key ? file.DeleteSection(section) : !value ? file.DeleteKey(section, key)
                                                          : file.WriteString(section, key, value);
    if (!ok)
        failed_.store(true);
}

void ProfileWriteGuard::Write(std::u16string_view section, std::u16string_view key, std::u16string_view value)
{
    // The copies add the terminating zero a view may lack, and their pointers are never null, so
    // an empty value is written as empty instead of deleting the key.
    std::u16string s(section), k(key), v(value);
    Write(s.c_str(), k.c_str(), v.c_str());
}

void ProfileWriteGuard::WriteInt(std::u16string_view section, std::u16string_view key, int value)
{
    std::u16string text;
    for (char c : std::to_string(value))
        text += static_cast<char16_t>(c);
    Write(section, key, text);
}

void ProfileWriteGuard::DeleteKey(std::u16string_view section, std::u16string_view key)
{
    std::u16string s(section), k(key);
    Write(s.c_str(), k.c_str(), nullptr);
}

void ProfileWriteGuard::DeleteSection(std::u16string_view section)
{
    std::u16string s(section);
    Write(s.c_str(), nullptr, nullptr);
}

bool ProfileWriteGuard::Batch::Commit()
{
    if (batch_.Commit())
        return true;
    guard_.MarkFailed();
    return false;
}

void ProfileWriteGuard::ReportAtExit()
{
    // The order matters: reported_ is set only when a failure exists, so a call before any failure
    // does not use up the single report.
    if (!failed_.load() || reported_.exchange(true))
        return;
    GetNotifier().MessageBox(kExitText, u"", BoxButtons::Ok, BoxIcon::None);
    WriteLog(kExitText);
}
