#pragma once
// The confirmation dialogs: a warning answered with OK or Cancel, the clearing warning of a new
// asset operation, and the question before the main window closes.
#include "ClearingWarning.h"
#include "FeWindow.h"

#include <QDialog>
#include <QString>

#include <optional>

class QCheckBox;
class QLabel;

inline constexpr unsigned IDS_CLEARINGWARNING = 5765;

class CWarningDlg : public FeWindowOf<QDialog> {
public:
    static constexpr int IDD = 5836;
    static constexpr int IDC_ICON = 5639;
    static constexpr int IDC_TEXT = 5640;

    explicit CWarningDlg(const QString& text, QWidget* parent = nullptr);
};

// The clearing warning's text: every "-ACCOUNT-" and every "-ACTIVE-" of the string replaced.
QString ComposeClearingWarning(const QString& templ, const QString& account, const QString& active);

class CClearingWarningDlg : public FeWindowOf<QDialog> {
public:
    static constexpr int IDD = 5924;
    static constexpr int IDC_TEXT = 5509;
    static constexpr int IDC_CHECK = 5962;

    explicit CClearingWarningDlg(QWidget* parent = nullptr);
    void SetAccountTexts(const QString& account, const QString& active);
    // The check box value after the dialog ended (0 or 1); taken on OK.
    int Check() const { return check_; }
    void accept() override;
    // The first showing fills the text before the dialog takes its size, so all of it shows.
    void setVisible(bool visible) override;

private:
    void OnInitDialog();
    QString account_;
    QString active_;
    int check_ = 0;
    bool initialised_ = false;
    QLabel* text_;
    QCheckBox* box_;
};

class CExitConfirmDlg : public FeWindowOf<QDialog> {
public:
    static constexpr int IDD = 5827;
    static constexpr int IDC_CHECK = 5962;

    explicit CExitConfirmDlg(QWidget* parent = nullptr);
    // The check box value, read on OK and on Cancel alike.
    int Check() const { return check_; }

protected:
    void done(int r) override;

private:
    int check_ = 0;
    QCheckBox* box_;
};

// The clearing-warning check's dialog (installed by the application object).
class ShellClearingWarningUi final : public ClearingWarningUi {
public:
    bool ShowClearingWarning(const QString& account, const QString& asset) override;
};
