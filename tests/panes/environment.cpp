// One offscreen application, the resource library and one temporary application profile for the
// run (the profile's write guard is fixed to the first profile it sees); tests start from an empty
// profile through PanesProfile.
#include "PanesTestSupport.h"

#include "OffscreenApp.h"
#include "Profile.h"
#include "ResourceLibrary.h"

#include <QTemporaryDir>

#include <filesystem>
#include <memory>

namespace {

const auto* const g_app = ::testing::AddGlobalTestEnvironment(new vornatest::OffscreenApp("panes_tests", vornatest::OffscreenSettings().Resources(VORNA_RESOURCE_FILE).RunProfile()));

} // namespace

namespace panestest {

PanesProfile::PanesProfile()
{
    std::error_code ec;
    std::filesystem::remove(AppProfilePath(), ec);
}

PanesProfile::~PanesProfile()
{
    std::error_code ec;
    std::filesystem::remove(AppProfilePath(), ec);
}

void PanesProfile::Set(const char* section, const char* key, const QString& value)
{
    AppProfile().WriteString(QString::fromLatin1(section).toStdU16String(), QString::fromLatin1(key).toStdU16String(),
                             value.toStdU16String());
}

QString PanesProfile::Get(const char* section, const char* key)
{
    return QString::fromStdU16String(
        AppProfile().GetString(QString::fromLatin1(section).toStdU16String(), QString::fromLatin1(key).toStdU16String()));
}

QString PanesProfile::Text()
{
    QFile f(QString::fromStdString(AppProfilePath()));
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

} // namespace panestest
