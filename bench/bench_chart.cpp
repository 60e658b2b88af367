// The chart pane's drawing: a full redraw of a 5,000-bar candle chart with volume and two indicators
// (moving averages and Bollinger bands) into a 1600x600 image, and one live tick appended to a tick
// chart of 100 ticks and shown (plotted and drawn into a 1600x600 image).
//
// Usage: bench_chart [google benchmark flags]   (prints the time per redraw and per tick)
#include "ChartPlot.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

PackedTime Minute(int i)
{
    PackedTime t;
    t.year = 2026;
    t.month = 12;
    t.day = 14;
    PackedTimeAdd(t, PT_MINUTE, 600 + i); // from 10:00, straight through
    return t;
}

ChartBar MakeBar(int i)
{
    ChartBar b;
    b.time = Minute(i);
    const double mid = 1900 + 40 * std::sin(i / 50.0) + (i % 7);
    b.open = mid - 1;
    b.close = mid + ((i % 3) - 1) * 2;
    b.high = std::max(b.open, b.close) + 3;
    b.low = std::min(b.open, b.close) - 3;
    b.volume = 100 + (i * 37) % 900;
    b.ma1 = mid - 2;
    b.ma2 = mid + 2;
    b.bollingerMedium = mid;
    b.bollingerHigh = mid + 10;
    b.bollingerLow = mid - 10;
    return b;
}

void BM_CandleChartRedraw(benchmark::State& state)
{
    ChartPlotter plot;
    plot.area = QRect(0, 0, 1600, 600);
    plot.settings.interval = 0;
    plot.settings.period = 0;
    plot.settings.showVolume = true;
    plot.settings.indicators[CI_MA] = 1;
    plot.settings.indicators[CI_BOLLINGER] = 1;
    plot.SetStyle(0);
    for (int i = 0; i < 5000; ++i) plot.received.push_back(MakeBar(i));
    plot.from = plot.received.front().time;
    plot.to = plot.received.back().time;
    QImage image(1600, 600, QImage::Format_RGB32);
    for (auto _ : state) {
        plot.Redraw();
        QPainter p(&image);
        plot.surface.Render(p, image.rect());
        p.end();
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["bars"] = static_cast<double>(plot.grid.size());
}
BENCHMARK(BM_CandleChartRedraw)->Unit(benchmark::kMillisecond);

// The same chart's plotting alone (bars, volume, indicators, labels), without the drawing.
void BM_CandleChartPlotOnly(benchmark::State& state)
{
    ChartPlotter plot;
    plot.area = QRect(0, 0, 1600, 600);
    plot.settings.interval = 0;
    plot.settings.period = 0;
    plot.settings.showVolume = true;
    plot.settings.indicators[CI_MA] = 1;
    plot.settings.indicators[CI_BOLLINGER] = 1;
    plot.SetStyle(0);
    for (int i = 0; i < 5000; ++i) plot.received.push_back(MakeBar(i));
    plot.from = plot.received.front().time;
    plot.to = plot.received.back().time;
    for (auto _ : state) {
        plot.Redraw();
        benchmark::DoNotOptimize(plot.surface.groups[1].series.data());
    }
}
BENCHMARK(BM_CandleChartPlotOnly)->Unit(benchmark::kMillisecond);

void BM_LiveTickAppended(benchmark::State& state)
{
    ChartPlotter plot;
    plot.area = QRect(0, 0, 1600, 600);
    plot.settings.type = CHART_TYPE_TICK;
    plot.settings.showVolume = true;
    for (int i = 0; i < 100; ++i) plot.received.push_back(MakeBar(i));
    QImage image(1600, 600, QImage::Format_RGB32);
    int next = 100;
    for (auto _ : state) {
        // As the pane takes a tick: append, keep the width's count, plot ticks and volume, draw.
        plot.received.push_back(MakeBar(next++));
        plot.received.erase(plot.received.begin());
        plot.PlotTicks();
        plot.PlotVolume(plot.received);
        QPainter p(&image);
        plot.surface.Render(p, image.rect());
        p.end();
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_LiveTickAppended)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts for the axis texts
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
