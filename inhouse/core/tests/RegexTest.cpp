/*
 * Tests TOstrelRegex, compiled with or without case sensitivity. Matching is unanchored and
 * ignores empty matches. Subjects are UTF-16: a surrogate pair counts as one character, and a lone
 * surrogate does not stop a match. IsValidPattern and Compile report errors with an offset, and a
 * hit on the match limit counts as no match. A failed TryCompile leaves the earlier pattern in
 * use.
 */
#include "inhouse/OstrelRegexUnit.h"

#include <gtest/gtest.h>

using namespace inhouse;

struct TMatchCase {
    const char16_t* Pattern;
    bool CaseSensitive;
    const char16_t* Subject;
    bool Matches;
};

TEST(OstrelRegex, MatchCases) {
    const TMatchCase cases[] = {
        {u"a*", true, u"b", false},        // an empty match never counts
        {u"a*", true, u"baa", true},       // the search is unanchored
        {u"abc", false, u"xxABCxx", true}, // case-insensitive when asked
        {u"abc", true, u"ABC", false},     //
        {u"^Value = \\d+$", true, u"Value = 12345", true},
        {u"\u00e4", false, u"\u00c4", true}, // caseless folding beyond ASCII in UTF mode
        {u".", true, u"\U0001F600", true},   // a surrogate pair is one character
        {u"^.$", true, u"\U0001F600", true},
        {u"x", true, u"", false},
        {u"", true, u"anything", false}, // only empty matches possible
    };
    for (const TMatchCase& c : cases) {
        TOstrelRegex regex;
        regex.Compile(QString::fromUtf16(c.Pattern), c.CaseSensitive);
        EXPECT_EQ(regex.Matches(QString::fromUtf16(c.Subject)), c.Matches)
            << QString::fromUtf16(c.Pattern).toStdString() << " on "
            << QString::fromUtf16(c.Subject).toStdString();
    }
}

TEST(OstrelRegex, InvalidPatternGivesMessageWithOffsetAndKeepsThePreviousPattern) {
    QString message;
    // The offset counts from zero, so 4 is just past the end of 'ab(c'.
    EXPECT_FALSE(TOstrelRegex::IsValidPattern(QStringLiteral("ab(c"), message));
    EXPECT_TRUE(message.contains(QStringLiteral("parenthesis"))) << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral("at offset 4"))) << message.toStdString();
    EXPECT_TRUE(TOstrelRegex::IsValidPattern(QStringLiteral("ab(c)"), message));
    EXPECT_TRUE(message.isEmpty());

    TOstrelRegex regex;
    EXPECT_FALSE(regex.Matches(QStringLiteral("abc"))) << "nothing compiled yet";
    regex.Compile(QStringLiteral("abc"), true);
    EXPECT_FALSE(regex.TryCompile(QStringLiteral("[z"), true));
    EXPECT_EQ(regex.Pattern(), "abc");
    EXPECT_TRUE(regex.Matches(QStringLiteral("xabc")));
    try {
        // Compile throws EOstrelRegexException where TryCompile returns false, and what() carries
        // the same text as Message().
        regex.Compile(QStringLiteral("*"), true);
        FAIL() << "no exception";
    } catch (const EOstrelRegexException& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("offset 0"))) << e.what();
        EXPECT_STREQ(e.what(), e.Message().toStdString().c_str());
    }
}

TEST(OstrelRegex, MatchLimitHitCountsAsNoMatch) {
    TOstrelRegex regex;
    // The first branch backtracks exponentially at the first position before the second
    // branch, which would match, is ever tried.
    regex.Compile(QStringLiteral("(\\w+\\s?)+!$|aaa"), true);
    // The limit is hit here, so the 'aaa' in the subject is never reported.
    EXPECT_FALSE(regex.Matches(QString(40, u'a') + u'?'));
    // With '!' at the end, the first branch matches quickly.
    EXPECT_TRUE(regex.Matches(QStringLiteral("aaa!")));
}

TEST(OstrelRegex, LoneSurrogateInTheSubjectStillMatches) {
    TOstrelRegex regex;
    regex.Compile(QStringLiteral("b$"), true);
    QString subject = QStringLiteral("a?b");
    // 0xD800 is a high surrogate with no low one after it.
    subject[1] = QChar(0xD800);
    EXPECT_TRUE(regex.Matches(subject));
}
