/*
 * Builds editor dialogs from lists of fields and buttons, computing every position from the
 * dialog's font. BuildEditorForm measures the labels and check boxes first, then walks the fields
 * with a running y, letting MakeField create each control, and closes with the button row and the
 * status label. The local builders supply just the lists, and RegisterEditorForms files them under
 * their template ids for use when a page is created. Pages find controls by id alone, so an id
 * changed here must also change where the page binds it.
 */
#include "EditorForms.h"

#include "Controls.h"
#include "DateTimePicker.h"
#include "EditorRequest.h"
#include "FeDialog.h"
#include "GlobalCaches.h"
#include "LookupControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr int kMargin = 7;
constexpr int kGap = 4;

// The dialog becomes the parent and so owns the control. Placing it and giving it an id is left to
// BuildEditorForm. Null comes back only for a kind outside the enum.
QWidget* MakeField(QWidget* dialog, const EditorFormField& f)
{
    switch (f.kind) {
    case EditorFormField::Check: return new QCheckBox(f.label, dialog);
    case EditorFormField::Combo: {
        auto* combo = new QComboBox(dialog);
        combo->setEditable(true);
        return combo;
    }
    case EditorFormField::Date: return new CDTPicker(dialog);
    case EditorFormField::DateTime: return new CDTPicker(dialog, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    // A lookup field draws on theCurrencyCache whatever its label says; a lookup in another table
    // would need a kind of its own.
    case EditorFormField::Lookup: {
        auto* combo = new LookupComboBox(theCurrencyCache, 0, -1, dialog);
        combo->SetAddEmptyItem(true);
        MakeKeepingCombo(combo);
        combo->Refill();
        return combo;
    }
    case EditorFormField::ReadOnly:
    case EditorFormField::Edit: {
        auto* edit = new QLineEdit(dialog);
        edit->setReadOnly(f.kind == EditorFormField::ReadOnly);
        // With maxChars 0 the line edit keeps Qt's own default limit of 32767 characters.
        if (f.maxChars > 0) edit->setMaxLength(f.maxChars);
        return edit;
    }
    }
    return nullptr;
}

} // namespace

// A null combo is ignored. NoInsert is needed because an editable QComboBox otherwise appends
// typed text to its list when Enter is pressed.
void MakeKeepingCombo(QComboBox* combo)
{
    if (!combo) return;
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
}

// Fails on a null dialog or an unknown field kind. In the second case the controls made so far
// remain children of the dialog.
bool BuildEditorForm(QWidget* dialog, const std::vector<EditorFormField>& fields,
                     const std::vector<EditorFormButton>& buttons)
{
    if (!dialog) return false;
    const QFontMetrics fm(dialog->font());
    // Row height follows the font: a font 16 pixels high gives rows of 24, placed 28 apart with
    // the gap.
    const int line = fm.height() + 8;
    int labelWidth = 0;
    // Check boxes carry their own text and get no label, so they must not widen the label column.
    for (const EditorFormField& f : fields)
        if (f.kind != EditorFormField::Check) labelWidth = std::max(labelWidth, fm.horizontalAdvance(f.label));
    labelWidth += 8;
    // Room for 24 capital Ms but never under 260: an M of 10 pixels gives 240, so 260 stands,
    // while one of 12 gives 288.
    const int fieldWidth = std::max(260, fm.horizontalAdvance(QLatin1Char('M')) * 24);
    const int right = kMargin + labelWidth + fieldWidth;

    int y = kMargin;
    // Runs of check boxes share rows under the field column: three to a row, or two when a box's
    // text needs more than a third of the row.
    int widestCheck = 0;
    for (const EditorFormField& f : fields)
        if (f.kind == EditorFormField::Check) {
            // The column count must be known before the first box is placed, so a throwaway box is
            // measured. It has no parent to take a font from, hence the explicit setFont.
            QCheckBox probe(f.label);
            probe.setFont(dialog->font());
            widestCheck = std::max(widestCheck, probe.sizeHint().width());
        }
    // With a row of 340 a third is 113: a widest box of 110 gives three columns of 113, one of 120
    // gives two of 170.
    const int checkColumns = widestCheck <= (fieldWidth + labelWidth) / 3 ? 3 : 2;
    const int checkWidth = (fieldWidth + labelWidth) / checkColumns;
    int checkColumn = 0;
    // The order of the list is the order on screen and, since Qt's default tab order follows
    // creation, also the order of the Tab key.
    for (const EditorFormField& f : fields) {
        QWidget* field = MakeField(dialog, f);
        if (!field) return false;
        SetControlId(field, f.id);
        if (f.kind == EditorFormField::Check) {
            field->setGeometry(kMargin + checkColumn * checkWidth, y, checkWidth, line);
            // y moves on only when the row is full. A row left partly filled is closed by the next
            // labelled field or, at the end of the list, after the loop.
            if (++checkColumn == checkColumns) {
                checkColumn = 0;
                y += line + kGap;
            }
            continue;
        }
        // Non-zero only for a partly filled row; without this step the labelled field would be
        // laid over its boxes.
        if (checkColumn) {
            checkColumn = 0;
            y += line + kGap;
        }
        auto* label = new QLabel(f.label, dialog);
        label->setBuddy(field);
        label->setGeometry(kMargin, y, labelWidth, line);
        field->setGeometry(kMargin + labelWidth, y, fieldWidth, line);
        y += line + kGap;
    }
    if (checkColumn) y += line + kGap;

    if (!buttons.empty()) {
        y += kGap;
        // Shares the width between the margins equally after taking out the gaps: with right at
        // 347 and four buttons, (347 - 7 - 12) / 4 = 82 each. The test for an empty list above
        // also keeps this from dividing by zero.
        const int width = (right - kMargin - kGap * static_cast<int>(buttons.size() - 1)) / static_cast<int>(buttons.size());
        int x = kMargin;
        for (const EditorFormButton& b : buttons) {
            auto* button = new QPushButton(b.caption, dialog);
            SetControlId(button, b.id);
            // An auto-default button would take over the Enter key when focused; only the
            // kEditorOkButton one is made the default.
            button->setAutoDefault(false);
            button->setDefault(b.id == kEditorOkButton);
            button->setGeometry(x, y, width, line + 4);
            x += width + kGap;
        }
        y += line + 4 + kGap;
    }

    // Must stay the lowest control and reach the right edge: CAdminEditorDlg::GetPreferredSize
    // takes its bottom-right corner as the size of the whole page.
    auto* status = new QLabel(dialog);
    SetControlId(status, kEditorStatusControl);
    status->setGeometry(kMargin, y + kGap, right - kMargin, line);
    return true;
}

