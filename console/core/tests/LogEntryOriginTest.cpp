// The log entry's shared origin record (application, host, session, process and thread ids,
// colour) and its view state.
#include <QBuffer>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "console/ByteReaders.h"
#include "console/EntryArenaUnit.h"
#include "console/LogEntryUnit.h"

using namespace console;

namespace {
// Builds an entry by setting its three names one after another. Each setter goes through the
// shared origin record, so entries built with equal names can end up on one record, as the tests
// below check.
std::unique_ptr<TLogEntry> Entry(const QString& app, const QString& host, const QString& session) {
    auto entry = std::make_unique<TLogEntry>();
    entry->SetAppName(app);
    entry->SetHostname(host);
    entry->SetSession(session);
    return entry;
}
} // namespace

// Each case builds two entries alike and sets one name to "new" on the first. The changed entry
// keeps its other two names and the sharer keeps all three, so a setter must never write into a
// record that another entry still uses.
TEST(LogEntryOrigin, SettingOneNameKeepsTheOthersAndLeavesSharersAlone) {
    struct TCase {
        const char* Name;
        // A pointer to a member setter, called through ->* below, so one loop body serves all
        // three names.
        void (TLogEntry::*Set)(const QString&);
        const char* App;
        const char* Host;
        const char* Session;
    };
    const TCase cases[] = {
        {"app", &TLogEntry::SetAppName, "new", "box", "Main"},
        {"host", &TLogEntry::SetHostname, "Orders", "new", "Main"},
        {"session", &TLogEntry::SetSession, "Orders", "box", "new"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto changed = Entry("Orders", "box", "Main");
        auto sharer = Entry("Orders", "box", "Main");
        (changed.get()->*c.Set)("new");
        EXPECT_EQ(changed->AppName(), c.App);
        EXPECT_EQ(changed->Hostname(), c.Host);
        EXPECT_EQ(changed->Session(), c.Session);
        EXPECT_EQ(sharer->AppName(), "Orders");
        EXPECT_EQ(sharer->Hostname(), "box");
        EXPECT_EQ(sharer->Session(), "Main");
    }
}

// Each setter gets a reference returned by the same entry. If the setter released or rewrote the
// entry's record before copying its argument, that reference would point into freed or changed
// data. After the three calls, every name equals the first app name.
TEST(LogEntryOrigin, ANameTakenFromTheEntryItselfSurvivesTheChange) {
    auto entry = Entry("unique-app-name", "unique-host", "unique-session");
    // Push its record out of this thread's cache: the entry is then its only holder.
    for (int i = 0; i < 100; ++i) {
        // The temporaries die at once; only their records' passage through the per-thread cache
        // matters.
        Entry("evict", "evict", QString::number(i));
    }
    entry->SetSession(entry->AppName());
    entry->SetHostname(entry->Session());
    entry->SetAppName(entry->AppName());
    EXPECT_EQ(entry->AppName(), "unique-app-name");
    EXPECT_EQ(entry->Hostname(), "unique-app-name");
    EXPECT_EQ(entry->Session(), "unique-app-name");
}

// Equal names reach the same record whichever way their QStrings were built, seen as equal
// addresses of the returned references; a different session gives another record.
TEST(LogEntryOrigin, SameNamesShareOneRecordOtherNamesDoNot) {
    auto a = Entry("Orders", "box", "Main");
    auto b = Entry(QStringLiteral("Orders"), QString::fromUtf8("box"), QString("Main"));
    auto c = Entry("Orders", "box", "Other");
    EXPECT_EQ(&a->Session(), &b->Session());
    EXPECT_EQ(&a->AppName(), &b->AppName());
    EXPECT_NE(&a->Session(), &c->Session());
    EXPECT_EQ(c->Session(), "Other");

    // A default entry has empty names, and setting an empty session keeps it empty.
    TLogEntry blank;
    EXPECT_TRUE(blank.AppName().isEmpty());
    EXPECT_TRUE(blank.Hostname().isEmpty());
    EXPECT_TRUE(blank.Session().isEmpty());
    blank.SetSession("");
    EXPECT_TRUE(blank.Session().isEmpty());
}

TEST(LogEntryOrigin, ManyOriginsKeepTheirNames) {
    // More origins than the per-thread cache holds, then the first ones again.
    std::vector<std::unique_ptr<TLogEntry>> entries;
    // Two rounds of the same 100 origins: entry i and entry i + 100 must read the same names, even
    // though the first round's records were pushed out of the cache before the second round asked
    // for them again.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 100; ++i) {
            entries.push_back(Entry(QString("app%1").arg(i), "box", QString("s%1").arg(i)));
        }
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i]->AppName(), QString("app%1").arg(i % 100));
        EXPECT_EQ(entries[i]->Session(), QString("s%1").arg(i % 100));
        EXPECT_EQ(entries[i]->Hostname(), "box");
    }
}

