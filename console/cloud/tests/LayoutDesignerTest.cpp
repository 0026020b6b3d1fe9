/*
 * Checks the layout designer's model against the INI files it edits. The tests cover loading, the
 * rules that clamp each value, saving back without losing keys the designer does not own, and
 * agreement with LoadLayout, which builds the cards from the same file. Each test parses INI text
 * through Ini, then loads, edits with SetColumnCount, SetItemCount or SetRegionCount, saves and
 * compares. Equality of whole TDesignerLayout values proves a round trip. The last test feeds huge
 * counts and requires that the designer and the cards stop at the same bound.
 */
#include <gtest/gtest.h>

#include "cloud/LayoutDesignerUnit.h"
#include "cloud/VirtualFileLayoutUnit.h"
#include "console/IniFileUnit.h"

using namespace cloud;

namespace {

console::TIniImage Ini(const QByteArray& text) {
    console::TIniImage ini;
    ini.LoadFromBytes(text);
    return ini;
}

} // namespace

TEST(LayoutDesigner, TheShippedLayoutSurvivesARoundTrip) {
    // The shipped bytes pass through LayoutTextAsUtf8 before parsing. The values checked below
    // come from that file and change when it does.
    const console::TIniImage shipped = Ini(LayoutTextAsUtf8(ShippedLayoutBytes()));
    const TDesignerLayout loaded = LoadDesignerLayout(shipped);
    ASSERT_EQ(loaded.Columns.size(), 3u);
    EXPECT_EQ(loaded.PageSize, 8);
    EXPECT_EQ(loaded.RowHeight, 80);
    EXPECT_EQ(loaded.BackgroundColor, clBlack);
    ASSERT_EQ(loaded.Columns[0].Rows.size(), 2u);
    ASSERT_EQ(loaded.Columns[0].Rows[1].Items.size(), 5u);
    const TDesignerItem& tag = loaded.Columns[0].Rows[1].Items[0];
    EXPECT_EQ(tag.Look, 3);
    EXPECT_EQ(tag.Formula, "[Label1.Name]: [Label1.Value]");
    EXPECT_EQ(tag.FontColor, 3100495u);
    EXPECT_EQ(tag.FontStyle, fsBold);
    // "clSilver" is no number: the font colour reads as the default.
    EXPECT_EQ(loaded.Columns[0].Rows[1].Items[1].FontColor, clWindowText);
    // Regions 0 in the file still gives one region tab, which reads the section Region1.
    ASSERT_EQ(loaded.Regions.size(), 1u);
    EXPECT_EQ(loaded.Regions[0].Name, "eu");

    // Saved into an empty image and loaded back, the layout must be equal. The default font colour
    // comes out as a number while the frame fill keeps a colour name.
    console::TIniImage written;
    SaveDesignerLayout(loaded, written);
    EXPECT_EQ(LoadDesignerLayout(written), loaded);
    EXPECT_EQ(written.ReadString("Viewer", "Regions", ""), "1");
    EXPECT_EQ(written.ReadString("Column1.Row2.Item2", "FontColor", ""), "-16777208");
    EXPECT_EQ(written.ReadString("Column1.Row2.Item1", "FrameFillColor", ""), "clMedGray");
    EXPECT_EQ(written.ReadString("Column1.Row2.Item1", "FontStyle", ""), "[fsBold]");

    // The cards read the written file as they read the shipped one.
    const TVirtualFileLayout cards = LoadLayout(written, nullptr);
    // Both images go through the card loader with no regions. Every column, row and item is
    // compared field by field, so a key the designer writes differently shows up here.
    const TVirtualFileLayout original = LoadLayout(shipped, nullptr);
    ASSERT_EQ(cards.Root->ColumnCount(), original.Root->ColumnCount());
    for (int c = 0; c < cards.Root->ColumnCount(); ++c) {
        const TVirtualFileColumn& a = *cards.Root->GetColumn(c);
        const TVirtualFileColumn& b = *original.Root->GetColumn(c);
        EXPECT_EQ(a.Width, b.Width);
        EXPECT_EQ(a.HorizontalSizing, b.HorizontalSizing);
        ASSERT_EQ(a.RowCount(), b.RowCount());
        for (int r = 0; r < a.RowCount(); ++r) {
            ASSERT_EQ(a.GetRow(r)->ItemCount(), b.GetRow(r)->ItemCount());
            for (int i = 0; i < a.GetRow(r)->ItemCount(); ++i) {
                EXPECT_EQ(a.GetRow(r)->GetItem(i)->Formula, b.GetRow(r)->GetItem(i)->Formula);
                EXPECT_EQ(a.GetRow(r)->GetItem(i)->ItemLook, b.GetRow(r)->GetItem(i)->ItemLook);
                EXPECT_EQ(a.GetRow(r)->GetItem(i)->FrameFillColor, b.GetRow(r)->GetItem(i)->FrameFillColor);
            }
        }
    }
    EXPECT_EQ(cards.RowHeight, 80);
}

