/*
 * Tests the per-thread string pool, where Intern returns strings that share one stored copy for
 * equal text; sharing is checked by comparing constData pointers. The fixture initializes the
 * calling thread's pool with capacity 64 before each test and shuts it down after, so every test
 * starts empty. The tests cover case, Clear, raw data, separate threads, bucket collisions, growth
 * and the UTF-8 byte entry point.
 */
#include "inhouse/OstrelStringPoolUnit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using namespace inhouse;

namespace {

class StringPool : public ::testing::Test {
protected:
    // Initialize must come before Intern on a thread; without a pool, Intern returns its argument
    // unpooled, as the thread test shows.
    void SetUp() override { TOstrelStringPool::Initialize(64); }
    void TearDown() override { TOstrelStringPool::Shutdown(); }
};

// Built at run time, so two equal texts start with storage of their own.
QString Make(const char* text) {
    return QString::fromUtf8(text);
}

} // namespace

TEST_F(StringPool, EqualStringsShareOneCopyAndCaseMatters) {
    const QString first = TOstrelStringPool::Intern(Make("Application"));
    const QString second = TOstrelStringPool::Intern(Make("Application"));
    // Equal pointers show that the second Intern returned the copy stored by the first, not its
    // own storage.
    EXPECT_EQ(first.constData(), second.constData());
    const QString upper = TOstrelStringPool::Intern(Make("APPLICATION"));
    EXPECT_NE(upper.constData(), first.constData());
    EXPECT_EQ(upper, "APPLICATION");

    // For the empty string only equal text is checked, not shared storage.
    const QString empty1 = TOstrelStringPool::Intern(QString(""));
    EXPECT_TRUE(empty1.isEmpty());
    EXPECT_EQ(TOstrelStringPool::Intern(QString("")), empty1);
}

TEST_F(StringPool, ClearKeepsHandedOutStringsValid) {
    QString held = TOstrelStringPool::Intern(Make("Session"));
    const QChar* before = held.constData();
    // After Clear, strings already handed out still hold their text and the capacity stays 64. The
    // next Intern of the same text makes a new entry, which later calls then share.
    TOstrelStringPool::Clear();
    EXPECT_EQ(held, "Session");
    EXPECT_EQ(TOstrelStringPool::Capacity(), 64);
    const QString again = TOstrelStringPool::Intern(Make("Session"));
    EXPECT_NE(again.constData(), before) << "a new entry after Clear";
    EXPECT_EQ(TOstrelStringPool::Intern(Make("Session")).constData(), again.constData());
}

TEST_F(StringPool, RawDataIsCopiedNotReferenced) {
    char16_t buffer[] = u"Host";
    // fromRawData wraps buffer without copying it. The pooled result must hold its own copy, so
    // changing buffer afterwards leaves it as "Host".
    const QString raw = QString::fromRawData(reinterpret_cast<const QChar*>(buffer), 4);
    const QString pooled = TOstrelStringPool::Intern(raw);
    EXPECT_NE(pooled.constData(), reinterpret_cast<const QChar*>(buffer));
    buffer[0] = u'X';
    EXPECT_EQ(pooled, "Host");
    EXPECT_EQ(TOstrelStringPool::Intern(Make("Host")).constData(), pooled.constData());
}

TEST_F(StringPool, EachThreadHasItsOwnPool) {
    const QString mine = TOstrelStringPool::Intern(Make("Title"));
    QString theirs;
    QString theirsAgain;
    bool initializedThere = true;
    QString beforeInit;
    // The worker checks that a new thread starts with no pool and that Intern there returns the
    // text unchanged. After Initialize(16) it pools separately, and the main thread keeps capacity
    // 64 and its own copy.
    std::thread worker([&] {
        initializedThere = TOstrelStringPool::Initialized();
        beforeInit = TOstrelStringPool::Intern(Make("Title"));
        TOstrelStringPool::Initialize(16);
        theirs = TOstrelStringPool::Intern(Make("Title"));
        theirsAgain = TOstrelStringPool::Intern(Make("Title"));
        // No Shutdown: the thread's pool is freed when the thread ends.
    });
    worker.join();
    EXPECT_FALSE(initializedThere);
    EXPECT_EQ(beforeInit, "Title") << "no pool: the string comes back unchanged";
    EXPECT_EQ(theirs.constData(), theirsAgain.constData());
    EXPECT_NE(theirs.constData(), mine.constData());
    EXPECT_EQ(TOstrelStringPool::Capacity(), 64);
    EXPECT_EQ(TOstrelStringPool::Intern(Make("Title")).constData(), mine.constData());
}

