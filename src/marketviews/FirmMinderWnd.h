#pragma once
// The Firm Minder: one firm's quotes in the market, one line per instrument with its bid and ask, in
// the lower row of the main window's first pane. Its tabs are (firm, display currency) pairs that
// share one page; the page's list is a Data-Server subscription to "Quote" keyed by the firm ("-",
// which matches no firm, when a tab has none). Dropping or pasting a firm, quote or report changes
// the current tab's firm. Profile: [OwnQuotes] NumTabs (3), Company<n>, ColorTime,
// ShowContraQuoteOutbounds; [ViewRate] OwnQuotes<n>; [Font] OwnQuotes; [COwnQuotesWnd] fViewStop (1).
#include "CurWnd.h"
#include "TableListener.h"
#include "HeaderWnd.h"
#include "ListWnd.h"
#include "OwnQuoteItem.h"
#include "TabCtrl.h"

#include <QBasicTimer>
#include <QString>

#include <vector>

class DSConnectionManager;

// The page's list: the quotes of one firm, every stop order included at first.
class OwnQuotesCache final : public OwnQuotesCacheBase {
public:
    // Firm "-", stop orders shown, opened Dynamic at once.
    explicit OwnQuotesCache(DSConnectionManager& manager);
    ~OwnQuotesCache() override;

    // The firm ("-" for an empty name) and a new subscription for it.
    void SelectFirm(const QString& name);
    bool ShowsStopOrders() const { return showStop_; }
    void SetShowStopOrders(bool on);
    // The dropped table's "firm_name" becomes the firm; 0 without that column.
    int ConsumeData(CFEDataObject& table, std::intptr_t first, std::intptr_t second) override;

private:
    bool showStop_ = true;
};

class COwnQuotesListWnd final : public CFEListWnd {
public:
    // Joins the instrument table twice: any change looks the list's currency up again; a reset has
    // the minder take the page's firm again (UM_SELECTFIRM). Paste takes clipboard rows of the
    // accept table as a drop would.
    explicit COwnQuotesListWnd(std::uint32_t flags, DSTableBase* issues = nullptr);
    ~COwnQuotesListWnd() override;

    void PaintContent(QPainter& painter) override;
    const DropAcceptEntry* GetAcceptTable() override;
    // The cache takes the firm; the minder then names the tab after it.
    int ConsumeData(CFEDataObject& data, int x, int y) override;
    LogFont GetLogFont() override;

private:
    static const TableListener kRateListener;
    static const TableListener kResetListener;
    DSTableBase* issues_;
    WindowId selfId_; // also the reset listener's context: the table keys its listeners by context
};

// The page's header and list; owns the cache.
class COwnQuotesHostWnd final : public HeaderedListWnd {
public:
    explicit COwnQuotesHostWnd(DSConnectionManager& manager, QWidget* parent = nullptr);
    ~COwnQuotesHostWnd() override;

    OwnQuotesCache* GetCache() const { return cache_; }
    QString GetSettingsKey() override { return QStringLiteral("COwnQuotesWnd"); }
    std::intptr_t OnMessage(FeMessage& m) override;

private:
    OwnQuotesCache* cache_;
};

class COwnQuotesWnd final : public CFECurWnd {
public:
    explicit COwnQuotesWnd(DSConnectionManager& manager, QWidget* parent = nullptr);
    ~COwnQuotesWnd() override;

    // The framework's creation, the host (child 1000), help id 26; once.
    void CreatePage();

    // The cache's firm and a new subscription; the list back to its first row.
    void SetFirm(const QString& name);
    QString GetFirm() const;
    void SetShowStopOrders(bool on);

    OwnQuotesCache* Cache() const { return host_->GetCache(); }
    COwnQuotesHostWnd* Host() const { return host_; }
    CFEListWnd* List() const { return host_->GetList(); }

    QString GetSettingsKey() override { return QStringLiteral("COwnQuotesWnd"); }
    LogFont GetLogFont() override;
    const DropAcceptEntry* GetAcceptTable() override;
    // A trade gives its "init_repowndata_name", anything else its "firm_name"; an empty value is
    // refused. The firm is taken and the minder told (UM_SELECTFIRM).
    int ConsumeData(CFEDataObject& data, int x, int y) override;
    // UM_SETSTOPORDERSVIEW, once the framework took it, also switches the list's stop orders.
    std::intptr_t OnMessage(FeMessage& m) override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    COwnQuotesHostWnd* host_;
    bool pageCreated_ = false;
};

class COwnQuotes final : public CFETabCtrl {
public:
    static constexpr int kTimerId = 107;
    static constexpr int kTimerMs = 10000;

    struct TabPair {
        QString firm;
        QString rate;
    };

    explicit COwnQuotes(DSConnectionManager* manager = nullptr, QWidget* parent = nullptr);
    ~COwnQuotes() override;

    // The strip, the font relay (child 1000), help id 26, the tabs, the page (child 1001), the timer,
    // tab 0; once.
    void CreateMinder();
    // The pairs and tabs again from the profile.
    void LoadTabs();
    void SaveTabs();
    // The current tab takes the page's firm (UM_SELECTFIRM, an accepted drop).
    void TakePageFirm();
    // One tick of timer 107: the recent marks; true when any changed.
    bool Tick();

    COwnQuotesWnd* Page() const { return page_; }
    const std::vector<TabPair>& Pairs() const { return pairs_; }
    int CurrentTab() const { return current_; }
    CFECurWnd* FontRelay() const { return relay_; }

    void ShowPage(int index) override;
    std::uint16_t GetCommandId() override { return 5304; }
    QString GetTitle() override { return QStringLiteral("Firm Minder"); }
    bool CanAcceptData(const DataTransferObject* source, int keyState, int x, int y) override;
    int AcceptData(const DataTransferObject* source, int keyState, int x, int y) override;
    bool OnCmdMsg(unsigned id, CmdKind kind, CmdUI* ui) override;
    QSize minimumSizeHint() const override;

    // The relay took a font: the strip and the page take it too.
    void ApplyFontToPage(const LogFont& font);

protected:
    void timerEvent(QTimerEvent* e) override;

private:
    COwnQuotesWnd* page_;
    CFECurWnd* relay_ = nullptr;
    std::vector<TabPair> pairs_;
    int current_ = -1;
    QBasicTimer timer_;
    bool minderCreated_ = false;
    bool saved_ = false;
};
