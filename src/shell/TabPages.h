#pragma once
// The pages of the main window's two tab strips, by title.
//
// Each strip has a fixed table of titles (with their blanks), help ids and activate commands. The
// windows themselves belong to other parts of the program: each registers a maker under its title
// (RegisterUpperTabWindow / RegisterLowerTabPage) before the main window is built. A title without
// a registered maker gets a plain labelled placeholder page, so the strips work before every window
// exists and a real window plugs in without a change here.
//
// The same holds for the two windows at the bottom of the upper strip (the alert box with its alerts
// object, and the hot line) and for the modal dialogs some strip commands open.
#include "CurWnd.h"
#include "FeDialog.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

class CFEDataObject;
class CTabUpWnd;
class CTabLoWnd;
class AlertsHost;

// ---- Tables ----

struct UpperTabInfo {
    QString title;
    const char* windowClass; // the window's class name (its settings key)
    std::uint16_t command;   // activate command; 0 = none
    bool sendsHelpId;
    int helpId;
    std::int32_t colorGroup;
    bool fontListed; // entered in the font page's list of windows under its title
};

struct LowerTabInfo {
    QString title;
    const char* dialogClass;
    unsigned templateId;
    int helpId;
    std::uint16_t command; // activate command
    int openCode;          // code of OpenTabWithItem; 0 = none
};

// The twenty upper titles and the fifteen lower titles, in table order.
const std::vector<UpperTabInfo>& UpperTabTable();
const std::vector<LowerTabInfo>& LowerTabTable();
QStringList UpperTabTitles();
QStringList LowerTabTitles();
const UpperTabInfo* FindUpperTab(const QString& title);
const LowerTabInfo* FindLowerTab(const QString& title);

// Upper titles that the strip's lookups and messages name.
namespace UpperTitles {
inline const QString QuoteRetrieval = QStringLiteral("  Quote Retrieval  ");
inline const QString AggregatedOrders = QStringLiteral("  Aggregated Orders ");
inline const QString News = QStringLiteral("  News  ");
inline const QString Reports = QStringLiteral("  Reports  ");
inline const QString AlertLog = QStringLiteral("  Alert Log  ");
inline const QString LegalLimits = QStringLiteral("  Legal Limits  ");
} // namespace UpperTitles

// The command the Legal Limits window offers in the Window menu: the strip shows its tab with it, as
// it does for every other tab, though the factory table gives that tab no activate command.
inline constexpr std::uint16_t kLegalLimitCommand = 6040;

// Lower activate commands of titles no factory row makes: they find no tab.
inline constexpr std::uint16_t kBondBuyOrderCommand = 5293;
inline constexpr std::uint16_t kBondSellOrderCommand = 5294;

// ---- Makers ----

struct UpperTabContext {
    CTabUpWnd* strip;
    AlertsHost* alerts; // the strip's alerts object (the alert log window takes its data)
    const UpperTabInfo& info;
};
// Constructs the window (not yet created); the strip parents, creates and numbers it.
using UpperTabMaker = std::function<CFECurWnd*(const UpperTabContext&)>;
void RegisterUpperTabWindow(const QString& title, UpperTabMaker maker);

struct LowerTabContext {
    CTabLoWnd* strip;
    const LowerTabInfo& info;
    bool showGateOrders; // [Options] ShowGateOrders, read for the order pages
};
// Constructs the dialog and creates it from its template with the strip as parent; null on failure.
using LowerTabMaker = std::function<CFECurDlg*(const LowerTabContext&)>;
void RegisterLowerTabPage(const QString& title, LowerTabMaker maker);
// Registers each maker for the titles whose row in LowerTabTable names its dialog class.
void RegisterLowerTabPagesByClass(std::initializer_list<std::pair<const char*, LowerTabMaker>> makers);
// The maker of a page built by its default constructor and CreatePage on the strip.
template <class Page>
CFECurDlg* MakeCreatedPage(const LowerTabContext& context)
{
    auto page = std::make_unique<Page>();
    if (!page->CreatePage(context.strip))
        return nullptr;
    return page.release();
}
// True when a real page (not a placeholder) is registered under the title.
bool HasLowerTabPage(const QString& title);

// The registered maker's window, else a placeholder.
CFECurWnd* MakeUpperTabWindow(const UpperTabContext& context);
CFECurDlg* MakeLowerTabPage(const LowerTabContext& context);
// Forgets every registered maker (tests).
void ClearTabMakers();

