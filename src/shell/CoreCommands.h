#pragma once
// The administrator's core commands of the main frame: which command id sends which "core" text,
// which parameter form collects its arguments, the account kind of a firm's group account, and the
// handler object that runs form, confirmation and exchange for the frame.
#include "CommServ.h"
#include "FeWindow.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class DSTableBase;
class QWidget;

// The forms that collect a command's arguments.
enum class CoreParamKind {
    None,
    Issue,          // issue (lookup on the instruments)
    ListRights,     // two free texts
    PrevClose,      // list (lookup on the lists); OK only while one is chosen
    AssetGroup,     // firm (group accounts, required) and account kind
    KivClear,       // firm (group accounts) and account kind
    SettlPairGroup, // two lookups, both required
    UpdateRev,      // table of the scheme and a revision text
    TableSelect,    // table of the scheme
};

struct AdminCoreCommand {
    unsigned id;
    const char* word; // the text after "core " before the arguments
    CoreParamKind params;
};

// Command ids of the main frame that are not plain core commands.
inline constexpr unsigned ID_CORE_EXIT = 5257;
inline constexpr unsigned ID_CORE_CONSOLE = 1198;
inline constexpr unsigned ID_CRYPTO_TEST = 5402;

// Every core command of the Admin menu that goes through ConfirmCoreCommand.
const std::vector<AdminCoreCommand>& AdminCoreCommands();
const AdminCoreCommand* FindAdminCoreCommand(unsigned id);

// The text after "core ": the word, then each argument after one blank, as typed (an empty
// argument leaves a double or trailing blank).
QString ComposeCoreCommand(const AdminCoreCommand& command, const QStringList& args);

// The account kind of a group-account value: "I" when it ends in "D", "M" for any other value,
// " " when there is none or it is empty.
QString AccountKindOf(const std::optional<QString>& groupAccountValue);
// The firm's group-account value: section "bl_group_accounts_B" first, then "bl_group_accounts_D".
std::optional<QString> FindGroupAccountValue(const QString& firm);

// What the forms offer in their lists (tests replace the caches and the scheme).
struct CoreParamSources {
    std::function<QStringList()> issues;
    std::function<QStringList()> lists;
    std::function<QStringList()> groupAccounts;
    std::function<QStringList()> groupAccountsD;
    std::function<QStringList()> groupAccountsB;
    // Table names of the Data-Server scheme; nothing when the scheme cannot be read.
    std::function<std::optional<QStringList>()> tables;
    std::function<std::optional<QString>(const QString& firm)> groupAccountValue;
    // The caches behind the lookups, which the dialogs' lookup boxes follow (null: the lists above only).
    DSTableBase* issueTable = nullptr;
    DSTableBase* listTable = nullptr;
    DSTableBase* groupAccountsTable = nullptr;
    DSTableBase* groupAccountsDTable = nullptr;
    DSTableBase* groupAccountsBTable = nullptr;

    // Over the global caches and the configured Data Server.
    static CoreParamSources Live();
};

// One control of a parameter form.
struct CoreParamField {
    enum class Kind { Lookup, Combo, Edit };
    int controlId = 0;
    QString label;
    Kind kind = Kind::Edit;
    QStringList items;
    DSTableBase* table = nullptr; // a lookup's cache (items: column 0), when it has one
    int descriptionColumn = 0;    // the column of the cache that describes an item
    QString text;
    bool readOnly = false; // the account kind follows the firm
};

// The state and rules of one parameter form, without widgets.
class CoreParamForm {
public:
    CoreParamForm(CoreParamKind kind, const CoreParamSources& sources);

    CoreParamKind Kind() const { return kind_; }
    int Idd() const { return idd_; }
    const QString& Caption() const { return caption_; }
    std::vector<CoreParamField>& Fields() { return fields_; }
    const std::vector<CoreParamField>& Fields() const { return fields_; }
    // A box to show when the form opens ("Unable connect to Data Server"), else empty.
    const QString& OpenError() const { return openError_; }

    // A control's text changed (typed or chosen); the account kind follows the firm.
    void SetText(int controlId, const QString& text);
    QString Text(int controlId) const;
    bool OkEnabled() const { return okEnabled_; }
    // The check on OK; false keeps the form open.
    bool CanAccept() const;
    // The arguments in the order the command takes them.
    QStringList Arguments() const;

private:
    CoreParamField* Field(int controlId);
    void Refresh();

    CoreParamKind kind_;
    CoreParamSources sources_;
    int idd_ = 0;
    QString caption_;
    QString openError_;
    std::vector<CoreParamField> fields_;
    bool okEnabled_ = true;
};

// The frame's handlers of the Admin commands. Boxes go through the notifier; the parameter forms
// through a runner that tests replace.
class CoreCommandUi {
public:
    // Runs a form modally: the arguments on OK, nothing otherwise.
    using FormRunner = std::function<std::optional<QStringList>(CoreParamForm& form, QWidget* parent)>;
    // Runs the command console modally.
    using ConsoleRunner = std::function<void(QWidget* parent)>;

    explicit CoreCommandUi(QWidget* owner);

    // Registers every command handler on the frame.
    void Install(FeWindow& frame);
    // Runs one Admin command; false for an unknown id.
    bool Run(unsigned id);

    void SetFormRunner(FormRunner runner) { formRunner_ = std::move(runner); }
    void SetConsoleRunner(ConsoleRunner runner) { consoleRunner_ = std::move(runner); }
    void SetSources(CoreParamSources sources) { sources_ = std::move(sources); }
    void SetSession(CommServSession* session) { session_ = session; }
    CommServSession& Session() const { return session_ ? *session_ : CommServDefaultSession(); }

private:
    void RunCoreCommand(const AdminCoreCommand& command);
    void RunCryptoTest();

    QWidget* owner_;
    FormRunner formRunner_;
    ConsoleRunner consoleRunner_;
    std::optional<CoreParamSources> sources_;
    CommServSession* session_ = nullptr;
};

// True when the text survives the narrow code page the commands travel in; otherwise a box says so
// and the caller sends nothing.
bool CheckCoreCommandText(const QString& text);
