/*
 * Holds the rules behind the chart settings and the two dialogs that edit them. The free functions
 * decide which intervals a period offers and which controls are usable, while ChartProperties
 * translates between the pane's settings and the flat values a dialog works on. Both dialogs edit
 * their own copies: an Apply button hands the current copy to a callback while the dialog stays
 * open, and OK only closes with Accepted, leaving the result to be read back. The properties
 * dialog runs the colours dialog as a child and takes over its map on OK, using a changed flag to
 * tell pending colours from those already applied.
 */
#include "ChartDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

// ---- rules ---------------------------------------------------------------------------------------------

ChartProperties ChartProperties::Of(const ChartSettings& s, const ChartColourMap& colours)
{
    ChartProperties p;
    p.kind = s.type == CHART_TYPE_TICK ? 1 : 0;
    // A tick chart has no separate source in the settings, so it reads back as source 0 (trades).
    p.source = s.type == CHART_TYPE_BIDASK ? 1 : 0;
    p.period = s.period;
    p.interval = s.interval;
    p.style = s.style;
    p.ma = s.Indicator(CI_MA);
    p.bollinger = s.Indicator(CI_BOLLINGER);
    p.macd = s.Indicator(CI_MACD);
    p.rsi = s.Indicator(CI_RSI);
    p.showVolume = s.showVolume;
    p.volumeColouring = s.volumeColouring;
    p.gridStyle = s.gridStyle;
    p.xAxisMode = s.xAxisMode;
    p.colours = colours;
    return p;
}

// Folds kind and source into the single chart type, with tick taking precedence: kind 1 and source
// 1 store CHART_TYPE_TICK, and Of then returns source 0. Out-of-range numbers are pulled to the
// nearest end, so interval 7 becomes 4 and period -1 becomes 0. The colours, coloursChanged and
// saveDefaults are not written here; the caller has to handle them.
void ChartProperties::ApplyTo(ChartSettings& s) const
{
    s.type = kind == 1 ? CHART_TYPE_TICK : source == 1 ? CHART_TYPE_BIDASK : CHART_TYPE_TRADES;
    s.interval = std::clamp(interval, 0, 4);
    s.period = std::clamp(period, 0, 6);
    s.style = std::clamp(style, 0, 2);
    s.showVolume = showVolume;
    s.volumeColouring = volumeColouring;
    s.indicators[CI_MA] = ma;
    s.indicators[CI_MACD] = macd;
    s.indicators[CI_BOLLINGER] = bollinger;
    s.indicators[CI_RSI] = rsi;
    s.gridStyle = gridStyle;
    s.xAxisMode = xAxisMode;
}

// The first entry is the fallback choice of ChartIntervalSelected, so the order matters. The
// default branch takes periods 5 and 6 as well as the -1 of a combo box without a selection, which
// keeps the list from ever being empty.
QStringList ChartIntervalsOffered(int period)
{
    switch (period) {
    case 0: return {QStringLiteral("1 hour"), QStringLiteral("15 minutes"), QStringLiteral("5 minutes")};
    case 1:
    case 2:
    case 3: return {QStringLiteral("1 hour"), QStringLiteral("15 minutes")};
    case 4: return {QStringLiteral("1 day"), QStringLiteral("1 hour")};
    default: return {QStringLiteral("1 day")};
    }
}

// Keeps the previous interval when the new period offers it too, otherwise takes the first one
// offered. Going from period 0 to period 1, "15 minutes" stays but "5 minutes" becomes "1 hour".
QString ChartIntervalSelected(int period, const QString& previous)
{
    const QStringList offered = ChartIntervalsOffered(period);
    return offered.contains(previous) ? previous : offered.front();
}

