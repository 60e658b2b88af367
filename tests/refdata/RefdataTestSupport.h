#pragma once
// Fixtures of the reference-data tab tests: the offscreen application, a per-test profile, the
// simulator with the application-wide caches the tabs show, and a main window that records the
// commands posted to it.
#include "QtPump.h"
#include "FeWindow.h"
#include "SimDsFixture.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

class ProfileWriteGuard;
class CFEListWnd;

namespace refdatatest {

// Processes events until pred holds (bounded); the last answer counts.
using vornatest::PumpUntil;
using vornatest::Pump;

// A temporary USER.ini made the program's profile for one test (it may outlive one window to test
// what a restart reads back).
class TempProfile {
public:
    TempProfile();
    ~TempProfile();
    QString Folder() const { return dir_.path(); }
    QString Read(const QString& section, const QString& key) const;

private:
    QTemporaryDir dir_;
    std::string path_;
    std::string previous_;
    std::unique_ptr<ProfileWriteGuard> guard_;
};

// The main window stand-in: records the commands that reach it.
class CommandRecorder final : public FeWidget {
public:
    CommandRecorder();
    ~CommandRecorder() override;
    bool OnCmdMsg(unsigned id, CmdKind kind, CmdUI* ui) override;
    std::vector<unsigned> commands;
};

// The simulator, logged in as firm FA, with the caches the tabs show (currencies, registry,
// instruments, firms, settlement pairs, bonds, legal limits, saved orders), the tabs' own caches
// subscribing through the same client.
class RefSim : public vornatest::SimDsFixture {
public:
    RefSim();
    void SetUp() override;
    void TearDown() override;

    // Waits until the list shows n rows.
    bool WaitRows(CFEListWnd* list, std::int32_t n, int ms = 30000);
    // The cell text of a model row (column of the model), read under the lock.
    QString Cell(CFEListWnd* list, std::int32_t row, std::int32_t column);
    std::size_t Seed(const std::string& table) { return Data().RowCount(table); }

    std::unique_ptr<TempProfile> profile;
    std::unique_ptr<CommandRecorder> main;
};

} // namespace refdatatest
