/*
 * Shows the instrument strip of an order book and keeps it in step with the instrument cache.
 * Cache callbacks on the messaging thread only raise atomic flags and ask for a repaint; painting
 * then runs RefreshPending, which fetches the row, builds the texts and fills the labels. A choice
 * in the combo or a drop does not change the stored issue itself: it posts a message to the book,
 * and the issue changes when SetIssue is called. SetIssue also picks the display currency and
 * sends it through OnMessage, which remembers it as the preference for the next instrument.
 */
#include "QuoteDetailHeader.h"

#include "CFEDataObject.h"
#include "ClipboardTarget.h"
#include "CommonHelpers.h"
#include "Controls.h"
#include "CurRate.h"
#include "DropAcceptTable.h"
#include "IssueCache.h"
#include "LookupCaches.h"
#include "MarketMinder.h"
#include "Menus.h"
#include "OrderBookWnd.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "ResourceIds.h"
#include "TextMeasurer.h"
#include "ViewFunctions.h"
#include "XHandle.h"

#include <QApplication>
#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

const QString kPct = QStringLiteral("PCT");

// A price column of the instrument list, read back as a price and written in the instrument's
// precision, then a blank; empty when the column gives nothing readable.
QString PriceText(const IssueRow& row, int column, const CurRate* rate)
{
    QString text;
    row.GetColumnText(column, text, rate);
    if (text.isEmpty()) return {};
    BcdNumber<BCD_PRICE> value;
    if (value.SetText(text.toLatin1().constData()) != R_SUCCESS) return {};
    return row.FormatDecimal(value.data(), BCD_PRICE) + u' ';
}

// The labels of the form; their width follows their text.
const QString kLastLabel = QStringLiteral("Last");
const QString kCloseLabel = QStringLiteral("Close");
const QString kVolumeLabel = QStringLiteral("Volume");

// The form of the header: the controls by id, placed by the layout.
bool BuildDetailForm(QWidget* dialog)
{
    auto* combo = new QComboBox(dialog);
    SetControlId(combo, QuoteDetailId::Combo);
    // Position and width are only a starting point: Relayout keeps x and y, then works out height
    // and width from the book's font.
    combo->setGeometry(4, 4, 90, combo->sizeHint().height());
    combo->setMaxVisibleItems(20);
    auto* relay = new QLineEdit(dialog);
    SetControlId(relay, QuoteDetailId::FocusRelay);
    relay->setGeometry(0, 0, 0, 0);
    relay->setReadOnly(true);
    const struct {
        int id;
        QString text;
        Qt::Alignment align;
    } labels[] = {
        {QuoteDetailId::Currency, {}, Qt::AlignLeft},
        {QuoteDetailId::TradePrice, {}, Qt::AlignRight},
        {QuoteDetailId::TradeTime, {}, Qt::AlignRight},
        {QuoteDetailId::TradeSize, {}, Qt::AlignRight},
        {QuoteDetailId::PreviousClose, {}, Qt::AlignRight},
        {QuoteDetailId::DayVolume, {}, Qt::AlignRight},
        {QuoteDetailId::LastLabel, kLastLabel, Qt::AlignLeft},
        {QuoteDetailId::CloseLabel, kCloseLabel, Qt::AlignLeft},
        {QuoteDetailId::VolumeLabel, kVolumeLabel, Qt::AlignLeft},
    };
    for (const auto& l : labels) {
        auto* label = new QLabel(l.text, dialog);
        SetControlId(label, l.id);
        label->setAlignment(l.align | Qt::AlignVCenter);
        // Presses on a label fall through to the dialog, whose mousePressEvent takes the focus and
        // arms the drag.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    return true;
}

} // namespace

// ---- widget-free -----------------------------------------------------------------------------------

