// The watches graph's entries over watches the library sent: which values plot, colours,
// statistics, renames, the store clearing, and the round trip through a project file.
#include "console/WatchesGraphEntriesUnit.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <cmath>

#include "ReceptionTestSupport.h"
#include "ToolBoxTestSupport.h"
#include "console/ProjectFileUnit.h"
#include "console/ViewStreamUnit.h"

namespace {

using namespace console;

// A graph that keeps what it is told; the scale is the one the test sets.
class TFakePlot final : public IWatchesGraphPlot {
public:
    // What one series was told: its name and colour, its points as time and value pairs, how often
    // it was cleared, and whether the series object was destroyed.
    struct TSeriesLog {
        QString Name;
        varlo::TVlColor Color = 0;
        std::vector<std::pair<double, double>> Points;
        int Clears = 0;
        bool Deleted = false;
    };
    // Writes into a log that the plot owns, so the log outlives the series handed to the entries.
    // Deleted shows when an entry has dropped its series.
    class TFakeSeries final : public IWatchesGraphSeries {
    public:
        TFakeSeries(TFakePlot& plot, TSeriesLog& log) : FPlot(plot), FLog(log) {}
        ~TFakeSeries() override { FLog.Deleted = true; }
        void SetLook(const QString& name, varlo::TVlColor color) override {
            FLog.Name = name;
            FLog.Color = color;
        }
        void Add(varlo::TVlDateTime time, double value) override { FLog.Points.emplace_back(time, value); }
        void Clear() override {
            FLog.Points.clear();
            ++FLog.Clears;
        }
        // Every series answers with the plot-wide ScaleOfAll, so a test sets one scale for all of
        // them.
        double Scale() const override { return FPlot.ScaleOfAll; }

    private:
        TFakePlot& FPlot;
        TSeriesLog& FLog;
    };

    // The log is stored before the series that refers to it is made. Each log sits behind its own
    // unique_ptr, so its address stays fixed as the vector grows.
    std::unique_ptr<IWatchesGraphSeries> AddSeries(const QString& name, varlo::TVlColor color) override {
        Series.push_back(std::make_unique<TSeriesLog>());
        Series.back()->Name = name;
        Series.back()->Color = color;
        return std::make_unique<TFakeSeries>(*this, *Series.back());
    }
    // Depth counts the updates still open, so a test can check that a batch on the entries opened
    // and closed one update on the plot.
    void BeginUpdate() override { ++Depth; }
    void EndUpdate() override { --Depth; }

    std::vector<std::unique_ptr<TSeriesLog>> Series;
    double ScaleOfAll = 1;
    int Depth = 0;
};

class TRowRecorder final : public TWatchesGraphEntries::IListener {
public:
    void BeforeInsert(int row) override { Calls << QStringLiteral("insert %1").arg(row); }
    void AfterInsert() override {}
    void BeforeRemove(int row) override { Calls << QStringLiteral("remove %1").arg(row); }
    void AfterRemove() override {}
    void RowsChanged(int first, int last) override {
        Calls << QStringLiteral("changed %1-%2").arg(first).arg(last);
    }
    QStringList Calls;
};

// The values of a series' points without their times, for comparison with a plain list.
std::vector<double> Values(const TFakePlot::TSeriesLog& series) {
    std::vector<double> values;
    for (const auto& point : series.Points)
        values.push_back(point.second);
    return values;
}

// A watch as the newer protocol sends it: typed and with a time.
std::unique_ptr<TWatch> TimedWatch(const QString& name, const QString& value, TWatchType type = wtFloat,
                                   double time = 45000.5) {
    // Starts from a plain watch and sets a type, the time flag and a time, since
    // PlottableWatchValue needs all three. The default type and time give a watch that plots
    // whenever its text reads as a number.
    auto watch = reception_test::MakeWatch(name, value);
    watch->SetWatchType(type);
    watch->SetHasTime(true);
    watch->SetTimestamp(time);
    return watch;
}

// Counter should plot 1, 5 and 3, Load should plot 0.25, and State should plot nothing.
void LogCounters(varlo::TVlSession& s) {
    s.WatchInteger("Counter", 1);
    s.WatchDouble("Load", 0.25);
    s.WatchInteger("Counter", 5, true); // "5 ($5)": the text before the bracket plots
    s.WatchString("State", "42");       // a string is never plotted, even a number
    s.WatchInteger("Counter", 3);
}

class WatchesGraph : public ::testing::Test {
protected:
    // The entries report rows to Rows and read the project's watch store. The destructor unhooks
    // them from the store before any member is destroyed.
    WatchesGraph() {
        reception_test::EnsureApplication();
        Entries.SetListener(&Rows);
        Entries.SetWatches(&Library.Project().Watches());
    }
    ~WatchesGraph() override { Entries.SetWatches(nullptr); }

