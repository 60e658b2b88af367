#pragma once
// The About box: the versions of the program, its companion programs and the resource library,
// the credits (reshuffled every three seconds) and two links.
#include "FeWindow.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <optional>
#include <random>

class QLabel;
class QPlainTextEdit;
class QTimer;

// The version texts of a file.
struct FileVersionStrings {
    QString fileVersion;
    QString specialBuild;
};

// The file's name, ":\t", FileVersion and a tab, SpecialBuild and a tab, then "\r\n"; nothing for a
// file without version information.
QString FormatVersionLine(const QString& fileName, const std::optional<FileVersionStrings>& version);

// Version information of a file: the running program's own version, or the version stamp a
// resource file carries; nothing for a missing file or one without a stamp.
std::optional<FileVersionStrings> ReadVersionStrings(const QString& path);

// The companion files whose versions the box lists first, looked for beside the program.
const QStringList& CompanionFiles();

// The version text: the companions' lines, the program's line, the resource library's line.
// `programLine` receives the program's own line.
QString BuildVersionText(const QString& programDir, const QString& programPath, const QString& resourcePath,
                         QString* programLine = nullptr);

// The thirteen credit entries in a random order, followed by the fixed block.
QString ShuffledCredits(std::mt19937& random);
int CreditEntryCount();

class CAboutDlg : public FeWindowOf<QDialog> {
public:
    static constexpr int IDD = 5220;
    static constexpr int IDC_PROGRAM_VERSION = 5390;
    static constexpr int IDC_VERSIONS = 5108;
    static constexpr int IDC_CREDITS = 5109;
    static constexpr int IDC_LINK_MAIL = 5943;
    static constexpr int IDC_LINK_WEB = 5254;
    static constexpr int TimerId = 102;
    static constexpr int CreditsIntervalMs = 3000;

    explicit CAboutDlg(QWidget* parent = nullptr);

    // One tick of the credits timer: reshuffle and redraw.
    void OnTimer();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void OnInitDialog();
    bool initialised_ = false;
    std::mt19937 random_;
    QLabel* programVersion_;
    QPlainTextEdit* versions_;
    QPlainTextEdit* credits_;
    QTimer* timer_;
};