TEST_F(StringPool, CollidingStringsInOneBucketStayApart) {
    // Reinitializing with capacity 1 puts "a" and "b" in the same bucket, yet each must keep its
    // own stored copy.
    TOstrelStringPool::Initialize(1);
    const QString a = TOstrelStringPool::Intern(Make("a"));
    const QString b = TOstrelStringPool::Intern(Make("b"));
    EXPECT_EQ(a, "a");
    EXPECT_EQ(b, "b");
    EXPECT_EQ(TOstrelStringPool::Intern(Make("a")).constData(), a.constData());
    EXPECT_EQ(TOstrelStringPool::Intern(Make("b")).constData(), b.constData());
}

// Far more strings than the initial capacity: the table grows and still finds each one.
TEST_F(StringPool, ManyMoreStringsThanCapacityStayDistinctAndShared) {
    constexpr int kCount = 20000;
    std::vector<QString> first;
    first.reserve(kCount);
    for (int i = 0; i < kCount; ++i)
        first.push_back(TOstrelStringPool::Intern(QStringLiteral("Processed order %1").arg(i)));
    for (int i = 0; i < kCount; ++i) {
        const QString again = TOstrelStringPool::Intern(QStringLiteral("Processed order %1").arg(i));
        ASSERT_EQ(again, QStringLiteral("Processed order %1").arg(i));
        ASSERT_EQ(again.constData(), first[static_cast<size_t>(i)].constData()) << i;
    }
    // Capacity still reports the 64 given to Initialize after 20000 entries.
    EXPECT_EQ(TOstrelStringPool::Capacity(), 64);
    TOstrelStringPool::Clear();
    EXPECT_EQ(first[kCount - 1], QStringLiteral("Processed order %1").arg(kCount - 1));
    // After Clear, the strings in first keep their text, but interning again gives a new copy.
    EXPECT_NE(TOstrelStringPool::Intern(Make("Processed order 7")).constData(), first[7].constData());
}

// The byte form pools the same string as the decoded one, whether it was pooled first in
// either form, for ASCII and for other UTF-8.
TEST_F(StringPool, Utf8BytesShareTheDecodedStringsCopy) {
    // BytesFirst chooses which form is pooled first, so both lookup orders must find the same
    // entry.
    struct TCase {
        const char* Text;
        bool BytesFirst;
    };
    // Lengths around the hash's eight-byte steps.
    const TCase cases[] = {{"Main", false},          {"Database", true},         {"build-host-01", true},
                           {"OrderService1234", false}, {"Processed order 12", true}, {"Gr\xC3\xBC\xC3\x9F" "e", false},
                           {"\xE2\x82\xAC 5", true},    {"", false}};
    for (const TCase& c : cases) {
        const auto size = static_cast<qsizetype>(std::strlen(c.Text));
        QString fromBytes, fromString;
        if (c.BytesFirst) {
            fromBytes = TOstrelStringPool::InternUtf8(c.Text, size);
            fromString = TOstrelStringPool::Intern(QString::fromUtf8(c.Text));
        } else {
            fromString = TOstrelStringPool::Intern(QString::fromUtf8(c.Text));
            fromBytes = TOstrelStringPool::InternUtf8(c.Text, size);
        }
        EXPECT_EQ(fromBytes, QString::fromUtf8(c.Text)) << c.Text;
        // The empty case is checked for equal text only, not for shared storage.
        if (size > 0) {
            EXPECT_EQ(fromBytes.constData(), fromString.constData()) << c.Text;
        }
    }
    // Text differing only beyond the first bytes, and in case, stays apart.
    EXPECT_EQ(TOstrelStringPool::InternUtf8("Mains", 5), "Mains");
    EXPECT_EQ(TOstrelStringPool::InternUtf8("MAIN", 4), "MAIN");
    // After Shutdown, InternUtf8 still decodes the bytes and returns the text.
    TOstrelStringPool::Shutdown();
    EXPECT_EQ(TOstrelStringPool::InternUtf8("Gr\xC3\xBC\xC3\x9F" "e", 7), QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e"))
        << "no pool: decoded, not pooled";
}
