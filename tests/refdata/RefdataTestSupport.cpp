/*
 * Sets up what the reference-data tab tests run in and puts the program's global state back
 * afterwards. The simulator fixture starts first, then a temporary profile, the caches and a main
 * widget that records executed commands. Profile path, write guard, main widget, table manager and
 * connection names are shared by the whole process, so teardown undoes them in the opposite order.
 * Tests wait by pumping events, since rows arrive asynchronously.
 */
#include "RefdataTestSupport.h"
#include "OffscreenApp.h"

#include "CommConnection.h"
#include "Framework.h"
#include "GlobalCaches.h"
#include "ListWnd.h"
#include "Notifier.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "TabListHost.h"
#include "UiGuard.h"
#include "ViewRate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdlib>

namespace {

// Registered during static initialisation, before the tests run; GoogleTest takes ownership of the
// environment.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new vornatest::OffscreenApp("refdata_tests"));

} // namespace

namespace refdatatest {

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
    // The guard is a member and dies after this body, so the global pointer to it is cleared
    // first.
    SetWindowProfileWriteGuard(nullptr);
    SetAppProfilePath(previous_);
}

QString TempProfile::Read(const QString& section, const QString& key) const
{
    return QString::fromStdU16String(ProfileFile(path_).GetString(section.toStdU16String(), key.toStdU16String()));
}

CommandRecorder::CommandRecorder() { SetMainWidget(this); }

CommandRecorder::~CommandRecorder()
{
    // A recorder created later may have taken the place; it is left alone.
    if (GetMainWidget() == this) SetMainWidget(nullptr);
}

bool CommandRecorder::OnCmdMsg(unsigned id, CmdKind kind, CmdUI*)
{
    if (kind == CmdKind::Execute) commands.push_back(id);
    return true;
}

RefSim::RefSim() : SimDsFixture([] {
    vornatest::SimDsOptions o;
    o.dirPrefix = "refdata";
    o.user.name = "FA@ROOT";
    return o;
}())
{
}

void RefSim::SetUp()
{
    SimDsFixture::SetUp();
    // A fatal assertion in the base SetUp leaves only that function, so it is checked here.
    if (HasFatalFailure()) return;
    profile = std::make_unique<TempProfile>();
    CommConnection::SetNames("FA", "ROOT");
    SetRefTabsManager(&manager);
    for (int number : {1, 5, 7, 8, 9, 12, 14, 28, 29, 31}) GlobalCaches::CreateOne(number, manager);
    main = std::make_unique<CommandRecorder>();
}

void RefSim::TearDown()
{
    main.reset();
    // Handles events still queued while the caches exist.
    Pump();
    for (int number : {31, 29, 28, 14, 12, 9, 8, 7, 5, 1}) GlobalCaches::DestroyOne(number);
    SetRefTabsManager(nullptr);
    CommConnection::SetNames("", "");
    profile.reset();
    SimDsFixture::TearDown();
}

bool RefSim::WaitRows(CFEListWnd* list, std::int32_t n, int ms)
{
    return PumpUntil([&] { return list->GetRowCount() == n; }, ms);
}

QString RefSim::Cell(CFEListWnd* list, std::int32_t row, std::int32_t column)
{
    DSTableBase* model = list->GetModel();
    DSLockGuard lock(manager);
    QString text;
    if (model && model->SelectRow(row)) model->GetListCellText(column, text, nullptr);
    return text;
}

} // namespace refdatatest
