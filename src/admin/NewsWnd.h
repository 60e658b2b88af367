#pragma once
// The news window: the news items of the Data-Server table "News" over the text of the selected
// item. A filter bar narrows the list to one instrument (items whose keywords name it) and one
// source. Instruments named in an item's keywords are highlighted in its text and can be dragged from
// there. Other windows open an item here by its id (UM_SHOWNEWS, lparam the id); an instrument
// dropped on the window filters the list by it.
//
// Widget-free: which body to fetch when the selection rests (NewsBodyFetch), which keywords are
// instruments, whether a body is shown unwrapped, and what dropped data asks for.
#include "CurWnd.h"
#include "DSConnectionManager.h"
#include "FeDialog.h"
#include "HeaderWnd.h"
#include "NewsCaches.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTextEdit>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CFEDataObject;
class CFEListRAWnd;
class IssueNameCache;
class LookupComboBox;
class QPushButton;
class QSplitter;
class QPrinter;
class QTimer;

// The list's selection notice turned into the item id (wparam).
inline constexpr unsigned UM_NEWSSELECT = 0x4CF;
// UM_NOTIFY code of the news filter: lparam the address of a TextPairFilter (instrument, source),
// valid during the call.
inline constexpr std::uintptr_t NOTIFY_NEWS_FILTER = 24;

// Control ids of the news filter bar.
namespace NewsBarIds {
inline constexpr int Instrument = 5127;
inline constexpr int Source = 5198;
inline constexpr int NoFilter = 5010;
} // namespace NewsBarIds

// ---- widget-free -------------------------------------------------------------------------------

// The body of the selected item is fetched only once the selection rests: the first idle turn after
// a change is skipped, the second fetches.
class NewsBodyFetch {
public:
    void Select(std::int32_t id)
    {
        selected_ = id;
        idle_ = 0;
    }
    // The id to fetch now, if any.
    std::optional<std::int32_t> Idle();
    std::int32_t Selected() const { return selected_; }
    std::int32_t Shown() const { return shown_; }
    bool Pending() const { return selected_ != shown_; }

private:
    std::int32_t selected_ = -1;
    std::int32_t shown_ = -1;
    int idle_ = 0;
};

// The keyword lines that name instruments: each text ended by a line feed is a candidate (a last
// text without one is not); candidates that isInstrument accepts, in order, each once.
QStringList NewsKeywordInstruments(const QString& keywords, const std::function<bool(const QString&)>& isInstrument);
// A body holding "---" or "===" is shown with long lines unwrapped.
bool NewsBodyWantsNoWrap(const QString& body);

// What data dropped or pasted on the window asks for.
struct NewsDropRequest {
    enum Kind { None, ShowItem, FilterInstrument } kind = None;
    std::uint32_t id = 0;   // ShowItem
    QString instrument;     // FilterInstrument
};
NewsDropRequest NewsDropFor(const CFEDataObject& data);

// ---- the body's source -------------------------------------------------------------------------

// A one-time read of one item's body and keywords; when the read is complete the window gets
// UM_POSTOBJECT (wparam 0, lparam 0). The texts are written on the messaging thread and read under
// the Data-Server lock.
class NewsBodySource final : public DSDataSource {
public:
    // wideBody: the body column holds UTF-16 text (else 8-bit text).
    NewsBodySource(DSConnectionManager& manager, WindowId owner, bool wideBody);
    ~NewsBodySource() override;

    void Fetch(std::int32_t id);
    // Lock held by the caller: takes the texts (they are emptied).
    void Take(QString& body, QString& keywords);

    void OnBegin() override;
    void OnAddRow(RowReader& reader) override;
    void OnUpdateRow(RowReader& reader) override { OnAddRow(reader); }
    void OnDeleteRow(RowReader&) override {}
    void OnSynchronized() override;
    void OnError(const char* text) override;

private:
    WindowId owner_;
    bool wideBody_;
    QString body_;
    QString keywords_;
};

// ---- the body pane -----------------------------------------------------------------------------

class NewsTextCtrl : public FeWindowOf<QTextEdit> {
public:
    struct Keyword {
        QString name;
        int start = -1; // character positions of the first occurrence, -1 when not found
        int end = -1;
    };

    explicit NewsTextCtrl(QWidget* parent = nullptr);
    ~NewsTextCtrl() override;

    // Shows the body: unwrapped when it asks for it, from the first line, keywords highlighted.
    void ShowBody(const QString& body, const QString& keywords, const std::function<bool(const QString&)>& isInstrument);
    const std::vector<Keyword>& Keywords() const { return keywords_; }
    // A press at a character position within a highlighted name starts its drag; true when it did.
    bool DragAt(int position);

