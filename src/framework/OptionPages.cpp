/*
 * Implements three option pages: list window fonts, printing and a warning switch. Each page holds
 * a working copy of its settings, changes it from its controls and passes it on in OnApply. The
 * font page finds its windows by title in a map shared through FontWindowMap and sets their fonts
 * directly, while the other two write to the profile through the window profile's write guard. On
 * those two, UpdateData(false) fills the controls from the working copy and UpdateData(true) reads
 * them back.
 */
#include "OptionPages.h"

#include "Controls.h"
#include "CurWnd.h"
#include "Notifier.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "UiServices.h"
#include "ViewRate.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

// ---- FontWindowMap ----

namespace {

std::map<QString, QPointer<CFECurWnd>>& Windows()
{
    // Built at the first call. The entries are guarded pointers: when a window is destroyed its
    // entry turns null, but its title stays in the map.
    static std::map<QString, QPointer<CFECurWnd>> map;
    return map;
}

// The rounded a * b / c of the platform (halves away from zero).
int MulDiv(int a, int b, int c)
{
    // The result for a zero divisor, so a preview text made with 0 dpi ends in ", -1" and nothing
    // is divided.
    if (c == 0)
        return -1;
    // The product is formed as a double, since a * b could overflow an int.
    return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

// Draws the preview text in the preview font.
class FontPreviewBox final : public QWidget {
public:
    // Keeps a reference to the page, which is also its parent. The font and text are asked for at
    // each paint, so after a change the page only has to call update().
    FontPreviewBox(const CFontPage& page, QWidget* parent) : QWidget(parent), page_(page)
    {
        setMinimumHeight(48);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(ToQFont(page_.PreviewFont()));
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::TextWordWrap, page_.PreviewText());
    }

private:
    const CFontPage& page_;
};

QPushButton* Button(const QString& text, int id, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    SetControlId(b, id);
    return b;
}

} // namespace

// A title entered a second time replaces the window held for it.
void FontWindowMap::Enter(const QString& title, CFECurWnd* window) { Windows()[title] = window; }

// Null for a title without a window as well as for one whose window has been destroyed, so callers
// must test the result.
CFECurWnd* FontWindowMap::Find(const QString& title) { return Windows()[title].data(); }

// Gives the titles in the map's sorted order without looking at the windows behind them.
QStringList FontWindowMap::Names()
{
    QStringList out;
    for (const auto& [name, window] : Windows())
        out << name;
    return out;
}

// Builds for example "Sans, Bold Italic, 10": the comma before Italic is left out when Bold
// already brought one. The size is a negative pixel height turned into points: -13 at 96 dpi is 13
// * 72 / 96 = 9.75, rounded to 10.
QString FontPreviewText(const LogFont& font, int dpi)
{
    QString text = font.faceName;
    const bool bold = font.weight >= 700;
    if (bold)
        text += QStringLiteral(", Bold");
    if (font.italic)
        text += bold ? QStringLiteral(" Italic") : QStringLiteral(", Italic");
    text += QStringLiteral(", %1").arg(MulDiv(-font.height, 72, dpi));
    return text;
}

// ---- Font page ----

CFontPage::CFontPage(QWidget* parent) : PropertyPage(IDD_FONT_PAGE, parent), preview_(ListLogFont())
{
    auto* layout = new QVBoxLayout(this);
    list_ = new QListWidget(this);
    SetControlId(list_, IDC_FONT_WINDOWS);
    layout->addWidget(list_);
    previewBox_ = new FontPreviewBox(*this, this);
    SetControlId(previewBox_, IDC_FONT_PREVIEW);
    layout->addWidget(previewBox_);
    auto* buttons = new QHBoxLayout;
    QPushButton* choose = Button(QStringLiteral("&Font..."), IDC_FONT_CHOOSE, this);
    QPushButton* reset = Button(QStringLiteral("&Default"), IDC_FONT_DEFAULT, this);
    buttons->addWidget(choose);
    buttons->addWidget(reset);
    buttons->addStretch();
    layout->addLayout(buttons);

    // Read once, so windows entered after the page is built are not listed.
    list_->addItems(FontWindowMap::Names());
    // Connected before the first row is selected below, so that this selection loads its font;
    // previewBox_ must exist by then because OnSelChange repaints it.
    QObject::connect(list_, &QListWidget::currentRowChanged, this, [this] { OnSelChange(); });
    QObject::connect(choose, &QPushButton::clicked, this, [this] { OnChooseFont(); });
    QObject::connect(reset, &QPushButton::clicked, this, [this] { OnDefaultFont(); });
    if (list_->count() > 0)
        list_->setCurrentRow(0); // runs the selection handler
}

