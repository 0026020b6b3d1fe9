// The views engine under load: 1,000-entry batches into 1, 10 and 50 views with
// regular-expression rules and markers (the goal: under 10 ms a batch with 10 views);
// ReloadAll over 1,000,000 stored entries (goal: under 1 s a view); the built-in thread
// rule making 1,000 views over 1,000,000 entries (goal: no step that grows with views
// times entries); and the memory a row costs in a view of 10,000,000 rows (goal: 24 bytes
// or less). Each compares with its goal; run from a Release build without sanitizers.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include "BenchEntries.h"
#include "console/AutoViewRuleUnit.h"
#include "console/BuiltinAutoViewRulesUnit.h"
#include "console/ProjectUnit.h"
#include "console/ViewUnit.h"

namespace {

using namespace console;

std::unique_ptr<TLogEntry> Entry(int i, uint32_t threads = 8) {
    static const TLogEntryType kTypes[] = {ltEnterMethod, ltMessage, ltDebug, ltWarning, ltMessage,
                                           ltError,       ltMessage, ltLeaveMethod, ltVerbose, ltMessage};
    auto entry = std::make_unique<TLogEntry>();
    entry->SetLogEntryTypeValue(kTypes[i % 10]);
    entry->SetTitle(QStringLiteral("Processing order %1 for customer %2 in warehouse").arg(i).arg(i % 97));
    entry->SetOrigin(QStringLiteral("shop"), QStringLiteral("host1"), i % 3 ? QStringLiteral("Main") : QStringLiteral("Database"));
    entry->SetProcessId(4000 + static_cast<uint32_t>(i % 4));
    entry->SetThreadId(static_cast<uint32_t>(i) % threads);
    return bench_entries::AsReceived(*entry);
}

// A view with a title regex, a session list with a pattern, and two regex markers.
void Configure(TView& view, int n) {
    TViewRules& rules = view.Rules();
    rules.SetFilterTitle(true);
    rules.SetUseRegexTitle(true);
    rules.SetTitle(QStringLiteral("order \\d*%1").arg(n % 10));
    rules.SetFilterSession(true);
    rules.SetSession(QStringLiteral("Main, re:^data"));
    TMarker& errors = view.Markers().Add(QStringLiteral("errors"));
    errors.SetColor(kMarkerPalette[8].Color);
    errors.Rules().SetFilterTitle(true);
    errors.Rules().SetUseRegexTitle(true);
    errors.Rules().SetTitle(QStringLiteral("customer (1|2)\\d\\b"));
    TMarker& threads = view.Markers().Add(QStringLiteral("threads"));
    threads.SetColor(kMarkerPalette[0].Color);
    threads.Rules().SetFilterThread(true);
    threads.Rules().SetThreadId(QStringLiteral("re:^[13]$"));
}

void BM_BatchOf1000IntoViews(benchmark::State& state) {
    const int viewCount = static_cast<int>(state.range(0));
    TProject project;
    TViewManager& views = *project.ViewManager();
    for (int v = 0; v < viewCount; ++v) {
        TView& view = views.Add(QStringLiteral("view %1").arg(v), vtNormal);
        Configure(view, v);
    }
    int next = 0;
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<TLogEntry>> batch;
        batch.reserve(1000);
        for (int i = 0; i < 1000; ++i)
            batch.push_back(Entry(next++));
        if (project.Packets().Count() > 500000)
            project.ClearLogEntries();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        project.BeginUpdate();
        for (auto& entry : batch)
            project.NewPacket(std::move(entry));
        project.EndUpdate();
        worst = std::max(worst, timer.nsecsElapsed() / 1e6);
    }
    state.counters["worst_ms"] = worst;
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_BatchOf1000IntoViews)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

struct TStore {
    TProject Project;
    explicit TStore(int count, uint32_t threads = 8) {
        Project.BeginUpdate();
        for (int i = 0; i < count; ++i)
            Project.NewPacket(Entry(i, threads));
        Project.EndUpdate();
    }
};

void BM_ReloadAll1M(benchmark::State& state) {
    static TStore store(1'000'000);
    TView& view = store.Project.ViewManager()->Add(QStringLiteral("reload"), vtNormal);
    if (state.range(0))
        Configure(view, 3);
    for (auto _ : state)
        view.ReloadAll();
    state.counters["rows"] = view.LogEntryCount();
    store.Project.ViewManager()->DeleteView(&view);
}
BENCHMARK(BM_ReloadAll1M)->Arg(0)->Arg(1)->ArgName("regex_rules")->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ThreadRule1000Views1M(benchmark::State& state) {
    TStore store(1'000'000, 1000);
    TBuiltinAutoViewRuleManager& builtin = *store.Project.BuiltinAutoViewRules();
    for (auto _ : state) {
        builtin.ApplyThreadRule();
        state.PauseTiming();
        state.counters["views"] = store.Project.ViewManager()->Count();
        store.Project.ClearAutoViews();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ThreadRule1000Views1M)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same rule live: 1,000,000 entries arrive in batches of 1,000, each thread in a block
// of its own, so every view is made while the store is large.
void BM_LiveThreadRule1000Views1M(benchmark::State& state) {
    for (auto _ : state) {
        TProject project;
        project.AutoViewRules()->SetEnabled(true);
        TAutoViewRule& rule = project.AutoViewRules()->Add(QStringLiteral("threads"));
        rule.SetTriggerType(trThreadId);
        rule.SetViewTitles(QStringLiteral("Thread %thread%"));
        for (int batch = 0; batch < 1000; ++batch) {
            project.BeginUpdate();
            for (int i = 0; i < 1000; ++i) {
                auto entry = Entry(batch * 1000 + i);
                entry->SetThreadId(static_cast<uint32_t>(batch));
                project.NewPacket(std::move(entry));
            }
            project.EndUpdate();
        }
        state.counters["views"] = project.ViewManager()->Count();
    }
}
BENCHMARK(BM_LiveThreadRule1000Views1M)->Unit(benchmark::kMillisecond)->Iterations(1);

// Ten million rows over a cycle of shared entries: the rows, not the entries, are measured;
// with every row in sight, and with one method collapsed (the lines then are a list).
void BM_MemoryPerRow10M(benchmark::State& state) {
    std::vector<std::unique_ptr<TLogEntry>> entries;
    for (int i = 0; i < 1000; ++i)
        entries.push_back(Entry(i));
    for (auto _ : state) {
        TView view;
        view.BeginUpdate();
        for (int i = 0; i < 10'000'000; ++i)
            view.AddLogEntry(*entries[static_cast<size_t>(i % 1000)]);
        view.EndUpdate();
        if (state.range(0))
            view.SetExpanded(0, false);
        state.counters["bytes_per_row"] =
            static_cast<double>(view.Rows().MemoryUsed()) / static_cast<double>(view.Rows().Count());
        state.counters["lines"] = view.Rows().LineCount();
    }
}
BENCHMARK(BM_MemoryPerRow10M)->Arg(0)->Arg(1)->ArgName("collapsed")->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
