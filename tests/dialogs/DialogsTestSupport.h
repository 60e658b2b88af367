#pragma once
// The offscreen application of the dialog tests, a temporary working folder with its own profile,
// and a recording notifier (no box may block a test).
#include "Notifier.h"

#include <QString>
#include <QTemporaryDir>

#include <mutex>
#include <string>
#include <vector>

namespace dlgtest {

class RecordingNotifier final : public Notifier {
public:
    RecordingNotifier();
    ~RecordingNotifier() override;
    BoxAnswer MessageBox(const std::u16string& text, const std::u16string& caption, BoxButtons buttons,
                         BoxIcon icon) override;
    std::vector<QString> Texts() const;

private:
    Notifier* previous_;
    mutable std::mutex mutex_;
    std::vector<QString> texts_;
};

// A temporary folder that holds USER.ini for one test.
class TempProfile {
public:
    TempProfile();
    ~TempProfile();
    QString File(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    std::string previousProfile_;
};

} // namespace dlgtest
