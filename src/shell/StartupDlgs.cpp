/*
 * Holds the user in a modal dialog while start-up work finishes elsewhere. One dialog asks a
 * callback on each timer tick and accepts itself when the answer is true; the other is driven by
 * messages, which set its bar and status text, and by command 1, which accepts it. Its handlers
 * are registered in the constructor, before the dialog is shown.
 */
#include "StartupDlgs.h"

#include "Controls.h"
#include "UiGuard.h"
#include "WindowMessages.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

CStartupWaitDlg::CStartupWaitDlg(QWidget* parent, const QString& title, PollFn poll, int intervalMs)
    : FeWindowOf<QDialog>(parent), title_(title), poll_(std::move(poll))
{
    setModal(true);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    progress_->setMinimumWidth(300);
    SetControlId(progress_, IDC_PROGRESS);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(progress_);
    timer_ = new QTimer(this);
    timer_->setInterval(intervalMs);
    connect(timer_, &QTimer::timeout, this, [this] { GuardUi([this] { OnTimer(); }); });
}

void CStartupWaitDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    setWindowTitle(title_);
    if (!timer_->isActive())
        timer_->start();
}

// Both accept() and reject() end here, so the timer stops whichever of them closes the dialog, and
// no poll follows.
void CStartupWaitDlg::done(int r)
{
    timer_->stop();
    QDialog::done(r);
}

void CStartupWaitDlg::OnTimer()
{
    counter_ = (counter_ + 1) % 100;
    progress_->setValue(counter_);
    // Without a poll function the ticks only move the bar, and the dialog has to be closed by
    // other means.
    if (poll_ && poll_())
        accept();
}

CStartupProgressDlg::CStartupProgressDlg(QWidget* parent, std::function<bool()> loadComplete)
    : FeWindowOf<QDialog>(parent), loadComplete_(std::move(loadComplete))
{
    setModal(true);
    setWindowTitle(QStringLiteral("Loading"));
    statusLabel_ = new QLabel(this);
    statusLabel_->setMinimumWidth(300);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    SetControlId(statusLabel_, IDC_STATUS);
    SetControlId(progress_, IDC_PROGRESS);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(statusLabel_);
    layout->addWidget(progress_);

    HandleMessage(UM_LOADPROGRESS, [this](FeMessage& m) -> std::intptr_t {
        progress_->setValue(static_cast<int>(m.wparam));
        return 0;
    });
    HandleMessage(UM_POSTOBJECT, [this](FeMessage& m) -> std::intptr_t {
        auto text = m.TakePayload<PayloadOf<QString>>(); // freed whatever its kind
        if (m.wparam != POST_SERVER_STATUS || !text)
            return 0;
        status_ = text->value;
        statusLabel_->setText(status_);
        return 0;
    });
    // The end of the load arrives as the OK command.
    HandleCommand(1, [this] { accept(); });
}

int CStartupProgressDlg::Position() const { return progress_->value(); }

void CStartupProgressDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (loadComplete_) {
        // The zero timer puts the question off until the event loop runs, so that accept() ends a
        // running exec(); the OK command may have closed the dialog by then, hence the visibility
        // test.
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && loadComplete_())
                accept();
        });
    }
}
