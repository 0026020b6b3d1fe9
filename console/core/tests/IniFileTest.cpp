#include <QString>
#include <gtest/gtest.h>

#include "console/IniFileUnit.h"

using console::TIniImage;

namespace {

TIniImage Loaded(const QByteArray& text) {
    TIniImage image;
    image.LoadFromBytes(text);
    return image;
}

QString Key(int i) {
    return QStringLiteral("Button%1").arg(i);
}

} // namespace

// Keys and sections meet exactly when QString::compare ignoring case calls them equal,
// including the characters whose folds are not plain lower case.
TEST(IniImage, NamesMeetAsCaseInsensitiveCompareSays) {
    const QString deseretUpper = QString::fromUcs4(U"\U00010400");
    const QString deseretLower = QString::fromUcs4(U"\U00010428");
    const struct {
        QString A;
        QString B;
    } cases[] = {
        {QStringLiteral("Width"), QStringLiteral("wIDTH")},
        {QStringLiteral("Width"), QStringLiteral("Width ")},
        {QString(QChar(0x212A)), QStringLiteral("k")},  // Kelvin sign
        {QString(QChar(0x3C2)), QString(QChar(0x3A3))}, // final sigma and capital sigma
        {QString(QChar(0xDF)), QStringLiteral("ss")},   // sharp s
        {QString(QChar(0x1E9E)), QString(QChar(0xDF))}, // capital and small sharp s
        {QString(QChar(0x130)), QStringLiteral("i")},   // capital I with dot
        {QStringLiteral("x") + deseretUpper, QStringLiteral("X") + deseretLower},
        {deseretUpper, QString(QChar(0xD801))},           // a pair and its lone high half
        {QString(QChar(0xD800)), QString(QChar(0xD801))}, // lone halves
        {QString(QChar(0xDC00)) + QChar(0x1), QString(QChar(0xDC00)) + QChar(0x2)},
        {QString(), QStringLiteral(" ")},
    };
    for (const auto& c : cases) {
        const bool same = c.A.compare(c.B, Qt::CaseInsensitive) == 0;
        SCOPED_TRACE(c.A.toUtf8().toHex().toStdString() + " / " + c.B.toUtf8().toHex().toStdString());
        TIniImage image;
        image.WriteString(QStringLiteral("S"), c.A, QStringLiteral("first"));
        image.WriteString(QStringLiteral("S"), c.B, QStringLiteral("second"));
        EXPECT_EQ(image.ReadSection(QStringLiteral("S")), same ? QStringList{c.A} : QStringList({c.A, c.B}));
        EXPECT_EQ(image.ReadString(QStringLiteral("S"), c.A, QString()), same ? "second" : "first");

        image.WriteString(c.A, QStringLiteral("k"), QStringLiteral("v"));
        EXPECT_EQ(image.SectionExists(c.B), same);
        image.EraseSection(c.B);
        EXPECT_EQ(image.SectionExists(c.A), !same);
    }
}

TEST(IniImage, LoadMergesRepeatsKeepingFirstPlaceAndSpelling) {
    TIniImage image = Loaded("orphan=1\n"
                             "[Main]\r\n"
                             "Alpha=1\n"
                             "; a note\n"
                             "beta = 2 \n"
                             "\n"
                             "ALPHA=3\n"
                             "[other]\n"
                             "Gamma\n"
                             "[ MAIN ]\n"
                             "Beta=4\n"
                             "delta=5\n");
    EXPECT_EQ(image.Sections(), QStringList({"Main", "other"}));
    EXPECT_EQ(image.SaveToBytes(), QByteArray("[Main]\nAlpha=3\nbeta=4\ndelta=5\n\n"
                                              "[other]\nGamma=\n\n"));
}

