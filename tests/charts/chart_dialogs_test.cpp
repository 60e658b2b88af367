// The chart properties and colours dialogs, driven as a user drives them.
#include "ChartDialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Creates the dialogs without running a modal loop and changes their controls directly, so that
// Qt's signals update the dependent controls as they would for a user. Each case starts from the
// properties of a fresh plotter, alters them, and reads back either the enabled state of controls
// or Values(). The colour case also counts the callbacks, because a colour change may reach the
// pane through Apply or with the properties, but not both ways.
QStringList Items(const QComboBox* c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
}

ChartProperties Defaults()
{
    ChartPlotter plot;
    return ChartProperties::Of(plot.settings, plot.ExchangeColours());
}

TEST(ChartPropDlg, ATickChartDisablesTheTimeChartControls)
{
    ChartProperties p = Defaults();
    p.kind = 1;
    CChartPropDlg dlg(p, {}, {}, {});
    // The list's type is spelled out because the accessors return different widget classes, from
    // which no common type could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{dlg.Period(), dlg.Interval(), dlg.BidAskSource(), dlg.Ma(),
                                                     dlg.Bollinger(), dlg.Macd(), dlg.Rsi()})
        EXPECT_FALSE(w->isEnabled());
    dlg.TimeKind()->setChecked(true);
    EXPECT_TRUE(dlg.Period()->isEnabled());
    EXPECT_TRUE(dlg.Interval()->isEnabled());
}

TEST(ChartPropDlg, PeriodsOfferTheirIntervalsAndTheIndicatorsFollow)
{
    ChartProperties p = Defaults(); // 1 week, 1 hour
    CChartPropDlg dlg(p, {}, {}, {});
    EXPECT_EQ(Items(dlg.Interval()), QStringList({"1 hour", "15 minutes"}));
    EXPECT_EQ(dlg.Interval()->currentText(), QStringLiteral("1 hour"));
    EXPECT_FALSE(dlg.Ma()->isEnabled()); // only daily bars carry indicators

    dlg.Period()->setCurrentIndex(5); // 1 month
    EXPECT_EQ(Items(dlg.Interval()), QStringList({"1 day"}));
    EXPECT_TRUE(dlg.Ma()->isEnabled());
    EXPECT_TRUE(dlg.Bollinger()->isEnabled());
    EXPECT_FALSE(dlg.Macd()->isEnabled()); // MACD and RSI need the volume
    EXPECT_FALSE(dlg.Rsi()->isEnabled());
    dlg.ShowVolume()->setChecked(true);
    EXPECT_TRUE(dlg.Macd()->isEnabled());
    EXPECT_TRUE(dlg.Rsi()->isEnabled());

    // The interval is still daily and the volume still shown, so the bid/ask source alone disables
    // all four.
    dlg.BidAskSource()->setChecked(true);
    for (QCheckBox* c : {dlg.Ma(), dlg.Bollinger(), dlg.Macd(), dlg.Rsi()}) EXPECT_FALSE(c->isEnabled());

    dlg.Period()->setCurrentIndex(4); // 2 weeks keeps "1 day"
    EXPECT_EQ(dlg.Interval()->currentText(), QStringLiteral("1 day"));
    EXPECT_EQ(dlg.Values().interval, 4);
    EXPECT_EQ(dlg.Values().period, 4);
}

TEST(ChartPropDlg, APaneOnOneMinuteKeepsItUntilAnotherIntervalIsChosen)
{
    ChartProperties p = Defaults();
    p.period = 0;
    p.interval = 0;
    CChartPropDlg dlg(p, {}, {}, {});
    // Interval 0 is not among the texts offered, so the dialog has to hold the value apart from
    // the combo's selection.
    EXPECT_EQ(dlg.Values().interval, 0);
    EXPECT_FALSE(ChartIntervalsOffered(0).contains(QStringLiteral("1 minute")));
    // An offered text stays selected; "5 minutes" is not offered for one week, so the selection
    // falls back to "1 hour".
    EXPECT_EQ(ChartIntervalSelected(3, QStringLiteral("1 hour")), QStringLiteral("1 hour"));
    EXPECT_EQ(ChartIntervalSelected(3, QStringLiteral("5 minutes")), QStringLiteral("1 hour"));
}

TEST(ChartColorsDlg, ColoursAppliedThenAcceptedInBothDialogsReachThePaneOnce)
{
    int colourApplies = 0;
    int propertyApplies = 0;
    ChartProperties got;
    CChartPropDlg dlg(Defaults(), [&](const ChartProperties& v) { ++propertyApplies, got = v; },
                      [&](const ChartColourMap&) { ++colourApplies; }, {});
    // The lambda receives the dialog and plays the user; its return value counts as the dialog's
    // result.
    dlg.RunColours([](CChartColorsDlg& colours) {
        EXPECT_EQ(colours.SelectedName(), QStringLiteral("Axis"));
        EXPECT_FALSE(colours.ApplyButton()->isEnabled());
        colours.ChooseColour(QColor(10, 20, 30));
        EXPECT_TRUE(colours.ApplyButton()->isEnabled());
        colours.Apply();
        EXPECT_FALSE(colours.Changed());
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(colourApplies, 1);
    const ChartProperties values = dlg.Values();
    // Apply has already delivered the colour, so the flag is clear while the map still holds the
    // new value.
    EXPECT_FALSE(values.coloursChanged) << "OK would apply the colours a second time";
    EXPECT_EQ(values.colours.at("Axis"), RGB(10, 20, 30));

    // A change accepted without Apply travels with the properties.
    dlg.RunColours([](CChartColorsDlg& colours) {
        colours.Names()->setCurrentRow(1);
        colours.ChooseColour(QColor(1, 1, 1));
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(dlg.Values().coloursChanged);
    // Accepting without Apply must not call the colour callback; the count stays at 1 from the
    // first run and only the flag carries the change.
    EXPECT_EQ(colourApplies, 1);
}

} // namespace