namespace {

// Entries without a kind are plain edits without a limit. Area is free text, of which
// RegistryEditFields::AreaLetter looks at the first letter alone.
bool BuildRegistryForm(QWidget* d)
{
    return BuildEditorForm(d,
                           {{1013, QStringLiteral("Id")},
                            {1039, QStringLiteral("Section"), EditorFormField::Edit, 31},
                            {1017, QStringLiteral("Item"), EditorFormField::Edit, 31},
                            {1044, QStringLiteral("Value"), EditorFormField::Edit, 255},
                            {1001, QStringLiteral("Area")}},
                           {{kEditorOkButton, QStringLiteral("New")},
                            {kEditorUpdateButton, QStringLiteral("Update")},
                            {kEditorDeleteButton, QStringLiteral("Delete")},
                            {kEditorCancelButton, QStringLiteral("Clear")}});
}

bool BuildFirmForm(QWidget* d)
{
    return BuildEditorForm(d,
                           {{1013, QStringLiteral("Id")},
                            {5219, QStringLiteral("Firm"), EditorFormField::Edit, 7},
                            {5119, QStringLiteral("Full name"), EditorFormField::Edit, 255},
                            {5170, QStringLiteral("Phone"), EditorFormField::Edit, 255},
                            {5068, QStringLiteral("City"), EditorFormField::Edit, 255},
                            {5178, QStringLiteral("Properties"), EditorFormField::Edit, 255},
                            {5071, QStringLiteral("Connect addresses"), EditorFormField::Edit, 255},
                            {5135, QStringLiteral("Currency"), EditorFormField::Lookup},
                            {5090, QStringLiteral("Deleted"), EditorFormField::Check}},
                           {{kEditorOkButton, QStringLiteral("New")},
                            {kEditorUpdateButton, QStringLiteral("Update")},
                            {kEditorDeleteButton, QStringLiteral("Delete")},
                            {kEditorCancelButton, QStringLiteral("Clear")}});
}

// The empty button list makes BuildEditorForm skip the button row, so the status line follows
// directly under the fields.
bool BuildEventForm(QWidget* d)
{
    const auto ro = EditorFormField::ReadOnly;
    return BuildEditorForm(d,
                           {{1013, QStringLiteral("Id"), ro},
                            {5143, QStringLiteral("Moment"), ro},
                            {5112, QStringLiteral("Firm"), ro},
                            {5218, QStringLiteral("Wks"), ro},
                            {5065, QStringLiteral("Category"), ro},
                            {5134, QStringLiteral("Severity"), ro},
                            {5124, QStringLiteral("In message"), ro},
                            {5168, QStringLiteral("Out message"), ro}},
                           {});
}

// Send reuses kEditorOkButton, which makes it the default button of the form.
bool BuildMessageForm(QWidget* d)
{
    return BuildEditorForm(d,
                           {{5009, QStringLiteral("Address"), EditorFormField::Edit, 255},
                            {1016, QStringLiteral("Text")}},
                           {{kEditorOkButton, QStringLiteral("Send")}, {kEditorCancelButton, QStringLiteral("Clear")}});
}

} // namespace

// BuildPage calls this for each page it builds, so repeated calls are normal. The tests keep
// whatever builder is already registered under an id.
void RegisterEditorForms()
{
    if (!HasDialogForm(kRegistryTemplate)) RegisterDialogForm(kRegistryTemplate, BuildRegistryForm);
    if (!HasDialogForm(kFirmTemplate)) RegisterDialogForm(kFirmTemplate, BuildFirmForm);
    if (!HasDialogForm(kEventTemplate)) RegisterDialogForm(kEventTemplate, BuildEventForm);
    if (!HasDialogForm(kMessageTemplate)) RegisterDialogForm(kMessageTemplate, BuildMessageForm);
}
