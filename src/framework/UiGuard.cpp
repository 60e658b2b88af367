/*
 * Turns the exception being handled into text by its type, shows it through the notifier and then
 * enables the main window.
 */
#include "UiGuard.h"

#include "Notifier.h"
#include "XHandle.h"

#include <QCoreApplication>

#include <string>

namespace {
QPointer<QWidget>& MainWindow()
{
    // The QPointer turns null when the window is destroyed, so GetMainWidget gives no dangling
    // pointer.
    static QPointer<QWidget> w;
    return w;
}

std::u16string Caption() { return QCoreApplication::applicationName().toStdU16String(); }
} // namespace

void SetMainWidget(QWidget* w) { MainWindow() = w; }
QWidget* GetMainWidget() { return MainWindow().data(); }

QString LastChanceText(const XHandle& x)
{
    return QStringLiteral("(XHandle):\n") + QStringView(x.GetText()).toString() +
           QStringLiteral("\nGeneric error.\nPlease contact the QEL Help desk\n");
}

void ReportCurrentException() noexcept
{
    try {
        QString text;
        try {
            // Throwing again recovers the type, so the guards need just a catch-all. With no
            // exception in flight this would terminate the program.
            throw;
        } catch (const XHandle& x) {
            text = LastChanceText(x);
        } catch (const std::u16string& s) {
            text = QStringView(s).toString();
        } catch (const QString& s) {
            text = s;
        } catch (const char16_t* s) {
            text = s ? QString::fromUtf16(s) : QString();
        } catch (const std::exception& e) {
            text = QString::fromUtf8(e.what());
        } catch (...) {
            text = QStringLiteral("Generic error.");
        }
        GetNotifier().MessageBox(text.toStdU16String(), Caption(), BoxButtons::Ok, BoxIcon::None);
        // Looked up after the box, during which the window may have gone.
        if (QWidget* w = GetMainWidget())
            w->setEnabled(true);
    } catch (...) {
        // Nothing may leave the guard; a failing box is dropped.
    }
}