QuoteDetailTexts MakeQuoteDetailTexts(const IssueRow* row, const CurRate* viewRate, bool abbreviateVolume)
{
    QuoteDetailTexts t;
    if (!row || row->IsAuction()) return t;
    if (!PackedTimeIsEmpty(row->trade_moment)) {
        t.tradePrice = PriceText(*row, 8, viewRate);
        t.tradeTime = QStringView(row->trade_moment.FormatDateHourMinute()).toString() + u' ';
        // The second argument is true for the trade size whatever the setting, while the day
        // volume below passes the inverse of abbreviateVolume. The day volume is also written when
        // there has been no trade.
        t.tradeSize = FormatQtyAbbrev(row->trade_size, true) + u' ';
    }
    if (!row->previous_close.IsZero()) t.previousClose = PriceText(*row, 7, viewRate);
    t.dayVolume = FormatQtyAbbrev(row->day_size, !abbreviateVolume) + u' ';
    return t;
}

QString ChooseQuoteDetailCurrency(const QString& issueName, const IssueRow* row, const QString& baseCurrency,
                                  const QString& preferred)
{
    if (issueName.isEmpty()) return baseCurrency;
    // This test comes before the auction test, so an auction instrument priced in percent still
    // yields "PCT".
    if (row && row->price_currency == kPct) return kPct;
    if (!row || row->IsAuction()) return {};
    // A preference of "PCT" can be left from the previous instrument and does not fit one priced
    // in money. With a price currency of "USD", a preference of "EUR" gives "EUR", while "PCT" or
    // an empty one gives "USD".
    if (!preferred.isEmpty() && preferred != kPct) return preferred;
    return row->price_currency;
}

QSize QuoteDetailLayout::BookHeaderSize() const
{
    const QRect r = At(QuoteDetailId::DayVolume);
    // Adds x and width because QRect::right() is one less than that sum. A field at x 300, y 24,
    // 80 wide and 16 high gives 300 + 80 + 8 = 388 by 24 + 16 + 8 = 48.
    return {r.x() + r.width() + r.height() / 2, r.y() + r.height() + r.height() / 2};
}

QSize QuoteDetailLayout::MinimumSize() const
{
    // The trade size and the day volume end at the same right edge, so this width equals that of
    // BookHeaderSize; the height is one line less, since the trade size stands on the upper line.
    const QRect r = At(QuoteDetailId::TradeSize);
    return {r.x() + r.width() + r.height() / 2, r.y() + r.height() + r.height() / 2};
}

QuoteDetailLayout LayoutQuoteDetail(const TextMeasurer& m, const LogFont& font, const QRect& combo, int scrollBarWidth,
                                    const QString& closeLabel, const QString& volumeLabel)
{
    QuoteDetailLayout out;
    const auto width = [&](const QString& s) { return m.TextWidth(font, s); };
    // The cast drops the fraction: a text height of 13 gives 16.9 and so a line of 16 pixels.
    const int lineHeight = static_cast<int>(1.3 * m.TextHeight(font, QStringLiteral("X")));

    // The combo keeps its place and height; it is at least wide enough for seven capitals and its
    // scroll bar. (A combo already that wide goes back to 72 pixels, but never below that width,
    // so that repeated layouts in one font keep one size.)
    const int needed = width(QStringLiteral("XXXXXXX")) + scrollBarWidth;
    // With needed at 60, a combo of 90 becomes 72 and stays 72 on the next pass. With needed at
    // 100, a combo of 90 becomes 100 and stays there.
    const int comboWidth = combo.width() < needed ? needed : std::max(72, needed);
    const QRect c(combo.x(), combo.y(), comboWidth, combo.height());
    const int comboRight = c.x() + c.width();
    const int comboBottom = c.y() + c.height();
    out.rects[QuoteDetailId::Combo] = c;
    out.rects[QuoteDetailId::Currency] =
        QRect(c.x(), comboBottom + 3, width(QStringLiteral("XXXXX")), lineHeight);

    // The two labels right of the combo, the lower one at the combo's bottom edge.
    const int labelWidth = width(closeLabel);
    const int labelLeft = comboRight + 5;
    // The upper line ends where the lower one begins. For a combo at y 4 with height 22 and a line
    // of 16, the bottom is 26, so the lines start at 10 and 26.
    const int firstTop = comboBottom - lineHeight;
    const int secondTop = comboBottom;
    out.rects[QuoteDetailId::CloseLabel] = QRect(labelLeft, secondTop, labelWidth, lineHeight);
    // Takes the width measured for the close label, so that both value columns start at the same
    // x; the text of this label is not measured.
    out.rects[QuoteDetailId::LastLabel] = QRect(labelLeft, firstTop, labelWidth, lineHeight);

    const int column = labelLeft + labelWidth + 5;
    const int numberWidth = width(QStringLiteral("000000000"));
    out.rects[QuoteDetailId::TradePrice] = QRect(column, firstTop, numberWidth, lineHeight);
    out.rects[QuoteDetailId::PreviousClose] = QRect(column, secondTop, numberWidth, lineHeight);
    const int timeLeft = column + numberWidth;
    // The sample stands for the widest date and time, with two capitals of room at each end.
    const int timeWidth = width(QStringLiteral("XX00/00/00 00:00XX"));
    out.rects[QuoteDetailId::TradeTime] = QRect(timeLeft, firstTop, timeWidth, lineHeight);
    const int sizeLeft = timeLeft + timeWidth;
    out.rects[QuoteDetailId::TradeSize] = QRect(sizeLeft, firstTop, numberWidth, lineHeight);

    // The second line ends under the trade size.
    const int right = sizeLeft + numberWidth;
    const int volumeWidth = width(QStringLiteral("XXXXXXXXXX"));
    // The lower line is placed from the right edge leftwards: the volume field, a gap of 5 pixels,
    // then its label. A longer label therefore grows to the left and leaves the field where it is.
    out.rects[QuoteDetailId::DayVolume] = QRect(right - volumeWidth, secondTop, volumeWidth, lineHeight);
    const int volumeLabelWidth = width(volumeLabel);
    out.rects[QuoteDetailId::VolumeLabel] =
        QRect(right - volumeWidth - 5 - volumeLabelWidth, secondTop, volumeLabelWidth, lineHeight);
    return out;
}

