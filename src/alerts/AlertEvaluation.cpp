/*
 * Turns incoming instrument, news and quote rows into fired alerts. Each evaluation function holds
 * the Definitions lock, skips disabled definitions and those of other kinds, tests the name
 * selections and what the row reports, then passes a filled-in copy of the matching definition to
 * FireAlert. CheckPrice first writes its results into the definition, from which EvaluateIssueRow
 * takes the copy; the quote path leaves the definition untouched. Level and gain/loss definitions
 * are switched off by their first alert, while the others stay enabled and can fire again on the
 * next row.
 */
#include "AlertEvaluation.h"

#include "AlertFiring.h"
#include "AlertTables.h"
#include "AlertsDataEnv.h"
#include "NumericEdit.h"

namespace {

// Mode 0: the text is the name; mode 1: one member is the name; exact comparisons; other modes
// match nothing.
bool SelectionMatches(const FilterSelection& s, const QString& name)
{
    if (s.mode == FilterSelection::Single) return s.text == name;
    if (s.mode == FilterSelection::Group) return s.items.contains(name, Qt::CaseSensitive);
    return false;
}

// A zero format means that the row carries no figure, and gives an empty text instead of a
// conversion.
QString DecimalText(const BcdValue& value, BcdFormat format)
{
    if (!format) return QString();
    return QString::fromStdString(BcdToString(value.data(), format, -1));
}

// A price, quantity or amount as the program shows every figure ("1 234 567.5"), whatever the
// locale: the cards, the log and the order dialogs they open read alike.
QString ShownNumber(const QString& plain) { return ProgramNumberText(plain); }

// Both parts are padded to two digits, so hour 9 and minute 5 give "09:05".
QString HourMinute(const PackedTime& t)
{
    return QStringLiteral("%1:%2")
        .arg(t.hour, 2, 10, QLatin1Char('0'))
        .arg(t.minute, 2, 10, QLatin1Char('0'));
}

// Width and format are both plain integers side by side, so swapping them still compiles; keep the
// order width, format, background.
AlertCardLine Cell(std::int32_t width, std::int32_t format, std::uint32_t background, const QString& text,
                   std::uint32_t color = AlertCardLine::Black)
{
    AlertCardLine c;
    c.WidthPercent = width;
    c.Format = format;
    c.Background = background;
    c.TextColor = color;
    c.Text = text;
    return c;
}

constexpr auto C = AlertCardLine::Centred;
constexpr auto L = AlertCardLine::Left;
constexpr auto H = AlertCardLine::Heading;
constexpr auto V = AlertCardLine::Value;

// A value without a format counts as zero, and its digits are then not read.
bool IsZero(const BcdValue& v, BcdFormat f) { return !f || BcdIsZero(v.data(), f); }

} // namespace

// ---- texts --------------------------------------------------------------------------------------

QString AlertPriceName(std::int32_t mask)
{
    // The bits join in a fixed order: bid and ask together give "Best Bid OR Ask price", and a
    // mask with none of the three bits gives "Best price".
    QString text = QStringLiteral("Best ");
    bool appended = false;
    if (mask & CAlertItem::BidPrice) {
        text += QStringLiteral("Bid ");
        appended = true;
    }
    if (mask & CAlertItem::AskPrice) {
        if (appended) text += QStringLiteral("OR ");
        text += QStringLiteral("Ask ");
        appended = true;
    }
    // Last trade alone replaces the whole text, so "Best " disappears and the result is "Last
    // trade price"; after a bid or ask it is joined on, as in "Best Bid OR Last trade price".
    if (mask & CAlertItem::LastTradePrice) {
        if (appended) text += QStringLiteral("OR Last trade ");
        else text = QStringLiteral("Last trade ");
    }
    return text + QStringLiteral("price");
}

QString AlertReferenceText(const AlertLevel& level)
{
    // Only the last trade, current bid and current ask show the base price; the other references
    // are named without a figure.
    const QString base = QStringLiteral(" (") + ShownNumber(level.BasePrice) + QStringLiteral(")");
    switch (level.Reference) {
    case AlertLevel::LastTrade: return QStringLiteral("Last Trade") + base;
    case AlertLevel::High: return QStringLiteral("High");
    case AlertLevel::Low: return QStringLiteral("Low");
    case AlertLevel::Open: return QStringLiteral("Open");
    case AlertLevel::Close: return QStringLiteral("Close");
    case AlertLevel::CurrentBid: return QStringLiteral("Current Bid") + base;
    case AlertLevel::CurrentAsk: return QStringLiteral("Current Ask") + base;
    default: return QStringLiteral("Unknown ");
    }
}

