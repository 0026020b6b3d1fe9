/*
 * Tests parsing and printing of colour text, and how the layout loader uses it. The cases cover
 * named colours, decimal and $hex numbers, falling back to each key's default on bad text, and
 * reading layout files whose encoding is given by a byte order mark.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include "cloud/CloudColorsUnit.h"
#include "cloud/VirtualFileLayoutUnit.h"
#include "console/IniFileUnit.h"

using namespace cloud;

TEST(CloudColors, ColourTexts) {
    struct Case {
        const char* text;
        std::optional<TVlColor> color;
    } cases[] = {
        {"clGreen", 0x008000u},
        {"CLWINDOW", 0xFF000005u},
        {" clSkyBlue ", 0xF0CAA6u},
        {"clMedGray", 0xA4A0A0u},
        {"clActiveCaption", 0xFF000002u},
        {"clLtGray", 0xC0C0C0u},
        {"-16777208", 0xFF000008u},
        {"3100495", 3100495u},
        {"$00FF00", 0x00FF00u},
        {"$ff000008", 0xFF000008u},
        {"-2147483648", 0x80000000u},
        {"", std::nullopt},
        {"green", std::nullopt},
        {"$", std::nullopt},
        {"$123456789", std::nullopt},
        {"$-1", std::nullopt},
        {"$ 12", std::nullopt},
        {"12x", std::nullopt},
        {"4294967295", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(TextToColor(QString::fromUtf8(c.text)), c.color) << c.text;
}

TEST(CloudColors, ColourBackToTextReadsTheSameValue) {
    struct Case {
        TVlColor color;
        const char* text;
    } cases[] = {
        {0xC0C0C0u, "clSilver"}, {0x808080u, "clGray"}, {0xFF000008u, "clWindowText"},
        {0x00123456u, "$00123456"}, {0xFF0000FFu, "$FF0000FF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorToText(c.color), c.text);
        // Printing must round-trip: these values print as their name, and the others print as "$"
        // followed by eight hex digits.
        EXPECT_EQ(TextToColor(ColorToText(c.color)), c.color) << c.text;
    }
}

TEST(CloudColors, LayoutColourKeysTakeTheirDefaultOnBadText) {
    console::TIniImage ini;
    // Item1 and Item2 put bad text in different keys, so each item key is checked with both good
    // and bad input.
    ini.LoadFromBytes("[Viewer]\nColumns=1\nBackgroundColor=clRed\nCardBackgroundColor=nonsense\n"
                      "HoverColor=$0000FF00\nSelectedColor=\n"
                      "[Column1]\nRows=1\n[Column1.Row1]\nItems=2\n"
                      "[Column1.Row1.Item1]\nFontColor=clGreen\nFrameFillColor=-16777201\nFrameBorderColor=$\n"
                      "[Column1.Row1.Item2]\nFontColor=12 34\nFrameFillColor=clBogus\nFrameBorderColor=clNavy\n");
    const auto layout = LoadLayout(ini, nullptr);
    const TVirtualFileViewer& root = *layout.Root;
    EXPECT_EQ(root.BackgroundColor, 0x0000FFu);
    EXPECT_EQ(root.CardBackgroundColor, clWindow);
    EXPECT_EQ(root.HoverColor, 0x00FF00u);
    // An empty value falls back to the default just as nonsense text does.
    EXPECT_EQ(root.SelectedColor, clActiveCaption);
    const TVirtualFileRow* row = root.GetColumn(0)->GetRow(0);
    EXPECT_EQ(row->GetItem(0)->Font.Color, 0x008000u);
    EXPECT_EQ(row->GetItem(0)->FrameFillColor, 0xFF00000Fu) << "a system colour by number";
    EXPECT_EQ(row->GetItem(0)->FrameBorderColor, clBlack);
    EXPECT_EQ(row->GetItem(1)->Font.Color, clWindowText);
    EXPECT_EQ(row->GetItem(1)->FrameFillColor, kContentBackgroundColor);
    EXPECT_EQ(row->GetItem(1)->FrameBorderColor, 0x800000u);
}

TEST(CloudColors, LayoutFileEncodingFollowsItsByteOrderMark) {
    // The non-ASCII caption shows whether decoding followed the byte order mark. The text also
    // uses CRLF line ends.
    const QString text = QStringLiteral("[Viewer]\r\nPageSize=7\r\nColumns=1\r\n[Column1]\r\nCaption=Größe\r\n");
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QStringConverter::Encoding encoding;
        bool bom;
    } cases[] = {
        {"utf8.ini", QStringConverter::Utf8, false},
        {"utf8bom.ini", QStringConverter::Utf8, true},
        {"utf16le.ini", QStringConverter::Utf16LE, true},
        {"utf16be.ini", QStringConverter::Utf16BE, true},
    };
    for (const Case& c : cases) {
        QStringEncoder encoder(c.encoding, c.bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        const QString path = dir.filePath(QLatin1String(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(encoder(text));
        file.close();
        // Goes through LoadConfig, so the file is read and converted to UTF-8 before it is parsed.
        const auto layout = LoadConfig(inifile, path, nullptr);
        EXPECT_EQ(layout.Root->PageSize, 7) << c.name;
        ASSERT_EQ(layout.Root->ColumnCount(), 1) << c.name;
        EXPECT_EQ(layout.Root->GetColumn(0)->Caption, QStringLiteral("Größe")) << c.name;
    }
}
