/*
 * Registers the offscreen application for the test run and turns column sets and profile sections
 * into plain lists that tests can compare. A TempProfile writes its text before it opens the file
 * and the guard on the same path. Section reads that path anew on each call, so it shows what a
 * save left on disk.
 */
#include "ColumnsTestSupport.h"
#include "OffscreenApp.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>

namespace {

// GoogleTest takes ownership of the environment, so it is never deleted here.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new vornatest::OffscreenApp("columns_tests", vornatest::OffscreenSettings().Plain()));

} // namespace

TempProfile::TempProfile(const std::string& content)
{
    path_ = dir_.filePath(QStringLiteral("USER.ini")).toStdString();
    // The stream is a temporary that closes at the semicolon, so the text is complete before
    // ProfileFile opens it.
    std::ofstream(path_, std::ios::binary) << content;
    file_ = std::make_unique<ProfileFile>(path_);
    guard_ = std::make_unique<ProfileWriteGuard>(path_);
}

std::vector<std::pair<QString, QString>> TempProfile::Section(const QString& name) const
{
    std::vector<std::pair<QString, QString>> lines;
    for (const auto& [k, v] : ProfileFile(path_).GetSection(name.toStdU16String()))
        lines.emplace_back(QString::fromStdU16String(k), QString::fromStdU16String(v));
    return lines;
}

std::vector<VisibleColumn> VisibleOf(const ColumnSet& set)
{
    std::vector<VisibleColumn> v;
    for (int i = 0; i < set.GetCount(); ++i)
        v.push_back({set.GetName(i), set.GetWidth(i), set.GetKind(i)});
    return v;
}

std::vector<int> WidthsOf(const ColumnSetBase& set)
{
    std::vector<int> v;
    for (int i = 0; i < set.GetCount(); ++i)
        v.push_back(set.GetWidth(i));
    return v;
}

void PrintTo(const VisibleColumn& c, std::ostream* os)
{
    *os << "{" << c.name.toStdString() << ", " << c.width << ", 0x" << std::hex << c.kind << std::dec << "}";
}