// A percent level of 5 against a last trade of 100 reads "more than 5% compared to Last Trade
// (100) ". The currency appears only for levels that are not percentages, and the trailing space
// is part of the text.
QString AlertLevelText(const AlertLevel& level)
{
    QString text = QStringLiteral("more than ") + ShownNumber(level.Value);
    text += level.IsPercent ? QStringLiteral("%") : QStringLiteral(" ") + level.Currency;
    return text + QStringLiteral(" compared to ") + AlertReferenceText(level) + QStringLiteral(" ");
}

bool FindWholeWord(const QString& text, const QString& word)
{
    // An empty word would be found at position 0, so it is refused before the search.
    if (word.isEmpty()) return false;
    const qsizetype at = text.indexOf(word, 0, Qt::CaseSensitive);
    if (at < 0) return false;
    const qsizetype end = at + word.size();
    // The position tests come first so that the neighbouring character is read only where one
    // exists: none before position 0 and none after the end of the text.
    const bool startOk = at == 0 || !text[at - 1].isLetterOrNumber();
    const bool endOk = end == text.size() || !text[end].isLetterOrNumber();
    return startOk && endOk;
}

// ---- instrument rows (kinds 1, 2, 5) ------------------------------------------------------------

bool CAlertItem::CheckPrice(std::int32_t d, const AlertPriceSnapshot& s, const AlertIssueRow& row)
{
    // Enabled is tested here as well as in EvaluateIssueRow because that function may clear it
    // between two sides of the same row.
    if (!Enabled || !(d & PriceMask)) return false;
    if (Type != PriceChange && Type != PriceLevel && Type != GainLoss) return false;
    // Only a side marked as moved up or down can fire; with any other mark the price is not even
    // compared.
    if (s.changeMark != 'U' && s.changeMark != 'D') return false;
    const bool up = s.changeMark == 'U';
    const BcdFormat f = s.priceFormat;
    if (!f) return false;
    // The threshold is computed in the price's own format, so both operands of the comparison
    // share it. Reaching the threshold exactly counts: with a threshold of 100, a rise to 100
    // fires and so does a fall to 100. A level that cannot be computed is not reached.
    auto reaches = [&](const AlertLevel& level, int direction) {
        BcdValue value;
        if (!level.Compute(value, f, direction)) return false;
        const int c = BcdCompare(s.price.data(), f, value.data(), f);
        return up ? c >= 0 : c <= 0;
    };
    switch (Type) {
    case PriceLevel:
        // The direction of the move picks the level, so a rising price is never held against
        // DropLevel. A price level passes direction 0 to Compute, while gain/loss below passes +1
        // or -1.
        if (up ? !reaches(RiseLevel, 0) : !reaches(DropLevel, 0)) return false;
        ImageId = up ? 1172 : 1174;
        MaskId = up ? 1173 : 1175;
        break;
    case PriceChange:
        ImageId = up ? 1176 : 1178;
        MaskId = up ? 1177 : 1179;
        break;
    default: // GainLoss
        if (up ? !reaches(RiseLevel, +1) : !reaches(DropLevel, -1)) return false;
        ImageId = up ? 1180 : 1182;
        MaskId = up ? 1181 : 1183;
        break;
    }
    Rising = up ? 1 : 0;
    Title = row.name;
    TitleColor = 0;
    Lines.clear();
    FiredTime = s.changeTime;
    Message = AlertPriceName(d) + QStringLiteral(" ") + row.name;
    // A zero price comes before the other wordings, so a fall to zero reads "was withdrawn" even
    // for a gain/loss definition.
    if (IsZero(s.price, f)) Message += QStringLiteral(" was withdrawn");
    else if (Type != GainLoss) Message += up ? QStringLiteral(" rose") : QStringLiteral(" decreased");
    else if (up) Message += QStringLiteral(" gained ") + AlertLevelText(RiseLevel);
    else Message += QStringLiteral(" lost ") + AlertLevelText(DropLevel);
    Price = ShownNumber(DecimalText(s.price, f));
    Currency = row.priceCurrency;
    Quantity = ShownNumber(DecimalText(s.quantity, s.quantityFormat));
    RowId = static_cast<std::int32_t>(row.id);
    PriceKind = d;
    // The three headings and the three values repeat the widths 40, 20 and 0, which keeps each
    // value in line with its heading; change them in pairs.
    Lines = {
        Cell(10, C, H, HourMinute(s.changeTime)),
        Cell(0, L, V, Message),
        Cell(40, C, H, AlertPriceName(d)),
        Cell(20, C, H, QStringLiteral("Currency")),
        Cell(0, C, H, QStringLiteral("Quantity")),
        Cell(40, C, V, Price, AlertCardLine::Red),
        Cell(20, C, V, Currency),
        Cell(0, C, V, Quantity),
    };
    return true;
}

