#include "HelpViewer.h"

#include "Notifier.h"
#include "ResourceLibrary.h"
#include "UiGuard.h"
#include "UiServices.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QPointer<QWidget> g_window;
QPointer<QTextBrowser> g_browser;

// The window help belongs to: the modal dialog that runs (help asked for from a modal sheet must
// show in front of it and take input, which a modal dialog denies every window outside it), else
// the main window.
QWidget* HelpOwner()
{
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != g_window)
        return modal;
    return GetMainWidget();
}

QWidget* MakeWindow(QWidget* owner)
{
    // A modeless dialog beside its owner, so help stays open while the user works.
    auto* window = new QDialog(owner);
    window->setModal(false);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("HelpWindow"));
    window->setWindowTitle(QStringLiteral("Help"));
    auto* layout = new QVBoxLayout(window);
    auto* buttons = new QHBoxLayout;
    auto* contents = new QPushButton(QStringLiteral("&Contents"), window);
    auto* back = new QPushButton(QStringLiteral("&Back"), window);
    auto* forward = new QPushButton(QStringLiteral("&Forward"), window);
    buttons->addWidget(contents);
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    auto* browser = new QTextBrowser(window);
    // Links between the pages are followed here, so a missing page gives the same box as a missing
    // topic; links out of the help are not followed.
    browser->setOpenLinks(false);
    layout->addWidget(browser, 1);
    back->setEnabled(false);
    forward->setEnabled(false);
    QObject::connect(back, &QPushButton::clicked, browser, &QTextBrowser::backward);
    QObject::connect(forward, &QPushButton::clicked, browser, &QTextBrowser::forward);
    QObject::connect(browser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    QObject::connect(browser, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
    QObject::connect(contents, &QPushButton::clicked, window, [] { ShowHelpTopic(0); });
    QObject::connect(browser, &QTextBrowser::anchorClicked, browser, [](const QUrl& url) {
        if (url.isRelative() || url.scheme() == QLatin1String("qrc") || url.isLocalFile()) ShowHelpPage(url.fileName());
    });
    window->resize(640, 560);
    g_browser = browser;
    return window;
}

void HelpError(const QString& text)
{
    GetNotifier().MessageBox(text.toStdU16String(), u"Help Error", BoxButtons::Ok, BoxIcon::Error);
}

} // namespace

QString HelpPageFile(int contextId)
{
    return contextId <= 0 ? QStringLiteral("contents.html") : QStringLiteral("topic%1.html").arg(contextId);
}

std::optional<QUrl> FindHelpPage(const QString& page)
{
    // A place in the page ("#news") is kept for the browser; the file alone is looked for.
    const qsizetype hash = page.indexOf(u'#');
    const QString file = hash < 0 ? page : page.left(hash);
    const QString place = hash < 0 ? QString() : page.mid(hash + 1);
    if (file.isEmpty() || file.contains(u'/') || file.contains(u'\\') || file.startsWith(u'.')) return std::nullopt;
    std::optional<QUrl> url;
    const QString packed = ResourceFilePath(QStringLiteral("help/") + file);
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help/") + file);
    if (!packed.isEmpty() && QFileInfo(packed).isFile()) url = QUrl(QStringLiteral("qrc") + packed);
    else if (QFileInfo(beside).isFile()) url = QUrl::fromLocalFile(beside);
    if (url && !place.isEmpty()) url->setFragment(place);
    return url;
}

bool ShowHelpPage(const QString& file)
{
    const std::optional<QUrl> url = FindHelpPage(file);
    if (!url) {
        HelpError(QStringLiteral("The help topic %1 cannot be found.").arg(file));
        return false;
    }
    QWidget* owner = HelpOwner();
    if (g_window && g_window->parentWidget() != owner) {
        // Help moves to the new owner: a window kept under the main window would stay behind a
        // modal sheet and refuse every click. Deleted later: the call may come from its own link.
        g_window->hide();
        g_window->deleteLater();
        g_window = nullptr;
    }
    if (!g_window) g_window = MakeWindow(owner);
    g_browser->setSource(*url);
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
    return true;
}

bool ShowHelpTopic(int contextId) { return ShowHelpPage(HelpPageFile(contextId)); }

QWidget* HelpWindow() { return g_window; }

QTextBrowser* HelpBrowser() { return g_browser; }

void CloseHelpWindow()
{
    delete g_window.data();
    g_window = nullptr;
    g_browser = nullptr;
}
