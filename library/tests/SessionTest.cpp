/*
 * Tests the basic log-entry calls of a session: the gate that decides whether anything is sent,
 * how entries are built, printf-style formatting, colours, custom stream payloads and renaming.
 * The fixture fixes the clock at 45000.25 and appends a snapshot of each log entry the core hands
 * out to Entries. Each test can therefore compare exactly what was sent, in order. A last test
 * checks that a session core refuses a null parent.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "varlo/VlPackets.h"
#include "varlo/VlSession.h"
#include "varlo/VlUtils.h"

using namespace varlo;

namespace {

// One snapshot of a log entry, with Data copying the payload so it outlives the entry.
struct Sent {
    TVlLevel Level;
    TVlLogEntryType Type;
    TVlViewerId Viewer;
    std::string Title;
    std::string Session;
    TVlColor Color;
    TVlDateTime Timestamp;
    std::vector<uint8_t> Data;
};

// Records what the core hands out; no protocol is needed for that.
class SessionTest : public ::testing::Test {
protected:
    SessionTest() {
        // A fixed clock makes every Timestamp equal 45000.25.
        Core.SetClock([](TVlClockResolution) { return 45000.25; });
        Core.SetOnLogEntry([this](TVarloCore&, const TVlLogEntry& e) {
            std::vector<uint8_t> data;
            if (e.HasData())
                data = e.Data()->Bytes();
            Entries.push_back({e.Level(), e.LogEntryType(), e.ViewerId(), e.Title(), e.SessionName(),
                               e.Color(), e.Timestamp(), data});
        });
        Core.SetEnabled(true);
        Session = Core.AddSession("Main", true);
    }

    TVarlo Core{"App"};
    TVlSession* Session = nullptr;
    std::vector<Sent> Entries;
};

TEST_F(SessionTest, TheGateTestsCoreSessionAndLevels) {
    struct Case {
        bool enabled, active;
        TVlLevel sessionLevel, coreLevel, defaultLevel;
        size_t expected; // entries from the calls below
    };
    // An entry goes out only when the core is enabled, the session is active, and its level
    // reaches both the session's and the core's levels. With everything open, the eight calls give
    // eight entries.
    const Case cases[] = {
        {true, true, lvDebug, lvDebug, lvMessage, 8},   // everything
        {true, false, lvDebug, lvDebug, lvMessage, 0},  // inactive session: not even separators
        {false, true, lvDebug, lvDebug, lvMessage, 0},  // disabled core
        {true, true, lvWarning, lvDebug, lvMessage, 3}, // warning, error, fatal
        {true, true, lvWarning, lvDebug, lvWarning, 4}, // and the separator at the default level
        {true, true, lvDebug, lvError, lvMessage, 2},   // the core's level counts too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enabled << c.active << int(c.sessionLevel) << int(c.coreLevel));
        Entries.clear();
        Core.SetEnabled(c.enabled);
        Session->SetActive(c.active);
        Session->SetLevel(c.sessionLevel);
        Core.SetLevel(c.coreLevel);
        Core.SetDefaultLevel(c.defaultLevel);
        Session->LogDebug("d");
        Session->LogVerbose("v");
        Session->LogMessage("m");
        Session->LogWarning("w");
        Session->LogError("e");
        Session->LogFatal("f");
        // Without a level the separator uses the core's default level, which is why the fifth case
        // counts it and the fourth does not. ResetCallstack at lvVerbose is dropped whenever the
        // session is at lvWarning.
        Session->LogSeparator();
        Session->ResetCallstack(lvVerbose);
        EXPECT_EQ(Entries.size(), c.expected);
        // IsOn depends only on the enabled and active flags, never on the levels.
        EXPECT_EQ(Session->IsOn(), c.enabled && c.active);
    }
}

TEST_F(SessionTest, LevelMethodsBuildTheirEntries) {
    Session->LogWarning("careful");
    Session->LogSeparator(lvError);
    ASSERT_EQ(Entries.size(), 2u);
    EXPECT_EQ(Entries[0].Level, lvWarning);
    EXPECT_EQ(Entries[0].Type, ltWarning);
    EXPECT_EQ(Entries[0].Viewer, viTitle);
    EXPECT_EQ(Entries[0].Title, "careful");
    EXPECT_EQ(Entries[0].Session, "Main");
    EXPECT_EQ(Entries[0].Timestamp, 45000.25);
    EXPECT_EQ(Entries[1].Type, ltSeparator);
    EXPECT_EQ(Entries[1].Viewer, viNone);
    EXPECT_EQ(Entries[1].Level, lvError);
    // The separator has no viewer and an empty title, and it keeps the level passed to it.
    EXPECT_EQ(Entries[1].Title, "");
}

TEST_F(SessionTest, FormatFormsFormatAndPlainFormsDoNot) {
    Session->LogMessage("%d items of %s", 5, "stock");
    // Without arguments the text is sent as it is, so its % signs are never read as a format.
    Session->LogMessage("100% done, %d left");
    Session->LogError("$%.8x", 255);
    ASSERT_EQ(Entries.size(), 3u);
    EXPECT_EQ(Entries[0].Title, "5 items of stock");
    EXPECT_EQ(Entries[1].Title, "100% done, %d left");
    // The x specifier yields upper-case hex digits here.
    EXPECT_EQ(Entries[2].Title, "$000000FF");
}

TEST_F(SessionTest, AFormatErrorSendsOneInternalErrorInstead) {
    Session->LogMessage("%d", "not a number");
    ASSERT_EQ(Entries.size(), 1u);
    EXPECT_EQ(Entries[0].Type, ltInternalError);
    EXPECT_EQ(Entries[0].Level, lvError);
    // Only the prefix is checked, since the title continues after the quoted format.
    EXPECT_EQ(Entries[0].Title.rfind("LogMessage: Format '%d' invalid", 0), 0u) << Entries[0].Title;
}

TEST_F(SessionTest, ColoursAreResolvedToRgb) {
    Session->LogMessage("default");
    Session->SetColor(0xFF00000F); // a system colour
    Session->LogMessage("system");
    Session->LogColored(0x000000FF, "red");
    Session->LogColored(lvError, 0x00FF00, "%s", "green");
    ASSERT_EQ(Entries.size(), 4u);
    EXPECT_EQ(Entries[0].Color, clDefaultColor);
    // A system colour is resolved to RGB with its top byte cleared, while a plain RGB value passes
    // unchanged.
    EXPECT_EQ(Entries[1].Color, ColorToRgb(0xFF00000F) & 0xFFFFFFu);
    EXPECT_EQ(Entries[1].Color >> 24, 0u);
    EXPECT_EQ(Entries[2].Color, 0x0000FFu);
    // LogColored still sends an ordinary message entry.
    EXPECT_EQ(Entries[2].Type, ltMessage);
    EXPECT_EQ(Entries[3].Level, lvError);
    EXPECT_EQ(Entries[3].Title, "green");
}

TEST_F(SessionTest, CustomEntrySendsTheWholeStreamAndKeepsItsPosition) {
    TVlMemoryStream stream;
    stream.WriteBuffer("abcdef", 6); // positioned at its end
    // The whole stream is sent from its start even though its position is at the end, and the
    // position is left as it was.
    Session->SendCustomLogEntry("data", ltBinary, viBinary, &stream);
    // A null stream sends the entry with no data.
    Session->SendCustomLogEntry(lvFatal, "none", ltText, viData, nullptr);
    ASSERT_EQ(Entries.size(), 2u);
    EXPECT_EQ(Entries[0].Data, std::vector<uint8_t>({'a', 'b', 'c', 'd', 'e', 'f'}));
    EXPECT_EQ(stream.Position(), 6);
    EXPECT_EQ(Entries[0].Type, ltBinary);
    EXPECT_EQ(Entries[0].Level, lvMessage);
    EXPECT_TRUE(Entries[1].Data.empty());
    EXPECT_EQ(Entries[1].Level, lvFatal);
}

TEST_F(SessionTest, RenamedSessionSendsItsNewName) {
    Session->SetName("Renamed");
    Session->LogMessage("x");
    ASSERT_EQ(Entries.size(), 1u);
    EXPECT_EQ(Entries[0].Session, "Renamed");
    // GetSession matches names regardless of case.
    EXPECT_EQ(Core.GetSession("renamed"), Session);
}

TEST(SessionCreation, AMissingParentIsRefused) {
    try {
        // The constructor throws on a null parent, so reaching FAIL means no exception was raised.
        TVlSessionCore session(nullptr, "x");
        FAIL();
    } catch (const EVarloError& e) {
        EXPECT_STREQ(e.what(), "AParent argument is not assigned");
    }
}

} // namespace
