/*
 * Registers the alerts area as one AreaModule: its start and exit hooks load and store the issue
 * groups, and its windows hook installs the maker of the strip's alerts object, the alert log tab
 * and the asset filter bar's group functions. The alerts object owns the environment and is also
 * that environment's alert box sink, so a fired alert comes back to it and is passed to the box by
 * a queued call. The box has to exist before Start, because Start finds the pane for card
 * activation through the box's parent window.
 */
#include "AlertBoxWnd.h"
#include "AlertsArea.h"

#include "AlertBox.h"
#include "AlertLogWnd.h"
#include "AlertsManager.h"
#include "AlertsDataEnv.h"
#include "AreaModules.h"
#include "AssetsFilterBar.h"
#include "Controls.h"
#include "GlobalCaches.h"
#include "IssueCache.h"
#include "IssueGroups.h"
#include "TabLoWnd.h"
#include "TabPages.h"
#include "TabUpWnd.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>

#include <map>

// ---- the upper strip's alerts object -------------------------------------------------------------

namespace {

class CAlertsHost final : public AlertsHost, public AlertBoxSink {
public:
    // The sink is set before any box exists, so OnAlertFired has to cope with an empty box_.
    CAlertsHost() : alerts_(nullptr) { alerts_.Env().SetAlertBox(this); }
    // The environment is still whole here; the members end after this body, box_ first, then
    // alerts_, then notifier_.
    ~CAlertsHost() override { alerts_.Env().SetAlertBox(nullptr); }

    QWidget* CreateAlertBox(QWidget* parent, int controlId, int height) override
    {
        box_ = new CAlertListWnd(alerts_.Env(), parent);
        SetControlId(box_, controlId);
        box_->SetManagerHook([this](QWidget* w) { RunManager(w); });
        // A height of 0 or less becomes 1.
        box_->resize(box_->width(), std::max(1, height));
        box_->show();
        return box_;
    }
    QWidget* GetAlertBoxWnd() override { return box_; }
    bool IsAlertBoxVisible() override { return box_ && box_->IsBoxVisible(); }
    // Until the box is made, the height of one card is derived from the application font.
    int GetAlertBoxHeight() override { return box_ ? box_->WholeCardHeight() : CardUnit(); }
    QSize GetAlertBoxSize() override { return {4 * CardUnit(), CardUnit()}; }
    void ToggleAlertBox() override
    {
        if (box_) box_->Toggle();
    }
    void RunManager(QWidget* parent) override
    {
        // The box's menu and the strip's command run the same dialog.
        RunAlertsManager(alerts_.Env(), parent ? parent : box_.data());
    }
    void OnMMNotice(std::uintptr_t) override {}
    void Start() override
    {
        alerts_.Env().Start();
        // A target that was set before Start is kept; the pane's own one is installed just as the
        // default.
        if (!alerts_.Env().GetActivationTarget().callback) InstallPaneActivation();
    }
    CAlertsDataEnv& Env() { return alerts_.Env(); }
    void Save() override { alerts_.Env().Save(); }
    void SetActivationTarget(int code, const QString& ownSource, const QString& token, void* owner,
                             ActivationCallback callback) override
    {
        alerts_.SetActivationTarget(code, ownSource, token, owner, std::move(callback));
    }

    // Any thread: the box repaints on the user-interface thread 500 ms later.
    void OnAlertFired() override
    {
        // The queued call runs in the thread of notifier_, so the firing thread returns at once
        // and does not touch box_. The box may be gone by the time the call runs, hence the test
        // inside.
        QMetaObject::invokeMethod(
            &notifier_,
            [this] {
                if (box_) box_->ArmTimer();
            },
            Qt::QueuedConnection);
    }

private:
    // A card's activation opens the tab of the main window's second pane: the lower strip first,
    // then the upper one (the strips of the pane the box's strip sits in, found when it happens).
    void InstallPaneActivation()
    {
        // With no box, or a box whose parent is not a CTabUpWnd, no default target is installed.
        QPointer<CTabUpWnd> upper = box_ ? dynamic_cast<CTabUpWnd*>(box_->parentWidget()) : nullptr;
        if (!upper) return;
        alerts_.SetActivationTarget(4, QStringLiteral("BRENK"), QStringLiteral("BLUE"), upper->parentWidget(),
                                    [upper](int code, void*, CFEDataObject& data) {
                                        // The guarded pointer turns null when the strip is
                                        // destroyed; a late activation then answers 0, meaning no
                                        // tab took it.
                                        if (!upper) return 0;
                                        CTabLoWnd* lower = nullptr;
                                        // The search stays among the pane's direct children, so a
                                        // strip nested deeper is not picked. If none is found,
                                        // lower is passed on as null.
                                        if (QWidget* pane = upper->parentWidget())
                                            lower = pane->findChild<CTabLoWnd*>(QString(), Qt::FindDirectChildrenOnly);
                                        return OpenTabWithItemInPane(code, lower, upper, &data);
                                    });
    }

    int CardUnit() const { return box_ ? box_->CardUnit() : AlertCardUnit(QFontMetrics(QApplication::font()).height()); }

    // Declared first: destroyed last, so events posted to it while the environment ends are dropped.
    QObject notifier_;
    CAlerts alerts_;
    QPointer<CAlertListWnd> box_;
};

} // namespace

CAlertsDataEnv* AlertsEnvOf(AlertsHost* host)
{
    auto* alerts = dynamic_cast<CAlertsHost*>(host);
    return alerts ? &alerts->Env() : nullptr;
}

void RegisterAlertsArea()
{
    AreaModule module;
    module.name = "alerts";
    module.start = [] { LoadIssueGroups(); };
    module.exit = [] {
        // Saving has to come before the clear, or an empty list would be stored.
        SaveIssueGroups();
        GetIssueGroups().clear();
    };
    module.windows = [] {
        SetAlertsMaker([] { return std::unique_ptr<AlertsHost>(std::make_unique<CAlertsHost>()); });
        RegisterUpperTabWindow(UpperTitles::AlertLog, [](const UpperTabContext& context) -> CFECurWnd* {
            return new CAlertLogWnd(AlertsEnvOf(context.alerts));
        });
        // The asset filter bar offers the issue groups and edits them over the instrument table.
        SetAssetsFilterGroups([] {
            std::vector<AssetsFilterGroup> groups;
            // Selections of another mode, such as Single, are left out of the filter bar.
            for (const FilterSelection& g : GetIssueGroups())
                if (g.mode == FilterSelection::Group) groups.push_back({g.text, g.items});
            return groups;
        });
        SetAssetsFilterGroupsEditor([](QWidget* parent, const QString& caption) {
            // Without an issue cache the editor does not open and the answer is false; otherwise
            // just the result 1 counts as a change.
            return theIssueCache && EditGroupsFromSource(parent, *theIssueCache, 0, 13, 1, GetIssueGroups(), caption) == 1;
        });
    };
    RegisterAreaModule(std::move(module));
}
