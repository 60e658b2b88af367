#include "AlertsArea.h"

#include "AlertItem.h"
#include "AlertsDataEnv.h"
#include "AreaModules.h"
#include "Controls.h"
#include "TabPages.h"

#include <QPointer>
#include <QWidget>

namespace {

// The upper strip's alerts object. The card window of the alert box is not part of this area yet:
// the box is an empty window of whole card heights, so the strip's layout works as it will.
class CAlertsHost final : public AlertsHost {
public:
    static constexpr int kCardHeight = 20;

    CAlertsHost() : alerts_(nullptr) {}

    QWidget* CreateAlertBox(QWidget* parent, int controlId, int height) override
    {
        box_ = new QWidget(parent);
        SetControlId(box_, controlId);
        box_->resize(box_->width(), height);
        box_->show();
        return box_;
    }
    QWidget* GetAlertBoxWnd() override { return box_; }
    bool IsAlertBoxVisible() override { return box_ && box_->height() >= kCardHeight; }
    int GetAlertBoxHeight() override { return box_ ? box_->height() / kCardHeight * kCardHeight : kCardHeight; }
    QSize GetAlertBoxSize() override { return {4 * kCardHeight, kCardHeight}; }
    void ToggleAlertBox() override
    {
        if (box_) box_->resize(box_->width(), IsAlertBoxVisible() ? 1 : kCardHeight);
    }
    void RunManager(QWidget*) override {}
    void OnMMNotice(std::uintptr_t) override {}
    void Start() override { alerts_.Env().Start(); }
    void Save() override { alerts_.Env().Save(); }

private:
    CAlerts alerts_;
    QPointer<QWidget> box_;
};

} // namespace

void RegisterAlertsArea()
{
    AreaModule module;
    module.name = "alerts";
    module.start = [] { LoadIssueGroups(); };
    module.exit = [] {
        SaveIssueGroups();
        GetIssueGroups().clear();
    };
    module.windows = [] { SetAlertsMaker([] { return std::unique_ptr<AlertsHost>(std::make_unique<CAlertsHost>()); }); };
    RegisterAreaModule(std::move(module));
}
