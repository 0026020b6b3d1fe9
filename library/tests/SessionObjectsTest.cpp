/*
 * Tests the session calls that serialise structured things (published objects, string lists,
 * system and memory information, and data sets), checking both the text body each sends and the
 * internal error each sends on bad input. The fixture adds Text, which reads an entry's payload
 * without its leading UTF-8 mark. It also adds ExpectOneError, which checks for a single internal
 * error and then clears the record list so several refusals can be checked in a row. Widget,
 * FakeSystem and TableData feed fixed data through the library's interfaces. SessionSystemTest
 * installs FakeSystem as the global system-information source and puts the earlier one back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SessionRecorder.h"
#include "varlo/VlPackets.h"
#include "varlo/VlSession.h"
#include "varlo/VlSystemInfo.h"

using namespace varlo;

namespace {

class SessionObjectsTest : public test::SessionRecorder {
protected:
    // The payload of the i-th entry after its UTF-8 mark.
    std::string Text(size_t i) const {
        // Sent.at throws on a bad index rather than reading past the list.
        std::string text(Sent.at(i).Data.begin(), Sent.at(i).Data.end());
        // rfind at position 0 matches only a prefix, so the three mark bytes are removed only when
        // the payload starts with them.
        if (text.rfind("\xEF\xBB\xBF", 0) == 0)
            text.erase(0, 3);
        return text;
    }
    void ExpectOneError(const std::string& title) {
        // A failed ASSERT leaves only this helper, not the calling test. The clear below resets
        // the list for the next check.
        ASSERT_EQ(Sent.size(), 1u);
        EXPECT_EQ(Sent[0].Type, ltInternalError);
        EXPECT_EQ(Sent[0].Title, title);
        Sent.clear();
    }
};

struct Target {};

class Widget : public IVlPublished {
public:
    std::vector<TVlPublishedProperty> PublishedProperties() const override {
        std::vector<TVlPublishedProperty> list;
        // add appends a default property, names it and returns a reference so the caller can set
        // the one value its kind uses.
        auto add = [&](std::string name, TVlPropertyKind kind) -> TVlPublishedProperty& {
            list.push_back({});
            list.back().Name = std::move(name);
            list.back().Kind = kind;
            return list.back();
        };
        add("alpha", pkInteger).Integer = -5;
        add("Zeta", pkString).Text = "a=b";
        add("Ratio", pkFloat).Float = 1.5;
        add("Visible", pkEnumeration).Text = "True";
        add("Style", pkSet).SetMembers = {"fsBold", "fsItalic"};
        // This pkOther entry does not appear among the expected properties in the test below.
        add("Owner", pkOther);
        add("OnClick", pkMethod).Event =
            TVlEventValue::Of(&FTarget, reinterpret_cast<const void*>(0xABCDEF12345));
        // A method property left without an event is rendered as nil.
        add("OnAbort", pkMethod);
        return list;
    }

private:
    Target FTarget;
};

TEST_F(SessionObjectsTest, AnObjectIsWalkedIntoSortedPropertiesAndEvents) {
    Widget widget;
    Session->LogObject("w", &widget);
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(Sent[0].Type, ltObject);
    EXPECT_EQ(Sent[0].Viewer, viInspector);
    std::string text = Text(0);
    // Names are ordered by byte value, so upper-case names come before "alpha". In values, '=',
    // '[' and ']' are escaped with a backslash, and set members are joined with commas inside
    // brackets.
    EXPECT_EQ(text.substr(0, text.find("[Events]")),
              "[Properties]\r\nRatio=1.5\r\nStyle=\\[fsBold,fsItalic\\]\r\nVisible=True\r\nZeta=a\\=b\r\n"
              "alpha=-5\r\n");
    std::string events = text.substr(text.find("[Events]"));
    // The object's address varies between runs, so only the text before it and the
    // class-and-method part after it are checked.
    EXPECT_EQ(events.rfind("[Events]\r\nOnAbort=nil\r\nOnClick=(Object $", 0), 0u) << events;
    EXPECT_NE(events.find(" of class (anonymous namespace)::Target, Method at address $ABCDEF12345)\r\n"),
              std::string::npos)
        << events;
}

TEST_F(SessionObjectsTest, ObjectsThatCannotBeWalkedAreRefused) {
    Session->LogObject("w", static_cast<const Widget*>(nullptr));
    ExpectOneError("LogObject: AInstance argument is not assigned");
    Target plain;
    // Target has no virtual members and does not implement IVlPublished, and it is refused with
    // the RTTI error.
    Session->LogObject("w", &plain);
    ExpectOneError("LogObject: AInstance argument has no RTTI");
}

TEST_F(SessionObjectsTest, AStringListIsSentAsItsTextUnescaped) {
    TVlStringList list;
    list.Add("a=b");
    list.Add("[c]");
    Session->LogStringList("l", &list);
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(Sent[0].Type, ltText);
    EXPECT_EQ(Sent[0].Viewer, viList);
    // Every line ends in CRLF, including the last, and unlike object properties the '=' and '['
    // are left unescaped.
    EXPECT_EQ(Text(0), "a=b\r\n[c]\r\n");
    Sent.clear();
    Session->LogStringList("l", nullptr);
    ExpectOneError("LogStringList: AStrings argument is not assigned");
}

class FakeSystem : public IVlSystemInfo {
public:
    bool OsVersion(TVlOsVersionInfo& info) override {
        info = {"Linux", 6, 1, 7, "#1 SMP"};
        return true;
    }
    bool UserName(std::string& name) override {
        name = "ann";
        return true;
    }
    std::string CurrentDirectory() override { return Directory; }
    // The figures appear in the order the memory test prints them: usage, then total and free
    // physical, pagefile and virtual.
    TVlMemoryStatus MemoryStatus() override { return {42, 0xFFFFFFFF, 2048, 5u << 20, 512, 3u << 30, 0}; }
    std::string Directory = "/home/ann";
};

class SessionSystemTest : public SessionObjectsTest {
protected:
    // The previous source is saved here and restored in the destructor, so the fake affects only
    // this fixture's tests.
    SessionSystemTest() { FPrevious = SetVlSystemInfo(&System); }
    ~SessionSystemTest() override { SetVlSystemInfo(FPrevious); }
    FakeSystem System;

private:
    IVlSystemInfo* FPrevious;
};

TEST_F(SessionSystemTest, SystemInformationHasItsGroups) {
    Session->LogSystem();
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(Sent[0].Title, "System information");
    EXPECT_EQ(Sent[0].Type, ltSystem);
    EXPECT_EQ(Sent[0].Viewer, viInspector);
    const std::string& text = Text(0);
    // The version line joins the three numbers with dots and appends the build string after a
    // space.
    EXPECT_EQ(text.rfind("[Operating System]\r\nName=Linux\r\nVersion=6.1.7 #1 SMP\r\n"
                         "[User]\r\nName=ann\r\nCurrent directory=/home/ann\r\n[Pellan]\r\nRTL version=",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("\r\nCompiler version="), std::string::npos);
}

TEST_F(SessionSystemTest, ALongCurrentDirectoryIsLeftOut) {
    // 254 characters is the longest directory still reported, and at 255 the line is dropped.
    for (size_t length : {254u, 255u}) {
        Sent.clear();
        System.Directory = std::string(length, 'd');
        Session->LogSystem(lvError, "s");
        ASSERT_EQ(Sent.size(), 1u);
        EXPECT_EQ(Text(0).find("Current directory") != std::string::npos, length == 254) << length;
    }
}

TEST_F(SessionSystemTest, MemoryFiguresAreRenderedBySize) {
    Session->LogMemoryStatistic();
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(Sent[0].Title, "Memory statistic");
    EXPECT_EQ(Sent[0].Type, ltMemoryStatistic);
    EXPECT_EQ(Sent[0].Viewer, viValueList);
    // 0xFFFFFFFF is shown as "more than 4 GB". Other figures are scaled into the largest unit they
    // reach, with two decimals: 5u << 20 gives 5.00 MB, and zero gives 0.00 Bytes.
    EXPECT_EQ(Text(0), "Usage=42\r\nTotal physical=more than 4 GB\r\nFree physical=2.00 KB\r\n"
                       "Total pagefile=5.00 MB\r\nFree pagefile=512.00 Bytes\r\nTotal virtual=3.00 GB\r\n"
                       "Free virtual=0.00 Bytes\r\n");
}

TEST(FormatMemorySize, BoundariesPickTheUnit) {
    // The unit is picked from the raw size before rounding. 1048575 is just under 1024 * 1024, so
    // it stays in KB and rounds up to 1024.00 KB. 0xFFFFFFFE prints 4.00 GB, unlike the value one
    // higher.
    EXPECT_EQ(FormatMemorySize(1023), "1023.00 Bytes");
    EXPECT_EQ(FormatMemorySize(1024), "1.00 KB");
    EXPECT_EQ(FormatMemorySize(1048575), "1024.00 KB");
    EXPECT_EQ(FormatMemorySize(1536u << 20), "1.50 GB");
    EXPECT_EQ(FormatMemorySize(0xFFFFFFFE), "4.00 GB");
    // Sizes beyond 32 bits are capped to 0xFFFFFFFF, the value rendered as more than 4 GB.
    EXPECT_EQ(VlCapMemorySize(uint64_t{5} << 30), 0xFFFFFFFFu);
}

// Rows of fields; a cursor with a record number.
class TableData : public IVlDataSet {
public:
    std::vector<TVlFieldDef> Fields;
    std::vector<std::vector<const char*>> Rows; // nullptr: null; "\x01": blob
    int32_t Cursor = 0;
    std::string BrokenField; // reading it fails

    int32_t FieldDefCount() const override { return static_cast<int32_t>(Fields.size()); }
    TVlFieldDef FieldDef(int32_t index) const override { return Fields.at(index); }
    bool IsEmpty() const override { return Rows.empty(); }
    void First() override { Cursor = 0; }
    void Next() override { ++Cursor; }
    bool Eof() const override { return Cursor >= static_cast<int32_t>(Rows.size()); }
    // Record numbers are 1-based and RecNo reports -1 past the last row. SetRecNo maps back to the
    // 0-based cursor, so SetRecNo(RecNo()) keeps the position.
    int32_t RecNo() const override { return Eof() ? -1 : Cursor + 1; }
    void SetRecNo(int32_t value) override { Cursor = value - 1; }
    bool FieldIsNull(std::string_view name) const override { return Value(name) == nullptr; }
    bool FieldIsBlob(std::string_view name) const override { return std::string_view(Value(name)) == "\x01"; }
    std::string FieldText(std::string_view name) const override { return Value(name); }

private:
    // Looks a field up by name in the current row. BrokenField or an unknown name throws
    // EVarloError, whose message the session uses as the internal error's title.
    const char* Value(std::string_view name) const {
        if (name == BrokenField)
            throw EVarloError("Field not found");
        for (size_t i = 0; i < Fields.size(); ++i)
            if (Fields[i].Name == name)
                return Rows.at(Cursor).at(i);
        throw EVarloError("Field not found");
    }
};

TableData People() {
    TableData data;
    // The second value of each definition is its type code: the schema test shows 1 as String, 15
    // as Blob, and 60, outside the name table, as Unknown.
    data.Fields = {{"Name", 1, 20, false}, {"Photo", 15, 0, true}, {"Note", 60, 8, false}};
    data.Rows = {{"Ann \"A\"", "\x01", nullptr}, {"Bob", "\x01", "x\ny"}};
    return data;
}

TEST_F(SessionObjectsTest, ADataSetIsSentAsATableOfItsRecords) {
    TableData data = People();
    // Starting on the second record checks that the walk still begins at the first one and, with
    // true, puts the cursor back afterwards.
    data.Cursor = 1;
    Session->LogDataSet("d", &data, true);
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(Sent[0].Type, ltDatabaseResult);
    EXPECT_EQ(Sent[0].Viewer, viTable);
    // Cells are quoted with inner quotes doubled. A blob shows as <binary>, a null as <null>, and
    // a line break becomes a space.
    EXPECT_EQ(Text(0), "\"Name\", \"Photo\", \"Note\"\r\n"
                       "\"Ann \"\"A\"\"\", \"<binary>\", \"<null>\"\r\n"
                       "\"Bob\", \"<binary>\", \"x y\"\r\n");
    EXPECT_EQ(data.Cursor, 1);
    Session->LogDataSet("d", &data, false);
    // With false the cursor is left where the walk ended, past the last record.
    EXPECT_TRUE(data.Eof());
}

TEST_F(SessionObjectsTest, ADataSetWithoutRecordsHasOnlyTheNames) {
    TableData data = People();
    data.Rows.clear();
    // IsEmpty reports true once the rows are cleared, yet the header is still sent. The empty
    // refusal in the failure test uses a data set that has no fields either.
    Session->LogDataSet("d", &data, true);
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(Text(0), "\"Name\", \"Photo\", \"Note\"\r\n");
}

TEST_F(SessionObjectsTest, TheSchemaListsTheFieldDefinitions) {
    TableData data = People();
    Session->LogDataSetSchema("s", &data);
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(Sent[0].Type, ltDatabaseStructure);
    // Only the header name containing a space is quoted, and a blank line separates the header
    // from the rows.
    EXPECT_EQ(Text(0), "Name, Type, Size, \"Read Only\"\r\n\r\n"
                       "\"Name\", \"String\", \"20\", \"False\"\r\n"
                       "\"Photo\", \"Blob\", \"0\", \"True\"\r\n"
                       "\"Note\", \"Unknown\", \"8\", \"False\"\r\n");
}

TEST_F(SessionObjectsTest, DataSetFailuresAreInternalErrors) {
    TableData empty;
    Session->LogDataSet("d", nullptr, true);
    ExpectOneError("LogDataSet: ADataSet argument is not assigned");
    Session->LogDataSet("d", &empty, true);
    ExpectOneError("LogDataSet: data set is empty");
    Session->LogDataSetSchema("d", nullptr);
    ExpectOneError("LogDataSetSchema: ADataSet argument is not assigned");
    Session->LogDataSetSchema("d", &empty);
    ExpectOneError("LogDataSetSchema: data set is empty");
    TableData broken = People();
    broken.BrokenField = "Note";
    broken.Cursor = 1;
    Session->LogDataSet("d", &broken, true);
    ExpectOneError("LogDataSet: Field not found");
    // The walk starts at the first record and throws while reading Note there, so the cursor stays
    // at 0 instead of returning to 1.
    EXPECT_EQ(broken.Cursor, 0); // left where the walk failed
}

TEST(FieldTypeNames, CoverTheTableAndUnknownOutside) {
    // Codes 0 through 52 are named, and anything outside that range, including negatives, maps to
    // Unknown.
    EXPECT_EQ(VlFieldTypeName(0), "Unknown");
    EXPECT_EQ(VlFieldTypeName(24), "WideString");
    EXPECT_EQ(VlFieldTypeName(52), "LargeUint");
    EXPECT_EQ(VlFieldTypeName(53), "Unknown");
    EXPECT_EQ(VlFieldTypeName(-1), "Unknown");
}

} // namespace