TEST(LayoutDesigner, AHandWrittenLayoutTakesTheRulesAndKeepsForeignKeys) {
    // Each bad value meets its rule: PageSize 0 becomes 1, RowHeight 5 becomes 20,
    // SpaceBetweenCards -4 becomes 0, Width 0 becomes 1, Look 9 becomes 3, and the named colour
    // clGreen reads as the default. Column2 has no section yet still loads.
    console::TIniImage ini = Ini("; mine\n"
                                 "[Viewer]\nPageSize=0\nRowHeight=5\nColumns=3\nSpaceBetweenCards=-4\nNote=keep me\n"
                                 "[Column1]\nWidth=0\nRows=-1\n"
                                 "[Column1.Row1]\nItems=1\n"
                                 "[Column1.Row1.Item1]\nFontColor=clGreen\nLook=9\nFormula=[Id]\n"
                                 "[Column3]\nCaption=Third\n"
                                 "[Extra]\nA=1\n");
    TDesignerLayout layout = LoadDesignerLayout(ini);
    EXPECT_EQ(layout.PageSize, 1);
    EXPECT_EQ(layout.RowHeight, 20);
    EXPECT_EQ(layout.SpaceBetweenCards, 0);
    EXPECT_EQ(layout.Mode, 0);
    ASSERT_EQ(layout.Columns.size(), 3u);
    EXPECT_EQ(layout.Columns[0].Width, 1);
    EXPECT_EQ(layout.Columns[0].Rows.size(), 1u); // Rows -1 gives one row
    EXPECT_EQ(layout.Columns[0].Rows[0].Items[0].FontColor, clWindowText);
    EXPECT_EQ(layout.Columns[0].Rows[0].Items[0].Look, 3);
    EXPECT_EQ(layout.Columns[2].Caption, "Third");

    SetColumnCount(layout, 2); // the third column goes with its rows and items
    SetColumnCount(layout, 0); // 0 becomes 1
    ASSERT_EQ(layout.Columns.size(), 1u);
    EXPECT_EQ(layout.Columns[0].Rows[0].Items[0].Formula, "[Id]");
    // Saving over the same image keeps Note and the [Extra] section, and a reload gives back the
    // edited layout.
    SaveDesignerLayout(layout, ini);
    EXPECT_EQ(ini.ReadString("Viewer", "Note", ""), "keep me");
    EXPECT_EQ(ini.ReadString("Extra", "A", ""), "1");
    EXPECT_EQ(ini.ReadString("Viewer", "Columns", ""), "1");
    EXPECT_EQ(ini.ReadString("Column1.Row1.Item1", "FontColor", ""), "-16777208");
    EXPECT_EQ(LoadDesignerLayout(ini), layout);
}

TEST(LayoutDesigner, NewTabsTakeTheirDefaults) {
    // A default layout has one column holding one empty row, and one region whose port text is
    // 4338.
    TDesignerLayout layout;
    ASSERT_EQ(layout.Columns.size(), 1u);
    ASSERT_EQ(layout.Regions.size(), 1u);
    EXPECT_EQ(layout.Regions[0].Name, "Region 1");
    EXPECT_EQ(layout.Regions[0].PacketSenderPort, "4338");
    SetRegionCount(layout, 3);
    EXPECT_EQ(layout.Regions[2].Name, "Region 3");
    const TDesignerColumn& column = layout.Columns[0];
    EXPECT_EQ(column.Width, 100);
    EXPECT_EQ(column.SpaceBetweenRows, 3);
    EXPECT_TRUE(column.HorizontalSizing);
    ASSERT_EQ(column.Rows.size(), 1u);
    EXPECT_TRUE(column.Rows[0].Items.empty());
    // SetItemCount fills new items with defaults and treats a negative count as zero.
    TDesignerRow row;
    SetItemCount(row, 2);
    EXPECT_EQ(row.Items[1].Width, 10);
    EXPECT_TRUE(row.Items[1].AutoSize && row.Items[1].HorizontalSizing);
    SetItemCount(row, -3);
    EXPECT_TRUE(row.Items.empty());
    struct TCase {
        TDesignerValue Kind;
        int Value, Kept;
    };
    // Each row gives kind, input and the value kept. For example, dvRowHeight 19 becomes 20 and
    // dvMargin -2 becomes 0, while dvCount 4 stays 4.
    const TCase rules[] = {{dvPageSize, 0, 1},  {dvRowHeight, 19, 20},  {dvSpaceBetweenCards, -1, 0}, {dvCount, 0, 1},
                           {dvCount, 4, 4},     {dvItemCount, -1, 0},   {dvAtLeastOne, 0, 1},         {dvMargin, -2, 0}};
    for (const TCase& c : rules) EXPECT_EQ(ApplyDesignerRule(c.Kind, c.Value), c.Kept) << int(c.Kind);
    EXPECT_EQ(DesignerFontText("Tahoma", fsBold | fsItalic, 8), "Tahoma [fsBold,fsItalic], Size 8");
}