// Erasing leaves no trace in any listing, and whatever comes back after an erase goes
// to the end, through the compactions that many erases bring.
TEST(IniImage, ErasedNamesVanishAndReturnAtTheEnd) {
    TIniImage image;
    for (int i = 0; i < 8; ++i) {
        image.WriteInteger(QStringLiteral("S%1").arg(i), QStringLiteral("k"), i);
        image.WriteInteger(QStringLiteral("Keys"), Key(i), i);
    }
    for (int i : {1, 2, 4, 5, 6}) {
        image.DeleteKey(QStringLiteral("keys"), Key(i).toUpper());
        image.EraseSection(QStringLiteral("s%1").arg(i));
    }
    image.DeleteKey(QStringLiteral("Keys"), QStringLiteral("absent"));
    image.EraseSection(QStringLiteral("absent"));
    image.WriteInteger(QStringLiteral("Keys"), Key(2), 20);
    image.WriteInteger(QStringLiteral("S2"), QStringLiteral("k"), 20);

    EXPECT_EQ(image.ReadSection(QStringLiteral("Keys")), QStringList({Key(0), Key(3), Key(7), Key(2)}));
    EXPECT_EQ(image.ReadSectionValues(QStringLiteral("Keys")), QStringList({"0", "3", "7", "20"}));
    EXPECT_EQ(image.Sections(), QStringList({"S0", "Keys", "S3", "S7", "S2"}));
    EXPECT_FALSE(image.ValueExists(QStringLiteral("Keys"), Key(4)));
    EXPECT_EQ(image.ReadInteger(QStringLiteral("Keys"), Key(7), -1), 7);
    EXPECT_EQ(image.ReadInteger(QStringLiteral("s7"), QStringLiteral("K"), -1), 7);
    EXPECT_FALSE(image.SectionExists(QStringLiteral("S5")));
    EXPECT_EQ(image.SaveToBytes(), QByteArray("[S0]\nk=0\n\n"
                                              "[Keys]\nButton0=0\nButton3=3\nButton7=7\nButton2=20\n\n"
                                              "[S3]\nk=3\n\n[S7]\nk=7\n\n[S2]\nk=20\n\n"));

    // A copy finds what the original finds, and the two go their own ways.
    TIniImage copy = image;
    copy.WriteInteger(QStringLiteral("keys"), Key(3), 30);
    copy.DeleteKey(QStringLiteral("Keys"), Key(0));
    EXPECT_EQ(copy.ReadSection(QStringLiteral("KEYS")), QStringList({Key(3), Key(7), Key(2)}));
    EXPECT_EQ(copy.ReadInteger(QStringLiteral("Keys"), Key(3), -1), 30);
    EXPECT_EQ(image.ReadInteger(QStringLiteral("Keys"), Key(3), -1), 3);
    EXPECT_TRUE(image.ValueExists(QStringLiteral("Keys"), Key(0)));

    TIniImage moved = std::move(copy);
    EXPECT_EQ(moved.ReadInteger(QStringLiteral("S7"), QStringLiteral("k"), -1), 7);
    copy = image;
    EXPECT_EQ(copy.Sections(), image.Sections());
    EXPECT_EQ(copy.ReadInteger(QStringLiteral("S2"), QStringLiteral("k"), -1), 20);
}

