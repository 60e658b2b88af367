/*
 * Edits one instrument record on an admin page and turns it into a request. IssueEditFields holds
 * the record as plain values: Fill loads it from dropped data, Compose converts it to a MsgIssue.
 * CIssueAdminDlg shows that copy, and UpdateData moves values between it and the controls in the
 * direction its argument gives. ComposeBody reads only the copy, so UpdateData(true) has to
 * succeed before it for typed changes to go out. After code changes the copy, UpdateData(false)
 * and EnableDeletedBox bring the page into line with it.
 */
#include "IssueEditor.h"

#include "CFEDataObject.h"
#include "CommonHelpers.h"
#include "Controls.h"
#include "DateTimePicker.h"
#include "EditorForms.h"
#include "FeDialog.h"
#include "GlobalCaches.h"
#include "IssueCache.h"
#include "IssueRow.h"
#include "LookupControls.h"
#include "Notifier.h"
#include "XHandle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>


namespace {

// These ids tie the form table to the page code that looks the controls up. The form table writes
// the issue type combo as a plain 5129, so kIssueTypeControl and that entry must change together.
constexpr int kPrecisionControl = 5504;
constexpr int kFractionControl = 5653;
constexpr int kDeletedControl = 5090;
constexpr int kIssueTypeControl = 5129;
constexpr int kListLogDateControl = 5138;
constexpr int kCutOffDateControl = 5067;
constexpr int kEndOfAuctionControl = 5365;

// An empty time empties its picker.
std::optional<PackedTime> ColumnTime(const CFEDataObject& data, const char* column)
{
    PackedTime t;
    const int c = data.FindColumn(QString::fromLatin1(column));
    // A missing column, a failed read and an empty time all end as no value, so the caller can't
    // tell them apart.
    if (c < 0 || !data.GetTime(c, -1, t) || PackedTimeIsEmpty(t)) return std::nullopt;
    return t;
}

// The same rule as ColumnTime, for a time that comes from a cache row.
std::optional<PackedTime> Picked(const PackedTime& t)
{
    if (PackedTimeIsEmpty(t)) return std::nullopt;
    return t;
}

// The code of an issue-type number; empty when it has none.
QString CodeOf(std::uint32_t number)
{
    // Numbers outside 1 to 14 never reach IssueTypeCode. That includes 255, which
    // IssueTypeNumberOfText gives for an unknown text, so it comes back as an empty code. An
    // XHandle thrown for a number within the range ends the same way.
    if (number < 1 || number > 14) return QString();
    try {
        return IssueTypeCode(number);
    } catch (const XHandle&) {
        return QString();
    }
}

// A blank text counts as 0, and any other text must convert fully or the result is false. The
// trimmed text is kept in a local because utf16() points into it during the conversion.
bool ReadDecimal(std::uint8_t* out, BcdFormat format, const QString& text)
{
    const QString plain = text.trimmed().isEmpty() ? QStringLiteral("0") : text.trimmed();
    return BcdFromTextW(out, format, reinterpret_cast<const char16_t*>(plain.utf16())) == 0;
}

} // namespace

// The position is the number less one: the code of number 3 is at index 2. A number without a code
// still takes its place as an empty string, so later codes don't shift. IssueTypeNumberOfText
// relies on this.
QStringList IssueTypeCodes()
{
    QStringList codes;
    for (std::uint32_t n = 1; n <= 14; ++n) codes << CodeOf(n);
    return codes;
}

// Compares the first 29 characters exactly, with case and blanks counting. A match at index 4
// gives 5, and a text that matches no code gives 255.
std::uint8_t IssueTypeNumberOfText(const QString& text)
{
    const QString code = text.left(29);
    const QStringList codes = IssueTypeCodes();
    const qsizetype i = codes.indexOf(code);
    return i < 0 ? 255 : static_cast<std::uint8_t>(i + 1);
}

