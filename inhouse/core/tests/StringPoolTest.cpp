#include "inhouse/OstrelStringPoolUnit.h"

#include <gtest/gtest.h>

#include <thread>

using namespace inhouse;

namespace {

class StringPool : public ::testing::Test {
protected:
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
    EXPECT_EQ(first.constData(), second.constData());
    const QString upper = TOstrelStringPool::Intern(Make("APPLICATION"));
    EXPECT_NE(upper.constData(), first.constData());
    EXPECT_EQ(upper, "APPLICATION");

    const QString empty1 = TOstrelStringPool::Intern(QString(""));
    EXPECT_TRUE(empty1.isEmpty());
    EXPECT_EQ(TOstrelStringPool::Intern(QString("")), empty1);
}

TEST_F(StringPool, ClearKeepsHandedOutStringsValid) {
    QString held = TOstrelStringPool::Intern(Make("Session"));
    const QChar* before = held.constData();
    TOstrelStringPool::Clear();
    EXPECT_EQ(held, "Session");
    EXPECT_EQ(TOstrelStringPool::Capacity(), 64);
    const QString again = TOstrelStringPool::Intern(Make("Session"));
    EXPECT_NE(again.constData(), before) << "a new entry after Clear";
    EXPECT_EQ(TOstrelStringPool::Intern(Make("Session")).constData(), again.constData());
}

TEST_F(StringPool, RawDataIsCopiedNotReferenced) {
    char16_t buffer[] = u"Host";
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
    TOstrelStringPool::Initialize(1);
    const QString a = TOstrelStringPool::Intern(Make("a"));
    const QString b = TOstrelStringPool::Intern(Make("b"));
    EXPECT_EQ(a, "a");
    EXPECT_EQ(b, "b");
    EXPECT_EQ(TOstrelStringPool::Intern(Make("a")).constData(), a.constData());
    EXPECT_EQ(TOstrelStringPool::Intern(Make("b")).constData(), b.constData());
}
