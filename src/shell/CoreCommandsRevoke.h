#pragma once
// The revoke page of the lower tab strip: revokes the quotes or limits of a firm, the quotes of an
// instrument, or one firm's quotes of one instrument, after a danger question. Its names come from
// dropped or pasted rows.
#include "CommServ.h"
#include "FeDialog.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

class CFEDataObject;
class QLineEdit;

// The page's five texts.
struct RevokeFields {
    QString firm;      // control 5112
    QString issue;     // 5127
    QString result;    // 1035
    QString firmFull;  // 5114
    QString issueFull; // 5128
};

// One revoke command: the danger question and the text sent.
struct RevokeAction {
    QString danger;
    QString command;
};

inline constexpr unsigned ID_REVOKE_FIRM_QUOTES = 5092;
inline constexpr unsigned ID_REVOKE_FIRM_LIMITS = 5093;
inline constexpr unsigned ID_REVOKE_ISSUE_QUOTES = 5094;
inline constexpr unsigned ID_REVOKE_FIRM_ISSUE_QUOTES = 5095;

// The command of an id for the fields; nothing when a name it needs is empty or the id is unknown.
std::optional<RevokeAction> RevokeActionFor(unsigned id, const RevokeFields& fields);

// Full names of firms and instruments (tests replace them).
struct RevokeLookups {
    std::function<QString(const QString& firm)> firmFullName;
    std::function<QString(const QString& issue)> issueFullName;
    static RevokeLookups Live();
};

// Fills the fields from a dropped or pasted table by its table name ("Issue", "Limits", "Firm",
// "Trade", "Quote"); false for any other table.
bool FillRevokeFields(RevokeFields& fields, const CFEDataObject& data, const RevokeLookups& lookups);

class CRevokeAdminDlg : public CFECurDlg {
public:
    explicit CRevokeAdminDlg(QWidget* parent = nullptr);

    const RevokeFields& Fields() const { return fields_; }
    void SetFields(const RevokeFields& fields);
    // Runs one revoke command (reads the controls first).
    void Revoke(unsigned id);

    void SetLookups(RevokeLookups lookups) { lookups_ = std::move(lookups); }
    void SetSession(CommServSession* session) { session_ = session; }

    QString GetSettingsKey() override { return QStringLiteral("CRevokeAdminDlg"); }
    QString GetTitle() override { return QStringLiteral("Revoke"); }
    std::uint16_t GetCommandId() override { return 5310; }
    bool MatchData(const DataTransferObject* source, int keyState, int x, int y) override;
    int ConsumeData(CFEDataObject& data, int x, int y) override;
    bool UpdateData(bool saveAndValidate) override;
    void OnOK() override {}
    void OnCancel() override;

private:
    RevokeFields fields_;
    RevokeLookups lookups_;
    CommServSession* session_ = nullptr;
    QLineEdit* edits_[5] = {};
};

// Registers the page as the lower strip's " Revoke  " tab (call once before the main window is
// built).
void RegisterRevokeAdminPage();
