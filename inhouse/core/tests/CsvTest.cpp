/*
 * Checks that TOstrelCsvParser::Parse splits one line into fields. Unquoted whitespace is trimmed
 * and doubled quotes are escapes. Text after a closing quote is dropped, as is the empty field
 * after a final comma. Parse appends to the caller's list instead of replacing it.
 */
#include "inhouse/OstrelCsvUnit.h"

#include <gtest/gtest.h>

using namespace inhouse;

struct TCsvCase {
    QString Line;
    QStringList Fields;
};

TEST(OstrelCsvParser, Lines) {
    const TCsvCase cases[] = {
        {"a, \"b \"\"c\"\"\" ,d", {"a", "b \"c\"", "d"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a"}},
        {"a, \t", {"a"}},
        {"\"", {""}},
        {"\"x\" dropped, y", {"x", "y"}},
        {"  spaced  ,\" kept \"", {"spaced", " kept "}},
        {"\"unterminated, still", {"unterminated, still"}},
        {",", {""}},
        {"", {}},
        {"\"a,b\",c", {"a,b", "c"}},
    };
    for (const TCsvCase& c : cases) {
        QStringList list;
        TOstrelCsvParser::Parse(c.Line, list);
        EXPECT_EQ(list, c.Fields) << c.Line.toStdString();
    }
}

TEST(OstrelCsvParser, AppendsToTheList) {
    QStringList list{"kept"};
    TOstrelCsvParser::Parse(QStringLiteral("x,y"), list);
    EXPECT_EQ(list, (QStringList{"kept", "x", "y"}));
}
