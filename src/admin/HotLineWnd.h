#pragma once
// The hot line: a one-line strip below the upper tab strip's pages. It shows, one at a time, the
// latest administrator message (type 0x530 from a member of "Commanders") or the newest news item
// that arrived since the strip was made; a news item marked critical pops up at once in a "Critical
// Message" box instead. "X" dismisses the shown item; the other button dismisses a news item and
// opens it in the News tab (UM_SHOWNEWS to the parent).
//
// What is shown (HotLineView), the colours and the layout are widget-free; the window applies them.
#include "CurWnd.h"
#include "DSTableCache.h"
#include "NewsRow.h"
#include "TabPages.h"

#include <QPointer>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

class QFontMetrics;
class QLabel;
class QPushButton;
class DSConnectionManager;

// The profile section and its two keys.
inline constexpr const char16_t* kHotLineSection = u"HotLine";
inline constexpr const char16_t* kStackAdminKey = u"StackAdmin";
inline constexpr const char16_t* kStackNewsKey = u"StackNews";

struct HotLineMessage {
    PackedTime time;
    QString text;
};

// The administrator messages, newest first. A flood from a sender is bounded: past the limit the
// oldest message is dropped.
class HotLineAdminStack {
public:
    static constexpr std::size_t kMaxMessages = 1000;
    void Push(const PackedTime& time, const QString& text);
    void PopFront();
    bool Empty() const { return items_.empty(); }
    std::size_t Size() const { return items_.size(); }
    const HotLineMessage& Front() const { return items_.front(); }

private:
    std::deque<HotLineMessage> items_;
};

// The news of the hot line: "News" rows newer than the strip's start time, the highest id first.
// StackNews 1 keeps only the newest row, 0 or less keeps none, 2 or more keeps every row.
class HotLineNewsCache final : public DSTableCache<NewsRow, RowStorage::Value> {
public:
    static constexpr const char* KeyList = "source_id, moment";

    // Does not open.
    HotLineNewsCache(const PackedTime& start, std::int32_t stackNews,
                     DSConnectionManager& manager = TheDSConnectionManager());
    ~HotLineNewsCache() override;

    int InsertRow(NewsRow& row) override;
    // A changed news row stays as it was shown.
    int UpdateRow(NewsRow&) override { return 0; }

    const PackedTime& StartTime() const { return start_; }
    std::int32_t StackNews() const { return stackNews_; }

protected:
    const char* GetTableName() const override { return "News"; }
    const char* GetFieldList() const override { return NewsRow::FieldList; }
    const char* GetKeyList() const override { return KeyList; }
    int CompareKeys(const NewsRow& a, const NewsRow& b) const override
    {
        return a.id == b.id ? 0 : (a.id > b.id ? -1 : 1);
    }
    void FormatCell(const NewsRow& row, std::int32_t column, QString& text) const override
    {
        text = row.GetColumnText(column);
    }
    void FormatListCell(const NewsRow& row, std::int32_t column, QString& text, const CurRate*) const override
    {
        text = row.GetColumnText(column);
    }

private:
    PackedTime start_;
    std::int32_t stackNews_;
};

// "(dd/mm/yy hh:mm:ss)  subject": the text of the critical message box.
QString CriticalNewsText(const NewsRow& row);
// "dd/mm/yy hh:mm" of a time.
QString HotLineTimeText(const PackedTime& time);
// StackAdmin as stored after creation: 0 or less becomes 1.
std::int32_t NormalizeStackAdmin(std::int32_t value);

// What the strip shows.
struct HotLineView {
    int mode = 0;           // 0 nothing, 1 administrator message, 2 news
    std::int32_t kind = 0;  // 1 administrator message, else the news row's priority
    QString button;         // button 1: "Admin" or the news source
    QString time;
    QString message;        // static 1000: a blank, then the text
    QString count;          // "" when nothing is shown
    std::uint32_t newsId = 0;
    QString newsSource;     // the source of the news row last shown (kept across modes)
    bool visible() const { return !count.isEmpty(); }
};

// Mode 1 when any administrator message is kept, else 2 when the cache has rows, else 0. The cache
// is read under the caller's lock; row 0 becomes its current row in mode 2. lastSource is the source
// of the row shown before (the colour rule reads it in every mode).
HotLineView ComputeHotLineView(const HotLineAdminStack& admin, HotLineNewsCache& news, const QString& lastSource);

// Colour item of group 50 for the message and time texts: by the source of the row last shown and
// the shown kind.
int HotLineTextColorItem(const QString& source, std::int32_t kind);

// The row unit of the strip (its height): the text height of the font and a small margin.
int HotLineRowUnit(const QFontMetrics& metrics);

// Child rectangles for a strip of width cx and row unit b: count, time, text, button 1, button 2.
std::array<QRect, 5> HotLineLayout(int cx, int b);

class CHotLineWnd : public CFECurWnd {
public:
    // now: the server time (default: the current server time).
    explicit CHotLineWnd(DSConnectionManager* manager = nullptr, std::function<PackedTime()> now = {});
    ~CHotLineWnd() override;

    // Creation: children, profile values, start time, the news subscription, the window lists.
    void CreateHotLine(QWidget* parent, int controlId);
    // Row unit (the strip's height).
    int RowUnit() const;

    QSize GetPreferredSize() override { return {400, RowUnit()}; }

    // Button 1 ("Admin" / the source) and button 2 ("X").
    void OnButton(int id);
    // The view as last applied.
    const HotLineView& View() const { return view_; }
    HotLineNewsCache* News() const { return news_.get(); }
    const HotLineAdminStack& Admin() const { return admin_; }
    std::int32_t StackAdmin() const { return stackAdmin_; }
    std::int32_t StackNews() const { return stackNews_; }
    // Applies a pending redraw at once (tests).
    void ApplyPending();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void RequestRedraw();
    void Apply();
    void OnRefresh();
    void OnAdminMessage(FeMessage& m);
    void ApplyColors();

    DSConnectionManager& manager_;
    std::function<PackedTime()> now_;
    std::int32_t stackAdmin_ = 1;
    std::int32_t stackNews_ = 2;
    HotLineAdminStack admin_;
    std::unique_ptr<HotLineNewsCache> news_;
    HotLineView view_;
    bool dirty_ = false;
    bool applyQueued_ = false;
    bool joined_ = false;
    QPushButton* button1_ = nullptr;
    QPushButton* button2_ = nullptr;
    QLabel* text_ = nullptr;
    QLabel* time_ = nullptr;
    QLabel* count_ = nullptr;
};

// The upper strip's hot line made of a CHotLineWnd.
class HotLineWndHost final : public HotLineHost {
public:
    explicit HotLineWndHost(DSConnectionManager* manager = nullptr) : manager_(manager) {}
    bool HasContent() override { return true; }
    QWidget* Create(QWidget* parent, int controlId) override;
    QWidget* Window() override;
    int Height() override;

private:
    DSConnectionManager* manager_;
    QPointer<CHotLineWnd> window_;
};
