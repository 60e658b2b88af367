#pragma once
// The Market Minder: watch lists of instruments, one tab per list, in the upper row of the main
// window's first pane. Each page shows its instruments' best bid and ask from the Issue table,
// coloured up or down while the last change is recent; the lists are filled by dropping or pasting
// instruments, quotes or trades and kept in the profile:
//   [MMinder] NumTabs (4; at least one page), ColorTime (300 s), [Font] MMinder;
//   [MM<i>] Name (tab text when 1 to 31 characters, else the number i+1), Item<k>;
//   [ViewRate] CMarketMinderWnd<i>, [CMarketMinderWnd<i>] ViewStop.
// Only the current page is refreshed, once a second (timer 105).
#include "CurWnd.h"
#include "HeaderWnd.h"
#include "TabCtrl.h"

#include <QBasicTimer>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class DSConnectionManager;
class MarketMinderList;
class ProfileFile;
class ProfileWriteGuard;

// The Data-Server client of the minders' lists and caches (the process-wide one unless set; tests).
void SetMindersManager(DSConnectionManager* manager);
DSConnectionManager& MindersManager();

// ---- Free of widgets --------------------------------------------------------------------------------

// max(numTabs, 1).
int MarketMinderPageCount(int numTabs);
// The stored name when it has 1 to 31 characters, else the page number index+1.
QString MarketMinderTabText(int index, const QString& storedName);
// The list row a drop at y (list client coordinates) lands on: (y - header) / row height + top row.
int MarketMinderDropRow(int y, int headerHeight, int rowHeight, int topRow);

// The least size a minder (Market or Firm) needs: wide enough for every column of its page's list
// with the scroll bar and for every tab label, so that no price column and no tab hides.
QSize MinderMinimumSize(const CFETabCtrl& minder, const ListHeaderWnd& host);

// The header and list of a page over the shared Instr/BID/ASK column set; owns the page's list model.
// The hidden working window that stands for a minder in the font list: a font set on it goes to
// the minder's pages, then the main window lays its panes out again.
class MinderFontRelay final : public CFECurWnd {
public:
    MinderFontRelay(QWidget* minder, std::function<LogFont()> font, std::function<void(const LogFont&)> apply);
    LogFont GetLogFont() override { return font_(); }

protected:
    void changeEvent(QEvent* e) override;

private:
    std::function<LogFont()> font_;
    std::function<void(const LogFont&)> apply_;
    bool applying_ = false;
};

class CMarketMinderListWnd final : public HeaderedListWnd {
public:
    explicit CMarketMinderListWnd(QWidget* parent = nullptr);
    ~CMarketMinderListWnd() override;

    MarketMinderList* GetModel() const { return model_; }
    QString GetSettingsKey() override { return QStringLiteral("CMarketMinderWnd"); }
    std::intptr_t OnMessage(FeMessage& m) override;

private:
    MarketMinderList* model_;
};

// One page: a list of instruments.
class CMarketMinderWnd final : public CFECurWnd {
public:
    explicit CMarketMinderWnd(QWidget* parent = nullptr);
    ~CMarketMinderWnd() override;

    // The framework's creation, then the list host (child 1000) and help id 25; once.
    void CreatePage();

    // [MM<i>] Item<k>, [ViewRate] CMarketMinderWnd<i>, [CMarketMinderWnd<i>] ViewStop.
    void LoadSettings(int index);
    void LoadSettings(int index, const ProfileFile& profile);
    void SaveSettings(int index);
    void SaveSettings(int index, ProfileWriteGuard& guard);

    // The instruments in list order.
    QStringList Items() const;

    CMarketMinderListWnd* Host() const { return host_; }
    MarketMinderList* Model() const { return host_->GetModel(); }
    CFEListWnd* List() const { return host_->GetList(); }

    std::uint16_t GetCommandId() override { return 0xFFFF; }
    LogFont GetLogFont() override;
    const DropAcceptEntry* GetAcceptTable() override;
    // A drop lands on the row under the point (page coordinates); a paste (0, 0) on the top row.
    int ConsumeData(CFEDataObject& data, int x, int y) override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    CMarketMinderListWnd* host_;
    bool pageCreated_ = false;
};

class CMarketMinder final : public CFETabCtrl {
public:
    static constexpr int kTimerId = 105;
    static constexpr int kTimerMs = 1000;

    // Builds the pages from the profile (not yet created).
    explicit CMarketMinder(QWidget* parent = nullptr);
    ~CMarketMinder() override;

    // The strip, its font, the font relay (child 1000), help id 25, the pages, the timer; once.
    void CreateMinder();

    // UM_OPTIONSCHANGED 5299: every page saves and goes; the pages are built and created again.
    void Rebuild();
    // One tick of timer 105: the server time, then the current page's rows; true when they changed.
    bool Tick();

    int PageCount() const { return int(pages_.size()); }
    CMarketMinderWnd* Page(int index) const;
    CMarketMinderWnd* CurrentPage() const;
    // The working window that stands for the minder in the font list.
    CFECurWnd* FontRelay() const { return relay_; }

    std::uint16_t GetCommandId() override { return 5299; }
    QString GetTitle() override { return QStringLiteral("Market Minder\tF7"); }
    QString GetSettingsKey() override { return QStringLiteral("MMinder"); }
    bool CanAcceptData(const DataTransferObject* source, int keyState, int x, int y) override;
    int AcceptData(const DataTransferObject* source, int keyState, int x, int y) override;
    bool OnCmdMsg(unsigned id, CmdKind kind, CmdUI* ui) override;
    // The first page's header with its list: column widths plus scroll bar, two rows.
    QSize minimumSizeHint() const override;

    // The relay took a font: every page and list takes it too.
    void ApplyFontToPages(const LogFont& font);

protected:
    void timerEvent(QTimerEvent* e) override;

private:
    void BuildPages();
    void CreatePages();
    void DestroyPages();

    std::vector<CMarketMinderWnd*> pages_;
    CFECurWnd* relay_ = nullptr;
    QBasicTimer timer_;
    bool minderCreated_ = false;
};