// ---- CQuoteDetailDlg -----------------------------------------------------------------------------

namespace {

// What a combo needs beside its text (frame, margins, the drop-down button): at least a scroll
// bar's width, so that seven capitals are never cut.
int ComboChromeWidth(const QComboBox& combo)
{
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = combo.isEditable();
    // Asking the style for the size around empty contents leaves just the frame and the button,
    // which differ between styles.
    const int chrome = combo.style()->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(0, 0), &combo).width();
    return std::max(chrome + 4, QScrollBar(Qt::Vertical).sizeHint().width());
}

} // namespace

// The book pointer is kept and used without a null test by the commands and the layout, so the
// book must outlive the header.
CQuoteDetailDlg::CQuoteDetailDlg(CQuotesWnd* book) : CFECurDlg(kFlags, nullptr), book_(book)
{
    // The layout in the program's font until the book lays the header out in its own, so that the
    // book has its minimum size before it is made.
    const QComboBox probe;
    layout_ = LayoutQuoteDetail(GetTextMeasurer(), ListLogFont(), QRect(4, 4, 90, probe.sizeHint().height()),
                                ComboChromeWidth(probe), kCloseLabel, kVolumeLabel);
    // A starting value only: SetIssue replaces it with the flag that fits the instrument.
    SetMenuFlags(kPercentQuoteMenuFlag);
    HandleCommand(ID_EDIT_COPY, [this] { CopyIssue(); });
    HandleUpdate(ID_EDIT_COPY, [this](CmdUI& ui) { ui.Enable(!GetIssue().isEmpty()); });
    // These commands belong to the book. The header forwards both the execution and the state
    // query, so its menu shows the same state as the book's. The id is captured by value because
    // the lambdas outlive the loop.
    for (unsigned id : {BookCommand::Quotes, BookCommand::Chart, BookCommand::ChartProperties}) {
        HandleCommand(id, [this, id] { ExecuteCommand(*book_, id); });
        HandleUpdate(id, [this, id](CmdUI& ui) { ui = QueryCommand(*book_, id); });
    }
    HandleCommand(BookCommand::Price, [this] { book_->SetYieldMode(false); });
    HandleCommand(BookCommand::Yield, [this] { book_->SetYieldMode(true); });
    HandleUpdate(BookCommand::Price, [this](CmdUI& ui) { ui.SetRadio(!book_->GetYieldMode()); });
    HandleUpdate(BookCommand::Yield, [this](CmdUI& ui) { ui.SetRadio(book_->GetYieldMode()); });
}