// The ids and the colour live in the shared record too: each setter changes its own field of
// this entry alone.
TEST(LogEntryOrigin, EachSetterChangesItsOwnFieldOfThisEntryAlone) {
    struct TFields {
        QString App, Host, Session;
        uint32_t ProcessId, ThreadId;
        varlo::TVlColor Color;
    };
    // Takes a snapshot of all six fields, so one comparison covers what the setter changed and
    // what it left.
    const auto fieldsOf = [](const TLogEntry& e) {
        return TFields{e.AppName(), e.Hostname(), e.Session(), e.ProcessId(), e.ThreadId(), e.Color()};
    };
    const auto expectFields = [](const TFields& a, const TFields& b) {
        EXPECT_EQ(a.App, b.App);
        EXPECT_EQ(a.Host, b.Host);
        EXPECT_EQ(a.Session, b.Session);
        EXPECT_EQ(a.ProcessId, b.ProcessId);
        EXPECT_EQ(a.ThreadId, b.ThreadId);
        EXPECT_EQ(a.Color, b.Color);
    };
    // The values both entries hold before the case's setter runs; the sharer must still hold them
    // afterwards.
    const TFields start{"Orders", "box", "Main", 10, 20, 0x00FF00};
    struct TCase {
        const char* Name;
        void (*Set)(TLogEntry&);
        TFields Expected;
    };
    const TCase cases[] = {
        {"process", [](TLogEntry& e) { e.SetProcessId(11); }, {"Orders", "box", "Main", 11, 20, 0x00FF00}},
        {"thread", [](TLogEntry& e) { e.SetThreadId(0); }, {"Orders", "box", "Main", 10, 0, 0x00FF00}},
        {"colour",
         [](TLogEntry& e) { e.SetColorValue(varlo::clDefaultColor); },
         {"Orders", "box", "Main", 10, 20, varlo::clDefaultColor}},
        {"app", [](TLogEntry& e) { e.SetAppName("new"); }, {"new", "box", "Main", 10, 20, 0x00FF00}},
        {"host", [](TLogEntry& e) { e.SetHostname(""); }, {"Orders", "", "Main", 10, 20, 0x00FF00}},
        {"session", [](TLogEntry& e) { e.SetSession("new"); }, {"Orders", "box", "new", 10, 20, 0x00FF00}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto changed = Entry("Orders", "box", "Main");
        auto sharer = Entry("Orders", "box", "Main");
        // Both entries first get the same ids and colour, so they may share one record, which the
        // case's setter must then leave as it is for the sharer.
        for (TLogEntry* e : {changed.get(), sharer.get()}) {
            e->SetProcessId(10);
            e->SetThreadId(20);
            e->SetColorValue(0x00FF00);
        }
        c.Set(*changed);
        expectFields(fieldsOf(*changed), c.Expected);
        expectFields(fieldsOf(*sharer), start);
    }
    // An entry back at nothing but defaults is as a fresh one.
    TLogEntry entry;
    EXPECT_EQ(entry.Color(), varlo::clDefaultColor);
    // Setting the thread id to 5 and back to 0 must leave an entry equal to a fresh one: empty
    // names, zero ids and the default colour.
    entry.SetThreadId(5);
    entry.SetThreadId(0);
    expectFields(fieldsOf(entry), {"", "", "", 0, 0, varlo::clDefaultColor});
}

// Entries of many threads, processes and colours under few names, in an order that defeats
// every recent-origin cache, read with and without an arena: each keeps its own ids and
// colour, and is written back as it was read.
TEST(LogEntryOrigin, EntriesOfManyThreadsKeepTheirIdsAndColours) {
    using testing_support::Bytes;
    using testing_support::LogEntryBody;
    constexpr uint32_t kCount = 3000;
    const auto idsOf = [](uint32_t i) {
        // 251 is prime and 7919 is not a multiple of it, so k runs over all 251 values in a
        // scattered order. For example, i = 0, 1, 2 give k = 0, 138, 25, which means process ids
        // 100, 100, 101, thread ids 1000, 1138, 1025, and colours 0xFF000005, 0xFF000005,
        // 0x0000FF.
        const uint32_t k = (i * 7919u) % 251u; // 251 origins, visited out of order
        return std::array<uint32_t, 3>{100 + k % 3, 1000 + k, k % 2 ? 0x0000FFu : 0xFF000005u};
    };
    QByteArray bytes;
    std::vector<QByteArray> packets;
    for (uint32_t i = 0; i < kCount; ++i) {
        const auto ids = idsOf(i);
        Bytes one;
        // The last three arguments carry the colour, the process id and the thread id, matching
        // the checks made after reading.
        one.Packet(4, LogEntryBody(100, "app", "S" + std::to_string(i % 5), "t" + std::to_string(i), "host",
                                   {}, 45000.5, ids[2], ids[0], ids[1]));
        // Each packet's own bytes are kept so that every entry saved later can be compared with
        // exactly what it was read from.
        packets.push_back(one.Data());
        bytes += one.Data();
    }
    // The same bytes are decoded twice: once with no arena, then with a TEntryArenaScope alive
    // during the reads.
    for (const bool arena : {false, true}) {
        SCOPED_TRACE(arena);
        std::vector<std::unique_ptr<TLogEntry>> entries;
        {
            // The optional creates the scope only on the arena pass, and ends it at the closing
            // brace before the checks, so the entries must outlive it.
            std::optional<TEntryArenaScope> scope;
            if (arena)
                scope.emplace();
            TMemoryReader reader(bytes.constData(), static_cast<size_t>(bytes.size()));
            // The loop ends only when the reader has consumed all bytes, so each call must advance
            // by exactly one packet.
            while (reader.Position() < bytes.size())
                entries.emplace_back(static_cast<TLogEntry*>(
                    TPacketFactory::GetPacketFromStream(reader, true, bytes.size()).release()));
        }
        ASSERT_EQ(entries.size(), kCount);
        for (uint32_t i = 0; i < kCount; ++i) {
            const auto ids = idsOf(i);
            const TLogEntry& entry = *entries[i];
            ASSERT_EQ(entry.ProcessId(), ids[0]) << i;
            ASSERT_EQ(entry.ThreadId(), ids[1]) << i;
            ASSERT_EQ(entry.Color(), ids[2]) << i;
            ASSERT_EQ(entry.Session(), QString("S%1").arg(i % 5)) << i;
            ASSERT_EQ(entry.Title(), QString("t%1").arg(i)) << i;
            QByteArray saved;
            // A saved entry must equal its original packet, so the shared record and its cache
            // must not mix one origin's ids or colour into another.
            entry.SaveToBytes(saved);
            ASSERT_EQ(saved, packets[i]) << i;
        }
    }
}

// Two threads each build 50 entries under the same three session names and end before the main
// thread reads and changes them. Changing the host of one entry made on the first thread must not
// reach an entry with the same names made on the second.
TEST(LogEntryOrigin, EntriesOutliveTheThreadThatMadeThem) {
    // Made on reader threads that end before the entries are read and freed here.
    std::vector<std::unique_ptr<TLogEntry>> made[2];
    // Each vector in made is written by one thread only and read only after both joins.
    std::thread first([&] {
        for (int i = 0; i < 50; ++i) {
            made[0].push_back(Entry("Orders", "box", QString("s%1").arg(i % 3)));
        }
    });
    std::thread second([&] {
        for (int i = 0; i < 50; ++i) {
            made[1].push_back(Entry("Orders", "box", QString("s%1").arg(i % 3)));
        }
    });
    first.join();
    second.join();
    for (auto& list : made) {
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i]->Session(), QString("s%1").arg(i % 3));
            EXPECT_EQ(list[i]->AppName(), "Orders");
        }
    }
    made[0].front()->SetHostname("changed here");
    EXPECT_EQ(made[0].front()->Hostname(), "changed here");
    EXPECT_EQ(made[1].front()->Hostname(), "box");
}

// The data pointer and the per-view colours are separate state: setting a colour leaves Data
// alone, clearing Data keeps the colour, and ClearColor removes only the colour.
TEST(LogEntryViewState, StreamAndColoursAreIndependent) {
    TLogEntry entry;
    entry.SetData(nullptr);
    EXPECT_EQ(entry.Data(), nullptr);
    QBuffer buffer;
    entry.SetData(&buffer);
    entry.SetColor("view", 5);
    EXPECT_EQ(entry.Data(), &buffer);
    entry.SetData(nullptr);
    int32_t color = 0;
    ASSERT_TRUE(entry.TryGetColor("view", color));
    EXPECT_EQ(color, 5);
    entry.ClearColor("view");
    EXPECT_FALSE(entry.TryGetColor("view", color));
    EXPECT_EQ(entry.Data(), nullptr);
}
