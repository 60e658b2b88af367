/*
 * Redirects the program's profile to a temporary USER.ini for as long as a TabsProfile lives, and
 * registers the offscreen application with the test program. The constructor swaps in the new path
 * and then a write guard for it; the destructor takes both out again and restores the earlier
 * path. Set, Raw and Read each work through a fresh ProfileFile on that path.
 */
#include "TabsTestSupport.h"
#include "OffscreenApp.h"

#include "Framework.h"
#include "Notifier.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "TabPages.h"
#include "ViewRate.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new vornatest::OffscreenApp("tabs_tests"));

QString TempRoot()
{
    const QString shm = QStringLiteral("/dev/shm");
    return QDir(shm).exists() ? shm + QStringLiteral("/tabs-test-XXXXXX") : QString();
}

} // namespace

TabsProfile::TabsProfile() : dir_(TempRoot().isEmpty() ? QTemporaryDir() : QTemporaryDir(TempRoot()))
{
    path_ = dir_.filePath(QStringLiteral("USER.ini")).toStdString();
    previous_ = AppProfilePath();
    SetAppProfilePath(path_);
    guard_ = std::make_unique<ProfileWriteGuard>(path_);
    SetWindowProfileWriteGuard(guard_.get());
}

TabsProfile::~TabsProfile()
{
    // Members are destroyed after this body, so the global pointer must be cleared here or it
    // would outlive guard_.
    SetWindowProfileWriteGuard(nullptr);
    SetAppProfilePath(previous_);
    ClearTabMakers();
}

void TabsProfile::Set(const QString& section, const QString& key, const QString& value)
{
    ProfileFile(path_).WriteString(section.toStdU16String(), key.toStdU16String(), value.toStdU16String());
}

QString TabsProfile::Raw(const QString& section, const QString& key) const
{
    for (const auto& [k, v] : ProfileFile(path_).GetSection(section.toStdU16String()))
        if (QString::fromStdU16String(k).compare(key, Qt::CaseInsensitive) == 0)
            return QString::fromStdU16String(v);
    return QStringLiteral("<none>");
}

QString TabsProfile::Read(const QString& section, const QString& key) const
{
    return QString::fromStdU16String(ProfileFile(path_).GetString(section.toStdU16String(), key.toStdU16String()));
}
