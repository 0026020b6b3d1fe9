/*
 * Tests the string-keyed hash tables: the hash function's values, walk order, growth, key equality
 * in each mode, the integer table's counters and the object table's ownership. Walk order is
 * bucket by bucket, newest first within a chain. The table grows from 7 to 17 buckets once a sixth
 * bucket is used. Walk drives the Restart/Next/CurrentKey cursor. TTracked counts destructions so
 * an ownership fault shows as a wrong number. Several tests rely on the fixed bucket positions of
 * the one-letter keys given below.
 */
#include "inhouse/OstrelHashesUnit.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace inhouse;

namespace {

// Restart must come before the first Next; the keys come back in the table's walk order.
QStringList Walk(TOstrelHash& table) {
    QStringList keys;
    table.Restart();
    while (table.Next())
        keys << table.CurrentKey();
    return keys;
}

// Counts destructions so ownership faults show as a wrong count (or an ASan report).
struct TTracked {
    explicit TTracked(int* deaths) : Deaths(deaths) {}
    ~TTracked() { ++*Deaths; }
    // Counter owned by the test; it must outlive every tracked object.
    int* Deaths;
};

// One-character keys: hash = 5381 * 33 + c, so at 7 buckets 'a' lands in 3, 'b' 4, 'c' 5,
// 'd' 6, 'e' 0, 'f' 1; U+00D8 (= 'a' + 7 * 17) shares 'a's bucket at 7 and at 17 buckets.
const QString kA = QStringLiteral("a");
const QString kAlias = QString(QChar(0x00D8));

} // namespace

TEST(OstrelStringHash, KnownValues) {
    // The empty string gives the seed itself; 'a' gives 5381 * 33 + 97 = 177670.
    EXPECT_EQ(OstrelStringHash(u""), 5381u);
    EXPECT_EQ(OstrelStringHash(u"a"), 177670u);
    EXPECT_EQ(OstrelStringHash(u"hello"), 261238937u);
    EXPECT_EQ(OstrelStringHash(u"Value = 12345 and some longer text"), 548598001u);
}

class HashModes : public ::testing::TestWithParam<TOstrelHashMode> {};