// A section of fifty thousand keys, some repeated in another case: loading, reading
// every key, rewriting and erasing them one by one all cost one step a key.
TEST(IniImage, AHugeSectionLoadsAndWorksKeyByKey) {
    constexpr int kKeys = 50000;
    QByteArray text = "[MainToolBar]\n";
    for (int i = 0; i < kKeys; ++i) {
        text += Key(i).toUtf8() + '=' + QByteArray::number(i) + '\n';
        if (i % 10 == 9) {
            text += Key(i - 5).toLower().toUtf8() + "=again\n";
        }
    }
    TIniImage image = Loaded(text);
    const QString section = QStringLiteral("maintoolbar");
    const QStringList keys = image.ReadSection(section);
    ASSERT_EQ(keys.size(), kKeys);
    EXPECT_EQ(keys.front(), Key(0));
    EXPECT_EQ(keys.back(), Key(kKeys - 1));
    for (int i = 0; i < kKeys; ++i) {
        ASSERT_EQ(image.ReadString(section, Key(i), QString()), i % 10 == 4 ? "again" : QString::number(i))
            << i;
    }
    for (int i = 0; i < kKeys; ++i) {
        image.WriteInteger(section, Key(i).toUpper(), -i);
    }
    for (int i = 0; i < kKeys; i += 2) {
        image.DeleteKey(section, Key(i));
    }
    const QStringList left = image.ReadSection(section);
    ASSERT_EQ(left.size(), kKeys / 2);
    EXPECT_EQ(left.front(), Key(1));
    EXPECT_EQ(left.back(), Key(kKeys - 1));
    EXPECT_EQ(image.ReadInteger(section, Key(kKeys - 1), 0), -(kKeys - 1));
    EXPECT_FALSE(image.ValueExists(section, Key(kKeys - 2)));
}

