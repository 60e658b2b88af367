#pragma once
// Help: local HTML pages shipped with the program, one per help context id, shown in one help
// window. The pages live in the resource library (help/<file>) or, for a page not packed there, in
// the help folder beside the program. A context id without a page gives the "Help Error" box. The
// help window belongs to the modal dialog that runs when help is asked for (so it shows in front of
// it and takes input), else to the main window.
#include <QString>
#include <QUrl>

#include <optional>

class QTextBrowser;
class QWidget;

// The page file of a context id: "contents.html" for 0 or less, else "topic<id>.html".
QString HelpPageFile(int contextId);
// Where a page is found: the resource library first, then the help folder beside the program.
std::optional<QUrl> FindHelpPage(const QString& file);

// Opens the page of the context id in the help window (0 or less: the contents). False, after the
// "Help Error" box, when there is no such page.
bool ShowHelpTopic(int contextId);
// Opens a page by its file name, optionally with a place in it ("lowertabs.html#news"); false after
// the "Help Error" box when it is missing.
bool ShowHelpPage(const QString& file);

// A window without a help context id of its own (-1) may name its topic page with this property
// (a page file as ShowHelpPage takes it); F1 then opens that page instead of the contents.
inline constexpr const char* kHelpTopicProperty = "helpTopic";

// The one help window (null while none was opened) and the browser inside it.
QWidget* HelpWindow();
QTextBrowser* HelpBrowser();
// Closes and deletes the help window (at exit, and between tests).
void CloseHelpWindow();
