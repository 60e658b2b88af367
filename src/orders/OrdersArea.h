#pragma once
// Order entry as one area of the program: its pages in the lower strip and the options sheet, and
// the program-wide filter stores and market-making list, made before the main window.
void RegisterOrdersArea();