QString CFontPage::SelectedName() const
{
    const QListWidgetItem* item = list_->currentItem();
    return item ? item->text() : QString();
}

void CFontPage::OnSelChange()
{
    const QString name = SelectedName();
    // A font chosen but not yet applied wins over the window's current one, so changes survive
    // moving between rows. When neither is found the preview keeps the font it had.
    if (const auto it = edited_.find(name); it != edited_.end())
        preview_ = it->second;
    else if (CFECurWnd* window = list_->currentItem() ? FontWindowMap::Find(name) : nullptr)
        preview_ = window->GetLogFont();
    previewBox_->update();
}

void CFontPage::OnChooseFont()
{
    const std::optional<QFont> chosen = GetDialogService().GetFont(nullptr, ToQFont(preview_));
    if (chosen) {
        preview_ = ToLogFont(*chosen, preview_);
        // Without a selected row the choice changes only the preview, as there is no window name
        // to store it under.
        if (list_->currentItem()) {
            edited_[SelectedName()] = preview_;
            SetModified(true);
        }
    }
    previewBox_->update();
}

void CFontPage::OnDefaultFont()
{
    if (list_->currentItem()) {
        preview_ = ListLogFont();
        edited_[SelectedName()] = preview_;
        SetModified(true);
    }
    previewBox_->update();
}

bool CFontPage::OnApply()
{
    if (!IsModified())
        return true;
    // Only windows with a changed font are touched, and one closed since the change is passed
    // over.
    for (const auto& [name, font] : edited_)
        if (CFECurWnd* window = FontWindowMap::Find(name))
            window->SetWindowFont(&font);
    // With the modified flag still set, a second Apply gets this far again; the empty map then
    // leaves it nothing to do.
    edited_.clear();
    return true; // the modified flag stays set
}

// ---- Print page ----

CPrintPropPage::CPrintPropPage(QWidget* parent) : PropertyPage(IDD_PRINT_PAGE, parent), options_(PrintOptions::Read())
{
    auto* form = new QFormLayout(this);
    auto edit = [this](int id) {
        auto* e = new QLineEdit(this);
        SetControlId(e, id);
        return e;
    };
    separator_ = edit(IDC_PRINT_SEPARATOR);
    separator_->setMaxLength(1);
    face_ = edit(IDC_PRINT_FACE);
    size_ = edit(IDC_PRINT_SIZE);
    filename_ = edit(IDC_PRINT_FILENAME);
    toFile_ = new QCheckBox(QStringLiteral("Print to &file"), this);
    SetControlId(toFile_, IDC_PRINT_TO_FILE);
    hardcopy_ = new QCheckBox(QStringLiteral("Print to &printer"), this);
    SetControlId(hardcopy_, IDC_PRINT_HARDCOPY);
    QPushButton* browse = Button(QStringLiteral("&Browse..."), IDC_PRINT_BROWSE, this);
    QPushButton* font = Button(QStringLiteral("F&ont..."), IDC_PRINT_FONT, this);

    form->addRow(QStringLiteral("Column separator"), separator_);
    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(face_, 1);
    fontRow->addWidget(size_);
    fontRow->addWidget(font);
    form->addRow(QStringLiteral("Font"), fontRow);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(filename_, 1);
    fileRow->addWidget(browse);
    form->addRow(QStringLiteral("Export file"), fileRow);
    form->addRow(toFile_);
    form->addRow(hardcopy_);

    // Done while no signals are connected. Later calls do not come back to OnControlChanged
    // either, since textEdited and clicked answer only to the user, not to setText and setChecked.
    UpdateData(false);
    for (QLineEdit* e : {filename_, separator_})
        QObject::connect(e, &QLineEdit::textEdited, this, [this] { OnControlChanged(); });
    for (QCheckBox* c : {toFile_, hardcopy_})
        QObject::connect(c, &QCheckBox::clicked, this, [this] { OnControlChanged(); });
    QObject::connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    QObject::connect(font, &QPushButton::clicked, this, [this] { OnChooseFont(); });
}