// Volume colouring and the time axis mode depend on the volume alone and exclude each other, so
// they are set before the early return for tick charts. Indicators need a daily interval on
// trades, and MACD and RSI also need the volume shown: "1 day", source 0 and no volume enables the
// moving averages and Bollinger bands only.
ChartControlState ChartControlsEnabled(int kind, int source, const QString& interval, bool showVolume)
{
    ChartControlState c;
    c.timeControls = kind == 0;
    c.volumeColouring = showVolume;
    c.xAxisMode = !showVolume;
    if (!c.timeControls) return c;
    const bool indicators = interval.contains(QStringLiteral("1 day")) && source == 0;
    c.ma = c.bollinger = indicators;
    c.macd = c.rsi = indicators && showVolume;
    return c;
}

// ---- colours dialog --------------------------------------------------------------------------------------

namespace {

// One replacement colour picker shared by all colours dialogs, empty until set. It is returned by
// reference so that SetColourPicker can assign through it.
std::function<QColor(const QColor&, QWidget*)>& Picker()
{
    static std::function<QColor(const QColor&, QWidget*)> picker;
    return picker;
}

class Swatch final : public QWidget {
public:
    explicit Swatch(QWidget* parent) : QWidget(parent) { setMinimumSize(48, 24); }
    QColor colour;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), colour);
        p.setPen(Qt::black);
        // An outline drawn with a one-pixel pen reaches one pixel beyond the rectangle's width and
        // height, so the rectangle is shrunk to keep the right and bottom edges inside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

} // namespace

// Affects every colours dialog, including one already open, since Choose looks the picker up on
// each call. An empty function brings back QColorDialog.
void CChartColorsDlg::SetColourPicker(std::function<QColor(const QColor&, QWidget*)> picker)
{
    Picker() = std::move(picker);
}

CChartColorsDlg::CChartColorsDlg(const ChartColourMap& colours, std::function<void(const ChartColourMap&)> apply,
                                 QWidget* parent)
    : QDialog(parent), colours_(colours), applyFn_(std::move(apply))
{
    setWindowTitle(QStringLiteral("Chart Colours"));
    names_ = new QListWidget(this);
    // The item text doubles as the key: every later lookup goes from the selected text back into
    // colours_, so the text shown must stay equal to the map's name.
    for (const auto& [name, colour] : colours_) names_->addItem(QString::fromLatin1(name.c_str()));
    swatch_ = new Swatch(this);
    auto* choose = new QPushButton(QStringLiteral("Choose..."), this);
    apply_ = new QPushButton(QStringLiteral("Apply"), this);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* side = new QVBoxLayout;
    side->addWidget(swatch_);
    side->addWidget(choose);
    side->addWidget(apply_);
    side->addStretch();
    auto* row = new QHBoxLayout;
    row->addWidget(names_);
    row->addLayout(side);
    auto* top = new QVBoxLayout(this);
    top->addLayout(row);
    top->addWidget(box);
    connect(names_, &QListWidget::currentRowChanged, this, [this] { UpdateSwatch(); });
    connect(names_, &QListWidget::itemDoubleClicked, this, [this] { Choose(); });
    connect(choose, &QPushButton::clicked, this, [this] { Choose(); });
    connect(apply_, &QPushButton::clicked, this, [this] { Apply(); });
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    if (names_->count() > 0) names_->setCurrentRow(0);
    apply_->setEnabled(false);
    // With an empty map no row is selected and no row signal arrives, so the swatch gets its white
    // fallback from this call.
    UpdateSwatch();
}

QString CChartColorsDlg::SelectedName() const
{
    const QListWidgetItem* item = names_->currentItem();
    return item ? item->text() : QString();
}

void CChartColorsDlg::UpdateSwatch()
{
    auto* swatch = static_cast<Swatch*>(swatch_);
    const auto it = colours_.find(SelectedName().toStdString());
    swatch->colour = it != colours_.end() ? ToQColor(it->second) : QColor(Qt::white);
    swatch->update();
}

