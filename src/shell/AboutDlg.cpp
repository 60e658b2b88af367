/*
 * Builds the About box from free functions that produce plain text and a dialog that shows it.
 * BuildVersionText asks ReadVersionStrings about each file and passes the result to
 * FormatVersionLine, where a file without a version turns into an empty string and so drops out of
 * the list. The constructor only creates the widgets and a stopped timer; the first show event
 * fills them in and starts it. Each tick then draws a new credit order from the dialog's own
 * random generator, until done() stops the timer.
 */
#include "AboutDlg.h"

#include "StaticLink.h"

#include "Controls.h"
#include "ResourceLibrary.h"
#include "UiGuard.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

// The credits: placeholder roles of the team, no real people.
constexpr std::array<const char*, 13> kCredits = {
    "Shell team\tApplication shell",       "Frame team\tMain window",
    "Framework team\tWindow framework",    "Data team\tTable caches",
    "Messaging team\tMessaging library",   "Market team\tMarket views",
    "Chart team\tCharts",                  "Orders team\tOrder entry",
    "Alerts team\tAlerts",                 "Admin team\tAdministration",
    "Chat team\tCommunications",           "Simulator team\tTrading system simulator",
    "Test team\tQuality assurance",
};
// Kept apart from kCredits because these entries are appended after the shuffle and keep this
// order.
constexpr std::array<const char*, 6> kFixedCredits = {
    "Operations\tSupport",        "Help desk\tUser support",  "Documentation\tManuals",
    "Release team\tPackaging",    "Security team\tReviews",   "Everyone else\tThanks",
};

const char* const kWebSite = "https://www.example.com/vorna/";
const char* const kMail = "mailto:helpdesk@example.com";

} // namespace

QString FormatVersionLine(const QString& fileName, const std::optional<FileVersionStrings>& version)
{
    if (!version)
        return QString();
    return fileName + QStringLiteral(":\t") + version->fileVersion + QLatin1Char('\t') + version->specialBuild +
           QLatin1Char('\t') + QStringLiteral("\r\n");
}

std::optional<FileVersionStrings> ReadVersionStrings(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return std::nullopt;
    // The running program is recognised by canonical path, so a symbolic link or a relative path
    // to it matches too. The check for an application object comes first because
    // applicationFilePath() needs one. This must precede the stamp lookup, since the program's
    // version comes from ProgramFileVersion().
    if (QCoreApplication::instance() &&
        info.canonicalFilePath() == QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath())
        return FileVersionStrings{FormatFileVersion(ProgramFileVersion()), QString()};
    if (const auto stamp = ReadFileVersion(path))
        return FileVersionStrings{FormatFileVersion(*stamp), QString()};
    return std::nullopt;
}

const QStringList& CompanionFiles()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid. The order here is the order of the lines in the box.
    static const QStringList files = {QStringLiteral("QEL.exe"), QStringLiteral("QelComm.dll"),
                                      QStringLiteral("QelDS.exe"), QStringLiteral("QelWatch.exe"),
                                      QStringLiteral("QelVoice.exe")};
    return files;
}

QString BuildVersionText(const QString& programDir, const QString& programPath, const QString& resourcePath,
                         QString* programLine)
{
    QString text;
    const QDir dir(programDir);
    for (const QString& name : CompanionFiles())
        text += FormatVersionLine(name, ReadVersionStrings(dir.filePath(name)));
    const QString own = FormatVersionLine(QFileInfo(programPath).fileName(), ReadVersionStrings(programPath));
    // Written even when the program has no version, in which case the caller receives an empty
    // string.
    if (programLine)
        *programLine = own;
    text += own;
    if (!resourcePath.isEmpty())
        text += FormatVersionLine(QFileInfo(resourcePath).fileName(), ReadVersionStrings(resourcePath));
    return text;
}

// Follows the size of the shuffled table; the fixed block is not counted.
int CreditEntryCount() { return static_cast<int>(kCredits.size()); }

QString ShuffledCredits(std::mt19937& random)
{
    // The table is constant, so a copy of the pointers is shuffled; the strings themselves are not
    // copied.
    std::array<const char*, kCredits.size()> order = kCredits;
    std::shuffle(order.begin(), order.end(), random);
    QString text;
    for (const char* entry : order)
        text += QString::fromUtf8(entry) + QStringLiteral("\r\n");
    for (const char* entry : kFixedCredits)
        text += QString::fromUtf8(entry) + QStringLiteral("\r\n");
    return text;
}

// The generator is seeded once per dialog; later shuffles continue its sequence instead of
// reseeding.
CAboutDlg::CAboutDlg(QWidget* parent) : FeWindowOf<QDialog>(parent), random_(std::random_device{}())
{
    setWindowTitle(QStringLiteral("About ") + QApplication::applicationName());
    programVersion_ = new QLabel(this);
    versions_ = new QPlainTextEdit(this);
    versions_->setReadOnly(true);
    versions_->setTabStopDistance(120);
    credits_ = new QPlainTextEdit(this);
    credits_->setReadOnly(true);
    credits_->setTabStopDistance(160);
    // The program's hyperlink labels: a click opens the mail program or the web site.
    auto* mail = new CStaticLink(QStringLiteral("Help desk"), this);
    mail->SetTarget(QString::fromLatin1(kMail));
    auto* web = new CStaticLink(QString::fromLatin1(kWebSite), this);
    web->SetTarget(QString::fromLatin1(kWebSite));
    SetControlId(programVersion_, IDC_PROGRAM_VERSION);
    SetControlId(versions_, IDC_VERSIONS);
    SetControlId(credits_, IDC_CREDITS);
    SetControlId(mail, IDC_LINK_MAIL);
    SetControlId(web, IDC_LINK_WEB);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(programVersion_);
    layout->addWidget(versions_);
    layout->addWidget(credits_);
    layout->addWidget(mail);
    layout->addWidget(web);
    layout->addWidget(buttons);
    resize(480, 420);
    timer_ = new QTimer(this);
    timer_->setInterval(CreditsIntervalMs);
    connect(timer_, &QTimer::timeout, this, [this] { GuardUi([this] { OnTimer(); }); });
}

void CAboutDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A dialog can receive more than one show event. The flag is set before the call so that a
    // show event arriving during the set-up cannot run it again.
    if (!initialised_) {
        initialised_ = true;
        OnInitDialog();
    }
}

void CAboutDlg::OnInitDialog()
{
    const QString program = QCoreApplication::applicationFilePath();
    QString own;
    QString resource;
    // The path stays empty when no resource library is loaded, and BuildVersionText then leaves
    // out its line.
    if (IsResourceLibraryLoaded())
        resource = ResolveResourceLibraryPath(QString::fromUtf16(kDefaultResourceLibrary));
    const QString text = BuildVersionText(QCoreApplication::applicationDirPath(), program, resource, &own);
    programVersion_->setText(own.trimmed());
    versions_->setPlainText(text);
    credits_->setPlainText(ShuffledCredits(random_));
    timer_->start();
}

void CAboutDlg::OnTimer() { credits_->setPlainText(ShuffledCredits(random_)); }

// OK, Escape and the window's close button all end here, as accept() and reject() both go through
// done(), so one override is enough to stop the ticks.
void CAboutDlg::done(int r)
{
    timer_->stop();
    QDialog::done(r);
}
