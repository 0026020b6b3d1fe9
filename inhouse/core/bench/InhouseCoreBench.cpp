// The in-house containers and regular expressions on console-sized work loads.
// Compared with: QHash<QString, int> for the hash tables, a QSet-based interner for the
// string pool, and QRegularExpression for the regex wrapper.
#include "inhouse/OstrelHashesUnit.h"
#include "inhouse/OstrelRegexUnit.h"
#include "inhouse/OstrelStringPoolUnit.h"

#include <benchmark/benchmark.h>

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <vector>

using namespace inhouse;

namespace {

// One million keys per hash benchmark; every timed iteration inserts or looks up each of them
// once, so the items-processed figure is iterations times this count.
constexpr int kKeys = 1'000'000;

// Built once, on the first call, through a function-local static, and called before each timed
// loop, so making the strings is never measured. The cast to qint64 keeps i * 7919 from
// overflowing int near the top of the range (999,999 * 7919 is about 7.9e9). For example, i = 3
// gives "Watch.Name.23757". The factor is nonzero, so all keys differ.
const std::vector<QString>& Keys() {
    static const std::vector<QString> keys = [] {
        std::vector<QString> k;
        k.reserve(kKeys);
        for (int i = 0; i < kKeys; ++i)
            k.push_back(QStringLiteral("Watch.Name.%1").arg(static_cast<qint64>(i) * 7919));
        return k;
    }();
    return keys;
}

// range(0) carries the TOstrelHashMode as an integer. A fresh table is made inside the loop, so
// each iteration times a full million inserts into an empty table, and also its destruction at the
// end of scope.
void BM_HashInsert(benchmark::State& state) {
    const auto mode = static_cast<TOstrelHashMode>(state.range(0));
    const auto& keys = Keys();
    for (auto _ : state) {
        TOstrelIntegerHash table;
        table.SetMode(mode);
        for (int i = 0; i < kKeys; ++i)
            table.Put(keys[static_cast<size_t>(i)], i);
        benchmark::DoNotOptimize(table.Count());
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
// The three modes run as separate benchmarks, each passed as an int64 argument and cast back at
// the top of the function.
BENCHMARK(BM_HashInsert)->Arg(hmStandard)->Arg(hmIgnoreCase)->Arg(hmFuzzy)->Unit(benchmark::kMillisecond);

// The table is filled before the timed loop, so only the Get calls are measured. The sum keeps the
// results in use. Values up to 999,999 summed a million times need int64.
void BM_HashLookup(benchmark::State& state) {
    const auto mode = static_cast<TOstrelHashMode>(state.range(0));
    const auto& keys = Keys();
    TOstrelIntegerHash table;
    table.SetMode(mode);
    for (int i = 0; i < kKeys; ++i)
        table.Put(keys[static_cast<size_t>(i)], i);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i = 0; i < kKeys; ++i)
            sum += table.Get(keys[static_cast<size_t>(i)]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_HashLookup)->Arg(hmStandard)->Arg(hmIgnoreCase)->Arg(hmFuzzy)->Unit(benchmark::kMillisecond);

// QHash counterpart of BM_HashInsert, with the same keys and values and a fresh table per
// iteration.
void BM_QHashInsert(benchmark::State& state) {
    const auto& keys = Keys();
    for (auto _ : state) {
        QHash<QString, int> table;
        for (int i = 0; i < kKeys; ++i)
            table.insert(keys[static_cast<size_t>(i)], i);
        benchmark::DoNotOptimize(table.size());
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_QHashInsert)->Unit(benchmark::kMillisecond);

// The default of -1 is never returned here, since every key was inserted.
void BM_QHashLookup(benchmark::State& state) {
    const auto& keys = Keys();
    QHash<QString, int> table;
    for (int i = 0; i < kKeys; ++i)
        table.insert(keys[static_cast<size_t>(i)], i);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i = 0; i < kKeys; ++i)
            sum += table.value(keys[static_cast<size_t>(i)], -1);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_QHashLookup)->Unit(benchmark::kMillisecond);

// 10,000,000 strings drawn from 20,000 distinct names, each a copy of its own, as the
// packet reader produces them; the pool has the console's 262,144 buckets.
constexpr int kInterned = 10'000'000;
constexpr int kDistinct = 20'000;

// i % 97 repeats the application number, but the session number is i, so all 20,000 names differ.
// For example, i = 100 gives "Application 3 / Session 100".
const std::vector<QString>& Names() {
    static const std::vector<QString> names = [] {
        std::vector<QString> n;
        n.reserve(kDistinct);
        for (int i = 0; i < kDistinct; ++i)
            n.push_back(QStringLiteral("Application %1 / Session %2").arg(i % 97).arg(i));
        return n;
    }();
    return names;
}

// The pool is sized once, outside the timed loop. Because 7 shares no factor with 20,000, (i * 7)
// % kDistinct visits every name once per 20,000 draws. Clear after each iteration makes the next
// one start empty, so its first 20,000 draws insert. Shutdown follows the loop.
void BM_Intern(benchmark::State& state) {
    const auto& names = Names();
    TOstrelStringPool::Initialize(262144);
    for (auto _ : state) {
        for (int i = 0; i < kInterned; ++i) {
            QString s = TOstrelStringPool::Intern(names[static_cast<size_t>((i * 7) % kDistinct)]);
            benchmark::DoNotOptimize(s.constData());
        }
        TOstrelStringPool::Clear();
    }
    TOstrelStringPool::Shutdown();
    state.SetItemsProcessed(state.iterations() * kInterned);
}
BENCHMARK(BM_Intern)->Unit(benchmark::kMillisecond);

// Find first, insert only on a miss, then copy the stored string, as the pool returns its own
// copy. The set is rebuilt each iteration and destroyed inside the timing.
void BM_QSetIntern(benchmark::State& state) {
    const auto& names = Names();
    for (auto _ : state) {
        QSet<QString> pool;
        pool.reserve(262144);
        for (int i = 0; i < kInterned; ++i) {
            const QString& name = names[static_cast<size_t>((i * 7) % kDistinct)];
            auto it = pool.constFind(name);
            if (it == pool.cend())
                it = pool.insert(name);
            QString s = *it;
            benchmark::DoNotOptimize(s.constData());
        }
    }
    state.SetItemsProcessed(state.iterations() * kInterned);
}
BENCHMARK(BM_QSetIntern)->Unit(benchmark::kMillisecond);

// Two titles per i, so 2,000 titles; the first kind runs from "Value = 10000" in steps of 37.
QStringList Titles() {
    QStringList titles;
    for (int i = 0; i < 1000; ++i) {
        titles << QStringLiteral("Value = %1").arg(10000 + i * 37);
        titles << QStringLiteral("TOrderForm.SaveButtonClick: stored order %1 for customer A%2")
                      .arg(i, 5, 10, QLatin1Char('0'))
                      .arg(i * 13 % 1000, 3, 10, QLatin1Char('0'))
                      .left(60);
    }
    return titles;
}

// The three benchmark arguments index this array, so adding a pattern needs the DenseRange below
// widened.
const char16_t* const kPatterns[] = {u"^Value = \\d+$", u"customer a0[0-4]\\d", u"error|warning|fatal"};

// Titles are built before the timed loop. Each iteration runs the compiled pattern over all 2,000
// titles and adds up the results of Matches.
void BM_RegexMatches(benchmark::State& state) {
    const QStringList titles = Titles();
    TOstrelRegex regex;
    regex.Compile(QString::fromUtf16(kPatterns[state.range(0)]), false);
    for (auto _ : state) {
        int hits = 0;
        for (const QString& title : titles)
            hits += regex.Matches(title);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * titles.size());
}
BENCHMARK(BM_RegexMatches)->DenseRange(0, 2);

// Case-insensitive, and hasMatch counts 1 for a title containing a match anywhere.
void BM_QRegularExpressionMatches(benchmark::State& state) {
    const QStringList titles = Titles();
    const QRegularExpression regex(QString::fromUtf16(kPatterns[state.range(0)]),
                                   QRegularExpression::CaseInsensitiveOption);
    for (auto _ : state) {
        int hits = 0;
        for (const QString& title : titles)
            hits += regex.match(title).hasMatch();
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * titles.size());
}
BENCHMARK(BM_QRegularExpressionMatches)->DenseRange(0, 2);

} // namespace
