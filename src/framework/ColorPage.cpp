/*
 * Runs the colour page on a private table, working_, which the list, button and scheme handlers
 * read and change. A group choice refills the item list, an item choice sets selectedItem_, and
 * the sample is repainted from these two. Edits and scheme loads mark the page modified; OnApply
 * then copies working_ to the program's table, notifies the windows and saves. Code that refills a
 * list blocks its signals and must therefore reset the dependent state itself.
 */
#include "ColorPage.h"

#include "Controls.h"
#include "FeWindow.h"
#include "Notifier.h"
#include "ResourceIds.h"
#include "UiServices.h"
#include "WindowMessages.h"
#include "XHandle.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// A copy by value, so edits on the page leave the program's table alone until OnApply assigns it
// back.
CColorTableBase CopyOfProgramTable()
{
    return theColorTable ? CColorTableBase(*theColorTable) : CColorTableBase();
}

// The scheme box refills itself whenever its list is opened.
class SchemeCombo final : public QComboBox {
public:
    SchemeCombo(std::function<void()> onDropDown, QWidget* parent) : QComboBox(parent), onDropDown_(std::move(onDropDown)) {}

    // The refill has to come before the base call, which shows the entries present at that moment.
    // Scheme files added or removed since the last opening are thus taken into account.
    void showPopup() override
    {
        onDropDown_();
        QComboBox::showPopup();
    }

private:
    std::function<void()> onDropDown_;
};

// Returns the first QMainWindow among the top-level widgets, or null when there is none. With
// several main windows the choice depends on Qt's order, so SetMainWindow is the way to name a
// particular one.
QWidget* ProgramMainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* main = qobject_cast<QMainWindow*>(w))
            return main;
    }
    return nullptr;
}

} // namespace

// working_ and schemes_ are ready before any control exists, since the fill calls at the end read
// both. The controls and labels are children of the page, which deletes them with itself.
CQelColorPropPage::CQelColorPropPage(QWidget* parent)
    : PropertyPage(IDD_COLOR_PAGE, parent), working_(CopyOfProgramTable()), schemes_(ColorSchemes::ForAppProfile())
{
    groups_ = new QListWidget(this);
    items_ = new QListWidget(this);
    sample_ = new QLabel(this);
    choose_ = new QPushButton(QStringLiteral("&Color..."), this);
    reset_ = new QPushButton(QStringLiteral("&Reset Group"), this);
    schemeBox_ = new SchemeCombo([this] { FillSchemeBox(); }, this);
    save_ = new QPushButton(QStringLiteral("&Save As..."), this);
    delete_ = new QPushButton(QStringLiteral("&Delete"), this);
    SetControlId(groups_, IDC_COLOR_GROUPS);
    SetControlId(items_, IDC_COLOR_ITEMS);
    SetControlId(sample_, IDC_COLOR_SAMPLE);
    SetControlId(choose_, IDC_COLOR_CHOOSE);
    SetControlId(reset_, IDC_COLOR_RESET);
    SetControlId(schemeBox_, IDC_COLOR_SCHEMES);
    SetControlId(save_, IDC_COLOR_SAVE);
    SetControlId(delete_, IDC_COLOR_DELETE);

    // Without this a child label does not paint its own background, and the palette colour set by
    // RepaintSample would not show.
    sample_->setAutoFillBackground(true);
    sample_->setFrameShape(QFrame::Box);
    sample_->setMinimumSize(80, 40);
    schemeBox_->setMinimumContentsLength(18);
    choose_->setEnabled(false);
    reset_->setEnabled(false);

    auto* grid = new QGridLayout(this);
    // Labels carry the mnemonics of the controls they name.
    const auto label = [this](const char* text, QWidget* buddy) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setBuddy(buddy);
        return l;
    };
    grid->addWidget(label("&Groups:", groups_), 0, 0);
    grid->addWidget(label("&Items:", items_), 0, 1);
    grid->addWidget(groups_, 1, 0);
    grid->addWidget(items_, 1, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel(QStringLiteral("Sample:"), this));
    side->addWidget(sample_);
    side->addWidget(choose_);
    side->addWidget(reset_);
    side->addStretch();
    grid->addLayout(side, 1, 2);
    auto* schemes = new QHBoxLayout;
    schemes->addWidget(label("Sc&heme:", schemeBox_));
    schemes->addWidget(schemeBox_, 1);
    schemes->addWidget(save_);
    schemes->addWidget(delete_);
    grid->addLayout(schemes, 2, 0, 1, 3);

    connect(groups_, &QListWidget::currentRowChanged, this, [this] { OnGroupChanged(); });
    connect(items_, &QListWidget::currentRowChanged, this, [this] { OnItemChanged(); });
    connect(items_, &QListWidget::itemDoubleClicked, this, [this] { OnChooseColor(); });
    connect(choose_, &QPushButton::clicked, this, [this] { OnChooseColor(); });
    connect(reset_, &QPushButton::clicked, this, [this] { OnResetGroup(); });
    // Qt emits activated only for a choice made by the user. The setCurrentIndex calls on this
    // page therefore never load a scheme by themselves.
    connect(schemeBox_, &QComboBox::activated, this, [this] { OnSchemeChanged(); });
    connect(save_, &QPushButton::clicked, this, [this] { OnSaveScheme(); });
    connect(delete_, &QPushButton::clicked, this, [this] { OnDeleteScheme(); });

    FillGroupList();
    FillSchemeBox();
    // The page opens on the colours in use: the box names them rather than showing nothing.
    schemeBox_->setCurrentIndex(schemeBox_->findText(ColorSchemes::CurrentName()));
    RepaintSample();
}

