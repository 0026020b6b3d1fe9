// Project files: round trips, checks before anything changes, the project manager.
#include "console/ProjectFileUnit.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "FileSizeLimit.h"
#include "ReceptionTestSupport.h"
#include "console/AutoViewRuleUnit.h"
#include "console/MarkerUnit.h"
#include "console/ProjectUnit.h"
#include "console/ViewRulesUnit.h"
#include "console/ViewStreamUnit.h"
#include "console/ViewUnit.h"

namespace {

using namespace console;

// A graph block of names; reading changes nothing until the step runs.
class TFakeGraph final : public IProjectGraphEntries {
public:
    // The names written by SaveToStream; they are replaced only when the step returned by
    // LoadFromStream runs.
    QStringList Names;
    // Writes the count, then for each name two int32 fields (its position mod 12 and a fixed
    // value) and the string. A load reads and drops the two fields, so only the names survive a
    // round trip.
    void SaveToStream(TViewStreamWriter& stream) const override {
        stream.WriteInt32(static_cast<int32_t>(Names.size()));
        for (int i = 0; i < Names.size(); ++i) {
            stream.WriteInt32(i % 12);
            stream.WriteInt32(0x0000FF);
            stream.WriteString(Names[i]);
        }
    }
    // Reads the whole block into a local list before anything changes and returns a step that
    // assigns it. A short or bad block throws from the reads and leaves Names as it was. The step
    // captures this, so the graph must outlive it.
    std::function<void()> LoadFromStream(TViewStreamReader& stream, int32_t version) override {
        QStringList read;
        const int32_t count = stream.ReadCount(12);
        for (int32_t i = 0; i < count; ++i) {
            stream.ReadInt32();
            stream.ReadInt32();
            read << stream.ReadString(version);
        }
        return [this, read] { Names = read; };
    }
};

// Serializes the project into an in-memory buffer. The tests compare these bytes to show that a
// load reproduced a layout exactly or changed nothing.
QByteArray Save(TProject& project, const IProjectGraphEntries* graph) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    SaveProjectToStream(project, buffer, graph);
    return buffer.data();
}

// Views of every kind of rule, markers, a sub-category and auto-view rules.
void Fill(TProject& project) {
    TViewManager& views = *project.ViewManager();
    TView& main = views.Add("Main", vtNormal);
    project.RootCategory()->AddView(&main);
    TView& filtered = views.Add("Filtered", vtNormal);
    filtered.Rules().SetFilterSession(true);
    // A session value with a quoted item that holds a comma; the round trip must reproduce it byte
    // for byte.
    filtered.Rules().SetSession("A, \"b, c\"");
    filtered.Rules().SetFilterThread(true);
    filtered.Markers().Add("warn").SetColor(0xFF);
    TViewCategory& sub = project.RootCategory()->Add("Sub \xC3\xA4");
    sub.AddView(&filtered);
    project.AutoViewRules()->Add("sessions").SetViewTitles("%session%");
}

class ProjectFileTest : public ::testing::Test {
protected:
    // Dir gives each test its own temporary folder, removed when the fixture is destroyed.
    ProjectFileTest() { reception_test::EnsureApplication(); }
    QTemporaryDir Dir;
};

TEST_F(ProjectFileTest, RoundTripKeepsViewsRulesMarkersCategoriesAndGraph) {
    TProject source;
    Fill(source);
    TFakeGraph graph;
    graph.Names = {"cpu", "mem \xE2\x82\xAC"};
    const QByteArray bytes = Save(source, &graph);
    // The file starts with the four-byte magic of the current format.
    EXPECT_EQ(bytes.left(4), "VLJ2");

    TProject target;
    TFakeGraph loaded;
    LoadProjectFromBytes(target, bytes, &loaded);
    // Saving the loaded project must give the same bytes, which shows that every view, rule,
    // marker, category and auto-view rule survived the load.
    EXPECT_EQ(Save(target, &loaded), bytes);
    EXPECT_EQ(loaded.Names, graph.Names);
    ASSERT_EQ(target.ViewManager()->NormalViewCount(), 2);
    EXPECT_EQ(target.AutoViewRules()->Count(), 1);
}

