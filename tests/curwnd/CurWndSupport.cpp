/*
 * Puts test doubles in place of the global services that working windows use, for as long as the
 * objects live. Constructors install and destructors uninstall: the notifier and the profile path
 * return to their previous values, while the rate source, dialogs and write guard are reset to
 * null, so those should not be nested. The rate source and the box recorder lock their lists, so a
 * test can read them while another thread calls in.
 */
#include "CurWndSupport.h"
#include "OffscreenApp.h"

#include "Profile.h"
#include "ResourceLibrary.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace curwndtest {
namespace {

// The variable exists only so that its initialiser registers the environment before the tests run.
// GoogleTest takes ownership of the object and deletes it.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new vornatest::OffscreenApp("curwnd_tests", vornatest::OffscreenSettings().Plain().Resources(VORNA_RESOURCE_FILE)));

} // namespace

FakeRateSource::FakeRateSource() { SetViewRateSource(this); }
FakeRateSource::~FakeRateSource() { SetViewRateSource(nullptr); }

QString FakeRateSource::DefaultCurrency()
{
    std::lock_guard lock(mutex_);
    return default_;
}

bool FakeRateSource::FindRate(CurRate& rate)
{
    // The counter is atomic and so needs no lock. It counts failed lookups too.
    ++lookups_;
    std::lock_guard lock(mutex_);
    // Clearing first means that an unknown currency leaves an empty rate and not the one from an
    // earlier lookup.
    rate.SetRate(QString());
    auto it = rates_.find(rate.GetCurrency());
    if (it == rates_.end())
        return false;
    rate.SetRate(it->second);
    return true;
}

std::vector<QString> FakeRateSource::MenuCurrencies(std::size_t max)
{
    std::lock_guard lock(mutex_);
    std::vector<QString> codes(menu_.begin(), menu_.begin() + std::min(max, menu_.size()));
    return codes;
}

void FakeRateSource::Join(WindowId window)
{
    std::lock_guard lock(mutex_);
    joined_.push_back(window);
}

void FakeRateSource::Leave(WindowId window)
{
    {
        std::lock_guard lock(mutex_);
        joined_.erase(std::remove(joined_.begin(), joined_.end(), window), joined_.end());
    }
    // The mutex is not recursive, so it is released before this call, which could otherwise
    // deadlock if it led back into this source.
    CurrencyListNoticeTaken(window);
}

void FakeRateSource::SetDefault(const QString& code)
{
    std::lock_guard lock(mutex_);
    default_ = code;
}

void FakeRateSource::SetRate(const QString& code, const QString& rate)
{
    std::lock_guard lock(mutex_);
    rates_[code] = rate;
}

void FakeRateSource::SetMenuCodes(std::vector<QString> codes)
{
    std::lock_guard lock(mutex_);
    menu_ = std::move(codes);
}

std::vector<WindowId> FakeRateSource::Joined() const
{
    std::lock_guard lock(mutex_);
    return joined_;
}

BoxRecorder::BoxRecorder() : previous_(&GetNotifier()) { SetNotifier(this); }
BoxRecorder::~BoxRecorder() { SetNotifier(previous_); }

BoxAnswer BoxRecorder::MessageBox(const std::u16string& text, const std::u16string&,
                                  BoxButtons, BoxIcon, std::optional<BoxAnswer>)
{
    std::lock_guard lock(mutex_);
    texts_.push_back(QString::fromStdU16String(text));
    return BoxAnswer::Ok;
}

std::vector<QString> BoxRecorder::Texts() const
{
    std::lock_guard lock(mutex_);
    return texts_;
}

FakeDialogs::FakeDialogs() { SetDialogService(this); }
FakeDialogs::~FakeDialogs() { SetDialogService(nullptr); }

std::optional<QFont> FakeDialogs::GetFont(QWidget*, const QFont& initial)
{
    fontOffered = initial;
    return fontAnswer;
}

TempProfile::TempProfile() : previous_(AppProfilePath())
{
    const std::string path = QDir(dir_.path()).filePath(QStringLiteral("USER.ini")).toStdString();
    SetAppProfilePath(path);
    guard_ = std::make_unique<ProfileWriteGuard>(path);
    SetWindowProfileWriteGuard(guard_.get());
}

TempProfile::~TempProfile()
{
    SetWindowProfileWriteGuard(nullptr);
    SetAppProfilePath(previous_);
}

QString TempProfile::Path() const { return QDir(dir_.path()).filePath(QStringLiteral("USER.ini")); }

QString TempProfile::Read(const QString& section, const QString& key) const
{
    // The file is opened anew on each call, so the result reflects what has been written by then.
    ProfileFile file(Path().toStdString());
    return QString::fromStdU16String(file.GetString(section.toStdU16String(), key.toStdU16String()));
}

} // namespace curwndtest
