#pragma once
// Shared fixtures of the framework tests: the offscreen application, a temporary working folder
// with its own profile, and a notifier that records the boxes instead of showing them.
#include "Notifier.h"

#include <QString>
#include <QTemporaryDir>

#include <mutex>
#include <string>
#include <vector>

struct RecordedBox {
    QString text;
    QString caption;
};

class RecordingNotifier final : public Notifier {
public:
    RecordingNotifier();
    ~RecordingNotifier() override;
    BoxAnswer MessageBox(const std::u16string& text, const std::u16string& caption, BoxButtons buttons,
                         BoxIcon icon, std::optional<BoxAnswer>) override;
    std::vector<RecordedBox> Boxes() const;

private:
    Notifier* previous_;
    mutable std::mutex mutex_;
    std::vector<RecordedBox> boxes_;
};

// A temporary folder made the working directory (and the home of USER.ini) for one test.
class TempWorkDir {
public:
    TempWorkDir();
    ~TempWorkDir();
    QString Path() const { return dir_.path(); }
    QString File(const QString& name) const { return dir_.filePath(name); }
    void Write(const QString& name, const QByteArray& content) const;

private:
    QTemporaryDir dir_;
    QString previous_;
    std::string previousProfile_;
};
