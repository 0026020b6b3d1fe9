// A page of 1,000 files in the cloud browser's card view: building the page (the layout's
// cards for the new records) and painting the first screenful (goal: under 50 ms), and
// scrolling to any place and painting what is in sight (goal: under 16 ms, one frame).
// Compared with a page of 10 files, which shows that the cost does not grow with the page.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QScrollBar>
#include <random>

#include "cloud/VirtualFileSelectionUnit.h"
#include "ui/VirtualFileCardViewerUnit.h"

namespace {

using namespace cloud;

TVirtualFilesPage Page(int count) {
    TVirtualFilesPage page;
    page.TotalPageCount = 1;
    page.TotalItemCount = count;
    page.Page = 1;
    for (int i = 0; i < count; ++i) {
        QJsonArray labels;
        labels.append(QJsonObject{{"name", "env"}, {"value", i % 3 ? "prod" : "test"}});
        labels.append(QJsonObject{{"name", "team"}, {"value", "core"}});
        page.Items.append(QJsonObject{{"id", QStringLiteral("file-%1").arg(i)},
                                      {"appId", i % 2 ? "orders" : "billing"},
                                      {"timestamp", 1710000000 + 60 * i},
                                      {"expirationTimestamp", 1900000000},
                                      {"labels", labels}});
    }
    return page;
}

struct TCards {
    explicit TCards(int count) : Viewer(Controller) {
        Controller.LoadConfig(); // the shipped layout
        ApplyVirtualFilesPage(*Controller.Root(), Page(count));
        Viewer.resize(1100, 700);
        Image = QImage(Viewer.viewport()->size(), QImage::Format_RGB32);
    }
    TVirtualFileSelectionController Controller;
    ui::TVirtualFileCardViewer Viewer;
    QImage Image;
};

void BM_BuildAndPaintPage(benchmark::State& state) {
    TCards cards(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        cards.Viewer.BuildCards();
        cards.Viewer.viewport()->render(&cards.Image);
    }
    state.counters["cards_painted"] = cards.Viewer.CardsPaintedLastTime();
}
BENCHMARK(BM_BuildAndPaintPage)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ScrollAndPaint(benchmark::State& state) {
    TCards cards(static_cast<int>(state.range(0)));
    cards.Viewer.BuildCards();
    QScrollBar* bar = cards.Viewer.verticalScrollBar();
    std::mt19937 random(42);
    for (auto _ : state) {
        bar->setValue(static_cast<int>(random() % static_cast<uint32_t>(bar->maximum() + 1)));
        cards.Viewer.viewport()->render(&cards.Image);
    }
    state.counters["cards_painted"] = cards.Viewer.CardsPaintedLastTime();
}
BENCHMARK(BM_ScrollAndPaint)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
