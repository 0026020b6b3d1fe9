// Every command that walks the stored entries, run with the self-log on over a store of
// 10,000 and one of 20,000 entries: none may enter a method more than a few hundred times,
// and none may write more for the larger store. Method scopes trace what the user starts,
// never each entry, row, packet, page or character.
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "MainWindowFixture.h"
#include "console/BuiltinAutoViewRulesUnit.h"
#include "console/ConfigUnit.h"
#include "console/LogEntryUnit.h"
#include "console/LoggingUnit.h"
#include "console/MailLogUnit.h"
#include "console/ProcessFlowUnit.h"
#include "console/ToolsUnit.h"
#include "console/WatchesUnit.h"
#include "inhouse/OstrelCheckGroupBoxUnit.h"
#include "inhouse/OstrelPageControlUnit.h"
#include "platform/Socket.h"
#include "ui/AutoViewRulesUnit.h"
#include "ui/ExportDialogUnit.h"
#include "ui/FindUnit.h"
#include "ui/GotoMethodUnit.h"
#include "ui/GotoTimeUnit.h"
#include "ui/LogFileOpenerUnit.h"
#include "ui/MainCommandsUnit.h"
#include "ui/ProcessFlowToolBoxUnit.h"
#include "ui/ProgressUnit.h"
#include "ui/SaveCustomLogFileUnit.h"
#include "ui/SortPacketsFormUnit.h"
#include "ui/ToolBoxDocksUnit.h"
#include "ui/ViewDialogsUnit.h"
#include "ui/ViewEditUnit.h"
#include "ui/ViewWidgetUnit.h"
#include "ui/WatchesGraphEditUnit.h"
#include "ui/WatchesGraphToolboxUnit.h"
#include "varlo/VlAuto.h"
#include "varlo/VlPackets.h"