void EvaluateIssueRow(CAlertsDataEnv& env, const AlertIssueRow& row)
{
    AlertsEnvLock hold(env.Definitions);
    auto& list = env.Definitions.records;
    // Read once, so every alert of this row is judged by the same code even if another thread
    // changes it meanwhile.
    const std::int32_t code = env.ActivationCode.load();
    // The index is unsigned: testing before the decrement lets the walk include element 0 and end
    // at once on an empty list.
    for (std::size_t i = list.size(); i-- > 0;) {
        CAlertItem& def = list[i];
        if (!def.Enabled) continue;
        if (def.Type != CAlertItem::PriceChange && def.Type != CAlertItem::PriceLevel &&
            def.Type != CAlertItem::GainLoss)
            continue;
        if (!SelectionMatches(def.Issues, row.name)) continue;
        const std::pair<std::int32_t, const AlertPriceSnapshot*> sides[] = {
            {CAlertItem::BidPrice, &row.bid}, {CAlertItem::AskPrice, &row.ask}, {CAlertItem::LastTradePrice, &row.trade}};
        for (const auto& [kind, side] : sides) {
            if (!def.CheckPrice(kind, *side, row)) continue;
            // Cleared before the copy, so the fired alert carries Enabled 0 too. CheckPrice then
            // refuses the remaining sides: if bid and ask both reach the level in one row, only
            // the bid fires. A price change definition stays enabled and can fire for all three
            // sides.
            if (def.Type == CAlertItem::PriceLevel || def.Type == CAlertItem::GainLoss) def.Enabled = 0;
            CAlertItem copy = def;
            // One shared bit between the row's type and the activation code is enough to set the
            // flag.
            copy.ActivationFlag = (row.type & static_cast<std::uint32_t>(code)) ? 1 : 0;
            FireAlert(env, copy);
        }
    }
}

// ---- news rows (kind 3) -------------------------------------------------------------------------

namespace {

// Tries the text as written in subject and body, then repeats the search in upper case, which
// makes the match ignore case. The first pass matters for whole words: "Bank" is found in "embank
// Bank" as written, but in "EMBANK BANK" the first occurrence lies inside a longer word.
template <class Find>
bool MatchIn(const AlertNewsRow& row, const QString& text, Find find)
{
    if (text.isEmpty()) return false;
    if (find(row.subject, text) || find(row.body, text)) return true;
    const QString upper = text.toUpper();
    if (!row.subject.isEmpty() && find(row.subject.toUpper(), upper)) return true;
    return !row.body.isEmpty() && find(row.body.toUpper(), upper);
}

bool MatchText(const AlertNewsRow& row, const QString& text)
{
    return MatchIn(row, text, [](const QString& in, const QString& t) { return in.contains(t, Qt::CaseSensitive); });
}

bool MatchWord(const AlertNewsRow& row, const QString& text)
{
    return MatchIn(row, text, [](const QString& in, const QString& t) { return FindWholeWord(in, t); });
}

// The first matching text of a selection (its text in mode 0, its members from the last in mode 1).
template <class Match>
bool MatchSelection(const FilterSelection& s, QString& found, Match match)
{
    if (s.mode == FilterSelection::Single) {
        if (!match(s.text)) return false;
        found = s.text;
        return true;
    }
    if (s.mode == FilterSelection::Group) {
        for (qsizetype i = s.items.size(); i-- > 0;) {
            if (match(s.items[i])) {
                found = s.items[i];
                return true;
            }
        }
    }
    return false;
}

// The title is not set here: the copy takes it from the definition, where EvaluateNewsRow has just
// stored the matching text.
void FireNewsAlert(CAlertsDataEnv& env, const CAlertItem& def, const AlertNewsRow& row)
{
    CAlertItem copy = def;
    copy.ImageId = row.priority ? 1170 : 1169;
    copy.MaskId = 1171;
    copy.FiredTime = row.moment;
    copy.Message = row.subject;
    copy.RowId = static_cast<std::int32_t>(row.id);
    copy.Lines = {
        Cell(15, C, H, HourMinute(row.moment)),
        Cell(0, L, H, row.sourceId),
        Cell(0, L, V, row.subject),
    };
    FireAlert(env, copy);
}

} // namespace

