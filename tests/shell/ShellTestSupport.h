#pragma once
// Shared pieces of the shell tests: the offscreen application with the framework's services, a
// notifier that records boxes, a temporary working folder, and waits that keep the event loop
// running.
#include "Notifier.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace shelltest {

struct Box {
    QString text;
    QString caption;
};

class RecordingNotifier final : public Notifier {
public:
    RecordingNotifier();
    ~RecordingNotifier() override;
    BoxAnswer MessageBox(const std::u16string& text, const std::u16string& caption, BoxButtons buttons,
                         BoxIcon icon, std::optional<BoxAnswer>) override;
    void Beep() override {}
    std::vector<Box> Boxes() const;

private:
    Notifier* previous_;
    mutable std::mutex mutex_;
    std::vector<Box> boxes_;
};

// The temporary working directory (and home of USER.ini) of one test, emptied when it starts.
class TempWorkDir {
public:
    TempWorkDir();
    ~TempWorkDir();
    QString Path() const;
    QString File(const QString& name) const;
    void Write(const QString& name, const QByteArray& content) const;

private:
    QString previous_;
    std::string previousProfile_;
};

// Runs the event loop until pred holds or ms have passed; the last answer of pred counts.
bool PumpUntil(const std::function<bool()>& pred, int ms = 10000);

} // namespace shelltest