    // The font of [Font] NewsEdit and colour 5 of the news colour group.
    void ApplyFontAndColor();
    const LogFont& Font() const { return font_; }
    void SetNewsFont(const LogFont& font);

    // 57607: to the export file ([Print] File) and on the printer ([Print] Hardcopy).
    void Print();
    // The lines as the export writes them.
    QStringList ExportLines() const;
    // Appends the lines to the export file; false when it cannot be opened.
    bool PrintToFile();
    // Draws the text on the first page of a printer that is ready; false on failure.
    bool PrintOn(QPrinter& printer);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void Highlight();
    void OnFontDialog();

    LogFont font_;
    std::vector<Keyword> keywords_;
};

// ---- the filter bar ----------------------------------------------------------------------------

class CNewsFilterDlg : public CFECurDlg {
public:
    // instruments: the instrument names offered (not owned); the bar makes its own source list.
    CNewsFilterDlg(DSTableBase* instruments, DSConnectionManager& manager, QWidget* parent = nullptr);
    ~CNewsFilterDlg() override;

    QString GetSettingsKey() override { return QStringLiteral("CNewsFilterDlg"); }
    const DropAcceptEntry* GetAcceptTable() override;
    int ConsumeData(CFEDataObject& data, int x, int y) override;

    // Sets both texts, shows them and sends the pair.
    void SetFilter(const QString& instrument, const QString& source);
    // 5010: empties both texts and sends the pair.
    void ClearFilter();
    TextPairFilter Pair() const { return {instrument_, source_}; }
    bool IsNoFilterChecked() const;

    LookupComboBox* InstrumentCombo() const { return instrumentCombo_; }
    LookupComboBox* SourceCombo() const { return sourceCombo_; }
    NewsSourceUniqueCache* Sources() const { return sources_.get(); }

    // Sends the current pair to the parent (after the combos are attached, at creation).
    void SendPair();

private:
    void ReadCombos();
    void ShowTexts();

    std::unique_ptr<NewsSourceUniqueCache> sources_;
    LookupComboBox* instrumentCombo_ = nullptr;
    LookupComboBox* sourceCombo_ = nullptr;
    QPushButton* noFilter_ = nullptr;
    QString instrument_;
    QString source_;
};

// ---- the list ----------------------------------------------------------------------------------

class NewsListWnd : public HeaderedListWnd {
public:
    explicit NewsListWnd(DSConnectionManager& manager, QWidget* parent = nullptr);
    ~NewsListWnd() override;
    NewsFilterCache* Cache() const { return cache_; }

private:
    NewsFilterCache* cache_;
};

// ---- the window --------------------------------------------------------------------------------

class CNewsWnd : public CFECurWnd {
public:
    // Waiting for the list's reload before an item is shown by id ends after this long.
    static constexpr int kShowWaitMs = 10000;

    explicit CNewsWnd(DSConnectionManager* manager = nullptr);
    ~CNewsWnd() override;

    std::uint16_t GetCommandId() override { return 5302; }
    QString GetTitle() override { return QStringLiteral("&News"); }
    QString GetSettingsKey() override { return QStringLiteral("CNewsWnd"); }
    bool HasContent() override { return true; }
    QSize GetPreferredSize() override;
    LogFont GetLogFont() override;
    const DropAcceptEntry* GetAcceptTable() override;
    int ConsumeData(CFEDataObject& data, int x, int y) override;
    std::intptr_t OnMessage(FeMessage& m) override;

    CNewsFilterDlg* Bar() const { return bar_; }
    NewsListWnd* ListHost() const { return list_; }
    CFEListWnd* List() const;
    // The list keeps its current row by id across reloads.
    CFEListRAWnd* RaList() const;
    NewsTextCtrl* Body() const { return body_; }
    NewsBodyFetch& Fetch() { return fetch_; }
    // One idle turn (the window runs them on a timer while a fetch is due).
    void OnIdle();
    // Whether an instrument of that exact name exists.
    bool IsInstrument(const QString& name) const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    void Layout();
    void ShowItem(std::uint32_t id);
    void CheckPendingShow();
    void ShowFetchedBody();
    // The pane shows nothing and no fetch is due (a new filter leaves no row selected).
    void ClearBody();

    DSConnectionManager& manager_;
    std::unique_ptr<IssueNameCache> instruments_;
    CNewsFilterDlg* bar_ = nullptr;
    QSplitter* splitter_ = nullptr;
    NewsListWnd* list_ = nullptr;
    NewsTextCtrl* body_ = nullptr;
    std::unique_ptr<NewsBodySource> source_;
    NewsBodyFetch fetch_;
    QTimer* idle_ = nullptr;
    QTimer* showTimer_ = nullptr;
    std::optional<std::uint32_t> pendingShow_;
    std::int64_t showDeadline_ = 0;
    int barHeight_ = 0;
    bool firstFocus_ = true;
};
