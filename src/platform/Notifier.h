#pragma once
// Message boxes, beeps and similar user notices, for code below the window framework. The GUI
// installs an implementation that shows real boxes on the UI thread; tests install a recorder.
// Without one, notices go to standard error and a box answers its default button.
#include <optional>
#include <string>

enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class BoxIcon { None, Information, Warning, Error, Question };
enum class BoxAnswer { Ok, Cancel, Yes, No, Retry };

class Notifier {
public:
    virtual ~Notifier() = default;
    // Shows a modal box and returns the button chosen. Called on the UI thread only. Enter answers
    // the default button: the one named (when the box has it), else the first.
    virtual BoxAnswer MessageBox(const std::u16string& text, const std::u16string& caption,
                                 BoxButtons buttons = BoxButtons::Ok, BoxIcon icon = BoxIcon::None,
                                 std::optional<BoxAnswer> defaultButton = std::nullopt) = 0;
    // A short warning sound.
    virtual void Beep() {}
};

// The buttons of a box, in order (the first is the default when none is named).
const BoxAnswer* BoxButtonsOf(BoxButtons buttons, int& count);
// The button Enter answers: the named one when the box has it, else the first.
BoxAnswer DefaultBoxAnswer(BoxButtons buttons, std::optional<BoxAnswer> defaultButton);

Notifier& GetNotifier();
void SetNotifier(Notifier* notifier); // null restores the default