CQelColorPropPage::~CQelColorPropPage() = default;

// The old groups are dropped and built anew, so group or item pointers taken from the table before
// the call must be looked up again afterwards.
void CQelColorPropPage::LoadBuiltInScheme(CColorTableBase& table)
{
    if (!theColorTable)
        return;
    table.Current().clear();
    theColorTable->BuildDefaults(table.Current());
}

void CQelColorPropPage::LoadCurrentScheme(CColorTableBase& table) { table.LoadAll(); }

QString CQelColorPropPage::SelectedGroup() const
{
    const QListWidgetItem* item = groups_->currentItem();
    return item ? item->text() : QString();
}

// Goes from name to id, from id to position and from there to the group. The position is used as
// an index without a further check, so name should be that of a group in working_. The table keeps
// ownership; the pointer is good only until its groups are replaced.
CColorGroup* CQelColorPropPage::FindWorkingGroup(const QString& name) const
{
    const std::int32_t id = working_.FindGroupId(name);
    return working_.Current()[CColorTableBase::FindGroupPos(working_.Current(), id)].get();
}

// Blocking keeps clear() from running OnGroupChanged halfway through the refill. Afterwards no
// group is selected, so FillItemList leaves the item list empty. The sample is not repainted here;
// callers do that.
void CQelColorPropPage::FillGroupList()
{
    const QSignalBlocker block(groups_);
    groups_->clear();
    for (const auto& group : working_.Current())
        groups_->addItem(group->Name());
    FillItemList();
    reset_->setEnabled(false);
}

// Lists the items of the selected group, or nothing without one. The blocker keeps OnItemChanged
// from running, which is why the selection and the colour button are reset by hand below.
void CQelColorPropPage::FillItemList()
{
    {
        const QSignalBlocker block(items_);
        items_->clear();
        const QString group = SelectedGroup();
        if (!group.isEmpty()) {
            const CColorGroup* g = FindWorkingGroup(group);
            for (std::size_t pos = 0; pos < g->Items().size(); ++pos) {
                auto* entry = new QListWidgetItem(g->Items()[pos]->Name(), items_);
                // The entry carries its position in the group's items; OnItemChanged takes
                // selectedItem_ from here and not from the list row.
                entry->setData(Qt::UserRole, static_cast<int>(pos));
            }
        }
    }
    selectedItem_ = -1;
    choose_->setEnabled(false);
}

