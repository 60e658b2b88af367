#pragma once
// The tab record of the main window's two tab strips and the widget-free rules they share: the
// stored list of visible tabs, which tabs to make and in which label order, and how the strips
// rebuild themselves from the Tabs Order dialog's answer.
//
// Tab titles carry their blanks ("  News  ") and are compared exactly. The stored list is written
// between apostrophes and joined by "," so that the profile reader (which trims a value and then
// drops one pair of enclosing quotes) gives back every blank.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class QWidget;

struct TabEntry {
    QWidget* window = nullptr; // owned by the strip
    QString title;
    std::int32_t colorGroup = 0; // colour-table group of the label (upper strip only)
    std::int32_t position = 0;   // index of the tab's label
};

// A strip never has more labels than this.
inline constexpr int kMaxTabLabels = 64;

// Sends UM_SETHELPID with the id to the window (which passes it to its children).
void SetWindowHelpId(QWidget* window, int helpId);

namespace TabList {

// The stored text (as read, apostrophes already dropped) split at every ","; nothing is trimmed.
// An empty text gives no tokens.
QStringList Split(const QString& stored);
// The titles in label order between apostrophes joined by ","; "" for no titles.
QString Format(const QStringList& titles);
// Old titles of stored lists replaced by the current ones ("  Issues  " -> "  Instruments  ").
QString RenameOldTitles(QString stored);

// What a strip makes at creation from its factory titles (in table order) and the stored text.
struct Plan {
    QStringList create; // titles whose window is made, in table order
    QStringList labels; // titles that get a label, in label order
};
// An empty stored text makes every title, labelled in table order. Otherwise each token that equals
// a factory title exactly gets the next label; a title listed twice keeps its first place, tokens
// that name no title are skipped, and no more than kMaxTabLabels labels are made. Only labelled
// titles get a window (a window without a label could never be shown or hidden again).
Plan PlanTabs(const QStringList& factoryTitles, const QString& stored);

// The rebuild after the Tabs Order dialog's OK.
struct Rebuild {
    QStringList remove; // titles that have a tab and go
    struct Item {
        QString title;
        bool create = false; // no tab yet: made by the factory
    };
    std::vector<Item> labels; // the new label order; position = index
};
// existing: the titles that have a tab; visible: the dialog's visible result, top to bottom. Every
// existing tab that is not visible any more goes (the hidden ones, and any the dialog lost, which
// would otherwise stay without a label); a visible title listed twice, or naming no factory title,
// is dropped; at most kMaxTabLabels labels.
Rebuild PlanRebuild(const QStringList& factoryTitles, const QStringList& existing, const QStringList& visible);

} // namespace TabList

// The drag data of the Tabs Order dialog ("QELTabOrderFormat"): each title's UTF-16 code units
// (little-endian) followed by a 16-bit zero, and one more 16-bit zero after the last title.
namespace TabOrderFormat {
inline constexpr const char* kMimeType = "application/x-QELTabOrderFormat";
inline constexpr const char* kFormatName = "QELTabOrderFormat";
QByteArray Encode(const QStringList& titles);
// The titles of a block; a block of 3 bytes or less holds none. An odd last byte is ignored.
QStringList Decode(const QByteArray& data);
} // namespace TabOrderFormat