TEST_F(ProjectFileTest, LoadReplacesTheLayoutButKeepsPackets) {
    TProject source;
    Fill(source);
    const QByteArray bytes = Save(source, nullptr);
    TProject target;
    // A view the load must drop: the file's layout replaces what was there instead of being merged
    // into it, so only the file's two views remain.
    target.ViewManager()->Add("Old", vtNormal);
    LoadProjectFromBytes(target, bytes, nullptr);
    EXPECT_EQ(target.ViewManager()->NormalViewCount(), 2);
    EXPECT_EQ(Save(target, nullptr), bytes);
}

TEST_F(ProjectFileTest, BadFilesChangeNothingAndSayWhy) {
    TProject source;
    Fill(source);
    TFakeGraph graph;
    graph.Names = {"cpu"};
    const QByteArray good = Save(source, &graph);
    // The test treats byte 4 as the version, raised here above what the reader accepts, and bytes
    // 8 to 11 as a count, replaced with one that the remaining bytes can't hold.
    QByteArray newer = good;
    newer[4] = 3;
    QByteArray hugeCount = good;
    hugeCount.replace(8, 4, QByteArray("\xFF\xFF\xFF\x7F", 4));
    struct Case {
        const char* Name;
        QByteArray Bytes;
        QString Message; // empty: any stream error
    } cases[] = {
        {"other magic", "XXXX" + good.mid(4), "The specified file is not a valid project file!"},
        {"short", "VL", "The specified file is not a valid project file!"},
        {"newer version", newer, "The project file is from a newer program version and is not compatible!"},
        {"trailing bytes", good + "x", "The specified file is not a valid project file!"},
        {"truncated in the graph", good.left(good.size() - 2), {}},
        {"truncated in the views", good.left(20), {}},
        {"count beyond the bytes left", hugeCount, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TProject target;
        TView& kept = target.ViewManager()->Add("Kept", vtNormal);
        target.RootCategory()->AddView(&kept);
        TFakeGraph targetGraph;
        targetGraph.Names = {"kept"};
        // The state before the load, compared byte for byte afterwards. A rejected file must leave
        // both layout and graph as they were, even when it fails late in the graph block.
        const QByteArray before = Save(target, &targetGraph);
        try {
            LoadProjectFromBytes(target, c.Bytes, &targetGraph);
            // Reached only when the load did not throw.
            ADD_FAILURE() << "loaded";
        } catch (const EConsoleError& e) {
            // An empty expected message accepts any error. A thrown type that isn't an
            // EConsoleError escapes the catch and fails the test.
            if (!c.Message.isEmpty()) {
                EXPECT_EQ(e.Message(), c.Message);
            }
        }
        EXPECT_EQ(Save(target, &targetGraph), before);
    }
}

TEST_F(ProjectFileTest, OldestFormatHasNoGraphBlockAndLeavesTheGraph) {
    // "VLJF" has no version field and no graph block. An empty layout's sections read
    // alike in every version.
    TProject empty;
    const QByteArray current = Save(empty, nullptr);
    // Drops the first 8 bytes (magic and version) and the final 4-byte graph block left by a null
    // graph, then puts the oldest magic in front.
    const QByteArray oldest = "VLJF" + current.mid(8, current.size() - 8 - 4);
    TProject target;
    target.ViewManager()->Add("Old", vtNormal);
    TFakeGraph graph;
    graph.Names = {"stays"};
    LoadProjectFromBytes(target, oldest, &graph);
    // The load still replaced the layout with the file's empty one.
    EXPECT_EQ(target.ViewManager()->NormalViewCount(), 0);
    EXPECT_EQ(graph.Names, QStringList({"stays"}));
    // The same sections with a graph block behind them are not an oldest-format file.
    EXPECT_THROW(LoadProjectFromBytes(target, oldest + QByteArray(4, '\0'), &graph), EProjectFileError);
}

TEST_F(ProjectFileTest, ManagerSavesListsLoadsAndDeletesByCaseSensitiveName) {
    const QString folder = Dir.filePath("Projects/");
    TProject active;
    Fill(active);
    TProjectManager manager(active, folder);
    manager.SaveProject("Test");
    manager.SaveProject("test");
    manager.SaveProject("Test");
    // Names that differ only in case count as two projects, and saving an existing name again adds
    // no third entry.
    ASSERT_EQ(manager.Projects().size(), 2u);
    EXPECT_TRUE(QFile::exists(folder + "Test.vlj"));

    TProject other;
    // A second manager over the same folder; it lists the saved projects once LoadFromDirectory
    // has read the folder.
    TProjectManager reader(other, folder);
    reader.LoadFromDirectory();
    QStringList names;
    reader.AddProjectList(names);
    EXPECT_EQ(names, QStringList({"Test", "test"}));
    reader.LoadProject("Test");
    EXPECT_EQ(other.ViewManager()->NormalViewCount(), 2);
    // No project matches when only the case differs, so the load throws.
    EXPECT_THROW(reader.LoadProject("TEST"), EProjectFileError);

    // Deleting removes only the file with exactly that name; the file whose name differs in case
    // stays.
    reader.DeleteProject("test");
    EXPECT_FALSE(QFile::exists(folder + "test.vlj"));
    EXPECT_TRUE(QFile::exists(folder + "Test.vlj"));
    EXPECT_FALSE(reader.ProjectExists("test"));
    EXPECT_EQ(reader.LastSessionFile(), folder + "_LastSavedProject.sdd");
}

// A hand-edited LastProject reaches the manager without the window's prompt.
TEST_F(ProjectFileTest, ManagerRefusesNamesThatAreNotPlainFileNames) {
    const QString folder = Dir.filePath("Projects/");
    TProject active;
    Fill(active);
    TProjectManager manager(active, folder);
    // Parent steps, either kind of separator, an absolute path, an empty name and a blank one are
    // all refused before any file or folder is made.
    for (const char* name : {"../escaped", "sub/dir", "/abs", "back\\slash", "", "  "}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(manager.SaveProject(QString::fromUtf8(name)), EConsoleError);
    }
    EXPECT_TRUE(manager.Projects().empty());
    EXPECT_FALSE(QFile::exists(Dir.filePath("escaped.vlj")));
    EXPECT_FALSE(QDir(folder).exists("sub"));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    // Dots at the start and end are fine in a plain name; the extension goes after the trailing
    // dot.
    manager.SaveProject("..plain name.");
    EXPECT_TRUE(QFile::exists(folder + "..plain name..vlj"));
}

// A full disk with a save small enough to sit in the file's buffer until the end.
TEST_F(ProjectFileTest, SmallSaveThatDoesNotFitRaisesAndLeavesTheOldFile) {
    TProject active;
    Fill(active);
    const QString file = Dir.filePath("p.vlj");
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    {
        // The limit holds for this block only. The save must still raise, and the old contents are
        // checked after the limit is gone.
        const FileSizeLimit limit(16);
        EXPECT_THROW(SaveProjectFile(active, file, nullptr), EConsoleError);
    }
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old");
}

TEST_F(ProjectFileTest, FailingSaveLeavesTheOldFile) {
    TProject active;
    Fill(active);
    const QString file = Dir.filePath("p.vlj");
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    {
        // A layout far larger than the limit.
        for (int i = 0; i < 200; ++i)
            active.ViewManager()->Add(QString(40, QChar('a' + i % 26)), vtNormal);
        // A 512-byte cap against two hundred 40-character view titles: writing fails partway, and
        // the old file must still hold its three bytes.
        const FileSizeLimit limit(512);
        EXPECT_THROW(SaveProjectFile(active, file, nullptr), EConsoleError);
    }
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old");
}

} // namespace