bool CPrintPropPage::UpdateData(bool saveAndValidate)
{
    if (!saveAndValidate) {
        separator_->setText(options_.separator);
        face_->setText(options_.print.font.faceName);
        // The height is kept in tenths of a point and shown in points: 100 appears as "10", and
        // reading it back multiplies by 10 again.
        size_->setText(QString::number(options_.print.font.height / 10));
        filename_->setText(options_.filename);
        toFile_->setChecked(options_.file != 0);
        hardcopy_->setChecked(options_.hardcopy != 0);
        return true;
    }
    // The size is the only field that can fail, so it is parsed before anything is stored; after a
    // failure options_ is unchanged.
    bool ok = false;
    const int size = size_->text().trimmed().toInt(&ok);
    if (!ok) {
        GetNotifier().MessageBox(u"Please enter an integer.", QCoreApplication::applicationName().toStdU16String(),
                                 BoxButtons::Ok, BoxIcon::Warning);
        size_->setFocus();
        return false;
    }
    options_.separator = separator_->text();
    options_.print.font.faceName = face_->text().left(31);
    options_.print.font.height = size * 10;
    options_.filename = filename_->text();
    options_.file = toFile_->isChecked() ? 1 : 0;
    options_.hardcopy = hardcopy_->isChecked() ? 1 : 0;
    return true;
}

void CPrintPropPage::OnControlChanged()
{
    // Brings options_ up to date with the controls, so that a later UpdateData(false) from Browse
    // or Font does not put older values over them. The result is not needed here, because OnApply
    // validates again before saving.
    UpdateData(true);
    SetModified(true);
}

void CPrintPropPage::OnBrowse()
{
    const std::optional<QString> path = GetDialogService().GetOpenFileName(nullptr, QString(), options_.filename, QString());
    if (!path)
        return;
    // The path goes into options_ first and reaches the edit from there, so the two stay equal.
    options_.filename = *path;
    UpdateData(false);
    SetModified(true);
}

void CPrintPropPage::OnChooseFont()
{
    LogFont shown = options_.print.font;
    shown.height = shown.height * 10 / 72; // tenths of a point as the dialog's height: 10 pt -> 13
    const std::optional<QFont> chosen = GetDialogService().GetFont(nullptr, ToQFont(shown));
    if (!chosen)
        return;
    LogFont font = ToLogFont(*chosen, options_.print.font);
    // The chosen size in tenths of a point (the dialog offers whole points).
    font.height = chosen->pointSizeF() > 0 ? static_cast<int>(std::lround(chosen->pointSizeF() * 10))
                                           : static_cast<int>(std::lround(chosen->pixelSize() * 72.0 / 96.0)) * 10;
    font.faceName = font.faceName.left(31);
    options_.print.font = font;
    UpdateData(false);
    SetModified(true);
}

bool CPrintPropPage::OnApply()
{
    if (!IsModified())
        return true;
    // On bad input nothing is saved and the modified flag stays set, so the next Apply tries
    // again.
    if (!UpdateData(true))
        return false;
    options_.Save(WindowProfileWriteGuard());
    SetModified(false);
    return true;
}

// ---- Warning page ----

namespace {
constexpr const char16_t* kWarningSection = u"ClearingWarning";
constexpr const char16_t* kShowWarningKey = u"ShowWarning";
} // namespace

CWarningPropPage::CWarningPropPage(QWidget* parent)
    : PropertyPage(IDD_WARNING_PAGE, parent), showWarning_(AppProfile().GetInt(kWarningSection, kShowWarningKey, 1))
{
    auto* layout = new QVBoxLayout(this);
    check_ = new QCheckBox(QStringLiteral("Show the &clearing warning"), this);
    SetControlId(check_, IDC_SHOW_WARNING);
    layout->addWidget(check_);
    layout->addStretch();
    UpdateData(false);
    QObject::connect(check_, &QCheckBox::clicked, this, [this] { SetModified(true); });
}

bool CWarningPropPage::UpdateData(bool saveAndValidate)
{
    if (saveAndValidate)
        showWarning_ = check_->isChecked() ? 1 : 0;
    else
        check_->setChecked(showWarning_ != 0);
    return true;
}

bool CWarningPropPage::OnApply()
{
    // The result can be ignored, as this page's UpdateData returns true in both directions. The
    // value is written even when the page was not modified.
    UpdateData(true);
    ProfileWriteGuard& guard = WindowProfileWriteGuard();
    guard.WriteInt(kWarningSection, kShowWarningKey, showWarning_);
    SetModified(false);
    return PropertyPage::OnApply();
}
