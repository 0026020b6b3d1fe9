// How a log entry keeps its title (Latin-1 bytes with the entry, or UTF-16 beside it), its
// packed fields, and the per-thread blocks a load takes its entries from.
#include <gtest/gtest.h>

#include <QBuffer>
#include <memory>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "console/ByteReaders.h"
#include "console/EntryArenaUnit.h"
#include "console/LogEntryUnit.h"

using namespace console;
using testing_support::Bytes;
using testing_support::LogEntryBody;

namespace {

std::unique_ptr<TLogEntry> Read(const QByteArray& bytes) {
    TMemoryReader reader(bytes.constData(), static_cast<size_t>(bytes.size()));
    auto packet = TPacketFactory::GetPacketFromStream(reader, true, bytes.size());
    EXPECT_EQ(reader.Position(), bytes.size());
    return std::unique_ptr<TLogEntry>(static_cast<TLogEntry*>(packet.release()));
}

std::unique_ptr<TLogEntry> ReadTitle(uint16_t headerType, const std::string& title,
                                     const std::string& data = {}) {
    Bytes bytes;
    bytes.Packet(headerType, LogEntryBody(100, "app", "Main", title, "host", data));
    return Read(bytes.Data());
}

QByteArray Saved(const TLogEntry& entry) {
    QByteArray bytes;
    entry.SaveToBytes(bytes);
    return bytes;
}

} // namespace

// Every form a title can arrive in reads to the text the wire means, kept as Latin-1 exactly
// when each character is one, in an arena block or not; written back it is the same text.
TEST(LogEntryText, TitlesKeepTheirTextWhateverFormTheyAreKeptIn) {
    struct TCase {
        const char* Name;
        uint16_t HeaderType;
        std::string Bytes;
        QString Expected;
        bool Latin1;
    };
    const TCase cases[] = {
        {"ASCII", 4, "Processed order 12", QStringLiteral("Processed order 12"), true},
        {"empty", 4, "", QString(), true},
        {"Latin-1 from UTF-8", 4,
         "Gr\xC3\xBC\xC3\x9F"
         "e \xC3\xBF\xC2\x80",
         QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                           "e \xC3\xBF\xC2\x80"),
         true},
        {"euro sign", 4, "\xE2\x82\xAC 5", QString::fromUtf8("\xE2\x82\xAC 5"), false},
        {"outside the BMP", 4, "a \xF0\x9F\x98\x80", QString::fromUtf8("a \xF0\x9F\x98\x80"), false},
        {"cut sequence", 4, "ab\xC3", QString::fromUtf8("ab\xC3"), false},
        {"overlong NUL", 4, "\xC0\x80x", QString::fromUtf8("\xC0\x80x"), false},
        {"lone Latin-1 byte", 4, "caf\xE9", QString::fromUtf8("caf\xE9"), false},
        {"ANSI Latin-1", 0, "\xE9t\xE9 \xFF", QString::fromUtf8("\xC3\xA9t\xC3\xA9 \xC3\xBF"), true},
        {"ANSI euro sign", 0, "\x80 5", QString::fromUtf8("\xE2\x82\xAC 5"), false},
        {"longest kept with the entry", 4, std::string(65535, 'a'), QString(65535, QLatin1Char('a')), true},
        {"one byte longer", 4, std::string(65536, 'a'), QString(65536, QLatin1Char('a')), false},
    };
    for (const bool arena : {false, true}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (arena ? " in an arena" : ""));
            std::unique_ptr<TEntryArenaScope> scope = arena ? std::make_unique<TEntryArenaScope>() : nullptr;
            auto entry = ReadTitle(c.HeaderType, c.Bytes, "DATA");
            scope.reset();
            EXPECT_EQ(entry->Title().ToString(), c.Expected);
            EXPECT_TRUE(entry->Title() == c.Expected);
            EXPECT_EQ(entry->Title().IsLatin1(), c.Latin1);
            EXPECT_EQ(entry->Title().size(), c.Expected.size());
            EXPECT_EQ(entry->AppName(), "app");
            EXPECT_EQ(entry->Hostname(), "host");
            ASSERT_EQ(entry->DataSize(), 4);
            // Written as UTF-8 with the body size it announces, and read back alike.
            const QByteArray saved = Saved(*entry);
            EXPECT_EQ(saved.size(), kPacketHeaderSize + entry->GetBodySize());
            EXPECT_NE(saved.indexOf(c.Expected.toUtf8()), -1);
            auto again = Read(saved);
            EXPECT_TRUE(again->Title() == entry->Title());
            EXPECT_EQ(Saved(*again), saved);
        }
    }
}

TEST(LogEntryText, SetTitleKeepsLatin1WhereItFitsAndAnyOtherTextBeside) {
    auto entry = ReadTitle(4, "abcdef");
    ASSERT_TRUE(entry->Title().IsLatin1());
    struct TStep {
        QString Title;
        bool Latin1;
    };
    const TStep steps[] = {
        {QStringLiteral("xyz"), true},                   // shorter: in the entry's own bytes
        {QStringLiteral("longer than the room"), false}, // beside the entry
        {QString::fromUtf8("\xE2\x82\xAC"), false},
        {QString::fromUtf8("\xC3\xA9t\xC3\xA9"), true}, // back into the room
        {QString(), true},
    };
    for (const TStep& step : steps) {
        entry->SetTitle(step.Title);
        EXPECT_EQ(entry->Title().ToString(), step.Title);
        EXPECT_EQ(entry->Title().IsLatin1(), step.Latin1) << step.Title.toStdString();
    }
    // An entry made in code has no room: its titles are kept beside it.
    TLogEntry made;
    EXPECT_TRUE(made.Title().isEmpty());
    made.SetTitle(QStringLiteral("made"));
    EXPECT_EQ(made.Title(), "made");
}

