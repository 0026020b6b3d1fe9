// What the benchmarks of the console's searches share: a main window whose active view
// holds millions of rows (1,000 distinct entries over and over, with a few entries of
// their own at given rows), and one search timed from the event loop with a 1 ms timer
// beside it that measures the longest time the main thread did not answer.
#pragma once

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "../console/core/bench/BenchEntries.h"
#include "console/ConfigUnit.h"
#include "console/IntakeUnit.h"
#include "console/ProjectUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/MainCommandsUnit.h"
#include "ui/MainUnit.h"

namespace bench {

inline std::unique_ptr<console::TLogEntry> MakeEntry(console::TLogEntryType type, const QString& title) {
    auto entry = std::make_unique<console::TLogEntry>();
    entry->SetLogEntryTypeValue(type);
    entry->SetTitle(title);
    return bench_entries::AsReceived(*entry);
}

struct TBigConsole {
    // rows rows of "Processing order ..." entries (one method entered and left in every
    // ten), with the messages of special at their rows.
    TBigConsole(int rows, const std::map<int, QString>& special)
        : Config(Dir.filePath("Config.ini"), Dir.path()) {
        Config.Load();
        Config.SetTcpListenOnStartup(false);
        Config.SetPipeListenOnStartup(false);
        Form = std::make_unique<ui::TMainForm>(console::TCommandLine::Parse({}, {}), Config, Dispatcher);
        for (int i = 0; i < 1000; ++i)
            Entries.push_back(MakeEntry(
                i % 10 == 0   ? console::ltEnterMethod
                : i % 10 == 9 ? console::ltLeaveMethod
                              : console::ltMessage,
                QStringLiteral("Processing order %1 for customer %2 in warehouse").arg(i).arg(i % 97)));
        std::map<int, console::TLogEntry*> at;
        for (const auto& [row, title] : special) {
            Special.push_back(MakeEntry(console::ltMessage, title));
            at[row] = Special.back().get();
        }
        console::TView& view = View();
        view.BeginUpdate();
        for (int i = 0; i < rows; ++i) {
            const auto found = at.find(i);
            view.AddLogEntry(found != at.end() ? *found->second : *Entries[static_cast<size_t>(i % 1000)]);
        }
        view.EndUpdate();
    }
    console::TView& View() { return *Form->Project().ViewManager()->ActiveView(); }

    inhouse::TScriptedDialogs Dialogs; // "not found" is answered, never shown
    QTemporaryDir Dir;
    console::TPacketDispatcher Dispatcher;
    console::TConfigFile Config;
    std::unique_ptr<ui::TMainForm> Form;
    std::vector<std::unique_ptr<console::TLogEntry>> Entries;
    std::vector<std::unique_ptr<console::TLogEntry>> Special;
};

// Runs start, which starts a search of the window's commands, until the search is done;
// the iteration's time is that wall time, stall grows to the longest gap of the main
// thread. Returns the search's result.
inline console::TViewSearch::TState TimeSearch(benchmark::State& state, ui::TMainCommands& commands,
                                               const std::function<void()>& start, double& stall) {
    bool done = false;
    console::TViewSearch::TState result = console::TViewSearch::ssRunning;
    commands.SetOnSearchDone([&](console::TViewSearch::TState s) {
        done = true;
        result = s;
    });
    QElapsedTimer gap;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
        stall = std::max(stall, static_cast<double>(gap.nsecsElapsed()) / 1e6);
        gap.restart();
    });
    QElapsedTimer clock;
    clock.start();
    gap.start();
    probe.start();
    start();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    probe.stop();
    commands.SetOnSearchDone(nullptr);
    return result;
}

} // namespace bench
