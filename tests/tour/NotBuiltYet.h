#pragma once
// The windows and dialogs of the program that are not built yet: the one list the tour checks
// against. The tour asserts that exactly these are placeholders (or, for a dialog command, that the
// command is disabled), so a window built later fails the tour until its line goes from here.
// README.md's "What is not built yet" follows this list.
#include <QString>

#include <array>

namespace tour {

// Tab windows by their title without the blanks around it.
inline const std::array<QString, 0> kNotBuiltWindows = {};

// Commands whose dialog is not built yet: the command stays disabled.
inline constexpr std::array<unsigned, 0> kNotBuiltCommands = {};

inline bool IsNotBuiltWindow(const QString& title)
{
    for (const QString& t : kNotBuiltWindows)
        if (t == title.trimmed())
            return true;
    return false;
}

inline bool IsNotBuiltCommand(unsigned id)
{
    for (unsigned c : kNotBuiltCommands)
        if (c == id)
            return true;
    return false;
}

} // namespace tour
