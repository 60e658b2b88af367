/*
 * Turns an Admin menu id into a command text and hands it on for confirmation and sending. Run
 * deals with the exit, console and crypto test ids itself and looks up any other id in a fixed
 * table. A command with parameters gets a CoreParamForm, filled from CoreParamSources and shown by
 * a runner; its field texts become the arguments in field order. The composed text must survive
 * the narrow code page before ConfirmCoreCommand receives it. The form keeps its rules apart from
 * widgets, so a dialog only passes texts in and reads the state back.
 */
#include "CoreCommands.h"

#include "CodePage.h"
#include "CommConnection.h"
#include "CommandConsole.h"
#include "CoreCommandExchange.h"
#include "CoreCommandsDialogs.h"
#include "DSConnectionManager.h"
#include "GlobalCaches.h"
#include "IssueCache.h"
#include "Notifier.h"
#include "RegistryCaches.h"
#include "SchemeWrapper.h"
#include "SendRequest.h"

#include <QApplication>
#include <QCursor>

namespace {

std::u16string U16(const QString& s) { return s.toStdU16String(); }

// The wait cursor for a synchronous exchange.
struct WaitCursor {
    // Qt keeps override cursors on a stack, so the constructor's push must be matched by exactly
    // one restore in the destructor. Both do nothing when there is no application object.
    WaitCursor()
    {
        if (qApp) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~WaitCursor()
    {
        if (qApp) QApplication::restoreOverrideCursor();
    }
};

// Column 0 of every row of a cache, in the cache's order.
QStringList CacheTexts(DSTableBase* cache)
{
    QStringList out;
    if (!cache) return out;
    // Taken before the row count is read and held to the end of the loop, so that the count and
    // the rows read belong together.
    DSLockGuard lock(cache->GetManager(), "CoreParamForm");
    const std::int32_t n = cache->GetRowCount();
    for (std::int32_t i = 0; i < n; ++i) {
        // A row that cannot be selected is left out, so the list may be shorter than the row count
        // and its indexes need not be row numbers.
        if (!cache->SelectRow(i)) continue;
        QString text;
        cache->GetCellText(0, text, nullptr);
        out << text;
    }
    return out;
}

// Linear search in which the first row matching both section and item wins. A match with an empty
// value is still a match and returns an empty string, not nullopt. The value is copied into the
// result before the lock is released.
std::optional<QString> RegistryValue(CNameListSource* cache, const QString& section, const QString& item)
{
    if (!cache) return std::nullopt;
    DSLockGuard lock(cache->GetManager(), "FindGroupAccount");
    const std::int32_t n = cache->GetRowCount();
    for (std::int32_t i = 0; i < n; ++i) {
        const RegistryItemRow& r = cache->RowAt(i);
        if (r.section == section && r.item_name == item) return r.item_value;
    }
    return std::nullopt;
}

// Registry items are described by their value and instruments by their full name (column 1 of both
// caches); a list has only its name.
CoreParamField Lookup(int id, const QString& label, QStringList items, DSTableBase* table, int descriptionColumn = 1)
{
    CoreParamField f;
    f.controlId = id;
    f.label = label;
    f.kind = CoreParamField::Kind::Lookup;
    f.items = std::move(items);
    f.table = table;
    f.descriptionColumn = descriptionColumn;
    return f;
}

// An editable box is described as a Lookup without a table. The dialog tells it from a cache
// lookup by that null table and builds an ordinary editable combo box.
CoreParamField Combo(int id, const QString& label, QStringList items, bool editable)
{
    CoreParamField f;
    f.controlId = id;
    f.label = label;
    f.kind = editable ? CoreParamField::Kind::Lookup : CoreParamField::Kind::Combo;
    f.items = std::move(items);
    return f;
}

CoreParamField Edit(int id, const QString& label)
{
    CoreParamField f;
    f.controlId = id;
    f.label = label;
    return f;
}

// An unset source counts as an empty list, so a CoreParamSources may be filled only in part.
QStringList Call(const std::function<QStringList()>& f) { return f ? f() : QStringList(); }

} // namespace

const std::vector<AdminCoreCommand>& AdminCoreCommands()
{
    using K = CoreParamKind;
    // The id is the search key and the first match is returned, so ids must stay unique. A word
    // may already carry fixed arguments, as in "refresh 1"; the form's arguments are added after
    // it.
    static const std::vector<AdminCoreCommand> commands = {
        {5268, "refresh", K::None},
        {5515, "refresh 1", K::None},
        {5269, "repl info", K::None},
        {5258, "repl export export.cx", K::None},
        {5328, "set_best_bid_ask", K::Issue},
        {5497, "recalc_aggregate_issue", K::Issue},
        {5516, "recalc_BQ", K::None},
        {5259, "global_par", K::None},
        {5275, "update_rev", K::UpdateRev},
        {5264, "list_rights", K::ListRights},
        {5265, "perform_new_day_issue", K::None},
        {5267, "recalc_previous_close_issue", K::PrevClose},
        {5272, "start_qel", K::None},
        {5274, "stop_qel", K::None},
        {5271, "start_kiv_qel", K::None},
        {5273, "stop_kiv_qel", K::None},
        {5260, "grnt_clear", K::None},
        {5256, "asset_clear", K::None},
        {5921, "asset_grp_clear", K::AssetGroup},
        {5270, "settlpair_clear", K::None},
        {5492, "settlpair_grp_clear", K::SettlPairGroup},
        {5261, "kiv_quote_clear", K::KivClear},
        {5262, "kiv_trade_clear", K::KivClear},
        {5367, "table_clear", K::TableSelect},
    };
    return commands;
}

// The pointer refers into the static table and stays valid while the program runs. It is null for
// an id outside the table, which includes the exit, console and crypto test ids.
const AdminCoreCommand* FindAdminCoreCommand(unsigned id)
{
    for (const AdminCoreCommand& c : AdminCoreCommands())
        if (c.id == id) return &c;
    return nullptr;
}

QString ComposeCoreCommand(const AdminCoreCommand& command, const QStringList& args)
{
    QString text = QString::fromLatin1(command.word);
    // "asset_grp_clear" with the arguments "ABC" and "I" becomes "asset_grp_clear ABC I". Nothing
    // is quoted or trimmed, so an argument that holds a blank reads like two.
    for (const QString& a : args) text += u' ' + a;
    return text;
}

QString AccountKindOf(const std::optional<QString>& value)
{
    // The blank is a real argument text and one of the entries of the account kind box, so it must
    // stay a single space and not become an empty string.
    if (!value || value->isEmpty()) return QStringLiteral(" ");
    return value->endsWith(u'D') ? QStringLiteral("I") : QStringLiteral("M");
}

std::optional<QString> FindGroupAccountValue(const QString& firm)
{
    // The second section is searched only when the first has no row for the firm. A row with an
    // empty value in the first section ends the search there.
    if (auto v = RegistryValue(theGroupAccountsCache, QStringLiteral("bl_group_accounts_B"), firm)) return v;
    return RegistryValue(theGroupAccountsCache, QStringLiteral("bl_group_accounts_D"), firm);
}

// The functions read the global caches each time they are called, while the table pointers are
// copied once, as they stand when Live runs.
CoreParamSources CoreParamSources::Live()
{
    CoreParamSources s;
    s.issues = [] { return CacheTexts(theIssueCache); };
    s.lists = [] { return CacheTexts(theListCache); };
    s.groupAccounts = [] { return CacheTexts(theGroupAccountsCache); };
    s.groupAccountsD = [] { return CacheTexts(theGroupAccountsDCache); };
    s.groupAccountsB = [] { return CacheTexts(theGroupAccountsBCache); };
    s.tables = []() -> std::optional<QStringList> {
        // The scheme is opened anew for each call, so a form built later sees the tables of that
        // moment. Failure returns nullopt, which the form can tell from a scheme without tables.
        auto scheme = OpenScheme(TheDSConnectionManager(), CommConnection::GetDSAddress().c_str());
        if (!scheme) return std::nullopt;
        QStringList names;
        for (const auto& t : scheme->tables)
            if (t) names << QStringView(NarrowToWide(t->name)).toString();
        return names;
    };
    s.groupAccountValue = [](const QString& firm) { return FindGroupAccountValue(firm); };
    s.issueTable = theIssueCache;
    s.listTable = theListCache;
    s.groupAccountsTable = theGroupAccountsCache;
    s.groupAccountsDTable = theGroupAccountsDCache;
    s.groupAccountsBTable = theGroupAccountsBCache;
    return s;
}

// ---- the parameter forms ----

CoreParamForm::CoreParamForm(CoreParamKind kind, const CoreParamSources& sources) : kind_(kind), sources_(sources)
{
    // Refresh writes one of these three texts into the account kind, and the dialog finds the
    // entry to show by that text, so a new kind must be added here too.
    const QStringList kinds = {QStringLiteral("M"), QStringLiteral("I"), QStringLiteral(" ")};
    auto tables = [&]() -> QStringList {
        // An unset function is treated like a scheme that could not be read.
        const auto names = sources_.tables ? sources_.tables() : std::nullopt;
        if (!names) {
            // Only the table-select form says so; both keep the list empty.
            if (kind_ == CoreParamKind::TableSelect) openError_ = QStringLiteral("Unable connect to Data Server");
            return {};
        }
        return *names;
    };
    // The order in which fields are added is part of the command: Arguments returns them in this
    // order, and Refresh and CanAccept address them by index. The lists are read here, so they are
    // a snapshot from the time the form was built.
    switch (kind) {
    case CoreParamKind::None: break;
    case CoreParamKind::Issue:
        idd_ = 5371;
        caption_ = QStringLiteral("Issue");
        fields_.push_back(Lookup(5127, QStringLiteral("Issue:"), Call(sources_.issues), sources_.issueTable));
        break;
    case CoreParamKind::ListRights:
        idd_ = 5234;
        caption_ = QStringLiteral("List Rights");
        fields_.push_back(Combo(5015, QStringLiteral("First argument:"), {}, true));
        fields_.push_back(Edit(5016, QStringLiteral("Second argument:")));
        break;
    case CoreParamKind::PrevClose:
        idd_ = 5349;
        caption_ = QStringLiteral("Previous Close");
        // Column 0 instead of the default 1, because a list has no separate description.
        fields_.push_back(Lookup(5137, QStringLiteral("List:"), Call(sources_.lists), sources_.listTable, 0));
        break;
    case CoreParamKind::AssetGroup:
    case CoreParamKind::KivClear: {
        const bool asset = kind == CoreParamKind::AssetGroup;
        idd_ = asset ? 5920 : 5230;
        caption_ = asset ? QStringLiteral("Asset Group Clear") : QStringLiteral("KIV Clear");
        fields_.push_back(Lookup(asset ? 5917 : 5002, QStringLiteral("Firm:"), Call(sources_.groupAccounts),
                                 sources_.groupAccountsTable));
        CoreParamField k = Combo(5212, QStringLiteral("Account kind:"), kinds, false);
        // Makes SetText ignore the field, so that only Refresh, which derives it from the firm,
        // can change it.
        k.readOnly = true;
        fields_.push_back(k);
        break;
    }
    case CoreParamKind::SettlPairGroup:
        idd_ = 5493;
        caption_ = QStringLiteral("Settlement Pair Group Clear");
        fields_.push_back(Lookup(5002, QStringLiteral("First:"), Call(sources_.groupAccountsD), sources_.groupAccountsDTable));
        fields_.push_back(Lookup(5212, QStringLiteral("Second:"), Call(sources_.groupAccountsB), sources_.groupAccountsBTable));
        break;
    case CoreParamKind::UpdateRev:
        idd_ = 1051;
        caption_ = QStringLiteral("Update Revision");
        fields_.push_back(Combo(1038, QStringLiteral("Table:"), tables(), false));
        fields_.push_back(Edit(1037, QStringLiteral("Revision:")));
        break;
    case CoreParamKind::TableSelect:
        idd_ = 5368;
        caption_ = QStringLiteral("Table");
        fields_.push_back(Combo(1038, QStringLiteral("Table:"), tables(), false));
        break;
    }
    // A plain combo box starts on its first entry.
    for (CoreParamField& f : fields_)
        if (f.kind == CoreParamField::Kind::Combo && !f.items.isEmpty()) f.text = f.items.front();
    // Has to follow the defaults above: they put "M" into the account kind, and with no firm
    // chosen yet Refresh replaces it with " " and disables OK.
    Refresh();
}

CoreParamField* CoreParamForm::Field(int controlId)
{
    for (CoreParamField& f : fields_)
        if (f.controlId == controlId) return &f;
    return nullptr;
}

QString CoreParamForm::Text(int controlId) const
{
    for (const CoreParamField& f : fields_)
        if (f.controlId == controlId) return f.text;
    return QString();
}

void CoreParamForm::SetText(int controlId, const QString& text)
{
    CoreParamField* f = Field(controlId);
    // Unknown ids and read-only fields are ignored without a message, and the derived state stays
    // as it was.
    if (!f || f->readOnly) return;
    f->text = text;
    Refresh();
}

// Recomputes what depends on the field texts; it runs at the end of the constructor and after each
// accepted SetText. For the two firm forms it looks up the group account value and derives both
// the account kind and the OK state from it. A firm whose value is "12D" gets "I" and an enabled
// OK; a firm without a value gets " " and a disabled one.
void CoreParamForm::Refresh()
{
    switch (kind_) {
    case CoreParamKind::PrevClose: okEnabled_ = !fields_[0].text.isEmpty(); break;
    case CoreParamKind::AssetGroup:
    case CoreParamKind::KivClear: {
        const QString& firm = fields_[0].text;
        // An empty firm is not looked up and counts as having no value.
        const auto value = sources_.groupAccountValue && !firm.isEmpty() ? sources_.groupAccountValue(firm)
                                                                          : std::optional<QString>();
        fields_[1].text = AccountKindOf(value);
        okEnabled_ = value && !value->isEmpty();
        break;
    }
    default: okEnabled_ = true; break;
    }
}

bool CoreParamForm::CanAccept() const
{
    if (!okEnabled_) return false;
    switch (kind_) {
    case CoreParamKind::AssetGroup: return !fields_[0].text.isEmpty();
    // Refresh leaves OK enabled for this form, so a missing entry is caught only here, when OK is
    // pressed.
    case CoreParamKind::SettlPairGroup: return !fields_[0].text.isEmpty() && !fields_[1].text.isEmpty();
    default: return true;
    }
}

QStringList CoreParamForm::Arguments() const
{
    QStringList args;
    for (const CoreParamField& f : fields_) args << f.text;
    return args;
}

// ---- the frame's handlers ----

bool CheckCoreCommandText(const QString& text)
{
    const std::u16string wide = U16(text);
    // Converts to the narrow code page and back. A character the page lacks does not come back the
    // same, so the comparison fails and the command is refused instead of being sent altered.
    if (NarrowToWide(WideToNarrow(wide)) == wide) return true;
    GetNotifier().MessageBox(u"The command holds characters that cannot be sent:\n" + wide, u"Confirmation",
                             BoxButtons::Ok, BoxIcon::Error);
    return false;
}

CoreCommandUi::CoreCommandUi(QWidget* owner) : owner_(owner) {}

void CoreCommandUi::Install(FeWindow& frame)
{
    for (const AdminCoreCommand& c : AdminCoreCommands()) {
        const unsigned id = c.id;
        // The handler captures this and a copy of the id, so this object must live as long as the
        // frame can call its handlers.
        frame.HandleCommand(id, [this, id] { Run(id); });
    }
    for (unsigned id : {ID_CORE_EXIT, ID_CORE_CONSOLE, ID_CRYPTO_TEST}) frame.HandleCommand(id, [this, id] { Run(id); });
}

// The return value says whether the id is known, not whether a command was sent: a cancelled form
// or a refused text also returns true.
bool CoreCommandUi::Run(unsigned id)
{
    if (id == ID_CORE_EXIT) {
        SendCoreExit(Session());
        return true;
    }
    if (id == ID_CORE_CONSOLE) {
        // A console runner that was set replaces the built-in console; without one the console
        // runs on the current session.
        if (consoleRunner_)
            consoleRunner_(owner_);
        else
            RunCoreCommandConsole(owner_, Session());
        return true;
    }
    if (id == ID_CRYPTO_TEST) {
        RunCryptoTest();
        return true;
    }
    const AdminCoreCommand* command = FindAdminCoreCommand(id);
    if (!command) return false;
    RunCoreCommand(*command);
    return true;
}

void CoreCommandUi::RunCoreCommand(const AdminCoreCommand& command)
{
    QStringList args;
    if (command.params != CoreParamKind::None) {
        // Built at the first command that needs a form and then kept. Sources given through
        // SetSources before that are used instead.
        if (!sources_) sources_ = CoreParamSources::Live();
        CoreParamForm form(command.params, *sources_);
        const auto chosen = formRunner_ ? formRunner_(form, owner_) : RunCoreParamDialog(form, owner_);
        if (!chosen) return; // anything but OK sends nothing
        args = *chosen;
    }
    const QString text = ComposeCoreCommand(command, args);
    if (!CheckCoreCommandText(text)) return;
    ConfirmCoreCommand(text, Session());
}

void CoreCommandUi::RunCryptoTest()
{
    CryptoTestOutcome outcome;
    {
        WaitCursor wait;
        // The scope ends the wait cursor before the result box opens. The leading :: is needed
        // because the member of the same name would otherwise hide the free function.
        outcome = ::RunCryptoTest(Session());
    }
    GetNotifier().MessageBox(U16(outcome.text), U16(QString::fromLatin1(kCryptoTestCaption)), BoxButtons::Ok,
                             BoxIcon::None);
}