    // A watch that the store gets as the project would; kept beyond the project.
    TWatch& Receive(const QString& name, const QString& value) {
        // Kept owns the watch and the store holds a raw pointer to it. Kept is declared first, so
        // it is destroyed after the project.
        Kept.push_back(TimedWatch(name, value));
        Library.Project().Watches().Add(Kept.back().get());
        return *Kept.back();
    }

    std::vector<std::unique_ptr<TWatch>> Kept;
    toolbox_test::TLibraryProject Library;
    TFakePlot Plot;
    TWatchesGraphEntries Entries{Plot};
    TRowRecorder Rows;
};

// A part in brackets after a blank is dropped, so "12 (0xC)" reads as 12. Comma or dot serves as
// the decimal mark. A leading sign, a bare leading or trailing dot and an exponent in either case
// with a sign are accepted. Spaces may surround the number but not split it. Hex, infinity, NaN, a
// bare "e" and values past the double range give no value, while an underflow gives zero.
TEST(WatchesGraphValue, ConvertsOnlyPlainNumbers) {
    const struct {
        const char* Text;
        std::optional<double> Value;
    } cases[] = {
        {"3,5", 3.5},
        {"12 (0xC)", 12},
        {"  -1.5e3  ", -1500},
        {"+.5", 0.5},
        {"5.", 5},
        {"2E+2", 200},
        {"1e-400", 0.0}, // too small to hold is zero
        {"abc", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"1,000.5", std::nullopt}, // no thousands separators
        {"1e", std::nullopt},
        {"\t1", std::nullopt}, // only blanks around the number
        {"1 2", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"NAN", std::nullopt},
        {"1e400", std::nullopt}, // beyond a 64-bit float
    };
    for (const auto& c : cases)
        EXPECT_EQ(WatchesGraphValueOf(QString::fromUtf8(c.Text)), c.Value) << c.Text;
}

// Only an integer or float watch with a time plots, and only when that time lies from 32874 to
// 54789 inclusive, as the edge cases show. A string watch never plots, and a magnitude as small as
// 1E-12 comes out as zero.
TEST(WatchesGraphValue, PlotsOnlyTimedNumericWatchesOfThisCentury) {
    EXPECT_EQ(PlottableWatchValue(*TimedWatch("a", "7", wtInteger)), 7.0);
    EXPECT_EQ(PlottableWatchValue(*TimedWatch("a", "1E-12")), 0.0);
    EXPECT_EQ(PlottableWatchValue(*TimedWatch("a", "7", wtString)), std::nullopt);
    EXPECT_EQ(PlottableWatchValue(*TimedWatch("a", "7", wtFloat, 32873.99)), std::nullopt);
    EXPECT_EQ(PlottableWatchValue(*TimedWatch("a", "7", wtFloat, 32874)), 7.0);
    EXPECT_EQ(PlottableWatchValue(*TimedWatch("a", "7", wtFloat, 54789)), 7.0);
    EXPECT_EQ(PlottableWatchValue(*TimedWatch("a", "7", wtFloat, 54789.01)), std::nullopt);
    auto untimed = TimedWatch("a", "7");
    untimed->SetHasTime(false);
    EXPECT_EQ(PlottableWatchValue(*untimed), std::nullopt);
}

// A name given with blanks in another case is trimmed and matches the Counter watches. The entry
// makes one series at once, filled with the three plottable values, and keeps their count, min,
// max and mean. NamesWithoutEntry lists the store's names that have no entry; given an entry, it
// also lists that entry's own name.
TEST_F(WatchesGraph, AnEntryPlotsTheWatchesReceivedAndKeepsStatistics) {
    Library.Load(LogCounters);
    EXPECT_EQ(Entries.NamesWithoutEntry(), QStringList({"Counter", "Load", "State"}));

    TWatchesGraphEntry& counter = Entries.AddEntry(QStringLiteral("  counter "), Entries.FindNextColor());
    EXPECT_EQ(counter.Name(), "counter");
    EXPECT_EQ(counter.ColorIndex(), 0);
    EXPECT_EQ(counter.Color(), 0x00E6DEu); // olive: red 222, green 230, blue 0
    EXPECT_EQ(counter.SwatchColor(), 0x9AFFFFu);
    ASSERT_EQ(Plot.Series.size(), 1u);
    EXPECT_EQ(Values(*Plot.Series[0]), (std::vector<double>{1, 5, 3}));
    EXPECT_EQ(counter.Count(), 3);
    EXPECT_EQ(counter.Min(), 1);
    EXPECT_EQ(counter.Max(), 5);
    EXPECT_EQ(counter.Mean(), 3);
    EXPECT_FALSE(counter.HasInvalidValues());
    EXPECT_EQ(counter.StatisticsText(), "1..5 (Avg: 3)");
    EXPECT_EQ(Entries.NamesWithoutEntry(), QStringList({"Load", "State"}));
    EXPECT_EQ(Entries.NamesWithoutEntry(&counter), QStringList({"counter", "Load", "State"}));
    // The points carry the library's times, in order.
    EXPECT_LE(Plot.Series[0]->Points[0].first, Plot.Series[0]->Points[2].first);
    EXPECT_GT(Plot.Series[0]->Points[0].first, 32874);
}

// Watches arriving after an entry exists extend its series, with no new series and no clear.
// "Later", an entry made before any watch of its name, picks up "later" on arrival despite the
// case. Each of the two rows is reported changed.
TEST_F(WatchesGraph, LaterWatchesExtendTheSeriesWithoutRebuildingIt) {
    Library.Load(LogCounters);
    Entries.AddEntry(QStringLiteral("Counter"), 2);
    TWatchesGraphEntry& pending = Entries.AddEntry(QStringLiteral("Later"), 3); // no watch yet
    Rows.Calls.clear();

    Library.Load([](varlo::TVlSession& s) {
        s.WatchInteger("Counter", 9);
        s.WatchInteger("later", 4);
    });
    ASSERT_EQ(Plot.Series.size(), 2u); // made once
    EXPECT_EQ(Plot.Series[0]->Clears, 0);
    EXPECT_EQ(Values(*Plot.Series[0]), (std::vector<double>{1, 5, 3, 9}));
    EXPECT_EQ(Values(*Plot.Series[1]), (std::vector<double>{4}));
    EXPECT_EQ(pending.Max(), 4);
    // The series of a name found its entry through the hash once, then its slot.
    EXPECT_EQ(Library.Project().Watches().Series("later")->Data(sdWatchesGraphToolbox), &pending);
    EXPECT_TRUE(Rows.Calls.contains("changed 0-0"));
    EXPECT_TRUE(Rows.Calls.contains("changed 1-1"));
}

// A string watch sets the entry's invalid mark and adds no point. For Text, a value that reads as
// a number plots; a later one that does not adds nothing and sets the mark.
TEST_F(WatchesGraph, UnplottableWatchesMarkTheEntry) {
    Library.Load(LogCounters);
    TWatchesGraphEntry& state = Entries.AddEntry(QStringLiteral("State"), 0);
    EXPECT_TRUE(state.HasInvalidValues());
    EXPECT_EQ(state.Count(), 0);
    EXPECT_EQ(state.StatisticsText(), "0..0 (Avg: 0)");

    TWatchesGraphEntry& text = Entries.AddEntry(QStringLiteral("Text"), 1);
    Receive("Text", "3,5");
    EXPECT_FALSE(text.HasInvalidValues());
    Receive("Text", "abc");
    EXPECT_TRUE(text.HasInvalidValues());
    EXPECT_EQ(Values(*Plot.Series[1]), (std::vector<double>{3.5}));
}

// Inside the batch, rows a and c change, yet nothing is told and the plot holds one open update.
// EndUpdate reports one range from the first to the last changed row, 0-2, which takes in the
// unchanged b, and then closes the plot's update.
TEST_F(WatchesGraph, ABatchTellsItsChangedRowsOnce) {
    Entries.AddEntry(QStringLiteral("a"), 0);
    Entries.AddEntry(QStringLiteral("b"), 1);
    Entries.AddEntry(QStringLiteral("c"), 2);
    Rows.Calls.clear();
    Entries.BeginUpdate();
    for (const char* name : {"a", "c", "a"})
        Receive(name, "1");
    EXPECT_TRUE(Rows.Calls.isEmpty());
    EXPECT_EQ(Plot.Depth, 1);
    Entries.EndUpdate();
    EXPECT_EQ(Rows.Calls, QStringList({"changed 0-2"}));
    EXPECT_EQ(Plot.Depth, 0);
}

TEST_F(WatchesGraph, NextColourIsTheFirstFreeThenRandom) {
    // With the random source fixed at 7, each new entry takes the lowest colour index not in use,
    // 0 to 11 in turn. Once every index is used, the random value decides.
    Entries.SetRandom([] { return 7; });
    for (int i = 0; i < kWatchesGraphColorCount; ++i) {
        ASSERT_EQ(Entries.FindNextColor(), i);
        Entries.AddEntry(QStringLiteral("w%1").arg(i), i);
    }
    EXPECT_EQ(Entries.FindNextColor(), 7); // all twelve used
    // Deleting the entry with colour 4 frees that index, destroys its series and removes its name.
    Entries.DeleteEntry(Entries.Entry(4));
    EXPECT_EQ(Entries.FindNextColor(), 4);
    EXPECT_TRUE(Plot.Series[4]->Deleted);
    EXPECT_EQ(Entries.Find("w4"), nullptr);
    EXPECT_EQ(QString(WatchesGraphColor(11).Name), "Gold (Color 12)");
    EXPECT_EQ(WatchesGraphColor(11).SeriesColor, 0x00C0E6u);
}

// A rename that differs only in case and blanks keeps the points and statistics and changes only
// the series' name and colour. A rename to another watch's name releases the old series' slot and
// refills the series from Load's watches; watches of the old name then reach no entry.
TEST_F(WatchesGraph, RenamingInOtherCaseKeepsValuesAnotherWatchReplacesThem) {
    Library.Load(LogCounters);
    TWatchesGraphEntry& entry = Entries.AddEntry(QStringLiteral("Counter"), 0);
    TWatchManager& store = Library.Project().Watches();

    Entries.EditEntry(entry, QStringLiteral(" COUNTER "), 5);
    EXPECT_EQ(entry.Name(), "COUNTER");
    EXPECT_EQ(Plot.Series[0]->Name, "COUNTER");
    EXPECT_EQ(Plot.Series[0]->Color, WatchesGraphColor(5).SeriesColor);
    EXPECT_EQ(Plot.Series[0]->Clears, 0);
    EXPECT_EQ(entry.Count(), 3);

    Entries.EditEntry(entry, QStringLiteral("Load"), 5);
    EXPECT_EQ(Values(*Plot.Series[0]), (std::vector<double>{0.25}));
    EXPECT_EQ(entry.Max(), 0.25);
    EXPECT_EQ(store.Series("Counter")->Data(sdWatchesGraphToolbox), nullptr);
    EXPECT_EQ(Entries.Find("counter"), nullptr);
    EXPECT_EQ(Entries.Find("LOAD"), &entry);
    // The old name's new watches go nowhere.
    Library.Load([](varlo::TVlSession& s) { s.WatchInteger("Counter", 100); });
    EXPECT_EQ(entry.Count(), 1);
}

// Names compare trimmed and case-folded. A new name is valid only if no entry has it. With OldName
// given, the entry being edited may keep its own name in another case, but it may not take Mem.
TEST_F(WatchesGraph, NameValidationFoldsCaseAndBlanks) {
    Entries.AddEntry(QStringLiteral("Cpu"), 0);
    Entries.AddEntry(QStringLiteral("Mem"), 1);
    const struct {
        const char* Name;
        const char* OldName;
        bool Valid;
    } cases[] = {
        {"cpu", "", false},   {" CPU ", "", false},  {"disk", "", true},
        {"CPU", "cpu", true}, {"mem", "cpu", false}, {"disk", "cpu", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Entries.IsValidName(c.Name, c.OldName), c.Valid) << c.Name << " / " << c.OldName;
}

// Clearing the store empties each series and resets the statistics but keeps the entries, which
// fill again from new watches.
TEST_F(WatchesGraph, StoreClearEmptiesTheSeriesButKeepsTheEntries) {
    Library.Load(LogCounters);
    TWatchesGraphEntry& entry = Entries.AddEntry(QStringLiteral("Counter"), 0);
    Library.Project().Watches().Clear();
    EXPECT_EQ(Entries.Count(), 1);
    EXPECT_TRUE(Plot.Series[0]->Points.empty());
    EXPECT_EQ(entry.Count(), 0);
    EXPECT_EQ(entry.StatisticsText(), "0..0 (Avg: 0)");
    Library.Load([](varlo::TVlSession& s) { s.WatchInteger("Counter", 8); });
    EXPECT_EQ(Values(*Plot.Series[0]), (std::vector<double>{8}));
}

// Each entry gives two CR LF lines: its name with "x" and the plot's scale, then its statistics
// text. An entry with no values shows "0..0 (Avg: 0)".
TEST_F(WatchesGraph, CopyWritesNameScaleAndStatistics) {
    Library.Load(LogCounters);
    const TWatchesGraphEntry& counter = Entries.AddEntry(QStringLiteral("Counter"), 0);
    const TWatchesGraphEntry& empty = Entries.AddEntry(QStringLiteral("None"), 1);
    Plot.ScaleOfAll = 10;
    EXPECT_EQ(TWatchesGraphEntries::CopyText({&counter, &empty}),
              "Counter x10\r\n1..5 (Avg: 3)\r\nNone x10\r\n0..0 (Avg: 0)\r\n");
}

// Saves the project with this entry list, then loads it into a second list that already holds an
// entry. The loaded list drops that entry and destroys its series, takes the two saved entries in
// order with their colour index and colour, and fills them from the watches in the store. Both
// lists are unhooked from the store at the end.
TEST_F(WatchesGraph, ProjectFileRoundTripRestoresEntriesAndFillsThem) {
    Library.Load(LogCounters);
    Entries.AddEntry(QStringLiteral("Counter"), 3, 0x123456); // a colour of its own, as a file may hold
    Entries.AddEntry(QString::fromUtf8("L\xC3\xB6"
                                       "ad"),
                     9);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    SaveProjectToStream(Library.Project(), buffer, &Entries);

    TFakePlot otherPlot;
    TWatchesGraphEntries loaded(otherPlot);
    loaded.SetWatches(&Library.Project().Watches());
    loaded.AddEntry(QStringLiteral("gone"), 0);
    LoadProjectFromBytes(Library.Project(), buffer.data(), &loaded);
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.Entry(0).Name(), "Counter");
    EXPECT_EQ(loaded.Entry(0).ColorIndex(), 3);
    EXPECT_EQ(loaded.Entry(0).Color(), 0x123456u);
    EXPECT_EQ(loaded.Entry(1).Name(), QString::fromUtf8("L\xC3\xB6"
                                                        "ad"));
    // An entry saved without a colour of its own gets the series colour of its index.
    EXPECT_EQ(loaded.Entry(1).Color(), WatchesGraphColor(9).SeriesColor);
    EXPECT_EQ(loaded.Entry(0).Count(), 3); // filled from the watches present
    EXPECT_TRUE(otherPlot.Series[0]->Deleted);
    EXPECT_EQ(loaded.Find("gone"), nullptr);
    // The store's series now point at the loaded entries, not the first list's.
    EXPECT_EQ(Library.Project().Watches().Series("Counter")->Data(sdWatchesGraphToolbox), &loaded.Entry(0));
    loaded.SetWatches(nullptr);
    Entries.SetWatches(nullptr);
}

// Writes a block that claims two entries but breaks off inside the second. LoadFromStream must
// throw EViewStreamError and leave the list as it was, holding only "kept".
TEST_F(WatchesGraph, ADamagedBlockChangesNothing) {
    Entries.AddEntry(QStringLiteral("kept"), 0);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TViewStreamWriter writer(buffer);
    writer.WriteInt32(2);
    writer.WriteInt32(0);
    writer.WriteInt32(0);
    writer.WriteString(QStringLiteral("one"));
    writer.WriteInt32(1); // the second entry stops here
    TViewStreamReader reader(buffer.data());
    EXPECT_THROW(Entries.LoadFromStream(reader, 2), EViewStreamError);
    ASSERT_EQ(Entries.Count(), 1);
    EXPECT_EQ(Entries.Entry(0).Name(), "kept");
}

} // namespace