// Accepts digits only, after trimming: a sign, a point or an inner blank gives no value. An empty
// text means 0 days, which differs from the missing value of a bad text.
std::optional<std::uint8_t> ReadDeliveryDays(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::uint8_t{0};
    int value = 0;
    for (const QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
        // Tested after each digit, so the value is at most 255 before the next one and can't pass
        // 2559, however long the text is. For "256" it goes 2, 25, 256 and is refused.
        if (value > 255) return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

QString IntegerRangeMessage(int low, int high)
{
    return QStringLiteral("Please enter an integer between %1 and %2.").arg(low).arg(high);
}

// Gives the message for the first text that is too long, in table order, or an empty string when
// all fit. The full name is not in the table, as it is copied as a wide field. The id, the
// decimals and the delivery days are checked where they are read.
QString IssueEditFields::LimitError() const
{
    // The boxes that take typed text (the currencies, listing level and depo accounts) have no
    // length limit of their own; the edits hold no more than their fields, a dropped row neither.
    const struct {
        const char* what; // the field as the page names it, with its verb
        std::size_t bytes;
        // A reference to the member, so the table copies no text and is valid only during this
        // call.
        const QString& text;
    } fields[] = {
        {"The instrument name holds", sizeof(MsgIssue::name), issueName},
        {"The ISIN holds", sizeof(MsgIssue::ISIN), isin},
        {"The currency holds", sizeof(MsgIssue::currency), currency},
        {"The price currency holds", sizeof(MsgIssue::price_currency), priceCurrency},
        {"The settle currency holds", sizeof(MsgIssue::settl_currency), settleCurrency},
        {"The properties hold", sizeof(MsgIssue::properties), properties},
        {"The registration holds", sizeof(MsgIssue::registration_number), registrationNumber},
        {"The listing level holds", sizeof(MsgIssue::lstg), listingLevel},
        {"The depo accounts hold", sizeof(MsgIssue::depo_accounts), depoAccounts},
    };
    // The message names one character less than the field's bytes: a field of 4 bytes is reported
    // as holding at most 3.
    for (const auto& f : fields)
        if (!NarrowFieldFits(f.bytes, f.text))
            return QStringLiteral("%1 at most %2 characters").arg(QLatin1String(f.what)).arg(f.bytes - 1);
    return QString();
}

// Gives no value when the id, a text length, a decimal or the delivery days can't be used, without
// saying which. ComposeBody works out the message. A caller never gets a half-filled body.
std::optional<MsgIssue> IssueEditFields::Compose(char action) const
{
    const std::optional<std::uint32_t> recordId = ReadRecordIdText(id);
    if (!recordId || !LimitError().isEmpty()) return std::nullopt;
    MsgIssue body;
    // Comes before the copies below, because the optional times are written only when set and
    // otherwise keep what this call put there.
    InitMsgIssue(body);
    body.msg_action = action;
    body.id = *recordId;
    CopyNarrowField(body.name, issueName);
    CopyNarrowField(body.properties, properties);
    CopyNarrowField(body.registration_number, registrationNumber);
    CopyNarrowField(body.ISIN, isin);
    CopyWideField(body.full_name, fullName);
    CopyNarrowField(body.currency, currency);
    if (!ReadDecimal(body.nominal.data(), BCD_PRICE, nominal)) return std::nullopt;
    CopyNarrowField(body.price_currency, priceCurrency);
    CopyNarrowField(body.settl_currency, settleCurrency);
    if (!ReadDecimal(body.total_amt.data(), BCD_QUANTITY, totalAmount)) return std::nullopt;
    body.type = typeBits;
    // An unknown or blank type doesn't stop the request: a text that matches no code goes out as
    // 255.
    body.issue_type = IssueTypeNumberOfText(issueType);
    if (endOfAuction) {
        body.end_ipo = *endOfAuction;
        // The centiseconds are cleared, so the auction end goes out in whole seconds.
        body.end_ipo.centisecond = 0;
    }
    body.prec = static_cast<std::uint8_t>(precision);
    body.frac = static_cast<std::int8_t>(fraction);
    if (listLogDate) body.listlogdate = *listLogDate;
    if (cutOffDate) body.cutoffdate = *cutOffDate;
    const std::optional<std::uint8_t> days = ReadDeliveryDays(deliveryDays);
    if (!days) return std::nullopt;
    body.delivery_days = *days;
    // The flag travels as a character: '*' for a deleted instrument, a blank for a live one. Fill
    // does the reverse, but takes anything other than a blank as deleted.
    body.deleted = deleted ? '*' : ' ';
    CopyNarrowField(body.depo_accounts, depoAccounts);
    CopyNarrowField(body.lstg, listingLevel);
    return body;
}

void IssueEditFields::Clear()
{
    for (QString* s : {&id, &issueName, &fullName, &isin, &nominal, &deliveryDays, &properties, &registrationNumber,
                       &totalAmount, &currency, &priceCurrency, &settleCurrency, &issueType, &listingLevel, &depoAccounts})
        s->clear();
    typeBits = 0;
    deleted = 0;
    // A cleared page starts with the default price precision, not 0, so the precision box still
    // holds a number that UpdateData can read.
    precision = GetDefaultPricePrecision();
    fraction = 0;
    listLogDate.reset();
    cutOffDate.reset();
}

// Takes data in two ways. A row of the Issue table is read column by column; anything else needs
// only an issue_name, which is looked up in theIssueCache. False means the name was empty, the
// cache was absent or the fetch failed, and no field has changed. badIssueType is only ever set to
// true, so the caller must start it as false.
bool IssueEditFields::Fill(const CFEDataObject& data, bool* badIssueType)
{
    if (data.tableName == QLatin1String("Issue") && data.classTag.isEmpty()) {
        // Without an id column the id is empty rather than "0", so a missing id doesn't look like
        // a real record number.
        id = data.FindColumn(QStringLiteral("id")) >= 0 ? QString::number(DroppedColumnNumber(data, "id")) : QString();
        issueName = DroppedColumnText(data, "issue_name");
        isin = DroppedColumnText(data, "ISIN");
        fullName = DroppedColumnText(data, "full_name");
        currency = DroppedColumnText(data, "currency");
        deliveryDays = DroppedColumnText(data, "delivery_days");
        properties = DroppedColumnText(data, "properties");
        registrationNumber = DroppedColumnText(data, "registration_number");
        priceCurrency = DroppedColumnText(data, "price_currency");
        settleCurrency = DroppedColumnText(data, "settle_currency");
        depoAccounts = DroppedColumnText(data, "depo_accounts");
        listingLevel = DroppedColumnText(data, "lstg");
        // Both are emptied first because the reads below are skipped when the column is missing,
        // and the old amounts would otherwise stay.
        nominal.clear();
        totalAmount.clear();
        const int n = data.FindColumn(QStringLiteral("nominal"));
        if (n >= 0) data.GetDecimalText(n, -1, nominal, 5, true);
        const int t = data.FindColumn(QStringLiteral("total_amt"));
        if (t >= 0) data.GetDecimalText(t, -1, totalAmount, 0, false);
        // Only a single blank is a live instrument.
        deleted = DroppedColumnText(data, "deleted") == QLatin1String(" ") ? 0 : 1;
        typeBits = DroppedColumnNumber(data, "type");
        const QString code = CodeOf(DroppedColumnNumber(data, "issue_type"));
        // A type number without a code leaves the previous type text in place and only raises the
        // flag. The cache path below differs: there the text becomes empty and no flag is raised.
        if (code.isEmpty()) {
            if (badIssueType) *badIssueType = true;
        } else {
            issueType = code;
        }
        listLogDate = ColumnTime(data, "listlogdate");
        cutOffDate = ColumnTime(data, "cutoffdate");
        endOfAuction = ColumnTime(data, "end_ipo");
        precision = static_cast<int>(DroppedColumnNumber(data, "prec"));
        // The step through a signed 32-bit number restores a negative fraction: 4294967295 becomes
        // -1.
        fraction = static_cast<int>(static_cast<std::int32_t>(DroppedColumnNumber(data, "frac")));
        return true;
    }
    IssueRow row(DroppedColumnText(data, "issue_name"));
    if (row.name.isEmpty() || !theIssueCache || !row.FetchFrom(theIssueCache)) return false;
    id = QString::number(row.id);
    issueName = row.name;
    isin = row.ISIN;
    fullName = row.full_name;
    currency = row.currency;
    deliveryDays = QString::number(row.delivery_days);
    properties = row.properties;
    registrationNumber = row.registration_number;
    priceCurrency = row.price_currency;
    // The instrument's own settle currency: a text kept from the page (empty after Clear, or
    // another instrument's) would go out with the next Update and replace it.
    settleCurrency = row.settl_currency;
    depoAccounts = row.depo_accounts;
    listingLevel = row.lstg;
    nominal = QString::fromStdString(row.nominal.ToText(4, true));
    totalAmount = QString::fromStdString(row.total_amt.ToText(0, false));
    deleted = row.deleted == ' ' ? 0 : 1;
    typeBits = row.type;
    issueType = CodeOf(static_cast<std::uint32_t>(row.issue_type));
    listLogDate = Picked(row.listlogdate);
    cutOffDate = Picked(row.cutoffdate);
    endOfAuction = Picked(row.end_ipo);
    precision = row.GetPrecision();
    fraction = row.frac;
    return true;
}

// ---- CIssueAdminDlg --------------------------------------------------------------------------------

namespace {

// Builds the controls for the page's template; CreatePage registers it. The type check boxes come
// from kIssueTypeBoxes, the table UpdateData also walks, so a new entry there gets both its box
// and its bit handling.
bool BuildIssueForm(QWidget* d)
{
    std::vector<EditorFormField> fields = {
        {1013, QStringLiteral("Id")},
        {5219, QStringLiteral("Instrument"), EditorFormField::Edit, 7},
        {5119, QStringLiteral("Full name"), EditorFormField::Edit, 255},
        {5126, QStringLiteral("ISIN"), EditorFormField::Edit, 12},
        {5129, QStringLiteral("Type"), EditorFormField::Combo},
        {5082, QStringLiteral("Currency"), EditorFormField::Lookup},
        {5173, QStringLiteral("Price currency"), EditorFormField::Lookup},
        {5174, QStringLiteral("Settle currency"), EditorFormField::Lookup},
        {5162, QStringLiteral("Nominal")},
        {5210, QStringLiteral("Total amount")},
        {5190, QStringLiteral("Delivery days")},
        {kPrecisionControl, QStringLiteral("Precision")},
        {kFractionControl, QStringLiteral("Fraction")},
        {5178, QStringLiteral("Properties"), EditorFormField::Edit, 255},
        {5181, QStringLiteral("Registration"), EditorFormField::Edit, 31},
        {5139, QStringLiteral("Listing level"), EditorFormField::Combo},
        {5099, QStringLiteral("Depo accounts"), EditorFormField::Combo},
        {kListLogDateControl, QStringLiteral("Listing date"), EditorFormField::Date},
        {kCutOffDateControl, QStringLiteral("Cut-off date"), EditorFormField::Date},
        {kEndOfAuctionControl, QStringLiteral("End of auction"), EditorFormField::DateTime},
    };
    for (const IssueTypeBox& box : kIssueTypeBoxes)
        fields.push_back({box.control, QString::fromLatin1(box.name), EditorFormField::Check});
    fields.push_back({kDeletedControl, QStringLiteral("Deleted"), EditorFormField::Check});
    // The standard OK and Cancel buttons serve here as "New" and "Clear".
    if (!BuildEditorForm(d, fields,
                         {{kEditorOkButton, QStringLiteral("New")},
                          {kEditorUpdateButton, QStringLiteral("Update")},
                          {kEditorDeleteButton, QStringLiteral("Delete")},
                          {kEditorCancelButton, QStringLiteral("Clear")}}))
        return false;
    // Tool tips are set last because the check boxes exist only once the form has been built.
    for (const IssueTypeBox& box : kIssueTypeBoxes)
        if (auto* check = GetDlgItemAs<QCheckBox>(d, box.control)) check->setToolTip(QString::fromLatin1(box.tip));
    return true;
}

} // namespace

CIssueAdminDlg::CIssueAdminDlg(QWidget* parent) : CAdminEditorDlg(parent) {}

bool CIssueAdminDlg::CreatePage(QWidget* strip)
{
    // The form is registered once and shared, so a second page finds it already there.
    if (!HasDialogForm(kIssueTemplate)) RegisterDialogForm(kIssueTemplate, BuildIssueForm);
    if (!BuildPage(kIssueTemplate, strip)) return false;
    BindText(1013, &fields_.id);
    BindText(5219, &fields_.issueName);
    BindText(5119, &fields_.fullName);
    BindText(5126, &fields_.isin);
    BindText(5162, &fields_.nominal);
    BindText(5190, &fields_.deliveryDays);
    BindText(5178, &fields_.properties);
    BindText(5181, &fields_.registrationNumber);
    BindText(5210, &fields_.totalAmount);
    BindText(5082, &fields_.currency);
    BindText(5173, &fields_.priceCurrency);
    BindText(5174, &fields_.settleCurrency);
    BindText(kIssueTypeControl, &fields_.issueType);
    BindText(5139, &fields_.listingLevel);
    BindText(5099, &fields_.depoAccounts);
    BindCheck(kDeletedControl, &fields_.deleted);
    // The replaced combos take over the old control ids, so the numbers bound above still name
    // them.
    MakeLookupLists();
    if (auto* types = GetDlgItemAs<QComboBox>(this, kIssueTypeControl)) {
        // With the blank item at index 0, the code of number n sits at index n. The page still
        // works by the text, not by the index.
        types->addItem(QStringLiteral(" "));
        types->addItems(IssueTypeCodes());
    }
    ConnectButtons(true);
    fields_.Clear();
    UpdateData(false);
    EnableDeletedBox();
    return true;
}

// Swaps two plain combos for ones filled from a list. depoAccounts_ is a member because the combo
// is given a bare pointer to the list, which has to live as long as the combo uses it.
void CIssueAdminDlg::MakeLookupLists()
{
    depoAccounts_ = std::make_unique<CRegistryNameList>("bl_group_accounts_D");
    const struct {
        int control;
        DSTableBase* list;
        bool emptyItem;
    } lists[] = {{5139, theListCache, false}, {5099, depoAccounts_.get(), true}};
    for (const auto& l : lists) {
        QWidget* old = GetDlgItem(this, l.control);
        // When the control or its list is missing, the plain combo from the form stays in use.
        if (!old || !l.list) continue;
        auto* combo = new LookupComboBox(l.list, 0, -1, this);
        combo->SetAddEmptyItem(l.emptyItem);
        MakeKeepingCombo(combo);
        combo->Refill();
        SetControlId(combo, l.control);
        combo->setToolTip(old->toolTip());
        combo->setGeometry(old->geometry());
        // replaceWidget hands back the old layout item, which the caller then owns, hence the
        // delete. It doesn't delete the old widget. The recursive option finds the combo in nested
        // layouts too.
        if (layout()) delete layout()->replaceWidget(old, combo, Qt::FindChildrenRecursively);
        // Must run while the old combo still exists: the new one is placed right after it in the
        // tab order and takes its place when it is deleted.
        QWidget::setTabOrder(old, combo);
        delete old;
    }
}

// The base class moves the bound texts and the deleted flag; this override adds the numbers, type
// bits and dates. When reading, a precision or fraction that isn't a number stops the call before
// any field is written, so the copy stays as it was. Writing to the controls checks nothing and
// returns true.
bool CIssueAdminDlg::UpdateData(bool saveAndValidate)
{
    auto* precision = GetDlgItemAs<QLineEdit>(this, kPrecisionControl);
    auto* fraction = GetDlgItemAs<QLineEdit>(this, kFractionControl);
    auto* listLog = dynamic_cast<CDTPicker*>(GetDlgItem(this, kListLogDateControl));
    auto* cutOff = dynamic_cast<CDTPicker*>(GetDlgItem(this, kCutOffDateControl));
    auto* endIpo = dynamic_cast<CDTPicker*>(GetDlgItem(this, kEndOfAuctionControl));
    if (saveAndValidate) {
        bool ok = false;
        const int prec = precision ? precision->text().trimmed().toInt(&ok) : fields_.precision;
        // Without a precision control the stored value is used, but it still has to lie between 0
        // and 16.
        if ((precision && !ok) || prec < 0 || prec > 16) {
            GetNotifier().MessageBox(IntegerRangeMessage(0, 16).toStdU16String(), u"", BoxButtons::Ok, BoxIcon::Warning);
            if (precision) precision->setFocus();
            return false;
        }
        const int frac = fraction ? fraction->text().trimmed().toInt(&ok) : fields_.fraction;
        if (fraction && !ok) {
            GetNotifier().MessageBox(IntegerRangeMessage(-128, 127).toStdU16String(), u"", BoxButtons::Ok, BoxIcon::Warning);
            return false;
        }
        fields_.precision = prec;
        fields_.fraction = frac;
        CAdminEditorDlg::UpdateData(true);
        // The boxes set their own bits; the bits without a box stay as taken.
        fields_.typeBits &= ~kIssueTypeBoxBits;
        // For example, with box bits 0101 and stored bits 1101, the mask above leaves 1000; if
        // only the box for 0001 is checked, the result is 1001.
        for (const IssueTypeBox& box : kIssueTypeBoxes)
            if (auto* check = GetDlgItemAs<QCheckBox>(this, box.control); check && check->isChecked())
                fields_.typeBits |= box.bit;
        if (listLog) fields_.listLogDate = listLog->GetValue();
        if (cutOff) fields_.cutOffDate = cutOff->GetValue();
        if (endIpo) fields_.endOfAuction = endIpo->GetValue();
        return true;
    }
    CAdminEditorDlg::UpdateData(false);
    if (precision) precision->setText(QString::number(fields_.precision));
    if (fraction) fraction->setText(QString::number(fields_.fraction));
    for (const IssueTypeBox& box : kIssueTypeBoxes)
        if (auto* check = GetDlgItemAs<QCheckBox>(this, box.control)) check->setChecked((fields_.typeBits & box.bit) != 0);
    if (listLog) listLog->SetValue(fields_.listLogDate);
    if (cutOff) cutOff->SetValue(fields_.cutOffDate);
    if (endIpo) endIpo->SetValue(fields_.endOfAuction);
    return true;
}

// The checks run from the most specific to the most general, so each failure gets its own message.
// Compose repeats the first two but would report them only as a missing value.
bool CIssueAdminDlg::ComposeBody(char action, MsgRecord& record, CommServMsg& request)
{
    // A text longer than its field is refused with what the field holds: cut on the way out, it
    // would be stored as another text than the one typed ("XDEP" as "XDE").
    if (const QString limit = fields_.LimitError(); !limit.isEmpty()) {
        ComposeFailed(limit);
        return false;
    }
    if (!ReadDeliveryDays(fields_.deliveryDays)) {
        ComposeFailed(QString::fromLatin1(kIssueBadDeliveryDaysText));
        return false;
    }
    // Lengths and delivery days have already passed, so a missing body can only mean a bad id or a
    // bad decimal. Reading the id again tells the two apart.
    const std::optional<MsgIssue> body = fields_.Compose(action);
    if (!body) {
        // The id, or a decimal text that does not read: nothing is sent as a made-up zero.
        ComposeFailed(QString::fromLatin1(ReadRecordIdText(fields_.id) ? kIssueBadNumberText : kEditorBadIdText));
        return false;
    }
    if (!ComposeEditorRequest(kIssueRequestType, *body, EditorBackServAddress(), record, request)) {
        ComposeFailed(QString::fromLatin1(kRequestSendFailedText));
        return false;
    }
    return true;
}

// Returns 1 when the dropped data was taken and 0 when not. It calls the base UpdateData, which
// skips this page's precision check, so a half-typed precision doesn't block a drop.
int CIssueAdminDlg::ConsumeData(CFEDataObject& data, int, int)
{
    SetStatus(QString(), false);
    // What the page shows now is what the fields the fill does not name keep.
    CAdminEditorDlg::UpdateData(true);
    bool badIssueType = false;
    if (!fields_.Fill(data, &badIssueType)) return 0;
    // A bad type is reported but doesn't undo the drop: the other fields are already filled and
    // are shown next.
    if (badIssueType)
        GetNotifier().MessageBox(u"Invalid data parameter.", u"Invalid issue type", BoxButtons::Ok, BoxIcon::None);
    UpdateData(false);
    EnableDeletedBox();
    setFocus();
    return 1;
}

// Resets the page without closing it. The fields change first because UpdateData(false) and
// EnableDeletedBox both read them.
void CIssueAdminDlg::OnCancel()
{
    fields_.Clear();
    SetStatus(QString(), false);
    UpdateData(false);
    EnableDeletedBox();
}

// The box can be used only when the loaded record is deleted, so it can take the mark off but not
// put it on a live instrument. It goes by the stored flag, not the box, so call it after each load
// or reset.
void CIssueAdminDlg::EnableDeletedBox()
{
    if (auto* box = GetDlgItemAs<QWidget>(this, kDeletedControl)) box->setEnabled(fields_.deleted != 0);
}
