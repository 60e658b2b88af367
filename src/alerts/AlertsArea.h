#pragma once
// The alerts area's one registration with the program: the issue groups are loaded at start and
// stored at exit, and the upper tab strip's alerts object is the alert environment's owner.
void RegisterAlertsArea();