void EvaluateNewsRow(CAlertsDataEnv& env, const AlertNewsRow& row)
{
    AlertsEnvLock hold(env.Definitions);
    auto& list = env.Definitions.records;
    for (std::size_t i = list.size(); i-- > 0;) {
        CAlertItem& def = list[i];
        if (!def.Enabled || def.Type != CAlertItem::NewsWords) continue;
        // An empty source list accepts every source; otherwise the id must be listed in exactly
        // the same case.
        if (!def.Sources.items.isEmpty() && !def.Sources.items.contains(row.sourceId, Qt::CaseSensitive)) continue;
        QString found;
        // Instruments must match as whole words, firms and free words anywhere in the text. The
        // first hit ends the search, so a row fires at most once per definition and found names
        // the selection that decided it.
        bool matched = MatchSelection(def.Issues, found, [&](const QString& t) { return MatchWord(row, t); }) ||
                       MatchSelection(def.Firms, found, [&](const QString& t) { return MatchText(row, t); });
        for (std::size_t w = def.Words.size(); !matched && w-- > 0;) {
            if (MatchText(row, def.Words[w])) {
                found = def.Words[w];
                matched = true;
            }
        }
        if (!matched) continue;
        def.Title = found;
        FireNewsAlert(env, def, row);
    }
}

// ---- quote rows (kind 6) ------------------------------------------------------------------------

namespace {

// Builds the card for the one kind chosen by EvaluateQuoteRow. The definition is const and all
// changes go into the copy. The reference is read only for the two volume kinds, where it is the
// old quantity.
void FireQuoteAlert(CAlertsDataEnv& env, std::int32_t kind, const CAlertItem& def, const AlertQuoteRow& row,
                    const BcdValue& reference)
{
    CAlertItem copy = def;
    const AlertPriceSnapshot& q = row.quote;
    copy.PriceKind = row.isAsk ? CAlertItem::AskPrice : CAlertItem::BidPrice;
    copy.Lines.clear();
    copy.FiredTime = q.changeTime;
    const QString side = row.isAsk ? QStringLiteral(" Ask") : QStringLiteral(" Bid");
    copy.Firm = row.firmName;
    const QString& firm = row.firmName;
    const QString& issue = row.issueName;
    switch (kind) {
    case CAlertItem::AddQuote:
        copy.Message = firm + QStringLiteral(" added ") + issue + side;
        copy.ImageId = 1187;
        copy.MaskId = 1188;
        break;
    case CAlertItem::RaisePrice:
        copy.Message = firm + QStringLiteral(" raised ") + issue + side + QStringLiteral(" price");
        copy.ImageId = 1176;
        copy.MaskId = 1177;
        copy.Rising = 1;
        break;
    case CAlertItem::DropPrice:
        copy.Message = firm + QStringLiteral(" dropped ") + issue + side + QStringLiteral(" price");
        copy.ImageId = 1178;
        copy.MaskId = 1179;
        copy.Rising = 0;
        break;
    case CAlertItem::WithdrawQuote:
        copy.Message = firm + QStringLiteral(" withdrew ") + issue + side;
        copy.ImageId = 1189;
        copy.MaskId = 1190;
        break;
    case CAlertItem::IncreaseVolume:
        copy.Message = firm + QStringLiteral(" increased ") + issue + side + QStringLiteral(" quantity");
        copy.ImageId = 1191;
        copy.MaskId = 1192;
        break;
    default: // DecreaseVolume
        copy.Message = firm + QStringLiteral(" decreased ") + issue + side + QStringLiteral(" quantity");
        copy.ImageId = 1193;
        copy.MaskId = 1194;
        break;
    }
    // The instrument by its exact name: a prefix search could pick another instrument and let the
    // card open the wrong one.
    QString currency;
    AlertIssueRow instrument;
    // The activation flag and currency come from the instrument, as the quote row's issue is used
    // here only by name.
    if (env.IssueFeed && env.IssueFeed->FindByName(issue, instrument)) {
        copy.RowId = static_cast<std::int32_t>(instrument.id);
        copy.ActivationFlag = (instrument.type & static_cast<std::uint32_t>(env.ActivationCode.load())) ? 1 : 0;
        currency = instrument.priceCurrency;
    } else {
        // Resets the id copied from the definition, so the card does not point at an unrelated
        // row; the currency stays empty.
        copy.RowId = 0;
    }
    copy.Currency = currency;
    copy.Price = ShownNumber(DecimalText(q.price, q.priceFormat)) + QStringLiteral(" ");
    copy.Quantity = ShownNumber(DecimalText(q.quantity, q.quantityFormat));
    // The smaller quantity is subtracted from the larger and the sign is added as text. From 1000
    // to 1500 the card shows "1 500 (+500)", and from 1500 to 1000 it shows "1 000 (-500)".
    if ((kind == CAlertItem::IncreaseVolume || kind == CAlertItem::DecreaseVolume) && q.quantityFormat) {
        BcdValue change;
        change.format = q.quantityFormat;
        if (kind == CAlertItem::IncreaseVolume)
            BcdSub(change.data(), q.quantityFormat, q.quantity.data(), q.quantityFormat, reference.data(), q.quantityFormat);
        else
            BcdSub(change.data(), q.quantityFormat, reference.data(), q.quantityFormat, q.quantity.data(), q.quantityFormat);
        copy.Quantity += QStringLiteral(" (") + (kind == CAlertItem::IncreaseVolume ? QStringLiteral("+") : QStringLiteral("-")) +
                         ShownNumber(DecimalText(change, q.quantityFormat)) + QStringLiteral(")");
    }
    copy.Lines = {
        Cell(15, C, H, HourMinute(q.changeTime)),
        Cell(0, L, H, copy.Message),
        Cell(45, C, H, side + QStringLiteral(" price")),
        Cell(10, C, H, QStringLiteral("Curr")),
        Cell(0, C, H, QStringLiteral("Quantity")),
        Cell(45, C, V, copy.Price, AlertCardLine::Red),
        Cell(10, C, V, copy.Currency),
        Cell(0, C, V, copy.Quantity),
    };
    // The definition may select a group of instruments; the copy names the one that fired.
    copy.Issues.text = issue;
    copy.Title = firm + QStringLiteral(" ") + issue;
    FireAlert(env, copy);
}

} // namespace

