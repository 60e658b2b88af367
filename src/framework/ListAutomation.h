#pragma once
// The list commands a test tool drives through the clipboard (test mode), in 8-bit text of the
// configured code page made of "$$"-separated pairs:
//   1207  puts "$ListViewCount$$<rows>$";
//   1204  makes the list's current row the model's and puts "$$LeftUp_Y$$<y>$$" followed by
//         "<heading>$$<cell>$$" for every visible column (y: the row's top from the list's top);
//   1212  reads "$$name$$value" pairs from the clipboard and selects, with a notice, the first row
//         whose cells equal every value named by a column heading (row 0 when no pair names one).
// Headings lose their leading white space. Nothing happens when the clipboard is unavailable or
// holds no text.
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CFEListWnd;

inline constexpr unsigned ID_LIST_COPY_CURRENT_ROW = 1204;
inline constexpr unsigned ID_LIST_COPY_COUNT = 1207;
inline constexpr unsigned ID_LIST_SELECT_FROM_CLIPBOARD = 1212;

// "$ListViewCount$$<count>$".
std::string ListCountText(long count);
// "$$LeftUp_Y$$<offset>$$" and "<heading>$$<cell>$$" per column; headings already trimmed.
std::string ListRowText(int offset, const std::vector<std::pair<std::string, std::string>>& headingsAndCells);
// 8-bit text of a heading without its leading white space.
std::string AutomationHeading(const QString& heading);
// The (name, value) pairs of a text; none when it does not begin with "$$". Names and values
// are kept whole, however long.
std::vector<std::pair<std::string, std::string>> ParseAutomationPairs(std::string_view text);

// The command handlers of a list window.
void OnCopyCount(CFEListWnd& list);
void OnCopyCurrentRow(CFEListWnd& list);
void OnSelectFromClipboard(CFEListWnd& list);
// Command 57607: export when [Print] File is set, then print when [Print] Hardcopy is set.
void OnFilePrint(CFEListWnd& list);

// Installs 57607, 1204, 1207 and 1212 with their update handlers on a list window.
void InstallListOutputCommands(CFEListWnd& list);
