#pragma once
// The program as one piece: the areas above the shell registered with the shell, and the
// application object that runs it. main() and the tour test both assemble the program here, so
// the tour runs exactly what a user starts.
#include "Application.h"

#include <QStringList>

#include <memory>

// Registers every area above the shell (their windows, panes, options pages, start and exit
// steps). Once per process; later calls do nothing.
void RegisterProgramAreas();

// The assembled program: the areas registered and the application object made from the
// program's arguments (the first is the program itself). Needs the FeApplication first.
std::unique_ptr<CAdminApp> AssembleProgram(const QStringList& arguments, AppOptions options = {});

// What main() runs: the assembled program from start to exit; the program's exit code.
int RunProgram(const QStringList& arguments);