TEST(LogEntryText, ComparesAndConvertsByCharacters) {
    const QString utf16 = QString::fromUtf8("caf\xC3\xA9");
    const TEntryText latin1(QLatin1StringView("caf\xE9"));
    const TEntryText wide(utf16);
    EXPECT_TRUE(latin1 == wide);
    EXPECT_TRUE(wide == latin1);
    EXPECT_TRUE(latin1 == "caf\xC3\xA9"); // a char pointer is UTF-8, as for QString
    EXPECT_FALSE(latin1 == "cafe");
    EXPECT_FALSE(latin1 == TEntryText(QLatin1StringView("caf")));
    EXPECT_EQ(QString(latin1), utf16);
    EXPECT_EQ(latin1.ToUtf8(), utf16.toUtf8());
    EXPECT_EQ(latin1.Utf8Size(), utf16.toUtf8().size());
    QString scratch = QStringLiteral("left from before, longer");
    EXPECT_EQ(latin1.CopyTo(scratch), utf16);
    EXPECT_EQ(latin1.Utf16(scratch), utf16);
    EXPECT_EQ(wide.Utf16(scratch).data(), utf16.constData()); // its own characters, no copy
    EXPECT_EQ(latin1.Visit([](auto view) { return view.toString(); }), utf16);
}

// The fields packed into the entry keep every value the wire can carry.
TEST(LogEntryFields, ViewerIdsOfEveryWidthSurviveTheRoundTrip) {
    for (const uint32_t id :
         {0u, 100u, 0xFFFDu, 0xFFFEu, 0xFFFFu, 0x10000u, 0x12345678u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        auto entry = ReadTitle(4, "title");
        entry->SetViewerId(id);
        EXPECT_EQ(entry->ViewerId(), id);
        auto again = Read(Saved(*entry));
        EXPECT_EQ(again->ViewerId(), id);
        EXPECT_EQ(again->Title(), "title");
    }
    TLogEntry fresh;
    EXPECT_EQ(fresh.ViewerId(), 0xFFFFFFFFu);
    fresh.SetMarkedForDeletion(true);
    fresh.SetMarkedForSelection(true);
    fresh.SetMarkedForSelection(false);
    EXPECT_TRUE(fresh.MarkedForDeletion());
    EXPECT_FALSE(fresh.MarkedForSelection());
    EXPECT_FALSE(fresh.MarkedForBuildList());
}

// Entries read while a scope lives share blocks; a block stays while any of its entries
// lives, wherever the others went, and goes with the last one.
TEST(LogEntryArena, BlocksGoWithTheirLastEntryOnAnyThread) {
    const size_t before = entry_arena::LiveBlocks();
    Bytes bytes;
    const std::string title(100, 't');
    for (int i = 0; i < 30000; ++i)
        bytes.Packet(4, LogEntryBody(100, "app", "Main", title + std::to_string(i), "host"));
    std::vector<std::unique_ptr<TLogEntry>> entries;
    {
        TEntryArenaScope scope;
        TMemoryReader reader(bytes.Data().constData(), static_cast<size_t>(bytes.Size()));
        while (reader.Position() < bytes.Size())
            entries.emplace_back(static_cast<TLogEntry*>(
                TPacketFactory::GetPacketFromStream(reader, true, bytes.Size()).release()));
    }
    // About 160 bytes an entry: three blocks of 2 MiB, all still held.
    const size_t blocks = entry_arena::LiveBlocks() - before;
    EXPECT_GE(blocks, 2u);
    EXPECT_EQ(entries[29999]->Title().ToString(), QString::fromStdString(title + "29999"));
    // What views add to an entry lives beside it and goes with it.
    entries[5]->SetColor(7u, 3);
    entries[6]->AssignData("abc", 3);
    entries[7]->SetTitle(QString::fromUtf8("\xE2\x82\xAC"));
    // Every other entry goes on another thread; the blocks stay for the rest.
    std::thread([&] {
        for (size_t i = 0; i < entries.size(); i += 2)
            entries[i].reset();
    }).join();
    EXPECT_EQ(entry_arena::LiveBlocks() - before, blocks);
    EXPECT_EQ(entries[29999]->Title().ToString(), QString::fromStdString(title + "29999"));
    for (auto& entry : entries)
        entry.reset();
    EXPECT_EQ(entry_arena::LiveBlocks(), before);
    // Without a scope nothing comes from a block.
    TMemoryReader reader(bytes.Data().constData(), static_cast<size_t>(bytes.Size()));
    auto alone = TPacketFactory::GetPacketFromStream(reader, true, bytes.Size());
    EXPECT_EQ(entry_arena::LiveBlocks(), before);
}

// An entry read while the scope lived outlives it; a block still filling when the scope
// ends goes with its entries.
TEST(LogEntryArena, AnEntryOutlivesTheScopeItWasReadIn) {
    const size_t before = entry_arena::LiveBlocks();
    std::unique_ptr<TLogEntry> entry;
    {
        TEntryArenaScope scope;
        EXPECT_TRUE(TEntryArenaScope::Active());
        {
            TEntryArenaScope nested; // scopes nest: the inner end keeps the block
        }
        entry = ReadTitle(4, "kept");
    }
    EXPECT_FALSE(TEntryArenaScope::Active());
    EXPECT_EQ(entry_arena::LiveBlocks(), before + 1);
    EXPECT_EQ(entry->Title(), "kept");
    entry.reset();
    EXPECT_EQ(entry_arena::LiveBlocks(), before);
}
