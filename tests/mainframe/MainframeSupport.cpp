/*
 * Registers the offscreen application with googletest during static initialization, and implements
 * the helpers that the tests share. A ScriptedNotifier replaces the global notifier from
 * construction to destruction, recording each box before answering it. TempProfile supplies a
 * fresh folder and the path of its ini file.
 */
#include "MainframeSupport.h"
#include "OffscreenApp.h"

#include "Framework.h"
#include "ResourceLibrary.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new vornatest::OffscreenApp("mainframe_tests", vornatest::OffscreenSettings().Resources(VORNA_RESOURCE_FILE)));

QString TempRoot()
{
    // Profile writes sync every file; a memory file system keeps that cheap.
    const QString shm = QStringLiteral("/dev/shm");
    return QDir(shm).exists() ? shm + QStringLiteral("/mainframe-test-XXXXXX") : QString();
}

} // namespace

ScriptedNotifier::ScriptedNotifier() : previous_(&GetNotifier()) { SetNotifier(this); }

// Restoring the saved notifier means that nested instances must end in reverse order of
// construction.
ScriptedNotifier::~ScriptedNotifier() { SetNotifier(previous_); }

BoxAnswer ScriptedNotifier::MessageBox(const std::u16string& text, const std::u16string& caption, BoxButtons buttons,
                                       BoxIcon icon, std::optional<BoxAnswer> defaultButton)
{
    boxes.push_back({QString::fromStdU16String(text), QString::fromStdU16String(caption), buttons, icon,
                     DefaultBoxAnswer(buttons, defaultButton)});
    if (!answers.empty()) {
        const BoxAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    return buttons == BoxButtons::YesNo || buttons == BoxButtons::YesNoCancel ? BoxAnswer::Yes : BoxAnswer::Ok;
}

// Without /dev/shm TempRoot() is empty and the folder goes to Qt's default temporary location.
TempProfile::TempProfile() : dir_(TempRoot().isEmpty() ? QTemporaryDir() : QTemporaryDir(TempRoot()))
{
    path_ = dir_.filePath(QStringLiteral("USER.ini")).toStdString();
}
