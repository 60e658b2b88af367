#include "MainPanes.h"

#include "CurWnd.h"
#include "TabLoWnd.h"
#include "TabUpWnd.h"

#include <QPointer>
#include <algorithm>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

constexpr int kSplitterId = 1000;
constexpr int kUpperStripId = 1001;
constexpr int kLowerStripId = 1002;

class CMainPane2Wnd final : public CFECurWnd {
public:
    CMainPane2Wnd() : CFECurWnd(0)
    {
        setObjectName(QStringLiteral("MainPane2"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        splitter_ = new QSplitter(Qt::Vertical, this);
        splitter_->setObjectName(QString::number(kSplitterId));
        layout->addWidget(splitter_);
        up_ = new CTabUpWnd;
        up_->Create(splitter_, QRect(), kUpperStripId);
        splitter_->addWidget(up_);
        lo_ = new CTabLoWnd;
        lo_->Create(splitter_, QRect(), kLowerStripId);
        splitter_->addWidget(lo_);
        splitter_->setStretchFactor(0, 3);
        splitter_->setStretchFactor(1, 2);
        Create();
    }

    // Commands go to the strips, upper first.
    bool RouteToStrips(unsigned id, CmdKind kind, CmdUI* ui)
    {
        if (up_ && up_->OnCmdMsg(id, kind, ui))
            return true;
        return lo_ && lo_->OnCmdMsg(id, kind, ui);
    }

    QSize Required()
    {
        QSize a = up_ ? up_->GetRequiredSize() : QSize();
        QSize b = lo_ ? lo_->GetRequiredSize() : QSize();
        return QSize(std::max(a.width(), b.width()), a.height() + b.height());
    }

private:
    QSplitter* splitter_ = nullptr;
    QPointer<CTabUpWnd> up_;
    QPointer<CTabLoWnd> lo_;
};

class MainPane2 final : public MainPaneHook {
public:
    MainPane2() : wnd_(new CMainPane2Wnd) {}
    ~MainPane2() override
    {
        if (wnd_ && !wnd_->parent())
            delete wnd_;
    }
    QWidget* Widget() override { return wnd_; }
    QSize MinimumPaneSize() const override { return wnd_ ? wnd_->Required().expandedTo(QSize(100, 100)) : QSize(100, 100); }
    bool RouteCommand(unsigned id, CmdKind kind, CmdUI* ui) override { return wnd_ && wnd_->RouteToStrips(id, kind, ui); }

private:
    QPointer<CMainPane2Wnd> wnd_;
};

} // namespace

std::unique_ptr<MainPaneHook> MakeMainPane2() { return std::make_unique<MainPane2>(); }
