#pragma once
// The strip at the top of every order book: the instrument combo, the last trade (price, time,
// size), the previous close, the day volume and the book's display currency. It chooses the
// display currency of the whole book, can be dragged from as an instrument and takes dropped
// instruments, quotes and trades.
//
// The texts, the currency choice and the control layout are widget-free (below) so that tests
// drive them directly; CQuoteDetailDlg is the thin dialog over them. The instrument list's
// listener runs on the messaging thread under the Data-Server lock and only sets pending flags and
// asks for a repaint; every refresh happens at paint time on the user-interface thread.
#include "FeDialog.h"
#include "FontRecord.h"

#include <QRect>
#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

class CurRate;
class IssueRow;
class QComboBox;
class QLabel;
class TextMeasurer;

// Control ids of the header's form.
namespace QuoteDetailId {
inline constexpr int Template = 5226;
inline constexpr int Combo = 5130;
inline constexpr int FocusRelay = 5122;
inline constexpr int Currency = 5083;
inline constexpr int TradePrice = 5133;
inline constexpr int TradeTime = 5143;
inline constexpr int TradeSize = 5180;
inline constexpr int PreviousClose = 5171;
inline constexpr int DayVolume = 5207;
inline constexpr int LastLabel = 5539;
inline constexpr int CloseLabel = 5541;
inline constexpr int VolumeLabel = 5543;
} // namespace QuoteDetailId

// ---- widget-free ---------------------------------------------------------------------------------

// The detail texts of one instrument, each with its trailing blank when not empty.
struct QuoteDetailTexts {
    QString tradePrice;
    QString tradeTime;
    QString tradeSize;
    QString previousClose;
    QString dayVolume;
    friend bool operator==(const QuoteDetailTexts&, const QuoteDetailTexts&) = default;
};

// The texts for an instrument row (null: unknown). An unknown or auction instrument shows nothing;
// without a trade moment the three trade fields are empty; a zero previous close is empty. Prices
// go through the instrument list's price column (converted into the view rate's currency unless
// the instrument is of bond type) and are written in the instrument's precision. Throws what the
// conversion throws (XHandle code 2 for a currency without a rate).
QuoteDetailTexts MakeQuoteDetailTexts(const IssueRow* row, const CurRate* viewRate, bool abbreviateVolume = true);

// The display currency of a book: the base currency for an empty name; "PCT" for an instrument
// priced in percent; empty for an unknown (row null) or auction instrument; else the preferred
// currency when it is set and not "PCT", else the instrument's price currency.
QString ChooseQuoteDetailCurrency(const QString& issueName, const IssueRow* row, const QString& baseCurrency,
                                  const QString& preferred);

// Where the layout puts the controls, by control id.
struct QuoteDetailLayout {
    std::map<int, QRect> rects;
    QRect At(int id) const
    {
        const auto it = rects.find(id);
        return it == rects.end() ? QRect() : it->second;
    }
    // The header's size in a book: right and bottom edges of the day volume plus half its height.
    QSize BookHeaderSize() const;
    // The header's minimum size: the same from the last trade size.
    QSize MinimumSize() const;
};

// The layout in a font. `combo` is the combo's present place; `closeLabel` and `volumeLabel` the
// texts of the two labels whose width follows their text.
QuoteDetailLayout LayoutQuoteDetail(const TextMeasurer& measurer, const LogFont& font, const QRect& combo,
                                    int scrollBarWidth, const QString& closeLabel, const QString& volumeLabel);

// ---- the dialog ----------------------------------------------------------------------------------

class CQuotesWnd;

class CQuoteDetailDlg : public CFECurDlg {
public:
    static constexpr std::uint32_t kFlags = 0x31;

    explicit CQuoteDetailDlg(CQuotesWnd* book);
    ~CQuoteDetailDlg() override;

    // Builds the form (template 5226) as a child of the book and joins the instrument list's
    // listeners.
    bool CreateHeader(QWidget* parent);

    // Selects the name in the combo (exact), stores it, chooses the display currency and hands it
    // to the book.
    void SetIssue(const QString& name);
    QString GetIssue() const;
    QString GetCurrency() const { return currency_; }
    void SetCurrency(const QString& code) { currency_ = code; }
    // The display currency chosen by the last SetIssue.
    QString ChosenCurrency() const { return chosen_; }

    // [CQuotesWnd<n>] Issue, Currency, ViewStop.
    void LoadSettings(int index);
    void SaveSettings(int index);

    // The font of the book, then the control layout.
    void Relayout();
    const QuoteDetailLayout& Layout() const { return layout_; }

    // The pending refreshes, as the next paint runs them (tests call it directly).
    void RefreshPending();
    bool IsIssuePending() const { return issueChanged_.load(); }
    bool IsListPending() const { return listChanged_.load(); }

    // A selection in the combo: posts UM_SELECTISSUE to the book when the name differs from the
    // current issue.
    void OnSelectionChanged();

    QComboBox* Combo() const { return combo_; }
    QString FieldText(int id) const;

    // CFECurDlg
    QSize GetPreferredSize() override;
    const DropAcceptEntry* GetAcceptTable() override;
    int ConsumeData(CFEDataObject& data, int x, int y) override;
    COLORREF GetRateColor(const QString& code) override;
    void AdjustContextMenu(QMenu* popup) override;
    void Redraw() override;
    void PaintContent(QPainter& painter) override;
    QString GetSettingsKey() override { return QString(); }
    std::intptr_t OnMessage(FeMessage& m) override;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    static void OnReset(void* context);
    static void OnMove(void* context, std::int32_t first, std::int32_t last);
    static void OnInsertOrDelete(void* context, std::int32_t index);
    static void OnUpdate(void* context, std::int32_t index);
    void MarkIfOwnRow(std::int32_t index);
    void LeaveListeners();
    void CopyIssue();
    void StartDrag();
    void SetField(int id, const QString& text);

    CQuotesWnd* book_;
    QComboBox* combo_ = nullptr;
    mutable std::mutex issueMutex_;
    QString issue_;
    QString currency_;
    QString chosen_;
    std::atomic<bool> listChanged_{true};
    std::atomic<bool> issueChanged_{true};
    std::atomic<bool> rateChanged_{true};
    bool joined_ = false;
    bool filling_ = false;
    QPoint pressPoint_;
    bool dragArmed_ = false;
    QuoteDetailLayout layout_;
};
