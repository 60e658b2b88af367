/*
 * Modal questions with an OK and a Cancel button, and the reading of their check boxes. Each
 * constructor lays out its widgets and takes the button row from one helper, which routes both
 * buttons into the virtual accept and reject of QDialog. The clearing warning is given its names
 * first, composes its text at the first showing and keeps the box value on OK. The exit question
 * keeps the box value on either answer. Check() holds the result once the dialog has ended.
 */
#include "ConfirmDlgs.h"

#include "Controls.h"
#include "Notifier.h"
#include "ResourceLibrary.h"
#include "UiGuard.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QDialogButtonBox* OkCancel(QDialog* dlg)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dlg);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    // accept is virtual, so connecting the base method still reaches an override such as
    // CClearingWarningDlg::accept.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    return buttons;
}

} // namespace

// ---------------------------------------------------------------- warning

CWarningDlg::CWarningDlg(const QString& text, QWidget* parent) : FeWindowOf<QDialog>(parent)
{
    setWindowTitle(QStringLiteral("Warning"));
    auto* icon = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(size, size));
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    SetControlId(icon, IDC_ICON);
    SetControlId(label, IDC_TEXT);
    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(label, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(OkCancel(this));
}

// ---------------------------------------------------------------- clearing warning

QString ComposeClearingWarning(const QString& templ, const QString& account, const QString& active)
{
    // One pass, so a replacement that holds a placeholder stays as it is.
    static const QString kAccount = QStringLiteral("-ACCOUNT-");
    static const QString kActive = QStringLiteral("-ACTIVE-");
    QString text;
    qsizetype i = 0;
    // With "-ACCOUNT-/-ACTIVE-", "A1" and "B2", i goes from 0 to 9, copies the slash, goes from 10
    // to 18 and leaves "A1/B2". Near the end mid() returns a shorter piece, which matches neither
    // placeholder, so the rest is copied character by character.
    while (i < templ.size()) {
        if (templ.mid(i, kAccount.size()) == kAccount) {
            text += account;
            i += kAccount.size();
        } else if (templ.mid(i, kActive.size()) == kActive) {
            text += active;
            i += kActive.size();
        } else {
            text += templ.at(i++);
        }
    }
    return text;
}

CClearingWarningDlg::CClearingWarningDlg(QWidget* parent) : FeWindowOf<QDialog>(parent)
{
    setWindowTitle(QStringLiteral("Clearing warning"));
    text_ = new QLabel(this);
    text_->setWordWrap(true);
    text_->setMinimumWidth(320);
    box_ = new QCheckBox(QStringLiteral("Do not show this warning again"), this);
    SetControlId(text_, IDC_TEXT);
    SetControlId(box_, IDC_CHECK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(box_);
    layout->addWidget(OkCancel(this));
}

void CClearingWarningDlg::SetAccountTexts(const QString& account, const QString& active)
{
    // Must be set before the first showing: the text is composed once, and a later call changes
    // only these members, not the label.
    account_ = account;
    active_ = active;
}

void CClearingWarningDlg::setVisible(bool visible)
{
    // Filled before the window takes its size from the layout: filled after, the wrapped text had
    // the height of an empty line and showed only its end.
    if (visible && !initialised_) {
        // Set before the call, so a showing during OnInitDialog, which may open a message box,
        // does not fill the text a second time.
        initialised_ = true;
        OnInitDialog();
    }
    FeWindowOf<QDialog>::setVisible(visible);
}

void CClearingWarningDlg::OnInitDialog()
{
    box_->setChecked(check_ != 0);
    const auto templ = LoadResString(IDS_CLEARINGWARNING);
    if (!templ) {
        // Without the string the label stays empty, but the dialog is still shown and can be
        // answered.
        GetNotifier().MessageBox(u"Error Loading String: IDS_CLEARINGWARNING",
                                 QApplication::applicationName().toStdU16String(), BoxButtons::Ok,
                                 BoxIcon::Warning);
        return;
    }
    text_->setText(ComposeClearingWarning(*templ, account_, active_));
}

void CClearingWarningDlg::accept()
{
    // Stored only on this path: after Cancel check_ keeps the value it had, which is 0 for a new
    // dialog.
    check_ = box_->isChecked() ? 1 : 0;
    QDialog::accept();
}

bool ShellClearingWarningUi::ShowClearingWarning(const QString& account, const QString& asset)
{
    CClearingWarningDlg dlg(GetMainWidget());
    dlg.SetAccountTexts(account, asset);
    // The result of exec is not needed: Check() is 1 only after OK with the box ticked, so Cancel
    // returns false whatever the box shows.
    dlg.exec();
    return dlg.Check() != 0;
}

// ---------------------------------------------------------------- exit confirmation

CExitConfirmDlg::CExitConfirmDlg(QWidget* parent) : FeWindowOf<QDialog>(parent)
{
    setWindowTitle(QStringLiteral("Exit"));
    auto* text = new QLabel(QStringLiteral("Do you really want to close the workstation?"), this);
    box_ = new QCheckBox(QStringLiteral("Do not ask again"), this);
    SetControlId(box_, IDC_CHECK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(box_);
    layout->addWidget(OkCancel(this));
}

// QDialog ends both accept and reject through done, so this one override also covers the Escape
// key.
void CExitConfirmDlg::done(int r)
{
    // The box counts after either answer.
    check_ = box_->isChecked() ? 1 : 0;
    QDialog::done(r);
}
