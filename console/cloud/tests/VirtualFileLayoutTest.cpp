/*
 * Checks reading the card layout from INI text. Each missing or non-numeric key takes its default,
 * names match regardless of case, and sections beyond the stated counts are ignored. Huge counts
 * are bounded by the sections actually present, and the shipped layout resource is checked too.
 * The rest covers the record side: formulas filled from the current record, data set filling that
 * stops at a bad item, durations in words, text helpers, paging buttons and recovering field
 * values from a chip text. kNow fixes the clock so expiry words do not change between runs.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "cloud/VirtualFileLayoutUnit.h"
#include "console/IniFileUnit.h"

using namespace cloud;

namespace {

// Loads INI text from memory, so each test carries its layout inline.
console::TIniImage Ini(const char* text) {
    console::TIniImage ini;
    ini.LoadFromBytes(QByteArray(text));
    return ini;
}

// Returns the top-level JSON array, or an empty array when the text does not hold one.
QJsonArray Items(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).array(); }

// A fixed UTC noon used as the current moment for data set filling and durations.
const QDateTime kNow = QDateTime(QDate(2024, 3, 10), QTime(12, 0), Qt::UTC);

} // namespace

TEST(VirtualFileLayout, EveryKeyMissingTakesItsDefault) {
    TCloudIntegrationRegions regions;
    // The INI declares one column of two rows with one item but gives almost no values, so every
    // field checked below is a default. Regions=1 with no region section still yields one region,
    // found by an empty name, with port 4338.
    const auto layout = LoadLayout(Ini("[Viewer]\nRegions=1\n[Column1]\nRows=2\n[Column1.Row1]\nItems=1\n"), &regions);
    const TVirtualFileViewer& root = *layout.Root;
    EXPECT_EQ(layout.Mode, 0);
    EXPECT_EQ(layout.RowHeight, 100);
    EXPECT_EQ(root.PageSize, 15);
    EXPECT_EQ(root.BackgroundColor, 0xFF000005u);
    EXPECT_EQ(root.CardBackgroundColor, 0xFF000005u) << "the content background";
    EXPECT_EQ(root.HoverColor, 0xFF000000u);
    EXPECT_EQ(root.SelectedColor, 0xFF000002u);
    ASSERT_EQ(root.ColumnCount(), 1);
    const TVirtualFileColumn* column = root.GetColumn(0);
    EXPECT_EQ(column->Width, 10);
    EXPECT_EQ(column->SpaceBetweenRows, 1);
    EXPECT_FALSE(column->HorizontalSizing);
    ASSERT_EQ(column->RowCount(), 2);
    // The second row has no section at all.
    const TVirtualFileRow* second = column->GetRow(1);
    EXPECT_EQ(second->Height, 10);
    EXPECT_EQ(second->SpaceBetweenItems, 1);
    EXPECT_FALSE(second->VerticalSizing);
    EXPECT_EQ(second->ItemCount(), 0);
    const TVirtualFileItem* item = column->GetRow(0)->GetItem(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->ItemType, vfitLabel);
    EXPECT_EQ(item->ItemLook, vfilDefault);
    EXPECT_EQ(item->Width, 10);
    EXPECT_FALSE(item->HorizontalSizing);
    EXPECT_FALSE(item->AutoSize);
    EXPECT_EQ(item->Alignment, 0);
    EXPECT_EQ(item->SortDirection, sdUndefined);
    EXPECT_EQ(item->Font.Size, 8);
    EXPECT_EQ(item->Font.Color, 0xFF000008u) << "the window text colour";
    EXPECT_EQ(item->Font.Style, 0);
    EXPECT_EQ(item->FrameFillColor, 0xFF000005u);
    EXPECT_EQ(item->FrameBorderColor, 0u);
    ASSERT_EQ(regions.Size(), 1);
    const TCloudIntegrationRegion* region = regions.GetRegion(QString());
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->PacketSenderPort(), 4338);
}

TEST(VirtualFileLayout, ReadsValuesAndIgnoresSectionsBeyondTheCounts) {
    TCloudIntegrationRegions regions;
    // The section [viewer] and the keys mode and Columns match regardless of case. Regions=0 means
    // [Region1] is never read. [Column1.Row1.Item2] and [Column2] lie beyond Items=1 and
    // Columns=1, so nothing is built from them.
    const auto layout = LoadLayout(Ini("; comment\n[viewer]\nmode=1\nPageSize=8\nColumns=1\nRegions=0\nRowHeight=80\n"
                                       "[Region1]\nName=eu\n"
                                       "[Column1]\nCaption=Application\nWidth=20\nHorizontalSizing=1\nRows=1\n"
                                       "[Column1.Row1]\nItems=1\nHeight=abc\n"
                                       "[Column1.Row1.Item1]\nLook=3\nAutoSize=1\nFontStyle=[fsBold,fsItalic]\n"
                                       "Formula=[AppId]\nEmptyValue=:\nFontColor=3100495\n"
                                       "[Column1.Row1.Item2]\nFormula=never\n[Column2]\nCaption=never\n"),
                                   &regions);
    EXPECT_EQ(layout.Mode, 1);
    EXPECT_EQ(layout.RowHeight, 80);
    EXPECT_EQ(regions.Size(), 0);
    const TVirtualFileViewer& root = *layout.Root;
    EXPECT_EQ(root.PageSize, 8);
    ASSERT_EQ(root.ColumnCount(), 1);
    EXPECT_EQ(root.GetColumn(0)->Caption, "Application");
    EXPECT_TRUE(root.GetColumn(0)->HorizontalSizing);
    const TVirtualFileRow* row = root.GetColumn(0)->GetRow(0);
    EXPECT_EQ(row->Height, 10) << "a value that is no number takes the default";
    ASSERT_EQ(row->ItemCount(), 1);
    const TVirtualFileItem* item = row->GetItem(0);
    // Look=3 reads as vfilFrameTag, and FontStyle takes a bracketed set of style names.
    EXPECT_EQ(item->ItemLook, vfilFrameTag);
    EXPECT_TRUE(item->AutoSize);
    EXPECT_EQ(item->Font.Style, fsBold | fsItalic);
    EXPECT_EQ(item->Font.Color, 3100495u);
    EXPECT_EQ(item->Formula, "[AppId]");
    EXPECT_EQ(item->EmptyValue, ":");
    EXPECT_EQ(root.GetColumn(1), nullptr);
    // Indices out of range in either direction return nullptr.
    EXPECT_EQ(root.GetColumn(-1), nullptr);
}

namespace {
// Counts columns, rows and items together, the total that the huge-count test bounds.
int Elements(const TVirtualFileViewer& root) {
    int total = root.ColumnCount();
    for (int c = 0; c < root.ColumnCount(); ++c) {
        const TVirtualFileColumn* column = root.GetColumn(c);
        total += column->RowCount();
        for (int r = 0; r < column->RowCount(); ++r)
            total += column->GetRow(r)->ItemCount();
    }
    return total;
}
} // namespace

// A huge count builds at most what the file's sections can describe, and the columns,
// rows and items it does describe are read as usual.
TEST(VirtualFileLayout, HugeCountsAreBoundByWhatTheFileHolds) {
    // many holds the Viewer section plus a column section and a first-row section for each of 50
    // columns, 1 + 2·50 = 101 sections, while every count it states is huge.
    QByteArray many = "[Viewer]\nColumns=333333333\nRegions=2000000000\n";
    for (int c = 1; c <= 50; ++c)
        many += QStringLiteral("[Column%1]\nWidth=%1\nRows=2147483647\n[Column%1.Row1]\nItems=2147483647\n")
                    .arg(c)
                    .toUtf8();
    const struct {
        const char* Name;
        QByteArray Text;
        int Sections;
    } cases[] = {
        {"columns", "[Viewer]\nColumns=333333333\n", 1},
        {"rows", "[Viewer]\nColumns=1\n[Column1]\nWidth=7\nRows=333333333\n", 2},
        {"items", "[Column1]\nRows=1\n[Column1.Row1]\nItems=333333333\n", 2},
        {"every level", many, 101},
    };
    // The limits allow one column and four elements per section, plus one. The items case has no
    // Viewer section, yet it still yields at least one column.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        console::TIniImage ini;
        ini.LoadFromBytes(c.Text);
        TCloudIntegrationRegions regions;
        const auto layout = LoadLayout(ini, &regions);
        const TVirtualFileViewer& root = *layout.Root;
        ASSERT_GE(root.ColumnCount(), 1);
        EXPECT_LE(root.ColumnCount(), c.Sections + 1);
        EXPECT_LE(Elements(root), (c.Sections + 1) * 4);
        EXPECT_LE(regions.Size(), c.Sections + 1);
    }
    // The rows case still reads Width=7 from the column it describes, so bounding a count does not
    // skip the sections that exist.
    console::TIniImage ini;
    ini.LoadFromBytes(cases[1].Text);
    EXPECT_EQ(LoadLayout(ini, nullptr).Root->GetColumn(0)->Width, 7);
}

TEST(VirtualFileLayout, ZeroColumnsGivesCardsWithoutColumns) {
    const auto layout = LoadLayout(Ini("[Viewer]\nColumns=0\n"), nullptr);
    // An explicit zero is kept, unlike the one or more columns of the huge-count cases.
    EXPECT_EQ(layout.Root->ColumnCount(), 0);
}

TEST(VirtualFileLayout, FormulasOverTheCurrentRecord) {
    TVirtualFileViewer root;
    // The first entry of labels has an empty name and value, so Label1 fields read empty and
    // Label2 is env=prod; placeholders match whatever their case.
    root.DataSet().RefreshDataSet(
        Items(R"([{"id":"f1","appId":"abcdefghijklmnopqrstuvwxy","timestamp":1,"expirationTimestamp":1,
                  "labels":[{"name":"","value":""},{"name":"env","value":"prod"}]}])"),
        1, kNow);
    TVirtualFileItem* item = root.CreateColumn()->CreateRow()->CreateItem();
    struct Case {
        const char* formula;
        const char* text;
    } cases[] = {
        {"[Label1.Name]: [Label1.Value]", ": "},
        {"[label2.name]=[LABEL2.VALUE] [Label2.Name]", "env=prod env"},
        {"[AppId] [NoSuchField]", "abcdefghijklmnopqrstuvwxy [NoSuchField]"},
        {"[Id]", "f1"},
    };
    for (const Case& c : cases) {
        item->Formula = QString::fromUtf8(c.formula);
        // Unknown placeholders such as [NoSuchField] stay as written.
        EXPECT_EQ(item->GetText(), QString::fromUtf8(c.text)) << c.formula;
    }
    item->Formula = QStringLiteral("[AppId]");
    // GetTruncatedText keeps the first 20 characters and appends "...".
    EXPECT_EQ(item->GetTruncatedText(20), "abcdefghijklmnopqrst...");
    item->Formula = QStringLiteral("x [Label2.Value] [Id]");
    // FieldName gives the first bracketed name in the formula, or an empty string when there is
    // none.
    EXPECT_EQ(item->FieldName(), "Label2.Value");
    item->Formula = QStringLiteral("no brackets");
    EXPECT_EQ(item->FieldName(), "");
    TVirtualFileItem detached(nullptr);
    // An item built with a null parent has no record, and its text reads "invalid field".
    EXPECT_EQ(detached.GetText(), "invalid field");
}

TEST(VirtualFileDataSet, FillsRowsAndKeepsRecordsBeforeABadItem) {
    TVirtualFileDataSet data;
    data.RefreshDataSet(Items(R"([
        {"id":"a","appId":"app","timestamp":1710000000,"expirationTimestamp":1710180000,
         "labels":[{"name":"n1","value":"v1"},{"name":"n2","value":"v2"},{"name":"n3","value":"v3"},
                   {"name":"n4","value":"v4"},{"name":"n5","value":"v5"},{"name":"n6","value":"v6"},
                   {"name":"n7","value":"v7"}]},
        {"id":"b","appId":"app","timestamp":1710000000,"expirationTimestamp":1710077400},
        {"id":"c","appId":"app","timestamp":"not a number","expirationTimestamp":1},
        {"id":"d","appId":"app","timestamp":1,"expirationTimestamp":1}])"),
                        9, kNow);
    // Item c has a non-numeric timestamp, so filling stops there. a and b are kept as rows 9 and
    // 10, d is never read, and populating has ended.
    EXPECT_FALSE(data.Populating());
    ASSERT_EQ(data.RecordCount(), 2);
    EXPECT_EQ(data.RecNo(), 0);
    EXPECT_EQ(data.FieldValue("RowId").toString(), "9");
    EXPECT_EQ(data.FieldValue("Label5.Value").toString(), "v5");
    // Expiry is measured from kNow, 1710072000: a expires 108000 s (30 hours) later and b 5400 s
    // (90 minutes) later, each given in its largest whole unit.
    EXPECT_EQ(data.FieldValue("ExpiresAt").toString(), "1 day") << "30 hours away";
    EXPECT_EQ(data.FieldValue("Timestamp").toDateTime().toSecsSinceEpoch(), 1710000000);
    ASSERT_TRUE(data.Next());
    EXPECT_EQ(data.FieldValue("rowid").toString(), "10");
    EXPECT_EQ(data.FieldValue("Label1.Name").toString(), "");
    EXPECT_EQ(data.FieldValue("ExpiresAt").toString(), "1 hour") << "90 minutes away";
    EXPECT_FALSE(data.Next());
    // Locate moves to the matching record; a failed Locate leaves the position on a.
    EXPECT_TRUE(data.Locate("RowId", "9"));
    EXPECT_EQ(data.FieldValue("Id").toString(), "a");
    EXPECT_FALSE(data.Locate("RowId", "11"));
    EXPECT_EQ(data.FieldValue("Id").toString(), "a");
}

TEST(CloudHelpers, DurationsInWords) {
    struct Case {
        int precision;
        QDateTime until;
        const char* words;
    } cases[] = {
        {3, kNow.addSecs(30 * 3600), "1 day"},
        {2, kNow.addSecs(90 * 60), "1 hour"},
        {1, kNow.addSecs(50 * 60 + 30), "50 minutes"},
        {1, kNow.addSecs(30), ""},
        {0, kNow.addSecs(-5), ""},
        {3, kNow.addMonths(1).addDays(3), "1 month and 3 days"},
        {3, kNow.addYears(1).addMonths(2).addDays(5), "1 year, 2 months and 5 days"},
        {0, kNow.addDays(2).addSecs(61), "2 days, 1 minute and 1 second"},
    };
    // Judging by these cases, precision picks the smallest unit shown: 0 reaches seconds, 1
    // minutes, 2 hours and 3 days. Smaller parts are dropped, so 30 seconds at precision 1 gives
    // an empty string, and so does a moment already past. Parts are joined by commas and a final
    // "and".
    for (const Case& c : cases) EXPECT_EQ(DurationToWords(c.precision, c.until, kNow), c.words) << c.words;
    EXPECT_EQ(DurationToWords(3, QDateTime(), kNow), "An eternity");
    // ExpiryToWords takes Unix seconds, and 50 minutes 30 seconds reads "50 minutes".
    EXPECT_EQ(ExpiryToWords(kNow.toSecsSinceEpoch() + 50 * 60 + 30, kNow), "50 minutes");
}

TEST(CloudHelpers, FormattingAndTexts) {
    // Each %s or %S takes the next value in turn; with no values the text is left as it is.
    EXPECT_EQ(FormatWithValues("%s file%S found", {"2", "s"}), "2 files found");
    EXPECT_EQ(FormatWithValues("100%s", {}), "100%s");
    EXPECT_EQ(FormatWithValues("%s-%s", {"%s", "x"}), "%s-x") << "a value is never searched again";
    EXPECT_EQ(FileCountText(0), "0 files found");
    EXPECT_EQ(FileCountText(1), "1 file found");
    EXPECT_EQ(FileCountText(2), "2 files found");
    EXPECT_EQ(PageOfPagesText(1, 1), "1 of 1");
    EXPECT_EQ(FontStyleToText(0), "[]");
    // Style names come out in a fixed order whatever the flag order, and unknown names such as
    // fsNone are skipped when parsing.
    EXPECT_EQ(FontStyleToText(fsStrikeOut | fsBold), "[fsBold,fsStrikeOut]");
    EXPECT_EQ(TextToFontStyle("[fsBold,fsItalic]"), fsBold | fsItalic);
    EXPECT_EQ(TextToFontStyle("[]"), 0);
    EXPECT_EQ(TextToFontStyle("[fsNone,fsUnderline]"), fsUnderline);
    EXPECT_EQ(DateTimeToUnixText(UnixTextToDateTime("1710000000")), "1710000000");
    // UnixTextToDateTime throws EConsoleError on "12x" because the text is not all digits.
    EXPECT_THROW(UnixTextToDateTime("12x"), console::EConsoleError);
}

TEST(VirtualFilePaging, ClampedPageAndButtons) {
    TVirtualFileViewer root;
    root.SetCurrentPageNumber(3);
    // With no pages the current page clamps to 0.
    EXPECT_EQ(root.CurrentPageNumber(), 0) << "no pages";
    root.SetPageCount(1);
    root.SetCurrentPageNumber(1);
    bool changed = true;
    for (TPagingButton button : {pbFirst, pbPrevious, pbNext, pbLast}) {
        // With one page every button leaves the page at 1 and reports no change.
        EXPECT_EQ(PageAfterButton(root, button, changed), 1);
        EXPECT_FALSE(changed);
    }
    root.SetPageCount(5);
    // PageAfterButton also moves the viewer's page, so the next calls start from 5: ">" stays at 5
    // with no change, and "<" goes to 4.
    EXPECT_EQ(PageAfterButton(root, pbLast, changed), 5);
    EXPECT_TRUE(changed);
    EXPECT_EQ(PageAfterButton(root, pbNext, changed), 5);
    EXPECT_FALSE(changed) << "\">\" on the last page sends nothing";
    EXPECT_EQ(PageAfterButton(root, pbPrevious, changed), 4);
    EXPECT_TRUE(changed);
}

TEST(VirtualFileFilterChip, RecoversFieldValuesFromTheText) {
    // The formula's literal text, here ": ", is matched against the chip text to cut out each
    // field's value. ": " alone yields both fields present but empty, and literal text around a
    // single field is stripped the same way.
    const auto values = ChipFieldValues("[Label1.Name]: [Label1.Value]", "env: prod");
    EXPECT_EQ(values.value("Label1.Name"), "env");
    EXPECT_EQ(values.value("Label1.Value"), "prod");
    const auto empty = ChipFieldValues("[Label1.Name]: [Label1.Value]", ": ");
    EXPECT_TRUE(empty.contains("Label1.Name"));
    EXPECT_EQ(empty.value("Label1.Name"), "");
    EXPECT_EQ(empty.value("Label1.Value"), "");
    EXPECT_EQ(ChipFieldValues("app [AppId]!", "app x!").value("AppId"), "x");
}

TEST(VirtualFileLayout, TheShippedLayout) {
    TCloudIntegrationRegions regions;
    const auto layout = LoadConfig(resource, QString(), &regions);
    const TVirtualFileViewer& root = *layout.Root;
    EXPECT_EQ(layout.Mode, 1);
    EXPECT_EQ(layout.RowHeight, 80);
    EXPECT_EQ(root.PageSize, 8);
    EXPECT_EQ(root.CardBackgroundColor, 0x008000u);
    EXPECT_EQ(root.BackgroundColor, 0u);
    EXPECT_EQ(regions.Size(), 0) << "Regions=0: its region sections are not read";
    ASSERT_EQ(root.ColumnCount(), 3);
    EXPECT_EQ(root.GetColumn(0)->Caption, "Application");
    const TVirtualFileRow* tags = root.GetColumn(0)->GetRow(1);
    ASSERT_EQ(tags->ItemCount(), 5);
    EXPECT_EQ(tags->GetItem(2)->Formula, "[Label3.Name]: [Label3.Value]");
    EXPECT_EQ(tags->GetItem(1)->Font.Color, 0xC0C0C0u);
    EXPECT_EQ(tags->GetItem(0)->Font.Color, 3100495u);
    EXPECT_EQ(tags->GetItem(0)->FrameFillColor, 0xA4A0A0u) << "clMedGray";
    EXPECT_EQ(tags->GetItem(0)->Font.Style, fsBold);
    EXPECT_EQ(tags->GetItem(0)->Font.Name, "Segoe UI");
    EXPECT_EQ(root.GetColumn(1)->GetRow(1)->ItemCount(), 0);
    EXPECT_EQ(root.GetColumn(1)->GetRow(0)->GetItem(0)->SortDirection, sdDesc);
    ASSERT_EQ(root.GetColumn(2)->GetRow(1)->ItemCount(), 1);
    EXPECT_EQ(root.GetColumn(2)->GetRow(1)->GetItem(0)->Formula, "[Id]");
    // A missing INI file falls back to defaults, with page size 15. The layout name matches in any
    // case, and an unknown name also gives the defaults.
    const auto missing = LoadConfig(inifile, "/nonexistent/layout.ini", nullptr);
    EXPECT_EQ(missing.Root->PageSize, 15);
    EXPECT_EQ(LoadConfig(resource, QString(), nullptr, "CBCONFIG").Root->PageSize, 8) << "names in any case";
    EXPECT_EQ(LoadConfig(resource, QString(), nullptr, "nosuchlayout").Root->PageSize, 15);
}