// A working window that stands for a tab window not built yet: it shows its title.
class CPlaceholderTabWnd : public CFECurWnd {
public:
    explicit CPlaceholderTabWnd(const UpperTabInfo& info);
    std::uint16_t GetCommandId() override { return command_; }
    QString GetTitle() override { return title_.trimmed(); }
    QString GetSettingsKey() override { return QString(); } // nothing of a placeholder is kept
    QSize GetPreferredSize() override { return {200, 120}; }
    int ConsumeData(CFEDataObject& data, int x, int y) override;
    // The items handed to it (ConsumeData) so far.
    int TakenCount() const { return taken_; }

protected:
    void PaintContent(QPainter& painter) override;

private:
    QString title_;
    std::uint16_t command_;
    int taken_ = 0;
};

// A working dialog that stands for a lower page not built yet: its form when one is registered for
// the template, else a label with its title.
class CPlaceholderTabDlg : public CFECurDlg {
public:
    CPlaceholderTabDlg(const LowerTabInfo& info, bool showGateOrders);
    // Builds the page as a child of the strip; false when that failed.
    bool CreatePage(QWidget* strip);
    std::uint16_t GetCommandId() override { return command_; }
    QString GetTitle() override;
    QString GetSettingsKey() override;
    QSize GetPreferredSize() override { return {320, 160}; }
    int ConsumeData(CFEDataObject& data, int x, int y) override;
    int TakenCount() const { return taken_; }
    bool ShowGateOrders() const { return showGateOrders_; }

private:
    QString title_;
    QString class_;
    unsigned templateId_;
    std::uint16_t command_;
    bool showGateOrders_;
    int taken_ = 0;
};

// ---- Alert box and hot line ----

// What the upper strip uses of the alerts: the object it owns, which owns the alert data and the
// alert box window.
class AlertsHost {
public:
    virtual ~AlertsHost() = default;
    // Creates the alert box as a child of the strip with the control id and the initial height.
    virtual QWidget* CreateAlertBox(QWidget* parent, int controlId, int height) = 0;
    virtual QWidget* GetAlertBoxWnd() = 0;
    // The window exists and is at least one card high.
    virtual bool IsAlertBoxVisible() = 0;
    // The height rounded down to whole cards; one card height when there is no window.
    virtual int GetAlertBoxHeight() = 0;
    // The preferred size: 4 cards wide, one card high.
    virtual QSize GetAlertBoxSize() = 0;
    virtual void ToggleAlertBox() = 0;
    virtual void RunManager(QWidget* parent) = 0;
    virtual void OnMMNotice(std::uintptr_t text) = 0;
    // Loads the alert data and starts the checks (after the box is made); Save at the strip's end.
    virtual void Start() = 0;
    virtual void Save() = 0;
    // Where an activated alert opens its item (pane 2's callback: 1 when a tab took it). Nothing
    // while no alerts are built.
    using ActivationCallback = std::function<int(int code, void* owner, CFEDataObject& item)>;
    virtual void SetActivationTarget(int /*code*/, const QString& /*ownSource*/, const QString& /*token*/,
                                     void* /*owner*/, ActivationCallback /*callback*/)
    {
    }
};

// The hot line below the pages.
class HotLineHost {
public:
    virtual ~HotLineHost() = default;
    virtual bool HasContent() = 0;
    // Creates the window as a child of the strip with the control id.
    virtual QWidget* Create(QWidget* parent, int controlId) = 0;
    virtual QWidget* Window() = 0;
    // Fixed height (also counted while there is no window).
    virtual int Height() = 0;
};

using AlertsMaker = std::function<std::unique_ptr<AlertsHost>()>;
using HotLineMaker = std::function<std::unique_ptr<HotLineHost>()>;
void SetAlertsMaker(AlertsMaker maker);   // empty restores the placeholder
void SetHotLineMaker(HotLineMaker maker); // empty restores the placeholder
std::unique_ptr<AlertsHost> MakeAlertsHost();
std::unique_ptr<HotLineHost> MakeHotLineHost();

// ---- Dialogs of strip commands ----

// A modal dialog a strip command opens (5389 asset history, 5486 deactivate orders, 5488 restore
// orders). Without one registered the command does nothing.
using StripDialogRunner = std::function<void(QWidget* parent)>;
void RegisterStripDialog(unsigned command, StripDialogRunner runner);
bool RunStripDialog(unsigned command, QWidget* parent);
// Whether a dialog is registered for the command (its command is disabled until one is).
bool HasStripDialog(unsigned command);