// The one place where the map is edited. An unknown name or an invalid colour changes nothing; any
// valid colour counts as a change, even one equal to the old.
void CChartColorsDlg::ChooseColour(const QColor& colour)
{
    const auto it = colours_.find(SelectedName().toStdString());
    if (it == colours_.end() || !colour.isValid()) return;
    it->second = ToColorRef(colour);
    changed_ = true;
    apply_->setEnabled(true);
    UpdateSwatch();
}

void CChartColorsDlg::Choose()
{
    const auto it = colours_.find(SelectedName().toStdString());
    if (it == colours_.end()) return;
    const QColor start = ToQColor(it->second);
    const QColor chosen = Picker() ? Picker()(start, this) : QColorDialog::getColor(start, this);
    // A cancelled QColorDialog returns an invalid colour, which leaves the entry as it was.
    if (chosen.isValid()) ChooseColour(chosen);
}

// Clearing changed_ means that Changed() reports only edits made since the last Apply, so an OK
// straight afterwards does not announce the same colours again.
void CChartColorsDlg::Apply()
{
    if (applyFn_) applyFn_(colours_);
    changed_ = false;
    apply_->setEnabled(false);
}

// ---- properties dialog -------------------------------------------------------------------------------------

CChartPropDlg::CChartPropDlg(const ChartProperties& values, std::function<void(const ChartProperties&)> apply,
                             std::function<void(const ChartColourMap&)> applyColours, std::function<void()> font,
                             QWidget* parent)
    : QDialog(parent), values_(values), applyFn_(std::move(apply)), coloursFn_(std::move(applyColours))
{
    setWindowTitle(QStringLiteral("Chart Properties"));
    // Radio buttons exclude each other within one parent, so each choice needs its own group box
    // as parent; under a shared parent, picking a source would clear the chart kind.
    auto* kindBox = new QGroupBox(QStringLiteral("Chart"), this);
    time_ = new QRadioButton(QStringLiteral("Time chart"), kindBox);
    tick_ = new QRadioButton(QStringLiteral("Tick chart"), kindBox);
    auto* kindLayout = new QVBoxLayout(kindBox);
    kindLayout->addWidget(time_);
    kindLayout->addWidget(tick_);

    auto* sourceBox = new QGroupBox(QStringLiteral("Source"), this);
    trades_ = new QRadioButton(QStringLiteral("Trades"), sourceBox);
    bidAsk_ = new QRadioButton(QStringLiteral("Bid/Ask"), sourceBox);
    auto* sourceLayout = new QVBoxLayout(sourceBox);
    sourceLayout->addWidget(trades_);
    sourceLayout->addWidget(bidAsk_);

    period_ = new QComboBox(this);
    // The item's index is the period number that Values returns, so the entries must stay in the
    // order 0 to 6.
    for (int i = 0; i < 7; ++i) period_->addItem(ChartPeriodName(i));
    interval_ = new QComboBox(this);

    auto* styleBox = new QGroupBox(QStringLiteral("Style"), this);
    auto* styleLayout = new QVBoxLayout(styleBox);
    // The position in this array is the style number stored in the properties.
    const char* const styleNames[] = {"Candles", "Bars", "Close line"};
    for (int i = 0; i < 3; ++i) {
        styles_[i] = new QRadioButton(QString::fromLatin1(styleNames[i]), styleBox);
        styleLayout->addWidget(styles_[i]);
    }

    auto* indicatorBox = new QGroupBox(QStringLiteral("Indicators"), this);
    ma_ = new QCheckBox(QStringLiteral("Moving averages"), indicatorBox);
    bollinger_ = new QCheckBox(QStringLiteral("Bollinger bands"), indicatorBox);
    macd_ = new QCheckBox(QStringLiteral("MACD"), indicatorBox);
    rsi_ = new QCheckBox(QStringLiteral("RSI"), indicatorBox);
    auto* indicatorLayout = new QVBoxLayout(indicatorBox);
    for (QCheckBox* c : {ma_, bollinger_, macd_, rsi_}) indicatorLayout->addWidget(c);

    volume_ = new QCheckBox(QStringLiteral("Show volume"), this);
    volumeColour_ = new QCheckBox(QStringLiteral("Colour volume by price direction"), this);
    grid_ = new QCheckBox(QStringLiteral("Grid"), this);
    auto* xBox = new QGroupBox(QStringLiteral("Time axis"), this);
    xModeOn_ = new QRadioButton(QStringLiteral("Labels beside their marks"), xBox);
    xModeOff_ = new QRadioButton(QStringLiteral("Labels centred on their marks"), xBox);
    auto* xLayout = new QVBoxLayout(xBox);
    xLayout->addWidget(xModeOn_);
    xLayout->addWidget(xModeOff_);
    defaults_ = new QCheckBox(QStringLiteral("Save these settings as the defaults"), this);

    colours_ = new QPushButton(QStringLiteral("Colours..."), this);
    auto* fontButton = new QPushButton(QStringLiteral("Font..."), this);
    auto* applyButton = new QPushButton(QStringLiteral("Apply"), this);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* grid = new QGridLayout;
    grid->addWidget(kindBox, 0, 0);
    grid->addWidget(sourceBox, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Period:"), this), 1, 0);
    grid->addWidget(period_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Interval:"), this), 2, 0);
    grid->addWidget(interval_, 2, 1);
    grid->addWidget(styleBox, 3, 0);
    grid->addWidget(indicatorBox, 3, 1);
    grid->addWidget(volume_, 4, 0);
    grid->addWidget(volumeColour_, 4, 1);
    grid->addWidget(grid_, 5, 0);
    grid->addWidget(xBox, 5, 1);
    grid->addWidget(defaults_, 6, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(colours_);
    buttons->addWidget(fontButton);
    buttons->addWidget(applyButton);
    buttons->addStretch();
    buttons->addWidget(box);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(buttons);

    // The values into the controls.
    (values_.kind == 1 ? tick_ : time_)->setChecked(true);
    (values_.source == 1 ? bidAsk_ : trades_)->setChecked(true);
    period_->setCurrentIndex(std::clamp(values_.period, 0, 6));
    styles_[std::clamp(values_.style, 0, 2)]->setChecked(true);
    ma_->setChecked(values_.ma);
    bollinger_->setChecked(values_.bollinger);
    macd_->setChecked(values_.macd);
    rsi_->setChecked(values_.rsi);
    volume_->setChecked(values_.showVolume);
    volumeColour_->setChecked(values_.volumeColouring);
    grid_->setChecked(values_.gridStyle);
    (values_.xAxisMode ? xModeOn_ : xModeOff_)->setChecked(true);
    // A pane set to an interval the period does not offer keeps it until another is chosen.
    lastInterval_ = ChartIntervalName(values_.interval);
    FillIntervals();
    // If lastInterval_ is "5 minutes" under period 4, FillIntervals has selected "1 day"; the
    // stored name is then added as a third entry and selected again. The extra entry lasts until
    // the next period change rebuilds the list.
    if (interval_->findText(lastInterval_) < 0 && !lastInterval_.isEmpty()) {
        interval_->addItem(lastInterval_);
        interval_->setCurrentText(lastInterval_);
    }
    UpdateEnabled();

    // Connected only after the initial values are set, so filling the controls does not trigger
    // these handlers. FillIntervals mutes the interval box's signals, hence the explicit
    // UpdateEnabled, which must come second because it reads the new interval text.
    connect(period_, &QComboBox::currentIndexChanged, this, [this] {
        FillIntervals();
        UpdateEnabled();
    });
    connect(interval_, &QComboBox::currentTextChanged, this, [this] { UpdateEnabled(); });
    for (QRadioButton* r : {time_, tick_, trades_, bidAsk_})
        connect(r, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
    connect(volume_, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    connect(colours_, &QPushButton::clicked, this, [this] { RunColours(); });
    // The callback is captured by value because it is not kept in a member and must outlive the
    // constructor.
    connect(fontButton, &QPushButton::clicked, this, [font] {
        if (font) font();
    });
    connect(applyButton, &QPushButton::clicked, this, [this] {
        if (applyFn_) applyFn_(Values());
        // Cleared after the callback has seen the flag, so the next Apply or OK does not report
        // the same colours as changed.
        values_.coloursChanged = false;
    });
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The selection has to be read before the list is cleared. On the constructor's first call the box
// is still empty and lastInterval_ stands in. Signals are blocked so that UpdateEnabled does not
// run on the passing texts of a half-filled list.
void CChartPropDlg::FillIntervals()
{
    const QString previous = interval_->count() > 0 ? interval_->currentText() : lastInterval_;
    const QSignalBlocker block(interval_);
    interval_->clear();
    interval_->addItems(ChartIntervalsOffered(period_->currentIndex()));
    interval_->setCurrentText(ChartIntervalSelected(period_->currentIndex(), previous));
}

// Recomputes everything from the controls, so repeated calls give the same result; switching a
// radio button causes two, one for each button toggled. Disabling does not uncheck: Values still
// returns a ticked MACD box that is greyed out.
void CChartPropDlg::UpdateEnabled()
{
    const ChartControlState c =
        ChartControlsEnabled(tick_->isChecked() ? 1 : 0, bidAsk_->isChecked() ? 1 : 0, interval_->currentText(),
                             volume_->isChecked());
    for (QWidget* w : std::initializer_list<QWidget*>{interval_, period_, trades_, bidAsk_, styles_[0], styles_[1],
                                                     styles_[2]})
        w->setEnabled(c.timeControls);
    ma_->setEnabled(c.ma);
    bollinger_->setEnabled(c.bollinger);
    macd_->setEnabled(c.macd);
    rsi_->setEnabled(c.rsi);
    volumeColour_->setEnabled(c.volumeColouring);
    xModeOn_->setEnabled(c.xAxisMode);
    xModeOff_->setEnabled(c.xAxisMode);
}

// Starts from values_ so that the colours and their changed flag, which have no control here, are
// carried along.
ChartProperties CChartPropDlg::Values() const
{
    ChartProperties p = values_;
    p.kind = tick_->isChecked() ? 1 : 0;
    p.source = bidAsk_->isChecked() ? 1 : 0;
    p.period = period_->currentIndex();
    const int interval = ChartIntervalOfName(interval_->currentText());
    // A name that matches no known interval gives a negative number, and the earlier interval is
    // kept.
    if (interval >= 0) p.interval = interval;
    for (int i = 0; i < 3; ++i)
        if (styles_[i]->isChecked()) p.style = i;
    p.ma = ma_->isChecked();
    p.bollinger = bollinger_->isChecked();
    p.macd = macd_->isChecked();
    p.rsi = rsi_->isChecked();
    p.showVolume = volume_->isChecked();
    p.volumeColouring = volumeColour_->isChecked();
    p.gridStyle = grid_->isChecked();
    p.xAxisMode = xModeOn_->isChecked();
    p.saveDefaults = defaults_->isChecked();
    return p;
}

// A given exec function drives the dialog in place of the modal loop, and its return value is
// treated like that of QDialog::exec. Any result but Accepted leaves values_ untouched.
void CChartPropDlg::RunColours(const std::function<int(CChartColorsDlg&)>& exec)
{
    // Apply in the colours dialog reaches the pane at once; what is applied there is no longer
    // "changed", so a later OK does not apply it again.
    CChartColorsDlg dlg(values_.colours, [this](const ChartColourMap& map) {
        if (coloursFn_) coloursFn_(map);
    }, this);
    const int result = exec ? exec(dlg) : dlg.exec();
    if (result != QDialog::Accepted) return;
    values_.colours = dlg.Colours();
    // The flag is only raised here, never lowered, so a change accepted in an earlier run stays
    // pending until the Apply button of this dialog clears it.
    if (dlg.Changed()) values_.coloursChanged = true;
}