// The items are refilled first because that sets selectedItem_ to -1. Repainting earlier would
// apply the old item's position to the new group, for example showing its third colour with no
// item selected.
void CQelColorPropPage::OnGroupChanged()
{
    FillItemList();
    RepaintSample();
    reset_->setEnabled(!SelectedGroup().isEmpty());
}

void CQelColorPropPage::OnItemChanged()
{
    const QListWidgetItem* entry = items_->currentItem();
    selectedItem_ = entry ? entry->data(Qt::UserRole).toInt() : -1;
    RepaintSample();
    choose_->setEnabled(selectedItem_ >= 0);
}

// Serves both the button and a double click on an item, so it checks the selection itself.
// Cancelling the dialog leaves the colour, the scheme box and the modified state as they were.
void CQelColorPropPage::OnChooseColor()
{
    const QString group = SelectedGroup();
    if (group.isEmpty() || selectedItem_ < 0)
        return;
    CColorGroup* g = FindWorkingGroup(group);
    CColorItem& item = *g->Items()[CColorTableBase::FindItemPos(g->Items(), g->Items().at(selectedItem_)->Index())];
    const std::optional<QColor> chosen = GetDialogService().GetColor(this, ToQColor(item.Color()));
    if (!chosen)
        return;
    item.SetColor(ToColorRef(*chosen));
    RepaintSample();
    // The working colours no longer equal the scheme named in the box, so the box is left without
    // a choice.
    schemeBox_->setCurrentIndex(-1);
    SetModified(true);
}

// kNoColorItem stands in place of an item index, so the reset covers the group as a whole. The
// selection is kept, and the repaint shows the selected item's restored colour.
void CQelColorPropPage::OnResetGroup()
{
    const QString group = SelectedGroup();
    if (group.isEmpty())
        return;
    working_.ResetToDefault(working_.FindGroupId(group), kNoColorItem);
    RepaintSample();
    SetModified(true);
}

void CQelColorPropPage::OnReset() { OnResetGroup(); }

// The two fixed names are tested before the text is taken as a file name. A scheme that fails to
// load changes no colour, so the handler returns with lists, sample and modified state untouched.
void CQelColorPropPage::OnSchemeChanged()
{
    const QString text = schemeBox_->currentText();
    if (text.isEmpty())
        return;
    if (text == ColorSchemes::CurrentName()) {
        LoadCurrentScheme(working_);
    } else if (text == ColorSchemes::BuiltInName()) {
        LoadBuiltInScheme(working_);
    } else {
        QString error;
        if (!schemes_.Load(text, working_, &error)) {
            ShowError(error);
            return;
        }
    }
    // Loading may have replaced the group objects, so both lists are rebuilt from the table. No
    // selection survives, and the sample falls back to the button face.
    selectedItem_ = -1;
    FillGroupList();
    RepaintSample();
    SetModified(true);
}

// The text is remembered before clear() wipes it, then looked up again in the new list. If no
// entry begins with it, as after its file was deleted, findText gives -1 and the box shows no
// choice.
void CQelColorPropPage::FillSchemeBox()
{
    const QSignalBlocker block(schemeBox_);
    const QString remembered = schemeBox_->currentText();
    schemeBox_->clear();
    schemeBox_->addItem(ColorSchemes::CurrentName());
    schemeBox_->addItem(ColorSchemes::BuiltInName());
    schemeBox_->addItems(schemes_.List());
    // An empty text selects nothing (the box opens without a choice).
    schemeBox_->setCurrentIndex(remembered.isEmpty() ? -1 : schemeBox_->findText(remembered, Qt::MatchStartsWith));
}

