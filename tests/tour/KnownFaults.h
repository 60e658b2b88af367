#pragma once
// Faults the tour finds in parts of the program that are being mended apart from the tour. While
// such a fault lasts the tour reports it ("[tour] known fault: ...") instead of failing; when it is
// gone the tour says so ("[tour] mended: ...") and its line here goes. Any fault not listed here
// fails the tour.
//
// A fault is named by where it shows (a window's title, "Main window", a command number) and its
// kind, as the checks in TourSupport.cpp name them.
#include <QString>

#include <array>

namespace tour {

enum class FaultKind {
    NoRows,        // a list whose table has rows in the demo data shows none
    CutNumbers,    // a number cut ("...") at the default column width
    CutText,       // a cell's text cut ("...") at the default column width
    OwnWindow,     // a pane or bar opened as a window of its own instead of inside the main window
    OffScreen,     // a window reaching outside the 1600x1000 screen
    Silent,        // an enabled command (named by its number) that does nothing a user can see
    Reported,      // a fault a user met, filed to be mended in its own area
};

struct KnownFault {
    const char* where;
    FaultKind kind;
    const char* what;
};

inline constexpr std::array<KnownFault, 0> kKnownFaults = {};

inline const KnownFault* FindKnownFault(const QString& where, FaultKind kind)
{
    for (const KnownFault& f : kKnownFaults)
        if (f.kind == kind && where.trimmed() == QString::fromUtf8(f.where))
            return &f;
    return nullptr;
}

} // namespace tour
