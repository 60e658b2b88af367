#pragma once
// The chart properties dialog (`CChartPropDlg`) and the chart colours dialog (`CChartColorsDlg`) of a
// chart pane. The rules of the properties dialog (which intervals a period offers, which controls a
// choice enables) are widget-free functions below, so the dialog stays a thin form over them.
#include "ChartPlot.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QWidget;

// What the properties dialog edits.
struct ChartProperties {
    int kind = 0;   // 0 time chart, 1 tick chart
    int source = 0; // 0 trades, 1 bid/ask
    int period = 3;
    int interval = 3;
    int style = 0;
    bool ma = false, bollinger = false, macd = false, rsi = false;
    bool showVolume = false, volumeColouring = false, gridStyle = true, xAxisMode = true;
    bool saveDefaults = false;
    ChartColourMap colours;
    bool coloursChanged = false;

    static ChartProperties Of(const ChartSettings& s, const ChartColourMap& colours);
    // Into the pane's settings (type, interval, period, style, volume, indicators, grid, X mode).
    void ApplyTo(ChartSettings& s) const;
};

// The intervals a period offers, by name, longest first.
QStringList ChartIntervalsOffered(int period);
// The interval a period's list selects: the previous one when offered, else the first offered.
QString ChartIntervalSelected(int period, const QString& previous);

struct ChartControlState {
    bool timeControls = true;  // period, interval, source, style, indicators
    bool ma = false, bollinger = false, macd = false, rsi = false;
    bool volumeColouring = false; // with show volume
    bool xAxisMode = true;        // without show volume
};
// What is enabled for the kind, source, interval text and the volume check.
ChartControlState ChartControlsEnabled(int kind, int source, const QString& interval, bool showVolume);

class CChartColorsDlg : public QDialog {
public:
    // apply: what the Apply button hands the pane (the map as it stands).
    CChartColorsDlg(const ChartColourMap& colours, std::function<void(const ChartColourMap&)> apply,
                    QWidget* parent = nullptr);

    const ChartColourMap& Colours() const { return colours_; }
    bool Changed() const { return changed_; }
    QString SelectedName() const;
    // The colour choice of the selected name (the standard colour dialog's answer).
    void ChooseColour(const QColor& colour);
    void Apply();
    QPushButton* ApplyButton() const { return apply_; }
    QListWidget* Names() const { return names_; }
    // Replaces the standard colour dialog (tests answer it).
    static void SetColourPicker(std::function<QColor(const QColor&, QWidget*)> picker);

private:
    void Choose();
    void UpdateSwatch();

    ChartColourMap colours_;
    std::function<void(const ChartColourMap&)> applyFn_;
    bool changed_ = false;
    QListWidget* names_;
    QWidget* swatch_;
    QPushButton* apply_;
};

class CChartPropDlg : public QDialog {
public:
    // apply: the Apply button's hand-over to the pane; applyColours: the colours dialog's Apply;
    // font: the font button.
    CChartPropDlg(const ChartProperties& values, std::function<void(const ChartProperties&)> apply,
                  std::function<void(const ChartColourMap&)> applyColours, std::function<void()> font,
                  QWidget* parent = nullptr);

    ChartProperties Values() const;
    // Controls by their role (tests drive them as a user does).
    QRadioButton* TickKind() const { return tick_; }
    QRadioButton* TimeKind() const { return time_; }
    QRadioButton* BidAskSource() const { return bidAsk_; }
    QComboBox* Period() const { return period_; }
    QComboBox* Interval() const { return interval_; }
    QCheckBox* Ma() const { return ma_; }
    QCheckBox* Bollinger() const { return bollinger_; }
    QCheckBox* Macd() const { return macd_; }
    QCheckBox* Rsi() const { return rsi_; }
    QCheckBox* ShowVolume() const { return volume_; }
    QPushButton* ColoursButton() const { return colours_; }
    // The colours dialog, as the colours button opens it (tests run it themselves).
    void RunColours(const std::function<int(CChartColorsDlg&)>& exec = {});

private:
    void FillIntervals();
    void UpdateEnabled();

    ChartProperties values_;
    std::function<void(const ChartProperties&)> applyFn_;
    std::function<void(const ChartColourMap&)> coloursFn_;
    QRadioButton *time_, *tick_, *trades_, *bidAsk_;
    QComboBox *period_, *interval_;
    QRadioButton* styles_[3];
    QCheckBox *ma_, *bollinger_, *macd_, *rsi_, *volume_, *volumeColour_, *grid_, *defaults_;
    QRadioButton *xModeOn_, *xModeOff_;
    QPushButton* colours_;
    QString lastInterval_;
};