// What a load gives, a save writes so that the next load gives it again: a line ends at LF,
// CR LF or a lone CR (as the library's and the builder's readers end it), so a value never
// holds a CR, and the spaces around a value are its own.
TEST(IniImage, ALoadedImageSavedAndLoadedAgainIsTheSame) {
    const struct {
        const char* Name;
        QByteArray Text;
        QString A; // the value of [S] a
    } cases[] = {
        {"lone CR before CR LF", "[S]\na=3\r\r\n", "3"},
        {"CRs before CR LF", "[S]\r\na=3\r\r\r\n", "3"},
        {"CR at the end of the file", "[S]\na=3\r", "3"},
        {"CR inside a value", "[S]\na=x\ry=2\n", "x"},
        {"CR LF lines", "[S]\r\na=1\r\nb=2\r\n", "1"},
        {"LF CR", "[S]\na=1\n\rb=2\n", "1"},
        {"trailing spaces", "[S]\na=3  \n", "3  "},
        {"spaces and a tab around", "[S]\r\na=  3\t\r\n", "  3\t"},
        {"only a space", "[S]\na= \r\r\n", " "},
        {"empty", "[S]\na=\r\n", ""},
        {"no equals sign", "[S]\na\r\r\n", ""},
        {"equals signs in the value", "[S]\na= b = c \n", " b = c "},
        {"note sign in the value", "[S]\na=;x\r\n", ";x"},
        {"line separator", "[S]\na=1\xE2\x80\xA8;2\n", QStringLiteral("1\u2028;2")},
        {"byte order mark", "\xEF\xBB\xBF[S]\r\na=1\r\r\n", "1"},
        {"spaced names", "[ S ]\r\r\n  a  =v\r\n", "v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TIniImage first = Loaded(c.Text);
        EXPECT_EQ(first.ReadString(QStringLiteral("S"), QStringLiteral("a"), QStringLiteral("(none)")), c.A);
        const QByteArray saved = first.SaveToBytes();
        const TIniImage second = Loaded(saved);
        EXPECT_EQ(second.Sections(), first.Sections());
        for (const QString& section : first.Sections()) {
            EXPECT_EQ(second.ReadSection(section), first.ReadSection(section));
            EXPECT_EQ(second.ReadSectionValues(section), first.ReadSectionValues(section));
        }
        EXPECT_EQ(second.SaveToBytes(), saved);
    }
}

// A name or value written with line breaks stays on its line: it reads back as one value of
// its own key (each run of breaks a blank, none at the ends), and the keys around it keep
// their sections and values.
TEST(IniImage, LineBreaksInANameOrValueNeverBreakItsLine) {
    const struct {
        const char* Name;
        QString Value;
        QString ReadBack;
        bool AsName = true; // also tried as a key and a section name ("=" can't be in a key)
    } cases[] = {
        {"CR", QStringLiteral("dd.mm.yyyy\rhh:nn:ss.zzz"), QStringLiteral("dd.mm.yyyy hh:nn:ss.zzz")},
        {"LF", QStringLiteral("a\nb"), QStringLiteral("a b")},
        {"CR LF", QStringLiteral("a\r\nb"), QStringLiteral("a b")},
        {"a run of breaks", QStringLiteral("a\r\n\r\n\n\rb"), QStringLiteral("a b")},
        {"trailing break", QStringLiteral("host\r\n"), QStringLiteral("host")},
        {"leading break", QStringLiteral("\nhost"), QStringLiteral("host")},
        {"only breaks", QStringLiteral("\r\n"), QString()},
        {"a section after it", QStringLiteral("hh:nn:ss.zzz\r\n[Walk]"),
         QStringLiteral("hh:nn:ss.zzz [Walk]")},
        {"a key after it", QStringLiteral("x\nStyleName=Light"), QStringLiteral("x StyleName=Light"), false},
        {"a note after it", QStringLiteral("x\r; note"), QStringLiteral("x ; note")},
    };
    const QString S = QStringLiteral("Settings");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TIniImage image;
        image.WriteString(S, QStringLiteral("Before"), QStringLiteral("1"));
        image.WriteString(S, QStringLiteral("Value"), c.Value);
        image.WriteString(S, QStringLiteral("StyleName"), QStringLiteral("Dark"));
        image.WriteString(QStringLiteral("Other"), QStringLiteral("Key"), QStringLiteral("2"));
        if (c.AsName) {
            image.WriteString(S, c.Value, QStringLiteral("k"));
            image.WriteString(c.Value, QStringLiteral("Inner"), QStringLiteral("3"));
        }

        const QByteArray saved = image.SaveToBytes();
        const TIniImage back = Loaded(saved);
        EXPECT_EQ(back.ReadString(S, QStringLiteral("Value"), QStringLiteral("(none)")), c.ReadBack);
        QStringList keys = {"Before", "Value", "StyleName"};
        QStringList values = {"1", c.ReadBack, "Dark"};
        QStringList sections = {S, "Other"};
        if (c.AsName) {
            keys << c.ReadBack;
            values << "k";
            sections << c.ReadBack;
            EXPECT_EQ(back.ReadSection(c.ReadBack), QStringList{"Inner"});
            EXPECT_EQ(back.ReadString(c.ReadBack, QStringLiteral("Inner"), QString()), "3");
        }
        EXPECT_EQ(back.ReadSection(S), keys);
        EXPECT_EQ(back.ReadSectionValues(S), values);
        EXPECT_EQ(back.Sections(), sections);
        EXPECT_EQ(back.ReadSection(QStringLiteral("Other")), QStringList{"Key"});
        EXPECT_EQ(back.ReadString(QStringLiteral("Other"), QStringLiteral("Key"), QString()), "2");
        EXPECT_FALSE(saved.contains('\r'));
        EXPECT_EQ(back.SaveToBytes(), saved);
    }
}

// Values without line breaks are written as they stand: backslashes, quotes, escapes of
// other formats, blanks around them and characters no reader ends a line at.
TEST(IniImage, AFileWithoutBreaksInItsValuesIsWrittenByteForByte) {
    const QByteArray text = "[Settings]\n"
                            "TimeFormatString=dd.mm.yyyy hh:nn:ss.uuuuuu\n"
                            "Path=C:\\Logs\\new\\r\\n\\x41\n"
                            "Quoted=\"a \\\" b\" 'c'\n"
                            "Blanks=  two  \t\n"
                            "Separator=1\xE2\x80\xA8"
                            "2\xC2\x85"
                            "3\xE2\x80\xA9\n"
                            "Empty=\n"
                            "\n"
                            "[Forward Hostnames]\n"
                            "0=host.example\n"
                            "1=[::1]\n"
                            "\n";
    EXPECT_EQ(Loaded(text).SaveToBytes(), text);
}
