#pragma once
// What the Trade Report and Repo Report pages share: the look-ups they read the program's tables
// through, the controls both show (instrument, contra, customer, issue code, days, dates, memo,
// reply, status and the six buttons), the watch of the shown report, the issue-code list of the
// customer's account, the send cycle and printing. Each page adds its own values, states and
// access table.
#include "FeDialog.h"
#include "FirmRow.h"
#include "IssueRow.h"
#include "OrderLookups.h"
#include "ReportTradeCaches.h"
#include "SendRequest.h"
#include "TradeReportForm.h"

#include "CommServ.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

class AssetByAccountCache;
class CReportItem;
class NumericEdit;
class QColor;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// What the pages read from the program's tables (tests replace them).
struct TradeReportLookups : TradingLookups {
    std::function<QStringList()> issues;
    std::function<QStringList()> firms;
    std::function<QStringList()> currencies;
    // The schema list for an instrument traded signed or not, and its listing level.
    std::function<QStringList(bool isSigned, const QString& lstg)> schemas;
    // The settlement days of a schema: the first depository item beginning with its first letter.
    std::function<QString(const QString& schema)> schemaDays;
    // The customers offered: the settlement pairs of the firm for the instrument's depository
    // accounts and settlement currency (as the customers filter admits them, by instrument).
    std::function<QStringList(const QString& depo, const QString& settlCurrency, const QString& issue)> customers;
    // The default customer of the instrument (the customers filter store).
    std::function<QString(const QString& depo, const QString& issue)> defaultCustomer;
    std::function<PackedTime()> serverNow;
    // A settlement pair of the firm by code.
    struct Pair {
        QString currency, bankAccounts, depoCode, depoNum, bankCode, bankNum;
    };
    std::function<std::optional<Pair>(const QString& code)> pair;
    // The firm's asset row of a type ('I' instrument with account code "AR1", 'M' money) on an
    // account: its row id and free amount.
    struct Asset {
        std::uint32_t id = 0;
        QString free;
    };
    std::function<std::optional<Asset>(char type, const QString& name, const QString& code, const QString& num)> asset;
    // The accrued interest of a bond for a delivery day (16.5), empty when none is known.
    std::function<QString(std::uint32_t issueId, const PackedTime& delivery)> accrued;
    // The currency (or "a,b" list) of a pay-condition letter.
    std::function<QString(const QString& letter)> payCurrency;
    static TradeReportLookups Live();
};

// The beep of a failed request (kind 16 to the voice program).
void TradeReportFailureBeep();
// A chat with the contra of a report needs the communications page of the lower strip.
bool CanChatWithContra();
// Opens the communications page from the page's main window and chooses the contra there.
bool OpenChatWithContra(QWidget* page, const QString& contra);

// What tells one report page from the other to the framework.
struct ReportPageKind {
    std::uint16_t command = 0;
    const char* title = "";
    const char* settingsKey = "";
    QSize size;
    const DropAcceptEntry* accept = nullptr; // what may be pasted or dropped
    int errorState = 0;                      // after a failed check or send
    int printOffState = 0;                   // the print command is off in this state
    int maxDays = 0;                         // the days spinner's range
    const char* editCaption = "";            // button 1006
};

class CReportPageDlg : public CFECurDlg {
public:
    CReportPageDlg(const ReportPageKind& kind, QWidget* parent, DSConnectionManager& manager);
    ~CReportPageDlg() override;

    std::uint16_t GetCommandId() override { return kind_.command; }
    QString GetTitle() override { return QString::fromLatin1(kind_.title); }
    QString GetSettingsKey() override { return QString::fromLatin1(kind_.settingsKey); }
    QSize GetPreferredSize() override { return kind_.size; }
    const DropAcceptEntry* GetAcceptTable() override { return kind_.accept; }

    void SetLookups(TradeReportLookups lookups) { lookups_ = std::move(lookups); }
    void SetSession(CommServSession* session) { session_ = session; }

    virtual void OnReject() = 0;
    virtual void OnEdit() = 0;
    // The watched report changed: the page reloads it (its reply kept unless the change has a
    // text of its own).
    void OnRowChanged(std::intptr_t change);
    // The lines the report is printed with.
    virtual QStringList PrintLines() const = 0;
    virtual void Refresh() = 0;

    // An instrument chosen in the list: the default customer of it, then a refresh.
    void OnIssueChange();
    // The customer typed or chosen: the form follows, the caret stays.
    void OnCustomerEdit(const QString& text);
    // The customer box left after typing: the typed customer is taken as a picked one.
    void OnCustomerTyped();
    // Print (5175, 57607): the report to the export file and the printer as [Print] says.
    void OnPrint();
    // Chat with the contra (5072): the communications page opens with the contra chosen.
    void OnChatContra();

    // Pasted and dropped data is taken when it names no instrument or a known one that is not
    // auctioned (InstrumentOfData says which).
    bool MatchData(const DataTransferObject* source, int keyState, int x, int y) override;

    // Reads the controls into the form, and the form (after a refresh) into the controls.
    void ReadControls() { UpdateData(true); }
    void UpdateForm();
    void SetState(int state);

