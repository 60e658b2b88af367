#pragma once
// Puts the events and news windows into the upper tab strip's factory (by title) and the hot line
// below its pages. Called once by the program before the main window is built.
void RegisterAdminWindows();