// The cache holds this object as the callback context, so it must be removed before the members
// the callbacks touch are destroyed.
CQuoteDetailDlg::~CQuoteDetailDlg() { LeaveListeners(); }

bool CQuoteDetailDlg::CreateHeader(QWidget* parent)
{
    // The form is registered under its template id once and then shared by later headers.
    if (!HasDialogForm(QuoteDetailId::Template)) RegisterDialogForm(QuoteDetailId::Template, BuildDetailForm);
    if (!CreateFromTemplate(QuoteDetailId::Template, parent)) return false;
    combo_ = GetDlgItemAs<QComboBox>(this, QuoteDetailId::Combo);
    if (combo_) {
        connect(combo_, &QComboBox::currentIndexChanged, this, [this](int) {
            // Qt emits this signal for changes made in code as well. Without the filling_ test,
            // refilling the combo would look like a choice by the user and post messages to the
            // book.
            if (!filling_) OnSelectionChanged();
        });
    }
    // The relay edit takes no input: the focus never stops there.
    if (auto* relay = GetDlgItemAs<QLineEdit>(this, QuoteDetailId::FocusRelay)) relay->setFocusPolicy(Qt::NoFocus);
    if (theNonAuctionIssueCache && !joined_) {
        // One static table serves all headers; the context pointer passed with it tells the
        // callbacks which header is meant.
        static const TableListener listener = {
            &CQuoteDetailDlg::OnReset, &CQuoteDetailDlg::OnMove, &CQuoteDetailDlg::OnInsertOrDelete,
            &CQuoteDetailDlg::OnInsertOrDelete, &CQuoteDetailDlg::OnUpdate};
        // Callbacks arrive on another thread under this same lock, so the listener list is changed
        // only while holding it.
        DSLockGuard lock(theNonAuctionIssueCache->GetManager(), "CQuoteDetailDlg::CreateHeader");
        theNonAuctionIssueCache->AddListener(&listener, this);
        joined_ = true;
    }
    return true;
}

void CQuoteDetailDlg::LeaveListeners()
{
    // Makes a second call harmless, and covers a header that never joined because there was no
    // cache.
    if (!joined_) return;
    joined_ = false;
    if (theNonAuctionIssueCache) {
        DSLockGuard lock(theNonAuctionIssueCache->GetManager(), "CQuoteDetailDlg::LeaveListeners");
        theNonAuctionIssueCache->RemoveListener(this);
    }
    // No callback will report changes from here on, so everything is marked as out of date.
    listChanged_ = issueChanged_ = rateChanged_ = true;
}

// The listener callbacks: messaging thread, Data-Server lock held; flags and a repaint request only.
void CQuoteDetailDlg::OnReset(void* context)
{
    auto* self = static_cast<CQuoteDetailDlg*>(context);
    self->listChanged_ = self->issueChanged_ = self->rateChanged_ = true;
    RequestRepaint(self);
}

void CQuoteDetailDlg::OnMove(void* context, std::int32_t, std::int32_t)
{
    auto* self = static_cast<CQuoteDetailDlg*>(context);
    // A move changes the order of the names but not the content of a row, so the detail fields
    // need no refresh.
    self->listChanged_ = true;
    RequestRepaint(self);
}

void CQuoteDetailDlg::OnInsertOrDelete(void* context, std::int32_t index)
{
    auto* self = static_cast<CQuoteDetailDlg*>(context);
    self->listChanged_ = true;
    self->MarkIfOwnRow(index);
    RequestRepaint(self);
}

void CQuoteDetailDlg::OnUpdate(void* context, std::int32_t index)
{
    auto* self = static_cast<CQuoteDetailDlg*>(context);
    self->MarkIfOwnRow(index);
    RequestRepaint(self);
}

void CQuoteDetailDlg::MarkIfOwnRow(std::int32_t index)
{
    // The index is checked against the present row count before the row is read; an index outside
    // it marks nothing.
    if (!theNonAuctionIssueCache || index < 0 || index >= theNonAuctionIssueCache->GetRowCount()) return;
    // GetIssue locks the mutex, which is needed here because this runs on the messaging thread
    // while the user interface may be storing a new name.
    if (theNonAuctionIssueCache->RowAt(index).name == GetIssue()) issueChanged_ = true;
}

