#pragma once
// Shared pieces of the column tests: an offscreen application, a fixed-pitch text measurer
// (7 pixels a character, 13 a line) and a profile of its own in a temporary folder.
#include "ColumnSet.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "QStringPrinter.h"
#include "TextMeasurer.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <utility>
#include <vector>

inline constexpr int kCharWidth = 7;
inline constexpr int kLineHeight = 13;

// Installs the fixed-pitch measurer for the test's lifetime.
class FixedMeasurerTest {
public:
    FixedMeasurerTest() : scoped_(measurer_) {}

private:
    FixedTextMeasurer measurer_{kCharWidth, kLineHeight};
    ScopedTextMeasurer scoped_;
};

// A profile file with the given text, in a folder that goes with the object.
class TempProfile {
public:
    explicit TempProfile(const std::string& content = {});
    ProfileFile& File() { return *file_; }
    ProfileWriteGuard& Guard() { return *guard_; }
    // key=value lines of the section, values as written.
    std::vector<std::pair<QString, QString>> Section(const QString& name) const;

private:
    QTemporaryDir dir_;
    std::string path_;
    std::unique_ptr<ProfileFile> file_;
    std::unique_ptr<ProfileWriteGuard> guard_;
};

// Names, widths and kinds of the visible columns, as one comparable list.
struct VisibleColumn {
    QString name;
    int width;
    std::uint32_t kind;
    friend bool operator==(const VisibleColumn&, const VisibleColumn&) = default;
};
std::vector<VisibleColumn> VisibleOf(const ColumnSet& set);
std::vector<int> WidthsOf(const ColumnSetBase& set);

// Keeps gtest's printing of the comparable values readable.
void PrintTo(const VisibleColumn& c, std::ostream* os);
