#pragma once
// Shared pieces of the administration window tests: event pumping, a per-test profile, the
// simulator with its scheme read, and screenshots of windows under the build folder.
#include "QtPump.h"
#include "SimDsFixture.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>

class ProfileWriteGuard;
class QWidget;

namespace admintest {

// Processes events until pred holds (bounded); the last answer counts.
using vornatest::PumpUntil;
using vornatest::Pump;

// A temporary USER.ini made the program's profile for one test.
class TempProfile {
public:
    TempProfile();
    ~TempProfile();
    QString Read(const QString& section, const QString& key) const;
    void Write(const QString& section, const QString& key, const QString& value);

private:
    QTemporaryDir dir_;
    std::string path_;
    std::string previous_;
    std::unique_ptr<ProfileWriteGuard> guard_;
};

// The simulator, logged in as FA@ROOT, with the scheme read and checked, and a profile of its own.
class AdminSim : public vornatest::SimDsFixture {
public:
    AdminSim();
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<TempProfile> profile;
};

// Saves the window's picture as <build folder>/<name>.png; the path.
QString SaveScreenshot(QWidget* window, const QString& name);

} // namespace admintest
