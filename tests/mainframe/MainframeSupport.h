#pragma once
// Shared pieces of the main-frame tests: the offscreen application with the resource library, a
// notifier that answers from a script and records every box, and a per-test profile folder.
#include "Notifier.h"

#include <QString>
#include <QTemporaryDir>

#include <deque>
#include <string>
#include <vector>

struct Box {
    QString text;
    QString caption;
    BoxButtons buttons;
    BoxIcon icon;
    BoxAnswer defaultButton; // what Enter answers
};

class ScriptedNotifier final : public Notifier {
public:
    ScriptedNotifier();
    ~ScriptedNotifier() override;
    BoxAnswer MessageBox(const std::u16string& text, const std::u16string& caption, BoxButtons buttons,
                         BoxIcon icon, std::optional<BoxAnswer> defaultButton) override;

    // Answers in order; when they run out every box gets Ok (or Yes for a Yes/No box).
    std::deque<BoxAnswer> answers;
    std::vector<Box> boxes;

private:
    Notifier* previous_;
};

// A temporary folder holding the test's own profile.
class TempProfile {
public:
    TempProfile();
    std::string Path() const { return path_; }
    QString Folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    std::string path_;
};