    int State() const { return state_; }
    int PreviousState() const { return previous_; }
    ReportWatchCache& Watch() { return *watch_; }
    // The asset codes of the customer's depository account that the issue-code list offers.
    AssetByAccountCache& IssueCodes() { return *issueCodes_; }
    QLabel* ReplyLabel() const { return reply_; }
    QLabel* StatusLabel() const { return status_; }

protected:
    // Enter in the instrument box takes the instrument (the box's own answer) and submits nothing.
    void keyPressEvent(QKeyEvent* e) override;
    // Tab out of the instrument box takes the instrument first, so the fields it enables (contra,
    // customer) are in the Tab order when the focus moves on.
    bool focusNextPrevChild(bool next) override;
    // The values both pages keep.
    virtual ReportForm& Common() = 0;
    const ReportForm& Common() const { return const_cast<CReportPageDlg*>(this)->Common(); }
    virtual void ShowStatus() = 0;
    virtual void ApplyAccess() = 0;
    // Loads the watched report row; its state, or -1 when the page does not take the row.
    virtual int LoadWatchedRow(const CReportItem& row) = 0;
    // What the page says of a change of state it has just followed, empty for nothing.
    virtual QString StatusChangeText() const { return QString(); }
    // A change of another row the page watches (UM_ROWCHANGED from a cache other than the report's).
    virtual void OnOtherRowChanged(std::uintptr_t) {}
    // Called before the refresh of a newly chosen instrument.
    virtual void OnInstrumentChosen() {}
    // The customer was changed by typing.
    virtual void OnCustomerChanged() {}
    // The instrument named by pasted or dropped data: empty for none, nullopt to refuse the data.
    virtual std::optional<QString> InstrumentOfData(const CFEDataObject& data) const;
    // The text the print goes out under.
    virtual QString PrintKind() const { return QStringLiteral("Trade"); }

    // Controls of the pages, each with its control id.
    QComboBox* MakeCombo(int id, bool editable = true);
    NumericEdit* MakeNumeric(int id, int decimals, int maxDigits, bool readOnly);
    QLabel* MakeText(int id);
    QLineEdit* MakeLine(int id, int maxLength, bool readOnly);
    // Makes the shared controls and wires them; the page lays them out, the rows both pages show
    // alike through the two Place calls.
    void BuildSharedControls();
    // Status and transaction # on row 0; instrument, contra, and customer with issue code from row.
    void PlaceNamedRows(QGridLayout* grid, int row);
    // A row of two labelled controls: the left one in columns 0 and 1, the right one in 3 and 4.
    void PlacePair(QGridLayout* grid, int row, const char* leftLabel, QWidget* left, const char* rightLabel,
                   QWidget* right);
    // Memo on memoRow, the reply on replyRow, the buttons under it.
    void PlaceClosingRows(QGridLayout* grid, int memoRow, int replyRow);

    // Moves the shared values between the form and the controls (the page's UpdateData calls it).
    void ExchangeShared(bool save);
    // Steps every refresh shares: the watch follows the transaction #, the instrument is looked up
    // again when its name changed, and the full names.
    void RefreshNames();
    // The instrument, contra (with "CS" unless the instrument is traded signed) and customer lists.
    void FillSharedLists();
    // The issue-code list by its access entry: not enabled, it holds only the present code; enabled
    // on a purchase the code is cleared; otherwise it offers the asset codes of the customer's
    // account for the instrument and, when those changed and the code is empty or the instrument
    // has no account choice (0x200), takes the first. " " is offered with schema "T+N".
    void RefreshIssueCodes(bool enabled, bool offerBlank);
    // The Tab key's order through the page, in the order given, from the page's first control on
    // (the shared controls are made before the page's own, so creation gives another order).
    void ChainTabOrder(std::initializer_list<QWidget*> order);
    // Applies access entries to controls: 0 read-only, 1 writable, 2 enabled, 3 disabled, 5 hidden.
    static void ApplyEntries(QWidget* const* controls, const int* entries, int count);
    // The status text on the side's colour (purchase blue, sale red).
    void PaintStatus(const QString& text, const QColor& textColor);
    // Sends with a letter and moves to next, or to the error state when the send fails.
    void Perform(char letter, int next);
    // The instrument, own firm and contra firm of the request; false with "Error: Issue/Firm not
    // found" (and a beep) when the tables do not know one.
    bool ResolveParties(TradeReportParties& parties);
    // Sends under the wait cursor; the reply text goes to the form, a failure beeps.
    RequestOutcome Deliver(const std::function<RequestOutcome(CommServSession&)>& send);
    std::optional<IssueRow> LookupIssue(const QString& name) const;
    QString DefaultCustomer(const std::optional<IssueRow>& issue) const;
    QString LoginFirm() const;
    // Refreshes and answers 0: the data was refused.
    int Refuse();
    static void SetComboText(QComboBox* combo, const QString& text);
    // Sets the items when they differ, keeping the shown text.
    static void Refill(QComboBox* combo, const QStringList& items);

    const ReportPageKind kind_;
    int state_ = 0;
    int previous_ = 0;
    bool guard_ = true; // cleared while values move between form and controls
    TradeReportLookups lookups_;
    CommServSession* session_ = nullptr;
    std::unique_ptr<ReportWatchCache> watch_;
    std::unique_ptr<AssetByAccountCache> issueCodes_;
    QString issueCodesFor_[2]; // the instrument and customer the issue codes were read for
    std::optional<IssueRow> issue_;

    QComboBox* issueCombo_ = nullptr;
    QLabel* issueFull_ = nullptr;
    QComboBox* contra_ = nullptr;
    QLabel* contraFull_ = nullptr;
    QComboBox* customer_ = nullptr;
    QComboBox* issueCode_ = nullptr;
    QLineEdit* moment_ = nullptr;
    QLineEdit* transaction_ = nullptr;
    QLineEdit* days_ = nullptr;
    QSpinBox* spin_ = nullptr;
    QLabel* settlement_ = nullptr;
    QLineEdit* memo_ = nullptr;
    QLabel* reply_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* rejectButton_ = nullptr;
    QPushButton* chat_ = nullptr;
    QPushButton* print_ = nullptr;
    QPushButton* cancel_ = nullptr;

private:
    // Fills the issue-code list from the account cache (UM_NOTIFY of the cache, and each refresh).
    QStringList FillIssueCodes(bool offerBlank);
};
