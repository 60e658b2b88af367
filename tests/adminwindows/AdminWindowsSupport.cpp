/*
 * Sets up and tears down what an administration window test runs in. Linking this unit registers
 * the offscreen application once for the whole test program, before any test starts. A per-test
 * profile replaces the program's current one and hands it back afterwards. The simulator fixture
 * wraps its own lifetime around that profile, so windows must be gone before its teardown.
 */
#include "AdminWindowsSupport.h"

#include "CommConnection.h"
#include "OffscreenApp.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "ViewRate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QThread>
#include <QWidget>

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new vornatest::OffscreenApp("adminwindows_tests"));

namespace admintest {

TempProfile::TempProfile()
{
    path_ = dir_.filePath(QStringLiteral("USER.ini")).toStdString();
    previous_ = AppProfilePath();
    SetAppProfilePath(path_);
    guard_ = std::make_unique<ProfileWriteGuard>(path_);
    SetWindowProfileWriteGuard(guard_.get());
}

TempProfile::~TempProfile()
{
    // The window code was given a raw pointer to guard_, so it is withdrawn here, before the
    // members are destroyed.
    SetWindowProfileWriteGuard(nullptr);
    SetAppProfilePath(previous_);
}

QString TempProfile::Read(const QString& section, const QString& key) const
{
    return QString::fromStdU16String(ProfileFile(path_).GetString(section.toStdU16String(), key.toStdU16String()));
}

void TempProfile::Write(const QString& section, const QString& key, const QString& value)
{
    guard_->Write(section.toStdU16String(), key.toStdU16String(), value.toStdU16String());
}

AdminSim::AdminSim() : SimDsFixture([] {
    vornatest::SimDsOptions o;
    o.dirPrefix = "adminwnd";
    o.user.name = "FA@ROOT";
    o.scheme = vornatest::SimDsOptions::Scheme::Installed;
    return o;
}())
{
}

void AdminSim::SetUp()
{
    SimDsFixture::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it is checked here.
    if (HasFatalFailure()) return;
    profile = std::make_unique<TempProfile>();
    CommConnection::SetNames("FA", "ROOT");
    vornatest::Boxes().Clear();
}

void AdminSim::TearDown()
{
    // Events still queued run while the session names and the profile are in place.
    Pump();
    CommConnection::SetNames("", "");
    profile.reset();
    SimDsFixture::TearDown();
}

QString SaveScreenshot(QWidget* window, const QString& name)
{
    const QString path = QDir(QStringLiteral(TEST_OUTPUT_DIR)).filePath(name + QStringLiteral(".png"));
    window->grab().toImage().save(path);
    return path;
}

} // namespace admintest