TEST_P(HashModes, GrowsWhenTheSixthBucketFillsAndWalksInBucketOrder) {
    TOstrelIntegerHash table;
    table.SetMode(GetParam());
    // kAlias goes in after kA and shares its bucket, so it heads that chain and six keys occupy
    // only five buckets.
    for (const QString& key :
         {kA, kAlias, QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")})
        table.Put(key, 1);
    EXPECT_EQ(table.BucketCount(), 7) << "five buckets used";
    // Bucket 0 holds e, buckets 1 and 2 are empty, and bucket 3 lists the alias before a.
    EXPECT_EQ(Walk(table), (QStringList{"e", kAlias, "a", "b", "c", "d"})) << "later insert heads the chain";

    // 'f' lands in bucket 1, the sixth used bucket, so the table grows to 17 and all seven keys
    // move.
    table.Put(QStringLiteral("f"), 1);
    EXPECT_EQ(table.BucketCount(), 17);
    // The rehash moves the chain of bucket 3 item by item to the new head: the order flips.
    EXPECT_EQ(Walk(table), (QStringList{"a", kAlias, "b", "c", "d", "e", "f"}));
    EXPECT_EQ(table.Count(), 7);
}

// These one-letter keys land in the same buckets in every mode, so one expected order serves all
// three.
INSTANTIATE_TEST_SUITE_P(AllModes, HashModes, ::testing::Values(hmStandard, hmIgnoreCase, hmFuzzy));

struct TKeyCase {
    TOstrelHashMode Mode;
    QString Stored;
    QString Looked;
    bool Same;
};

// Standard compares exactly. Ignore-case trims whitespace and control characters at both ends and
// ignores letter case for these ASCII keys, but keeps inner spacing. Fuzzy agrees with it on the
// case shown. No mode equates the two umlauts.
TEST(OstrelHash, KeyEqualityPerMode) {
    const QString aUml = QString(QChar(0x00C4));
    const QString aUmlSmall = QString(QChar(0x00E4));
    const TKeyCase cases[] = {
        {hmStandard, " Name", "NAME ", false},  {hmIgnoreCase, " Name", "NAME ", true},
        {hmFuzzy, " Name", "NAME ", true},      {hmStandard, "Name", "Name", true},
        {hmStandard, "Name", "name", false},    {hmIgnoreCase, "\tkey\n\x01", "KEY", true},
        {hmIgnoreCase, "a b", "A  B", false},   {hmStandard, aUml, aUmlSmall, false},
        {hmIgnoreCase, aUml, aUmlSmall, false}, {hmFuzzy, aUml, aUmlSmall, false},
    };
    for (const TKeyCase& c : cases) {
        TOstrelIntegerHash table;
        table.SetMode(c.Mode);
        table.Put(c.Stored, 5);
        EXPECT_EQ(table.Contains(c.Looked), c.Same)
            << c.Stored.toStdString() << " / " << c.Looked.toStdString();
        // Putting the looked-up key replaces the value when the keys are equal and adds a second
        // item otherwise, which the count then shows.
        table.Put(c.Looked, 6);
        EXPECT_EQ(table.Count(), c.Same ? 1 : 2);
    }
}

// After each mode change the existing items stay reachable under the new comparer, and their
// stored key text is unchanged.
TEST(OstrelHash, ChangingTheModeKeepsItemsReachable) {
    TOstrelIntegerHash table;
    for (int i = 0; i < 100; ++i)
        table.Put(QStringLiteral("Key%1").arg(i), i);
    table.SetMode(hmIgnoreCase);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(table.Get(QStringLiteral(" KEY%1").arg(i)), i);
    table.SetMode(hmStandard);
    EXPECT_EQ(table.Get(u"Key42"), 42);
    EXPECT_EQ(table.Get(u"KEY42"), -1);
}

TEST(OstrelIntegerHash, CounterOperations) {
    TOstrelIntegerHash table;
    // A missing key reads as -1, the same as a stored value of -1.
    EXPECT_EQ(table.Get(u"x"), -1);
    table.Inc(QStringLiteral("x"));
    table.Inc(QStringLiteral("x"));
    EXPECT_EQ(table.Get(u"x"), 2);
    // Dec removes the key when its value is 1 instead of storing 0.
    table.Dec(u"x");
    table.Dec(u"x");
    EXPECT_FALSE(table.Contains(u"x")) << "Dec removes at 1";
    table.Dec(u"absent");
    EXPECT_EQ(table.Count(), 0);

    table.Put(QStringLiteral("zero"), 0);
    // Only a value of 1 is removed; 0 goes down to -1 and stays stored.
    table.Dec(u"zero");
    EXPECT_TRUE(table.Contains(u"zero"));
    EXPECT_EQ(table.Get(u"zero"), -1);

    table.Add(QStringLiteral("zero"), 9);
    EXPECT_EQ(table.Get(u"zero"), -1) << "Add never replaces";
    table.Put(QStringLiteral("zero"), 9);
    EXPECT_EQ(table.Get(u"zero"), 9);
}

TEST(OstrelObjectHash, OwningTableReleasesReplacedRemovedAndClearedObjects) {
    int deaths = 0;
    {
        TOstrelObjectHash<TTracked> table(true);
        auto* first = new TTracked(&deaths);
        table.Put(QStringLiteral("k"), first);
        // Putting the very pointer already stored must not free it, or the table would keep a
        // dangling pointer.
        table.Put(QStringLiteral("k"), first);
        EXPECT_EQ(deaths, 0) << "the very object already stored stays alive";
        table.Put(QStringLiteral("k"), new TTracked(&deaths));
        EXPECT_EQ(deaths, 1);
        // Putting nullptr releases the old object and removes the key.
        table.Put(QStringLiteral("k"), nullptr);
        EXPECT_EQ(deaths, 2);
        EXPECT_FALSE(table.Contains(u"k"));

        table.Put(QStringLiteral("a"), new TTracked(&deaths));
        table.Put(QStringLiteral("b"), new TTracked(&deaths));
        table.Remove(u"a");
        EXPECT_EQ(deaths, 3);
        table.Put(QStringLiteral("c"), new TTracked(&deaths));
        // Clear releases b and c, bringing the total to 5.
        table.Clear();
        EXPECT_EQ(deaths, 5);
        table.Put(QStringLiteral("d"), new TTracked(&deaths));
    }
    EXPECT_EQ(deaths, 6) << "destruction releases what is left";
}

// With ownership off, replacing a value or destroying the table leaves the object alive, and a
// missing key gives nullptr.
TEST(OstrelObjectHash, NonOwningTableNeverFrees) {
    int deaths = 0;
    TTracked kept(&deaths);
    {
        TOstrelObjectHash<TTracked> table(false);
        table.Put(QStringLiteral("k"), &kept);
        EXPECT_EQ(table.Get(u"k"), &kept);
        table.Put(QStringLiteral("k"), nullptr);
        table.Put(QStringLiteral("k"), &kept);
    }
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(TOstrelObjectHash<TTracked>(false).Get(u"none"), nullptr);
}

TEST(OstrelObjectHash, Rename) {
    int deaths = 0;
    TOstrelObjectHash<TTracked> table(true);
    table.SetMode(hmIgnoreCase);
    auto* moved = new TTracked(&deaths);
    table.Put(QStringLiteral("old"), moved);
    table.Put(QStringLiteral("new"), new TTracked(&deaths));

    table.Rename(u"OLD ", QStringLiteral("old"));
    EXPECT_EQ(table.Get(u"old"), moved) << "equal keys under the comparer: nothing";

    // Renaming onto an existing key releases that key's object and moves the renamed one under it.
    table.Rename(u"old", QStringLiteral("new"));
    EXPECT_EQ(deaths, 1) << "the value under the new key is released";
    EXPECT_EQ(table.Get(u"new"), moved);
    EXPECT_FALSE(table.Contains(u"old"));
    EXPECT_EQ(table.Count(), 1);

    // A missing source key leaves the target and its object untouched.
    table.Rename(u"absent", QStringLiteral("new"));
    EXPECT_EQ(table.Get(u"new"), moved);
    EXPECT_EQ(deaths, 1);
}

TEST(OstrelHash, RemovingBothKeysOfOneBucketFreesTheBucket) {
    TOstrelIntegerHash table;
    table.Put(kA, 1);
    table.Put(kAlias, 2);
    // kA and kAlias share one bucket, so removing both empties that bucket.
    table.Remove(kAlias);
    table.Remove(kA);
    EXPECT_EQ(table.Count(), 0);
    EXPECT_FALSE(Walk(table).size());
    // The load went back to 0: growth happens again exactly at the sixth used bucket.
    for (const char* key : {"a", "b", "c", "d", "e"})
        table.Put(QString::fromLatin1(key), 1);
    EXPECT_EQ(table.BucketCount(), 7);
    table.Put(QStringLiteral("f"), 1);
    EXPECT_EQ(table.BucketCount(), 17);
    table.Clear();
    EXPECT_FALSE(table.Contains(kA));
    EXPECT_FALSE(table.Contains(u"f"));
}

// 5000 keys force several growths. Each key is its value's text, so the walk can check every item
// it visits and count each one exactly once.
TEST(OstrelHash, WalkVisitsEveryItemOnceAcrossGrowth) {
    TOstrelIntegerHash table;
    for (int i = 0; i < 5000; ++i)
        table.Put(QString::number(i), i);
    EXPECT_GE(table.BucketCount(), 2729) << "grew several times";
    std::vector<int> seen(5000, 0);
    table.Restart();
    while (table.Next()) {
        ASSERT_EQ(table.CurrentKey(), QString::number(table.CurrentValue()));
        ++seen[static_cast<size_t>(table.CurrentValue())];
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 5000);
    // Once the walk has ended, Next stays false and CurrentValue reads -1.
    EXPECT_FALSE(table.Next());
    EXPECT_EQ(table.CurrentValue(), -1);
}

// Any change, even removing an absent key, resets the cursor: CurrentKey is then empty and the
// next Next starts again at the first item, b.
TEST(OstrelHash, ChangingTheTableRestartsTheWalk) {
    TOstrelIntegerHash table;
    table.Put(QStringLiteral("b"), 1);
    table.Put(QStringLiteral("c"), 2);
    table.Restart();
    ASSERT_TRUE(table.Next());
    ASSERT_TRUE(table.Next());
    EXPECT_EQ(table.CurrentKey(), "c");
    table.Remove(u"absent");
    EXPECT_EQ(table.CurrentKey(), "");
    ASSERT_TRUE(table.Next());
    EXPECT_EQ(table.CurrentKey(), "b");
}
