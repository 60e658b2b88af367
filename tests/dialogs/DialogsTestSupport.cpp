/*
 * Puts fake services in place of the ones the dialogs use and keeps what passes through them for a
 * test to read. A service is installed by its object's constructor and withdrawn by its
 * destructor, so a test declares a local object and needs no clean-up calls. The notifier and the
 * profile path go back to their earlier values, while the rate source, dialog service and main
 * widget go back to null, so two live objects of one of those kinds would disturb each other.
 */
#include "DialogsTestSupport.h"
#include "OffscreenApp.h"

#include "Framework.h"
#include "Profile.h"
#include "UiGuard.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// The static initialiser registers the environment before main() runs the tests; googletest takes
// ownership of the object.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new vornatest::OffscreenApp("dialogs_tests", vornatest::OffscreenSettings().Answer(BoxAnswer::Ok)));

} // namespace

namespace dlgtest {

RecordingNotifier::RecordingNotifier() : previous_(&GetNotifier()) { SetNotifier(this); }
RecordingNotifier::~RecordingNotifier() { SetNotifier(previous_); }

BoxAnswer RecordingNotifier::MessageBox(const std::u16string& text, const std::u16string&,
                                        BoxButtons, BoxIcon, std::optional<BoxAnswer>)
{
    std::lock_guard lock(mutex_);
    texts_.push_back(QString::fromStdU16String(text));
    return BoxAnswer::Ok;
}

std::vector<QString> RecordingNotifier::Texts() const
{
    std::lock_guard lock(mutex_);
    return texts_;
}

FakeRateSource::FakeRateSource() { SetViewRateSource(this); }
FakeRateSource::~FakeRateSource() { SetViewRateSource(nullptr); }

bool FakeRateSource::FindRate(CurRate& rate)
{
    rate.SetCurrency(rate.GetCurrency());
    const auto it = rates.find(rate.GetCurrency());
    // A currency missing from the map reports failure before any rate is set.
    if (it == rates.end())
        return false;
    rate.SetRate(it->second);
    return true;
}

std::vector<QString> FakeRateSource::MenuCurrencies(std::size_t max)
{
    // Cutting max to the list's size keeps the end iterator in range: max 10 with two entries
    // gives both.
    std::vector<QString> out(menu.begin(), menu.begin() + static_cast<std::ptrdiff_t>(std::min(max, menu.size())));
    return out;
}

FakeDialogs::FakeDialogs() { SetDialogService(this); }
FakeDialogs::~FakeDialogs() { SetDialogService(nullptr); }

TempProfile::TempProfile() : previous_(AppProfilePath())
{
    const std::string path = Path().toStdString();
    SetAppProfilePath(path);
    guard_ = std::make_unique<ProfileWriteGuard>(path);
    SetWindowProfileWriteGuard(guard_.get());
}

TempProfile::~TempProfile()
{
    // The guard is withdrawn here because guard_ is destroyed after this body, and the installed
    // pointer would dangle.
    SetWindowProfileWriteGuard(nullptr);
    SetAppProfilePath(previous_);
}

QString TempProfile::Path() const { return QDir(dir_.path()).filePath(QStringLiteral("USER.ini")); }

QString TempProfile::Read(const QString& section, const QString& key) const
{
    ProfileFile file(Path().toStdString());
    return QString::fromStdU16String(file.GetString(section.toStdU16String(), key.toStdU16String()));
}

void TempProfile::Write(const QString& section, const QString& key, const QString& value) const
{
    ProfileFile file(Path().toStdString());
    file.WriteString(section.toStdU16String(), key.toStdU16String(), value.toStdU16String());
}

TestMainWindow::TestMainWindow() { SetMainWidget(this); }
TestMainWindow::~TestMainWindow() { SetMainWidget(nullptr); }

QWidget* TestMainWindow::Active() const
{
    FeWindow* w = ActiveWorkingWindow();
    return w ? w->Widget() : nullptr;
}

} // namespace dlgtest