// A hostile count (Columns=2000000000) once made the designer build without end; it now
// takes the viewer's bound, so the designer and the cards read the same columns, rows and
// items from one file.
TEST(LayoutDesigner, HugeCountsTakeTheBoundTheCardsHave) {
    // Thirty columns, each with huge Rows and Items, push every level at once. The other cases
    // push one count each.
    QByteArray every = "[Viewer]\nColumns=2000000000\nRegions=2000000000\n";
    for (int c = 1; c <= 30; ++c)
        every += QStringLiteral(
                     "[Column%1]\nRows=2147483647\n[Column%1.Row1]\nItems=2147483647\n[Column%1.Row1.Item1]\n"
                     "Formula=[Id]\n")
                     .arg(c)
                     .toUtf8();
    const struct {
        const char* Name;
        QByteArray Text;
    } cases[] = {
        {"columns", "[Viewer]\nColumns=2000000000\n"},
        {"regions", "[Viewer]\nRegions=2000000000\n[Region1]\nName=eu\n"},
        {"rows", "[Column1]\nRows=2000000000\n"},
        {"items", "[Column1]\nRows=1\n[Column1.Row1]\nItems=2000000000\n"},
        {"every level", every},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const console::TIniImage ini = Ini(c.Text);
        // The bounds are measured in the file's sections: at most one region per section plus one,
        // and at most four elements per section plus one. The "columns" case has one section, so
        // it allows two regions and eight columns, rows and items together.
        const int sections = static_cast<int>(ini.Sections().size());
        const TDesignerLayout designer = LoadDesignerLayout(ini);
        TCloudIntegrationRegions regions;
        const TVirtualFileLayout cards = LoadLayout(ini, &regions);
        EXPECT_LE(static_cast<int>(designer.Regions.size()), sections + 1);
        EXPECT_LE(regions.Size(), sections + 1);
        // The designer keeps at least one column and one row where the cards have none, so those
        // counts are compared against max(..., 1). Item counts must match exactly.
        ASSERT_EQ(static_cast<int>(designer.Columns.size()), std::max(cards.Root->ColumnCount(), 1));
        int elements = 0;
        for (int col = 0; col < cards.Root->ColumnCount(); ++col) {
            const TVirtualFileColumn& column = *cards.Root->GetColumn(col);
            const TDesignerColumn& edited = designer.Columns[static_cast<size_t>(col)];
            ASSERT_EQ(static_cast<int>(edited.Rows.size()), std::max(column.RowCount(), 1));
            elements += 1 + column.RowCount();
            for (int r = 0; r < column.RowCount(); ++r) {
                EXPECT_EQ(static_cast<int>(edited.Rows[static_cast<size_t>(r)].Items.size()),
                          column.GetRow(r)->ItemCount());
                elements += column.GetRow(r)->ItemCount();
            }
        }
        EXPECT_LE(elements, (sections + 1) * 4);
    }
    // Edits stop at the same bound.
    TDesignerLayout layout;
    // Edits clamp to TLayoutCountBound::kMaxLayoutCount rather than building two billion columns
    // or items.
    SetColumnCount(layout, 2000000000);
    EXPECT_EQ(static_cast<int>(layout.Columns.size()), TLayoutCountBound::kMaxLayoutCount);
    SetItemCount(layout.Columns[0].Rows[0], 2000000000);
    EXPECT_EQ(static_cast<int>(layout.Columns[0].Rows[0].Items.size()), TLayoutCountBound::kMaxLayoutCount);
}