namespace {

using namespace console;
using Form = ui::TMainForm;
using Commands = ui::TMainCommands;

constexpr int kSmallStore = 10000;
constexpr int kLargeStore = 20000;
// More enters of one method in one command are enters per entry, row, packet or character.
constexpr int kMaxEnters = 300;
// What a command may write more of for twice the entries: a few more steps of a search.
constexpr int kMaxGrowth = 30;
// A key that moves the selection is a command of its own: what it enters is entered again at
// every press, and a user holding Page Down presses it hundreds of times a minute.
constexpr int kPresses = 20;
constexpr int kMaxEntersPerPress = 10;
constexpr int kMaxEntersOfOneMethodPerPress = 2;

// Methods that run by the clock, not by the entries: a long command's progress every 100 ms
// (with its count of packets) and a search's slices every 20 ms. Only the limit holds for them.
bool ClockPaced(const std::string& method) {
    for (const char* prefix :
         {"TProgressWindow.", "TProgressForm.", "PacketsText", "TMainCommands.SearchSlice"})
        if (method.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// What the self-log writes, counted as it passes the self-log's filter: the enters of each
// method, and the other entries by type and title. Counted packets go no further: the counts
// are what matters, and code that writes per entry fails without writing megabytes.
class TSelfLogTally {
public:
    struct TCounts {
        std::map<std::string, int> Enters;
        std::map<std::string, int> Lines;
        int64_t Packets = 0;
        int64_t Bytes = 0;
    };

    // After console::InitLogging: in place of its filter, which drops the same packets.
    void Attach() {
        varlo::VlInstance().SetOnFilter([this](varlo::TVarloCore&, varlo::TVlPacket& packet, bool& cancel) {
            cancel = true;
            if (SelfLogFilterCancels(packet))
                return;
            std::lock_guard lock(FLock);
            ++FCounts.Packets;
            FCounts.Bytes += packet.Size();
            if (packet.PacketType() == varlo::ptLogEntry) {
                const auto& entry = static_cast<const varlo::TVlLogEntry&>(packet);
                if (entry.LogEntryType() == varlo::ltEnterMethod)
                    ++FCounts.Enters[entry.Title()];
                else if (entry.LogEntryType() != varlo::ltLeaveMethod)
                    ++FCounts.Lines[std::string(varlo::LogEntryTypeName(entry.LogEntryType())) + " \"" +
                                    entry.Title() + '"'];
            } else if (packet.PacketType() == varlo::ptWatch) {
                ++FCounts.Lines["Watch \"" + static_cast<const varlo::TVlWatch&>(packet).Name() + '"'];
            } else {
                ++FCounts.Lines["packet type " + std::to_string(int(packet.PacketType()))];
            }
        });
    }
    // What was counted since the last call.
    TCounts Take() {
        std::lock_guard lock(FLock);
        return std::exchange(FCounts, {});
    }

private:
    std::mutex FLock;
    TCounts FCounts;
};

// A receiving console on loopback for Forward: its banner, then "OK" for each packet.
class TForwardPeer {
public:
    TForwardPeer() {
        FListening.ListenTcpLoopback(0);
        FThread = std::thread([this] {
            try {
                while (!FStop) {
                    platform::Socket socket = FListening.Accept(0);
                    socket.SetTimeout(60000);
                    try {
                        socket.SendLine("peer banner");
                        (void)socket.ReceiveLine();
                        char header[kPacketHeaderSize];
                        for (;;) {
                            socket.ReceiveExact(header, sizeof header);
                            // The header: the packet type (2 bytes), the body size (4).
                            std::vector<char> body(qFromLittleEndian<uint32_t>(header + 2));
                            socket.ReceiveExact(body.data(), body.size());
                            ++Received;
                            socket.SendAll("OK", 2);
                        }
                    } catch (const platform::SocketError&) {
                        // the forward closed its connection; the next one may come
                    }
                }
            } catch (const platform::SocketError&) {
                // interrupted: the test is over
            }
        });
    }
    ~TForwardPeer() {
        FStop = true;
        FListening.Interrupt();
        FThread.join();
    }
    uint16_t Port() const { return FListening.Port(); }
    std::atomic<int> Received{0};

private:
    std::atomic<bool> FStop{false};
    platform::ListeningSocket FListening;
    std::thread FThread;
};

// A log of some variety, entries log entries: six processes of two threads each, on three
// hosts, of four applications, in five sessions. Each block of ten entries is one thread's:
// a method entered and left around messages, a warning, a text with data, an error and a
// checkpoint, then a separator, with two watches; a picture every hundred blocks; the enters
// of processes, threads and methods in the process flow. "Needle" is the title of the
// entries at the middle and near the end.
void WriteStore(const QString& file, int entries) {
    static const QString kHosts[] = {"alpha", "beta", "gamma"};
    static const QString kApps[] = {"Orders", "Billing", "Stock", "Mail"};
    static const QString kSessions[] = {"Main", "Database", "Network", "Cache", "Audit"};
    QByteArray picture;
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QBuffer buffer(&picture);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    std::vector<std::unique_ptr<TPacket>> packets;
    const auto time = [](int i) { return 46000.0 + i / 8640000.0; }; // 10 ms apart
    const auto flow = [&](varlo::TVlProcessFlowType type, const QString& title, int process, int thread,
                          int i) {
        auto packet = std::make_unique<TProcessFlowEntry>();
        packet->SetProcessFlowType(type);
        packet->SetTitle(title);
        packet->SetHostName(kHosts[process % 3]);
        packet->SetProcessId(uint32_t(1000 + process));
        packet->SetThreadId(uint32_t((1000 + process) * 10 + thread));
        packet->SetTime(time(i));
        packets.push_back(std::move(packet));
    };
    for (int process = 0; process < 6; ++process) {
        flow(varlo::pfEnterProcess, kApps[process % 4], process, 0, 0);
        for (int thread = 0; thread < 2; ++thread)
            flow(varlo::pfEnterThread, QStringLiteral("Worker %1").arg(thread), process, thread, 0);
    }
    for (int i = 0; i < entries; ++i) {
        const int block = i / 10, process = block % 6, thread = block / 6 % 2;
        const QString method = QStringLiteral("TOrder.Method%1").arg(block % 50);
        auto entry = std::make_unique<TLogEntry>();
        entry->SetOrigin(kApps[process % 4], kHosts[process % 3], kSessions[block % 5]);
        entry->SetProcessId(uint32_t(1000 + process));
        entry->SetThreadId(uint32_t((1000 + process) * 10 + thread));
        entry->SetTime(time(i));
        static const TLogEntryType kTypes[] = {ltEnterMethod, ltMessage,  ltMessage, ltWarning,
                                               ltText,        ltMessage,  ltError,   ltCheckpoint,
                                               ltLeaveMethod, ltSeparator};
        const TLogEntryType type = kTypes[i % 10];
        entry->SetLogEntryTypeValue(type);
        if (type == ltEnterMethod || type == ltLeaveMethod) {
            entry->SetTitle(method);
            flow(type == ltEnterMethod ? varlo::pfEnterMethod : varlo::pfLeaveMethod, method, process, thread,
                 i);
        } else if (i == entries / 2 + 1 || i == entries - 5) {
            entry->SetTitle(QStringLiteral("Needle %1").arg(i));
        } else if (type == ltText) {
            entry->SetTitle(QStringLiteral("Details of order %1, \"quoted\"").arg(i));
            const QByteArray text = QStringLiteral("Order %1\nCustomer, \"Smith\"\n").arg(i).toUtf8();
            entry->AssignData(text.constData(), int32_t(text.size()));
            entry->SetViewerId(uint32_t(varlo::ViewerIdToWire(varlo::viData)));
        } else if (type != ltSeparator) {
            entry->SetTitle(QStringLiteral("Order %1 saved, %2").arg(i).arg(kSessions[block % 5]));
        }
        if (type == ltText && block % 100 == 0) {
            entry->SetLogEntryTypeValue(ltGraphic);
            entry->AssignData(picture.constData(), int32_t(picture.size()));
            entry->SetViewerId(uint32_t(varlo::ViewerIdToWire(varlo::viPng)));
        }
        packets.push_back(std::move(entry));
        if (i % 10 == 4)
            for (const auto& [name, watchType, value] :
                 {std::tuple{"Counter", varlo::wtInteger, QString::number(block % 97)},
                  std::tuple{"Load", varlo::wtFloat, QString::number((block % 13) * 0.5)}}) {
                auto watch = std::make_unique<TWatch>();
                watch->SetName(QString::fromLatin1(name));
                watch->SetWatchType(watchType);
                watch->SetValue(value);
                watch->SetHasTime(true);
                watch->SetTimestamp(time(i));
                packets.push_back(std::move(watch));
            }
    }
    std::vector<TPacket*> list;
    for (const auto& packet : packets)
        list.push_back(packet.get());
    TProject writer;
    TNoProgress progress;
    ASSERT_TRUE(TLogFiles(writer, progress).SaveLogFile(file, &list));
}

class SelfLogCommands : public ui_test::TMainWindowFixture {
protected:
    struct TCommand {
        const char* Name;
        std::function<void()> Run;
        // What the user did before, not counted: the first view active, an entry in it focused.
        bool Focused = false;
    };

    SelfLogCommands() {
        std::signal(SIGPIPE, SIG_IGN);
        for (int entries : {kSmallStore, kLargeStore})
            WriteStore(Store(entries), entries);
        console::InitLogging({"console", "/Debug"}, FDir.filePath("Debug.vlg"));
        FTally.Attach();
    }
    ~SelfLogCommands() override {
        console::DoneLogging();
        FForm.reset();
    }

    QString Store(int entries) const { return FDir.filePath(QStringLiteral("store%1.vlg").arg(entries)); }
    QString Output(const QString& name) const { return QDir(FRunFolder).filePath(name); }

    // A command's own check, given the larger store's counts.
    using TExtraCheck = std::function<void(const char* command, const TSelfLogTally::TCounts& counts)>;

    // The store loaded, then the table run, once for each store in a window of its own.
    void RunOnBothStores(const std::vector<TCommand>& commands, const TExtraCheck& extra = {}) {
        std::map<int, std::vector<TSelfLogTally::TCounts>> counts;
        for (int entries : {kSmallStore, kLargeStore}) {
            FRunFolder = FDir.filePath(QStringLiteral("run%1").arg(entries));
            ASSERT_TRUE(QDir().mkpath(FRunFolder));
            MakeWindow(FRunFolder);
            Wire();
            Settle();
            (void)FTally.Take();
            FDialogs.FileAnswers.push_back({Store(entries)});
            Trigger(Form::acOpenLogFile);
            Settle();
            counts[entries].push_back(FTally.Take());
            ASSERT_GE(View().LogEntryCount(), entries);
            for (const TCommand& command : commands) {
                if (command.Focused)
                    Focus();
                Settle();
                (void)FTally.Take();
                command.Run();
                Settle();
                counts[entries].push_back(FTally.Take());
            }
        }
        Check("load", counts[kSmallStore][0], counts[kLargeStore][0]);
        for (size_t c = 0; c < commands.size(); ++c) {
            Check(commands[c].Name, counts[kSmallStore][c + 1], counts[kLargeStore][c + 1]);
            if (extra)
                extra(commands[c].Name, counts[kLargeStore][c + 1]);
        }
    }

    // Fails the command for each method entered too often, and for what grew with the store.
    static void Check(const char* command, const TSelfLogTally::TCounts& small,
                      const TSelfLogTally::TCounts& large) {
        std::ostringstream faults;
        const auto check = [&](const std::map<std::string, int>& atLarge,
                               const std::map<std::string, int>& atSmall, bool methods) {
            for (const auto& [name, count] : atLarge) {
                const auto before = atSmall.find(name);
                const int smallCount = before == atSmall.end() ? 0 : before->second;
                const bool tooMany = count > kMaxEnters;
                const bool grows = count - smallCount > kMaxGrowth && !(methods && ClockPaced(name));
                if (tooMany || grows)
                    faults << "\n  " << name << ": " << smallCount << " -> " << count
                           << (methods ? " enters" : " entries") << (tooMany ? "" : " (grows)");
            }
        };
        check(large.Enters, small.Enters, true);
        check(large.Lines, small.Lines, false);
        std::cout << "[ self-log ] " << command << ": " << small.Packets << " -> " << large.Packets
                  << " entries, " << small.Bytes << " -> " << large.Bytes << " bytes\n";
        if (!faults.str().empty())
            ADD_FAILURE() << command << " (at " << kSmallStore << " -> " << kLargeStore
                          << " stored entries):" << faults.str();
    }

    // The window's dialogs answered here, its file dialogs and questions by FDialogs.
    void Wire() {
        FOpener = std::make_unique<ui::TLogFileOpener>(
            *FForm, nullptr, [] { return true; }, [] { return true; });
        FForm->SetFileOpener(FOpener.get());
        const ui::TDialogRunner runner = [this](QDialog& dialog) { return Answer(dialog); };
        FForm->Commands().SetDialogRunner(runner);
        FForm->ViewDialogs().SetRunner(runner);
        FForm->ToolBoxDocks().WatchesGraph().SetDialogRunner(runner);
        FForm->SetOnSaveCustomLogFile([this] {
            ui::SaveCustomLogFile(FForm.get(), FForm->Project(), *FConfig,
                                  [this](ui::TSaveCustomLogFileForm& form) { return Answer(form); });
        });
        FForm->resize(1200, 800);
    }
    int Answer(QDialog& dialog) {
        if (!FAnswer) {
            dialog.reject();
            return dialog.result();
        }
        FAnswer(dialog);
        return dialog.result();
    }
    // The window's work the command left to the event loop, a search to its end.
    void Settle() {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !FForm->Commands().Searching(); }, 120000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // The first view active with the entry at its middle focused.
    void Focus() {
        FForm->findChild<inhouse::TOstrelPageControl*>("ViewPageControl")->SetActivePageIndex(0);
        TView& view = View();
        view.SelectOnly(view.Rows().Count() / 2);
    }
    TView& View() { return *FForm->Project().ViewManager()->ActiveView(); }
    void Trigger(Form::TActionId id) {
        QAction* action = FForm->Action(id);
        EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
        action->trigger();
    }
    void Trigger(Commands::TCommandId id) {
        QAction* action = FForm->Commands().Action(id);
        EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
        action->trigger();
    }
    // Answers the dialogs of type T while the command runs.
    template <class T> void Answering(std::function<void(T&)> answer, const std::function<void()>& run) {
        FAnswer = [&answer](QDialog& dialog) {
            if (auto* form = dynamic_cast<T*>(&dialog))
                answer(*form);
            else
                dialog.reject();
        };
        run();
        FAnswer = nullptr;
    }

    // Export through the wizard: all packets, the format, the file or folder.
    void Export(TFormatType format, const QString& target) {
        EXPECT_TRUE(ui::UserExportLog(FForm.get(), FForm->Project(), *FConfig, [&](QDialog& dialog) {
            auto& form = dynamic_cast<ui::TExportForm&>(dialog);
            form.NextButton()->click();
            form.SetFormat(format);
            (format == ftHtml ? form.DirectoryComboBox() : form.FileNameComboBox())->setEditText(target);
            form.NextButton()->click();
            return form.result();
        }));
    }

    TSelfLogTally FTally;
    QString FRunFolder;
    std::unique_ptr<ui::TLogFileOpener> FOpener;
    std::function<void(QDialog&)> FAnswer;
};

// A view of each kind, one with rules and markers, the auto-view rules, the toolboxes.
TEST_F(SelfLogCommands, ViewsRulesAndToolboxesStaySmall) {
    RunOnBothStores({
        {"select an entry", [this] { View().SelectOnly(View().Rows().Count() / 3); }},
        {"new session view", [this] { Trigger(Form::acCreateSessionView); }, true},
        {"new thread view", [this] { Trigger(Form::acCreateThreadView); }, true},
        {"new process view", [this] { Trigger(Form::acCreateProcessView); }, true},
        {"new application view", [this] { Trigger(Form::acCreateApplicationView); }, true},
        {"new host view", [this] { Trigger(Form::acCreateHostnameView); }, true},
        {"new view with rules and a marker",
         [this] {
             FAnswer = [](QDialog& dialog) {
                 if (auto* marker = dynamic_cast<ui::TMarkerEditForm*>(&dialog)) {
                     marker->NameEdit()->setText("Errors");
                     marker->RulePages().TitleGroup()->SetChecked(true);
                     marker->RulePages().PatternComboBox()->setEditText("Failed");
                     marker->ColorList()->setCurrentIndex(8);
                     marker->accept();
                 } else if (auto* form = dynamic_cast<ui::TViewEditForm*>(&dialog)) {
                     form->NameEdit()->setText("Orders");
                     form->RulePages().TitleGroup()->SetChecked(true);
                     form->RulePages().PatternComboBox()->setEditText("order");
                     form->MarkerPage()->AddButton()->click();
                     form->accept();
                 } else {
                     dialog.reject();
                 }
             };
             Trigger(Form::acNewView);
             FAnswer = nullptr;
             EXPECT_EQ(View().Title(), "Orders");
         }},
        {"auto-view rules",
         [this] {
             FAnswer = [](QDialog& dialog) {
                 if (auto* editor = dynamic_cast<ui::TAutoViewRulesEditForm*>(&dialog)) {
                     editor->NameEdit()->setText("per thread");
                     editor->TriggerRadio(4)->setChecked(true);
                     editor->ViewNamesEdit()->setText("%thread%");
                     editor->accept();
                 } else if (auto* rules = dynamic_cast<ui::TManageAutoViewRulesForm*>(&dialog)) {
                     rules->AddButton()->click();
                     rules->accept();
                 } else {
                     dialog.reject();
                 }
             };
             Trigger(Form::acAutoViewRules);
             FAnswer = nullptr;
         }},
        {"apply the thread rule", [this] { Trigger(Form::acApplyThreadRule); }, true},
        {"process flow: view of a thread",
         [this] {
             QTreeView* tree = FForm->ToolBoxDocks().ProcessFlow().Tree();
             const QModelIndex process = tree->model()->index(0, 0);
             tree->setCurrentIndex(tree->model()->index(1, 0, process));
             Trigger(Form::acCreateViewFromThread);
         }},
        {"process flow: jump to the thread", [this] { Trigger(Form::acJumpToThreadEntry); }, true},
        {"watches graph",
         [this] {
             ui::TWatchesGraphToolbox& graph = FForm->ToolBoxDocks().WatchesGraph();
             Answering<ui::TWatchesGraphEditForm>(
                 [](ui::TWatchesGraphEditForm& form) {
                     form.WatchComboBox()->setEditText("Counter");
                     form.accept();
                 },
                 [&] { graph.Add(); });
             EXPECT_EQ(graph.Entries().Count(), 1);
             graph.resize(800, 400);
             (void)graph.grab();
         }},
    });
}

// Find, the go-to dialogs, marker entries, sort and delete.
TEST_F(SelfLogCommands, SearchNavigationAndEditsStaySmall) {
    RunOnBothStores({
        {"find",
         [this] {
             View().SelectOnly(0);
             Answering<ui::TFindForm>(
                 [](ui::TFindForm& form) {
                     form.TitleEdit()->setEditText("needle");
                     form.accept();
                 },
                 [&] { Trigger(Commands::cmFind); });
             Settle();
             ASSERT_NE(View().ActiveLogEntry(), nullptr);
             EXPECT_TRUE(View().ActiveLogEntry()->Title().ToString().startsWith("Needle"));
         }},
        {"find next", [this] { Trigger(Commands::cmFindNext); }},
        {"find next, not found", [this] { Trigger(Commands::cmFindNext); }},
        {"go to method",
         [this] {
             Answering<ui::TGotoMethodForm>(
                 [](ui::TGotoMethodForm& form) {
                     form.SearchEdit()->setText("method4");
                     EXPECT_GT(form.MatchCount(), 0);
                     form.SearchTree()->setCurrentItem(form.SearchTree()->topLevelItem(0));
                     form.accept();
                 },
                 [&] { Trigger(Commands::cmGotoMethod); });
         },
         true},
        {"go to time",
         [this] {
             const varlo::TVlDateTime time = View().ActiveLogEntry()->Time();
             Answering<ui::TGotoTimeForm>(
                 [time](ui::TGotoTimeForm& form) {
                     form.SearchRangeComboBox()->setCurrentIndex(6);
                     form.SetTimestamp(time);
                     form.SearchTree()->setCurrentItem(form.SearchTree()->topLevelItem(0));
                     form.accept();
                 },
                 [&] { Trigger(Commands::cmGotoTime); });
         },
         true},
        {"insert a separator", [this] { Trigger(Form::acInsertSeparator); }, true},
        {"insert a call stack reset", [this] { Trigger(Form::acInsertResetCallstack); }, true},
        {"sort",
         [this] {
             Answering<ui::TSortPacketsForm>(
                 [](ui::TSortPacketsForm& form) {
                     form.SortButton()->click();
                     EXPECT_TRUE(QTest::qWaitFor([&] { return form.result() == QDialog::Accepted; }, 120000));
                 },
                 [&] { Trigger(Form::acSortPackets); });
         }},
        {"delete",
         [this] {
             for (TRowIndex row = 1; row <= 100; ++row)
                 View().SetRowSelected(View().ActiveRow() + row, true);
             Trigger(Form::acDelete);
         },
         true},
    });
}

// Page Down and the arrow keys in a shown window, its toolboxes following the selection: each
// press enters a few methods, none per row drawn.
TEST_F(SelfLogCommands, MovesThroughAViewStaySmall) {
    const auto press = [this](Qt::Key key) {
        return [this, key] {
            const TRowIndex before = View().Rows().Focused();
            for (int i = 0; i < kPresses; ++i) {
                QTest::keyClick(FForm->ActiveViewWidget(), key);
                // Each press painted before the next, as a user sees it.
                QCoreApplication::processEvents();
            }
            // A page is many lines.
            EXPECT_GE(View().Rows().Focused() - before, key == Qt::Key_PageDown ? kPresses * 10 : kPresses);
        };
    };
    const std::vector<std::pair<const char*, Qt::Key>> keys = {{"page down", Qt::Key_PageDown},
                                                               {"arrow down", Qt::Key_Down}};
    std::vector<TCommand> commands = {{"show the window and select the first entry", [this] {
                                           FForm->show();
                                           EXPECT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
                                           FForm->ActiveViewWidget()->setFocus();
                                           View().SelectOnly(0);
                                       }}};
    for (const auto& [name, key] : keys)
        commands.push_back({name, press(key)});
    RunOnBothStores(commands, [&](const char* command, const TSelfLogTally::TCounts& counts) {
        if (std::none_of(keys.begin(), keys.end(),
                         [&](const auto& k) { return k.first == std::string(command); }))
            return;
        std::ostringstream faults;
        int enters = 0;
        for (const auto& [method, count] : counts.Enters) {
            enters += count;
            if (count > kPresses * kMaxEntersOfOneMethodPerPress)
                faults << "\n  " << method << ": " << count << " enters";
        }
        if (enters > kPresses * kMaxEntersPerPress) {
            faults << "\n  " << enters << " enters in all, of them:";
            for (const auto& [method, count] : counts.Enters)
                if (count <= kPresses * kMaxEntersOfOneMethodPerPress)
                    faults << "\n  " << method << ": " << count << " enters";
        }
        if (!faults.str().empty())
            ADD_FAILURE() << command << " (" << kPresses << " presses):" << faults.str();
    });
}

// Export in every format, through a tool too, save, save custom, send, forward and print.
TEST_F(SelfLogCommands, ExportsSavesAndTransfersStaySmall) {
    TForwardPeer peer;
    RunOnBothStores({
        {"export CSV", [this] { Export(ftCsv, Output("log.csv")); }},
        {"export XML", [this] { Export(ftXml, Output("log.xml")); }},
        {"export HTML", [this] { Export(ftHtml, Output("html")); }},
        {"export through a tool",
         [this] {
             TTool tool;
             tool.FTitle = "Viewer";
             tool.FProgramPath = "/bin/true";
             tool.FSaveLogFile = true;
             tool.FExportLog = true;
             tool.FExportFormat = ftCsv;
             EXPECT_TRUE(FForm->Commands().ExecuteTool(tool));
         }},
        {"save",
         [this] {
             FDialogs.FileAnswers.push_back({Output("saved.vlg")});
             Trigger(Form::acSaveLogFile);
             EXPECT_TRUE(QFile::exists(Output("saved.vlg")));
         }},
        {"save custom",
         [this] {
             FDialogs.FileAnswers.push_back({Output("custom.vlg")});
             Answering<ui::TSaveCustomLogFileForm>(
                 [](ui::TSaveCustomLogFileForm& form) {
                     form.findChild<QPushButton*>("SaveButton")->click();
                 },
                 [&] { Trigger(Form::acSaveCustomLogFile); });
             EXPECT_TRUE(QFile::exists(Output("custom.vlg")));
         }},
        {"send",
         [this] {
             // The mail program is the desktop's: the test takes the file in its place.
             ui::TProgressWindow progress(FForm.get());
             TLogMailer mailer(FForm->Project(), progress);
             mailer.SetTempFolder(FRunFolder);
             mailer.SetMailSender([](const QString& file, QString&) { return QFile::exists(file); });
             EXPECT_TRUE(mailer.SendLog(TBuildPacketListOptions{}));
         }},
        {"forward",
         [this, &peer] {
             const int before = peer.Received;
             EXPECT_TRUE(ui::UserForwardLog(FForm.get(), FForm->Project(), *FConfig, [&](QDialog& dialog) {
                 auto& form = dynamic_cast<ui::TForwardForm&>(dialog);
                 form.NextButton()->click();
                 form.HostNameComboBox()->setEditText("127.0.0.1");
                 form.PortComboBox()->setEditText(QString::number(peer.Port()));
                 form.NextButton()->click();
                 return form.result();
             }));
             EXPECT_GT(peer.Received - before, kSmallStore);
         }},
        {"print",
         [this] {
             const QString pdf = Output("print.pdf");
             Answering<QPrintDialog>(
                 [&](QPrintDialog& print) {
                     print.printer()->setOutputFormat(QPrinter::PdfFormat);
                     print.printer()->setOutputFileName(pdf);
                     print.setPrintRange(QAbstractPrintDialog::AllPages);
                     print.setResult(QDialog::Accepted);
                 },
                 [&] { Trigger(Commands::cmPrint); });
             EXPECT_TRUE(QFile::exists(pdf));
         }},
    });
}

} // namespace