QString CQuoteDetailDlg::GetIssue() const
{
    std::lock_guard<std::mutex> lock(issueMutex_);
    // Returns a copy made under the lock, so the caller can use it after the lock is released.
    return issue_;
}

void CQuoteDetailDlg::SetIssue(const QString& name)
{
    if (combo_) {
        filling_ = true;
        // A name that is not in the list gives index -1, which clears the selection; the name is
        // still stored below and can be shown once the list contains it.
        combo_->setCurrentIndex(combo_->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
        filling_ = false;
    }
    {
        // The scope ends before the row is fetched, so a callback waiting in GetIssue is not held
        // up by the lookup.
        std::lock_guard<std::mutex> lock(issueMutex_);
        issue_ = name;
    }
    IssueRow row(name);
    const bool known = !name.isEmpty() && row.Fetch();
    // currency_ is the preference and chosen_ the result. A row that could not be fetched is
    // passed as null, which gives an empty currency unless the name is empty too.
    chosen_ = ChooseQuoteDetailCurrency(name, known ? &row : nullptr, CFECurWnd::GetDefaultViewRate(), currency_);
    const std::uint32_t percent = PercentQuoteFlag(name);
    SetMenuFlags(percent);
    // Set after the name is stored, so the refresh that clears the flag reads the new name.
    issueChanged_ = true;
    if (IsCreated()) {
        // The framework hands the currency on to the book and its panes.
        const QString chosen = chosen_;
        // The message carries the address of a local string, so it has to be sent and handled
        // within this call; posting it would leave a dangling pointer.
        SendFeMessage(this, UM_SETVIEWCURRENCY, reinterpret_cast<std::uintptr_t>(&chosen));
        update();
    }
}

std::intptr_t CQuoteDetailDlg::OnMessage(FeMessage& m)
{
    if (m.message != UM_SETVIEWCURRENCY) return CFECurDlg::OnMessage(m);
    // The state is read before the base handles the message, because the comparison afterwards is
    // the way to learn whether anything changed.
    const QString before = GetViewCurrency();
    const bool wasUndefined = GetViewRate().IsUndefined();
    const std::intptr_t answer = CFECurDlg::OnMessage(m);
    // The rate can become defined or undefined while the currency code stays the same, and the
    // currency field has to be redrawn then too.
    if (GetViewCurrency() != before || GetViewRate().IsUndefined() != wasUndefined) {
        currency_ = GetViewCurrency();
        rateChanged_ = true;
    }
    return answer;
}

void CQuoteDetailDlg::OnSelectionChanged()
{
    if (!combo_ || combo_->currentIndex() < 0) return;
    const QString text = combo_->currentText();
    // Choosing the current instrument again posts nothing.
    if (text == GetIssue()) return;
    // Posted rather than sent, so the book acts after the combo's signal handler has returned. The
    // payload owns its copy of the name.
    PostFeMessage(book_->Id(), UM_SELECTISSUE, 0, 0, std::make_unique<SelectIssuePayload>(text));
}

void CQuoteDetailDlg::LoadSettings(int index)
{
    const ProfileFile profile = AppProfile();
    const QString issue = QStringView(profile.GetString(BookProfileSection(index), u"Issue")).toString();
    // Must be read before SetIssue, which uses currency_ as the preferred currency.
    currency_ = QStringView(profile.GetString(BookProfileSection(index), u"Currency")).toString();
    SetIssue(issue);
    SendFeMessage(this, UM_SETSTOPORDERSVIEW, profile.GetInt(BookProfileSection(index), u"ViewStop", 0) != 0 ? 1 : 0);
}

void CQuoteDetailDlg::SaveSettings(int index)
{
    ProfileWriteGuard& guard = ProfileWriteGuard::Instance();
    guard.Write(BookProfileSection(index), u"Issue", GetIssue().toStdU16String());
    guard.Write(BookProfileSection(index), u"Currency", currency_.toStdU16String());
    guard.WriteInt(BookProfileSection(index), u"ViewStop", GetStopOrdersView() ? 1 : 0);
}

void CQuoteDetailDlg::Relayout()
{
    const LogFont font = book_->GetLogFont();
    const QFont qfont = ToQFont(font);
    setFont(qfont);
    // The children get the font before anything is measured, since the combo's size hint and its
    // style width below depend on it.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->setFont(qfont);
    QRect combo = combo_ ? combo_->geometry() : QRect(4, 4, 90, 20);
    // Only the height is renewed here; the width goes in as it stands, and LayoutQuoteDetail
    // decides whether to keep it within its bounds.
    if (combo_) combo.setHeight(combo_->sizeHint().height());
    const int scrollBar = combo_ ? ComboChromeWidth(*combo_) : QScrollBar(Qt::Vertical).sizeHint().width();
    const auto* close = GetDlgItemAs<QLabel>(this, QuoteDetailId::CloseLabel);
    const auto* volume = GetDlgItemAs<QLabel>(this, QuoteDetailId::VolumeLabel);
    layout_ = LayoutQuoteDetail(GetTextMeasurer(), font, combo, scrollBar, close ? close->text() : kCloseLabel,
                                volume ? volume->text() : kVolumeLabel);
    for (const auto& [id, rect] : layout_.rects)
        if (QWidget* w = GetDlgItem(this, id)) w->setGeometry(rect);
    update();
}

void CQuoteDetailDlg::RefreshPending()
{
    // The flag is cleared before the row is read. A change arriving during the refresh sets it
    // again and is handled by the next paint instead of being lost.
    if (issueChanged_.exchange(false)) {
        try {
            IssueRow row(GetIssue());
            const bool known = !row.name.isEmpty() && row.Fetch();
            const CurRate& rate = GetViewRate();
            // All texts are built before the first field is written, so an exception leaves the
            // old set complete rather than half replaced. An empty rate currency is passed as
            // null, meaning no view rate.
            const QuoteDetailTexts t = MakeQuoteDetailTexts(known ? &row : nullptr,
                                                            rate.GetCurrency().isEmpty() ? nullptr : &rate,
                                                            QuoteListSettings::useAbbreviation.load());
            SetField(QuoteDetailId::TradePrice, t.tradePrice);
            SetField(QuoteDetailId::TradeTime, t.tradeTime);
            SetField(QuoteDetailId::TradeSize, t.tradeSize);
            SetField(QuoteDetailId::PreviousClose, t.previousClose);
            SetField(QuoteDetailId::DayVolume, t.dayVolume);
        } catch (const XHandle&) {
            // The pending change is dropped; the fields keep what they showed.
        }
    }
    if (listChanged_.exchange(false) && combo_ && theNonAuctionIssueCache) {
        QStringList names;
        {
            // The lock covers only the copying of the names, so the messaging thread does not wait
            // while the combo is rebuilt. Count and rows are read under one lock and therefore
            // agree.
            DSLockGuard lock(theNonAuctionIssueCache->GetManager(), "CQuoteDetailDlg::RefillCombo");
            names.reserve(theNonAuctionIssueCache->GetRowCount());
            for (std::int32_t i = 0; i < theNonAuctionIssueCache->GetRowCount(); ++i)
                names.push_back(theNonAuctionIssueCache->RowAt(i).name);
        }
        filling_ = true;
        combo_->clear();
        combo_->addItems(names);
        // Clearing the combo loses the selection, so it is restored by name; the index may have
        // changed, or be -1 if the instrument left the list.
        combo_->setCurrentIndex(combo_->findText(GetIssue(), Qt::MatchExactly | Qt::MatchCaseSensitive));
        filling_ = false;
    }
    if (rateChanged_.exchange(false)) SetField(QuoteDetailId::Currency, GetViewCurrency());
}

void CQuoteDetailDlg::SetField(int id, const QString& text)
{
    if (auto* label = GetDlgItemAs<QLabel>(this, id)) label->setText(text);
}

QString CQuoteDetailDlg::FieldText(int id) const
{
    const auto* label = GetDlgItemAs<QLabel>(this, id);
    return label ? label->text() : QString();
}

QSize CQuoteDetailDlg::GetPreferredSize() { return layout_.MinimumSize(); }

const DropAcceptEntry* CQuoteDetailDlg::GetAcceptTable() { return vorna::detail::MarketDropAccepts(); }

int CQuoteDetailDlg::ConsumeData(CFEDataObject& data, int, int)
{
    const int column = data.FindColumn(QStringLiteral("issue_name"));
    QString name;
    // Data without an issue_name column or without text in the current row is refused with 0, as
    // is a drop made before the combo exists.
    if (column < 0 || !data.GetText(column, data.GetCurrentRow(), name) || !combo_) return 0;
    const int item = combo_->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (item < 0) return 0; // not an instrument of the list
    // The signal is silenced and the handler called directly, so it runs exactly once, even when
    // the combo already stood on this item and Qt would emit nothing. Dropping the current
    // instrument thus returns 1 but posts no message.
    filling_ = true;
    combo_->setCurrentIndex(item);
    filling_ = false;
    OnSelectionChanged();
    return 1;
}

COLORREF CQuoteDetailDlg::GetRateColor(const QString& code)
{
    // In yield mode the percent code gets a colour of its own; other codes, and percent in price
    // mode, take the base colour.
    if (code == kPct && book_->GetYieldMode()) return 0xCCCCFF;
    return CFECurDlg::GetRateColor(code);
}

void CQuoteDetailDlg::AdjustContextMenu(QMenu* popup)
{
    // The order of the calls matters for the menu: the book's items are added first, then the
    // price and yield items, then those of the base.
    book_->AddBookMenuItems(popup);
    InsertPriceYieldItems(popup, GetIssue(), true);
    CFECurDlg::AdjustContextMenu(popup);
}

void CQuoteDetailDlg::Redraw()
{
    // The flags are raised before the base redraws, so that the paint it causes finds them and
    // refreshes all three parts.
    issueChanged_ = listChanged_ = rateChanged_ = true;
    CFECurDlg::Redraw();
}

void CQuoteDetailDlg::PaintContent(QPainter& painter)
{
    CFECurDlg::PaintContent(painter);
    RefreshPending();
}

void CQuoteDetailDlg::mousePressEvent(QMouseEvent* e)
{
    setFocus(Qt::MouseFocusReason);
    CFECurDlg::mousePressEvent(e);
    // A press on the strip may start dragging the shown instrument away.
    dragArmed_ = e->button() == Qt::LeftButton && combo_ && combo_->currentIndex() >= 0;
    pressPoint_ = e->position().toPoint();
}

void CQuoteDetailDlg::mouseMoveEvent(QMouseEvent* e)
{
    if (dragArmed_ && (e->buttons() & Qt::LeftButton) &&
        (e->position().toPoint() - pressPoint_).manhattanLength() >= QApplication::startDragDistance()) {
        // Disarmed before the drag starts, so one press gives at most one drag.
        dragArmed_ = false;
        StartDrag();
        return;
    }
    CFECurDlg::mouseMoveEvent(e);
}

namespace {

// Builds a table of one row and one text column. The column name is the one ConsumeData looks for,
// so an instrument dragged from one header can be dropped on another.
CFEDataObject IssueObject(const QString& name)
{
    CFEDataObject data;
    data.classTag = QStringLiteral("class_CQuoteDetailDlg");
    data.tableName = QStringLiteral("Issue");
    const int column = data.AddColumn(QStringLiteral("issue_name"), CFEDataObject::TypeText8);
    data.AddRows(1);
    data.SetCString(column, 0, name);
    return data;
}

} // namespace

void CQuoteDetailDlg::StartDrag()
{
    ClipboardTarget* target = GetClipboardTarget();
    if (!target || !combo_ || combo_->currentIndex() < 0) return;
    ClipboardContent content;
    // Takes the name the combo shows, which can be ahead of the stored issue while a posted
    // selection is still waiting.
    content.universal = WriteDataObjectToGlobal(IssueObject(combo_->currentText()));
    target->StartDrag(content);
}

void CQuoteDetailDlg::CopyIssue()
{
    ClipboardTarget* target = GetClipboardTarget();
    // Copies the stored issue rather than the combo's text, so copying also works for an
    // instrument that is not in the list.
    const QString issue = GetIssue();
    if (!target || issue.isEmpty()) return;
    ClipboardContent content;
    content.universal = WriteDataObjectToGlobal(IssueObject(issue));
    target->Put(content); // nothing when the clipboard cannot be opened
}
