/*
 * Tests for the docking layout file and for main window placement. WriteDockingLayout stores a
 * byte state with two tag keys. ReadDockingLayout gives dcAccepted with that state, dcMissing when
 * there is no file, and dcRejected when the tags, the text or the state do not fit; a rejected
 * read leaves the output untouched and the file is gone afterwards. ReadUserDockingLayout answers
 * false whenever the file is missing or rejected. PlaceMainWindow keeps a stored rectangle only if
 * the screens cover it wholly, and otherwise centres a default size on the primary screen.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "console/ConsoleError.h"
#include "console/DockingLayoutUnit.h"

using namespace console;

namespace {

class DockingLayoutTest : public ::testing::Test {
protected:
    // The file lives in a temporary directory that is removed along with the fixture.
    QString Path() const { return FDir.filePath("Docking.dat"); }
    void Write(const QByteArray& text) {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QTemporaryDir FDir;
};

TEST_F(DockingLayoutTest, WrittenLayoutReadsBackWithItsTags) {
    static const char raw[] = "\x00\x01\xff state with = and ; inside\n";
    // The literal holds a zero byte, so the length is given as sizeof - 1 to keep every byte but
    // the terminator; building from the char pointer alone would stop at the zero.
    const QByteArray state(raw, sizeof raw - 1);
    WriteDockingLayout(Path(), state);
    QByteArray read;
    EXPECT_EQ(ReadDockingLayout(Path(), read), dcAccepted);
    EXPECT_EQ(read, state);
    QFile file(Path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The tags are stored as plain text keys next to the state.
    EXPECT_TRUE(text.contains("MetaVersion=2"));
    EXPECT_TRUE(text.contains("MetaEdition=VLTAV"));
}

TEST_F(DockingLayoutTest, ForeignOrDamagedFilesAreRejectedAndTheUserFileDeleted) {
    // The state is stored as base64 under [Layout] and the tags under [Root]; each case breaks one
    // of these, down to a single letter's case in the edition.
    const QByteArray state = QByteArray("layout").toBase64();
    const struct {
        const char* Name;
        QByteArray Text;
    } cases[] = {
        {"version 1", "[Layout]\nState=" + state + "\n[Root]\nMetaVersion=1\nMetaEdition=VLTAV\n"},
        {"other edition", "[Layout]\nState=" + state + "\n[Root]\nMetaVersion=2\nMetaEdition=VLTAv\n"},
        {"no tags", "[Layout]\nState=" + state + "\n"},
        {"garbage", QByteArray::fromHex("89504e470d0a1a0a0000") + " not an ini"},
        {"bad base64", "[Layout]\nState=@@not base64@@\n[Root]\nMetaVersion=2\nMetaEdition=VLTAV\n"},
        {"empty state", "[Layout]\nState=\n[Root]\nMetaVersion=2\nMetaEdition=VLTAV\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Write(c.Text);
        // Setting the output beforehand shows that a rejected read never writes to it.
        QByteArray read("untouched");
        EXPECT_EQ(ReadDockingLayout(Path(), read), dcRejected);
        EXPECT_EQ(read, "untouched");
        EXPECT_FALSE(ReadUserDockingLayout(Path(), read));
        EXPECT_FALSE(QFile::exists(Path()));
    }
}

TEST_F(DockingLayoutTest, AMissingFileIsNeitherAcceptedNorRejected) {
    QByteArray read;
    EXPECT_EQ(ReadDockingLayout(Path(), read), dcMissing);
    // An empty path also counts as missing.
    EXPECT_EQ(ReadDockingLayout(QString(), read), dcMissing);
    EXPECT_FALSE(ReadUserDockingLayout(Path(), read));
}

TEST_F(DockingLayoutTest, AFailedWriteThrowsAndKeepsThePreviousFile) {
    WriteDockingLayout(Path(), "first");
    // The directory does not exist, so the write fails with EConsoleError, and the earlier file
    // still reads back as "first".
    EXPECT_THROW(WriteDockingLayout(FDir.filePath("missing/Docking.dat"), "second"), EConsoleError);
    QByteArray read;
    ASSERT_EQ(ReadDockingLayout(Path(), read), dcAccepted);
    EXPECT_EQ(read, "first");
}

TEST(PlaceMainWindow, KeepsAPlacementOnTheScreensThatExistElseCentresTheDefault) {
    const QRect left(0, 0, 1600, 1000);
    const QRect right(1600, 0, 1920, 1200);
    // This is the default size of 1000 × 700 centred on the 1600 × 1000 primary screen: (1600 -
    // 1000) / 2 = 300 and (1000 - 700) / 2 = 150.
    const QRect centred(300, 150, 1000, 700);
    const struct {
        const char* Name;
        QRect Stored;
        std::vector<QRect> Screens;
        QRect Expected;
    } cases[] = {
        {"on the screen", {100, 50, 800, 600}, {left}, {100, 50, 800, 600}},
        {"top-left corner exactly", {0, 0, 1600, 1000}, {left}, {0, 0, 1600, 1000}},
        {"on the second screen", {1700, 1100, 800, 600}, {left, right}, {1700, 1100, 800, 600}},
        {"second screen gone", {1700, 100, 800, 600}, {left}, centred},
        {"right of the desktop edge", {1600, 100, 800, 600}, {left}, centred},
        {"above the desktop", {100, -20, 800, 600}, {left}, centred},
        {"left of the desktop", {-5, 100, 800, 600}, {left}, centred},
        {"wider than the desktop", {0, 0, 1601, 600}, {left}, centred},
        {"taller than the desktop", {0, 0, 800, 1001}, {left}, centred},
        {"in the gap below the smaller screen", {100, 1100, 800, 100}, {left, right}, centred},
        {"spans both screens", {1000, 100, 1200, 600}, {left, right}, {1000, 100, 1200, 600}},
        {"no size", {100, 100, 0, 0}, {left}, centred},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(PlaceMainWindow(c.Stored, c.Screens, left), c.Expected);
    }
}

TEST(PlaceMainWindow, TheDefaultGoesOnThePrimaryScreenCutToItsSize) {
    const QRect small(2000, 0, 800, 600);
    // The primary screen is only 800 × 600, so the default is cut to that size and placed at the
    // screen's own origin.
    EXPECT_EQ(PlaceMainWindow({5000, 0, 100, 100}, {QRect(0, 0, 1600, 1000), small}, small),
              QRect(2000, 0, 800, 600));
    // With no screens and an empty primary screen, the stored rectangle comes back unchanged.
    EXPECT_EQ(PlaceMainWindow({5, 6, 7, 8}, {}, QRect()), QRect(5, 6, 7, 8));
}

} // namespace
