// Opening payloads in the log-entry viewers, to the first paint: text, source and binary
// payloads of 1 MB and 10 MB (the goal: under 200 ms), a 100,000 x 20 table (under 500 ms),
// and one paint of the table after a scroll (under 16 ms, one frame). A first paint is
// LoadLogEntry followed by rendering the viewer into an image, as the screen would.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

#include "console/LogEntryUnit.h"
#include "ui/BinaryViewerUnit.h"
#include "ui/SourceViewerUnit.h"
#include "ui/TableViewerUnit.h"
#include "ui/TextViewerUnit.h"

namespace {

using namespace ui;

std::unique_ptr<console::TLogEntry> Entry(uint32_t viewerId, const QByteArray& data) {
    auto entry = std::make_unique<console::TLogEntry>();
    entry->SetTitle(QStringLiteral("bench"));
    entry->SetViewerId(viewerId);
    entry->AssignData(data.constData(), int32_t(data.size()));
    return entry;
}

// Lines of about 60 characters of SQL, to the size.
QByteArray SourceText(int64_t size) {
    QByteArray text;
    text.reserve(qsizetype(size));
    for (int i = 0; text.size() < size; ++i)
        text += "SELECT id, name FROM users WHERE id = " + QByteArray::number(i) + " -- row\r\n";
    text.truncate(qsizetype(size));
    return text;
}

void Paint(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    widget.render(&painter);
}

template <typename Viewer>
void OpenToFirstPaint(benchmark::State& state, uint32_t viewerId, const QByteArray& data) {
    Viewer viewer;
    viewer.Init();
    viewer.resize(800, 400);
    viewer.show();
    auto entry = Entry(viewerId, data);
    for (auto _ : state) {
        viewer.LoadLogEntry(*entry);
        Paint(viewer);
        state.PauseTiming();
        viewer.UnloadLogEntry();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
}

void BM_TextOpen(benchmark::State& state) {
    OpenToFirstPaint<TTextViewer>(state, 1, SourceText(state.range(0)));
}

void BM_TextOpenOneLongLine(benchmark::State& state) {
    OpenToFirstPaint<TTextViewer>(state, 1, QByteArray(qsizetype(state.range(0)), 'x'));
}

// The part of an open that is not the editor's: decoding and splitting into lines.
void BM_TextDecodeAndSplit(benchmark::State& state) {
    const QByteArray data = SourceText(state.range(0));
    for (auto _ : state) {
        const QString text = QString::fromUtf8(data);
        benchmark::DoNotOptimize(console::MakeEditorText(text));
    }
}

void BM_SourceOpen(benchmark::State& state) {
    OpenToFirstPaint<TSourceViewer>(state, 304, SourceText(state.range(0)));
}

void BM_BinaryOpen(benchmark::State& state) {
    QByteArray data(qsizetype(state.range(0)), '\0');
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    OpenToFirstPaint<TBinaryViewer>(state, 200, data);
}

QByteArray TablePayload(int rows, int columns) {
    QByteArray text;
    for (int c = 0; c < columns; ++c)
        text += (c ? ", " : "") + QByteArray("Column ") + QByteArray::number(c);
    text += "\r\n\r\n";
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            text += (c ? ", \"" : "\"") + QByteArray("value ") + QByteArray::number(r * columns + c) + '"';
        text += "\r\n";
    }
    return text;
}

void BM_TableOpen(benchmark::State& state) {
    OpenToFirstPaint<TTableViewer>(state, 5, TablePayload(100000, 20));
}

void BM_TableScrollAndPaint(benchmark::State& state) {
    TTableViewer viewer;
    viewer.Init();
    viewer.resize(800, 400);
    viewer.show();
    auto entry = Entry(5, TablePayload(100000, 20));
    viewer.LoadLogEntry(*entry);
    QScrollBar* bar = viewer.Table()->verticalScrollBar();
    int value = 0;
    for (auto _ : state) {
        value = (value + 9973) % std::max(1, bar->maximum());
        bar->setValue(value);
        Paint(viewer);
    }
}

constexpr int64_t kMB = 1024 * 1024;

} // namespace

BENCHMARK(BM_TextOpen)->Arg(kMB)->Arg(10 * kMB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextOpenOneLongLine)->Arg(kMB)->Arg(10 * kMB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextDecodeAndSplit)->Arg(10 * kMB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SourceOpen)->Arg(kMB)->Arg(10 * kMB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryOpen)->Arg(kMB)->Arg(10 * kMB)->Arg(100 * kMB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableScrollAndPaint)->Unit(benchmark::kMillisecond);