// A selected scheme file is proposed under its own name; for the two fixed entries or an empty box
// the dialog opens on the scheme folder. The working copy is what gets stored, including colours
// not yet applied.
void CQelColorPropPage::OnSaveScheme()
{
    const QString text = schemeBox_->currentText();
    const QString proposed = ColorSchemes::IsSchemeFile(text) ? text : QString();
    const std::optional<QString> chosen =
        GetDialogService().GetSaveFileName(nullptr, QStringLiteral("Save Colour Scheme"),
                                           proposed.isEmpty() ? schemes_.Folder() : schemes_.PathOf(proposed),
                                           QStringLiteral("Ini files (*.ini)"));
    if (chosen && !chosen->isEmpty()) {
        QFileInfo file(*chosen);
        QString name = file.fileName();
        // A name typed without a suffix gets one: "night" becomes "night.ini", which the "*.ini"
        // listing can find.
        if (file.suffix().isEmpty())
            name += QStringLiteral(".ini");
        // Stays empty on success; otherwise either the folder check or Save fills it, and it is
        // shown once below.
        QString error;
        // The scheme list shows the profile's folder only: a scheme stored elsewhere could never be
        // loaded again.
        if (QDir(file.absolutePath()).canonicalPath() != QDir(schemes_.Folder()).canonicalPath())
            error = QStringLiteral("Colour schemes are kept in %1; save the scheme there.").arg(schemes_.Folder());
        else
            schemes_.Save(name, working_, &error);
        if (!error.isEmpty())
            ShowError(error);
    }
    FillSchemeBox();
}

// The fixed entries, the profile and an empty box are ignored silently, while a scheme name that
// CheckName refuses is reported. Only the file is deleted, after a Yes; the working colours stay
// as they are.
void CQelColorPropPage::OnDeleteScheme()
{
    const QString text = schemeBox_->currentText();
    if (!ColorSchemes::IsSchemeFile(text))
        return;
    if (const QString why = schemes_.CheckName(text); !why.isEmpty()) {
        ShowError(why);
        return;
    }
    const QString question = QStringLiteral("Delete ") + schemes_.PathOf(text) + QStringLiteral(" ?");
    if (GetNotifier().MessageBox(question.toStdU16String(), QApplication::applicationName().toStdU16String(),
                                 BoxButtons::YesNo, BoxIcon::Error) != BoxAnswer::Yes)
        return;
    QString error;
    if (!schemes_.Remove(text, &error))
        ShowError(error);
    // Refilled after a failure as well, so the box shows the files really present.
    FillSchemeBox();
}

// Without a usable selection the button face is returned, so the sample has a colour in every
// state. An XHandle thrown by the group lookup leads to the same result, as does a position beyond
// the group's items.
COLORREF CQelColorPropPage::SampleColor() const
{
    const QString group = SelectedGroup();
    if (!group.isEmpty() && selectedItem_ >= 0) {
        try {
            const CColorGroup* g = FindWorkingGroup(group);
            if (selectedItem_ < static_cast<int>(g->Items().size()))
                return g->Items()[selectedItem_]->Color();
        } catch (const XHandle&) {
        }
    }
    return GetSysColor(COLOR_BTNFACE);
}

void CQelColorPropPage::RepaintSample()
{
    QPalette p = sample_->palette();
    p.setColor(QPalette::Window, ToQColor(SampleColor()));
    sample_->setPalette(p);
    sample_->update();
}

// The order matters: the program's table must hold the new colours before the notice goes out,
// because the windows re-read them from there. Saving comes last. Without a program table only the
// modified flag is cleared. mainWindow_ turns null when its window is destroyed, and the search
// for a main window then takes over.
bool CQelColorPropPage::OnApply()
{
    if (!IsModified())
        return true;
    if (theColorTable) {
        *theColorTable = working_;
        QWidget* main = mainWindow_ ? mainWindow_.data() : ProgramMainWindow();
        if (main)
            SendToDescendants(main, UM_OPTIONSCHANGED, ID_ALL_COLORS_CHANGED, 0, true);
        theColorTable->SaveAll();
    }
    SetModified(false);
    return true;
}

void CQelColorPropPage::ShowError(const QString& text)
{
    GetNotifier().MessageBox(text.toStdU16String(), QApplication::applicationName().toStdU16String(),
                             BoxButtons::Ok, BoxIcon::Error);
}
