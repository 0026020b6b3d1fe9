/*
 * Checks the wire numbers that enum values convert to against fixed expected values, that every
 * log entry type converts to a wire number and back to itself, that unknown wire values are
 * rejected, and that the display names, option names and source viewer lookups return the expected
 * results.
 */
#include "varlo/VlEnums.h"

#include <gtest/gtest.h>

using namespace varlo;

TEST(Enums, WireNumbersFollowTheTables) {
    EXPECT_EQ(PacketTypeToWire(ptLogEntry), 4);
    EXPECT_EQ(PacketTypeToWire(ptControlCommand), 1);
    EXPECT_EQ(PacketTypeToWire(ptLogHeader), 7);
    EXPECT_EQ(LogEntryTypeToWire(ltResetCallstack), 3u);
    EXPECT_EQ(LogEntryTypeToWire(ltMessage), 100u);
    EXPECT_EQ(LogEntryTypeToWire(ltAssert), 111u);
    EXPECT_EQ(LogEntryTypeToWire(ltText), 200u);
    EXPECT_EQ(LogEntryTypeToWire(ltDatabaseStructure), 209u);
    EXPECT_EQ(ViewerIdToWire(viNone), -1);
    EXPECT_EQ(ViewerIdToWire(viTable), 5);
    EXPECT_EQ(ViewerIdToWire(viWeb), 100);
    EXPECT_EQ(ViewerIdToWire(viXmlSource), 307);
    EXPECT_EQ(ViewerIdToWire(viPng), 404);
}

TEST(Enums, WireValuesMapBackAndUnknownOnesAreRejected) {
    // Every type from 0 to kLogEntryTypeCount - 1 must survive ToWire and then FromWire, even
    // though the wire numbers checked above (3, 100, 111, 200, 209) are not contiguous.
    for (int i = 0; i < kLogEntryTypeCount; ++i) {
        TVlLogEntryType t{};
        ASSERT_TRUE(LogEntryTypeFromWire(LogEntryTypeToWire(static_cast<TVlLogEntryType>(i)), t));
        EXPECT_EQ(t, i);
    }
    TVlLogEntryType t{};
    // 4 is not a log entry wire value, so the call returns false.
    EXPECT_FALSE(LogEntryTypeFromWire(4, t));
    TVlViewerId v{};
    // -1 is a valid wire value (viNone), while 6 is unknown.
    EXPECT_TRUE(ViewerIdFromWire(-1, v));
    EXPECT_EQ(v, viNone);
    EXPECT_FALSE(ViewerIdFromWire(6, v));
}

TEST(Enums, NamesAndSourceViewers) {
    // lvControl has no level name of its own; the display name is capitalized and the option name
    // is lowercase.
    EXPECT_EQ(LevelName(lvControl), "Unknown");
    EXPECT_EQ(LevelOptionName(lvControl), "unknown");
    EXPECT_EQ(LogEntryTypeName(ltMemoryStatistic), "MemoryStatistic");
    EXPECT_EQ(ViewerIdName(viVbScriptSource), "VbScriptSource");
    EXPECT_EQ(SourceViewerId(siHtml), viHtmlSource);
    EXPECT_EQ(SourceViewerId(siXml), viXmlSource);
    EXPECT_EQ(FileRotateOptionName(frMonthly), "monthly");
}
