#pragma once
// The start-up dialogs: "Waiting for DS..." (polls once a second until the Data Server's scheme has
// been read) and the load progress dialog (the server's load progress and status texts until the
// server reports that loading is complete).
#include "FeWindow.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QProgressBar;
class QTimer;

class CStartupWaitDlg : public FeWindowOf<QDialog> {
public:
    static constexpr int IDD = 1203;
    static constexpr int IDC_PROGRESS = 1100;
    static constexpr int TimerId = 1;

    // Non-zero (true) when waiting is over.
    using PollFn = std::function<bool()>;

    CStartupWaitDlg(QWidget* parent, const QString& title, PollFn poll, int intervalMs = 1000);

    // One timer tick: the progress moves on (0 to 99, then 0 again); the dialog ends with OK when
    // the poll says waiting is over.
    void OnTimer();
    int Counter() const { return counter_; }

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    QString title_;
    PollFn poll_;
    int counter_ = 0;
    QProgressBar* progress_;
    QTimer* timer_;
};

class CStartupProgressDlg : public FeWindowOf<QDialog> {
public:
    static constexpr int IDD = 1215;
    static constexpr int IDC_PROGRESS = 1224;
    static constexpr int IDC_STATUS = 1227;

    // `loadComplete` is asked once the dialog is up: the end of the load may have come before its
    // window could receive it.
    explicit CStartupProgressDlg(QWidget* parent = nullptr, std::function<bool()> loadComplete = {});

    QString StatusText() const { return status_; }
    int Position() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    std::function<bool()> loadComplete_;
    QString status_;
    QLabel* statusLabel_;
    QProgressBar* progress_;
};
