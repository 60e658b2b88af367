#pragma once
// Start and end of the framework's services: the window target (posting to windows from any layer),
// the message-box notifier, the clipboard with the table models' row transfer over it, the data
// model's colour look-up, Data-Server error box and currency source, and the font substitutions.
#include <QApplication>

// Installs the Qt implementations of the lower layers' interfaces. Call once the application exists.
void InstallFramework();
// Removes them again (before the application object goes away).
void UninstallFramework();

// The application object: every event delivery runs inside the last-chance guard, so an exception
// that escapes a handler shows its box instead of ending the program.
class FeApplication : public QApplication {
public:
    FeApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