void EvaluateQuoteRow(CAlertsDataEnv& env, std::int32_t kinds, const AlertQuoteRow& row, const AlertQuoteRow& old)
{
    AlertsEnvLock hold(env.Definitions);
    auto& list = env.Definitions.records;
    const AlertPriceSnapshot& q = row.quote;
    const AlertPriceSnapshot& o = old.quote;
    // Quantities are compared only if both rows carry one and the old one is not zero, so going
    // from 0 to 100 is not reported as an increase.
    const bool oldQuantity = o.quantityFormat && q.quantityFormat && !BcdIsZero(o.quantity.data(), o.quantityFormat);
    for (std::size_t i = list.size(); i-- > 0;) {
        const CAlertItem& def = list[i];
        if (!def.Enabled || def.Type != CAlertItem::QuoteActivity || !(def.Activity & kinds)) continue;
        if (!SelectionMatches(def.Issues, row.issueName) || !SelectionMatches(def.Firms, row.firmName)) continue;
        BcdValue reference;
        BcdSetZero(reference.data(), reference.format);
        std::int32_t fire = 0;
        // Add and withdraw are recognised only when they are the sole bit of the event; any other
        // combination is treated as an update and judged by comparing the rows.
        if (kinds == CAlertItem::AddQuote) {
            fire = CAlertItem::AddQuote;
        } else if (kinds == CAlertItem::WithdrawQuote) {
            fire = CAlertItem::WithdrawQuote;
        } else {
            const int c = oldQuantity ? BcdCompare(q.quantity.data(), q.quantityFormat, o.quantity.data(), o.quantityFormat) : 0;
            // The first matching branch wins, giving one alert per definition and row, with price
            // ahead of quantity. If price and quantity both rise, a definition watching both
            // reports the price, and one watching only IncreaseVolume reports the quantity.
            if ((def.Activity & CAlertItem::RaisePrice) && q.changeMark == 'U') {
                fire = CAlertItem::RaisePrice;
                reference = o.price;
            } else if ((def.Activity & CAlertItem::DropPrice) && q.changeMark == 'D') {
                fire = CAlertItem::DropPrice;
                reference = o.price;
            } else if ((def.Activity & CAlertItem::IncreaseVolume) && oldQuantity && c > 0) {
                fire = CAlertItem::IncreaseVolume;
                reference = o.quantity;
            } else if ((def.Activity & CAlertItem::DecreaseVolume) && oldQuantity && c < 0) {
                fire = CAlertItem::DecreaseVolume;
                reference = o.quantity;
            }
        }
        // The event may share a bit with the definition and still show no watched change; fire is
        // then 0 and nothing is sent.
        if (fire) FireQuoteAlert(env, fire, def, row, reference);
    }
}
