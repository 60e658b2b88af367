#pragma once
// The dialog forms of the administrator's editor pages, built in code: a column of labelled fields,
// the request buttons and the status line 1035 under them. Positions are fixed at build time (from
// the font), so a page's preferred size is known before it is shown.
#include <QString>

#include <vector>

class QComboBox;
class QWidget;

struct EditorFormField {
    enum Kind { Edit, ReadOnly, Check, Combo, Lookup, Date, DateTime };
    int id;
    QString label;
    Kind kind = Edit;
    int maxChars = 0; // 0: no limit
};

struct EditorFormButton {
    int id;
    QString caption;
};

// Builds the fields, then the buttons in one row, then the status line. True when built.
bool BuildEditorForm(QWidget* dialog, const std::vector<EditorFormField>& fields,
                     const std::vector<EditorFormButton>& buttons);

// A lookup combo of an editor page shows a value outside its list as it is (in its edit field), keeps
// it through refills and sends it back unchanged: a record taken from the server never loses a code
// the list does not hold (or does not hold yet). Typed codes are not added to the list.
void MakeKeepingCombo(QComboBox* combo);

// The forms by template id: 1048 registry item, 5229 firm, 5227 event, 5235 message, 5232 instrument.
inline constexpr unsigned kRegistryTemplate = 1048;
inline constexpr unsigned kFirmTemplate = 5229;
inline constexpr unsigned kEventTemplate = 5227;
inline constexpr unsigned kMessageTemplate = 5235;
inline constexpr unsigned kIssueTemplate = 5232;

// Registers the form builders of the editor pages (each once).
void RegisterEditorForms();
