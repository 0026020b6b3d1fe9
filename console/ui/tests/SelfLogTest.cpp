// The self-log of a /Debug run must keep its start: its method scopes are for what the user
// does, so a window's events and paints, a load and a reception enter a method a few times,
// never once per event, paint, size hint, cell, row, entry or byte.
#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTest>

#include <map>

#include "MainWindowFixture.h"
#include "console/LogEntryUnit.h"
#include "console/LoggingUnit.h"

namespace {

// The enters of each method in every part of the self-log in the folder.
std::map<QString, int> EntersOf(const QString& folder) {
    console::TProject reader{nullptr};
    console::TNoProgress progress;
    for (const QString& part : QDir(folder).entryList({"Debug*.vlg"}, QDir::Files, QDir::Name))
        console::TLogFiles(reader, progress).LoadLogFile(QDir(folder).filePath(part), false);
    std::map<QString, int> enters;
    for (int i = 0; i < reader.Packets().Count(); ++i)
        if (auto* entry = dynamic_cast<console::TLogEntry*>(reader.Packets().Packets(i)))
            if (entry->LogEntryType() == console::ltEnterMethod)
                ++enters[entry->Title().ToString()];
    return enters;
}

class SelfLogFixture : public ui_test::TMainWindowFixture {
protected:
    SelfLogFixture() : TMainWindowFixture(ui_test::ReceiveOnAFreePort) {}
    ~SelfLogFixture() override { console::DoneLogging(); }
};

TEST_F(SelfLogFixture, EventsPaintsALoadAndAReceptionEnterEachMethodAFewTimesOnly) {
    constexpr int kEntries = 3000, kRounds = 30, kMovesPerRound = 20;
    QTemporaryDir folder;
    console::InitLogging({"console", "/Debug"}, folder.filePath("Debug.vlg"));
    FForm->resize(1200, 800);
    FForm->show();
    Load([](varlo::TVlSession& session) {
        for (int i = 0; i < kEntries; ++i)
            session.LogMessage("entry %d", i);
    });
    QApplication::processEvents();
    for (int round = 0; round < kRounds; ++round) {
        FForm->resize(1200 + (round % 2) * 40, 800 + (round % 3) * 20);
        QApplication::processEvents();
        (void)FForm->grab(); // paints every visible widget, each row and cell of the view
        QWidget* target = FForm->childAt(QPoint(600, 400));
        if (!target)
            target = FForm.get();
        for (int move = 0; move < kMovesPerRound; ++move) {
            const QPointF at(10 + move * 7, 10 + move * 3);
            QMouseEvent event(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(target, &event);
        }
    }
    const int beforeReception = FForm->Project().Packets().Count();
    LogTheExampleProgram();
    // The last packets may still be on their way: until the count stands still.
    for (int last = -1, same = 0; same < 5;) {
        QTest::qWait(50);
        const int now = FForm->Project().Packets().Count();
        same = now == last ? same + 1 : 0;
        last = now;
    }
    ASSERT_GT(FForm->Project().Packets().Count(), beforeReception);
    console::DoneLogging();

    const std::map<QString, int> enters = EntersOf(folder.path());
    ASSERT_FALSE(enters.empty());
    // Far fewer than the events, paints, rows and entries; a command run once per round fits.
    for (const auto& [method, count] : enters)
        EXPECT_LE(count, 3 * kRounds) << method.toStdString();
}

} // namespace
