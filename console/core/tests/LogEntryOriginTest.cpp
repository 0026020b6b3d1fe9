// The log entry's shared origin record (application, host, session) and its view state.
#include <QBuffer>
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "console/LogEntryUnit.h"

using namespace console;

namespace {
std::unique_ptr<TLogEntry> Entry(const QString& app, const QString& host, const QString& session) {
    auto entry = std::make_unique<TLogEntry>();
    entry->SetAppName(app);
    entry->SetHostname(host);
    entry->SetSession(session);
    return entry;
}
} // namespace

TEST(LogEntryOrigin, SettingOneNameKeepsTheOthersAndLeavesSharersAlone) {
    struct TCase {
        const char* Name;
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

TEST(LogEntryOrigin, ANameTakenFromTheEntryItselfSurvivesTheChange) {
    auto entry = Entry("unique-app-name", "unique-host", "unique-session");
    // Push its record out of this thread's cache: the entry is then its only holder.
    for (int i = 0; i < 100; ++i) {
        Entry("evict", "evict", QString::number(i));
    }
    entry->SetSession(entry->AppName());
    entry->SetHostname(entry->Session());
    entry->SetAppName(entry->AppName());
    EXPECT_EQ(entry->AppName(), "unique-app-name");
    EXPECT_EQ(entry->Hostname(), "unique-app-name");
    EXPECT_EQ(entry->Session(), "unique-app-name");
}

TEST(LogEntryOrigin, SameNamesShareOneRecordOtherNamesDoNot) {
    auto a = Entry("Orders", "box", "Main");
    auto b = Entry(QStringLiteral("Orders"), QString::fromUtf8("box"), QString("Main"));
    auto c = Entry("Orders", "box", "Other");
    EXPECT_EQ(&a->Session(), &b->Session());
    EXPECT_EQ(&a->AppName(), &b->AppName());
    EXPECT_NE(&a->Session(), &c->Session());
    EXPECT_EQ(c->Session(), "Other");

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

TEST(LogEntryOrigin, EntriesOutliveTheThreadThatMadeThem) {
    // Made on reader threads that end before the entries are read and freed here.
    std::vector<std::unique_ptr<TLogEntry>> made[2];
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
