/*
 * Tests print layout without a printer: how the metrics follow from resolution and font, which
 * entries a page range, a selection or "all" picks, and the exact draw calls PrintListing makes.
 * TRecordingCanvas writes each call as a line of text, so a test can compare the whole sequence.
 * FortyLines supplies a page that holds exactly 40 lines. The fixture owns its entries in
 * FEntries, while FRows only points at them.
 */
#include "console/PrintLayoutUnit.h"

#include <gtest/gtest.h>

#include "ViewTestSupport.h"

namespace {

using namespace console;

// Records what a listing draws, one line of text per call.
class TRecordingCanvas final : public IPrintCanvas {
public:
    void NewPage() override { Calls << "page"; }
    void Text(int x, int y, const QString& text, bool bold) override {
        Calls << QString("text %1 %2 %3%4").arg(x).arg(y).arg(text, bold ? " bold" : "");
    }
    void TextRight(int right, int y, const QString& text) override {
        Calls << QString("right %1 %2 %3").arg(right).arg(y).arg(text);
    }
    void Line(int x1, int x2, int y, bool dashed) override {
        Calls << QString("line %1-%2 %3%4").arg(x1).arg(x2).arg(y).arg(dashed ? " dashed" : "");
    }
    // section(' ', 3) takes everything from the fourth field on, so titles with spaces and a "
    // bold" suffix stay whole.
    QStringList Texts() const {
        QStringList texts;
        for (const QString& call : Calls)
            if (call.startsWith("text "))
                texts << call.section(' ', 3);
        return texts;
    }
    QStringList Calls;
};

// 10 pixels per mm, a line of 10 pixels: 40 lines on a page 572 pixels high.
TPrintMetrics FortyLines() {
    // At 254 dpi a millimetre is 10 pixels, and the margins come to 50 pixels. On a 1000 x 572
    // page that leaves 900 x 472. Taking off 36 each for header and footer leaves 400 pixels, or
    // 40 lines of 10.
    return TPrintMetrics::Compute(254, 254, 1000, 572, 10);
}

class PrintLayout : public ::testing::Test {
protected:
    TLogEntry* Add(TLogEntryType type, const QString& title) {
        FEntries.push_back(views_test::MakeEntry(type, title));
        FRows.Append(FEntries.back().get());
        return FEntries.back().get();
    }
    std::vector<std::unique_ptr<TLogEntry>> FEntries;
    TViewRows FRows;
};

TEST_F(PrintLayout, MetricsFollowTheResolutionAndTheFont) {
    const TPrintMetrics m = FortyLines();
    EXPECT_EQ(m.PixelsPerMmX, 10);
    EXPECT_EQ(m.LeftMargin, 50);
    EXPECT_EQ(m.TopMargin, 50);
    EXPECT_EQ(m.PrintableWidth, 900);
    EXPECT_EQ(m.PrintableHeight, 472);
    EXPECT_EQ(m.HeaderHeight, 36);
    EXPECT_EQ(m.FooterHeight, 36);
    EXPECT_EQ(m.LinesPerPage, 40);
    // Pages rounds up: 100 lines at 40 per page need 3 pages, 80 need exactly 2, and 0 lines need
    // none.
    EXPECT_EQ(m.Pages(100), 3);
    EXPECT_EQ(m.Pages(80), 2);
    EXPECT_EQ(m.Pages(0), 0);
    // A font taller than the page, a page smaller than its margins, no font height.
    for (const TPrintMetrics& bad :
         {TPrintMetrics::Compute(254, 254, 1000, 572, 400), TPrintMetrics::Compute(254, 254, 80, 80, 10),
          TPrintMetrics::Compute(254, 254, 1000, 572, 0)}) {
        // Each of these metrics is unusable, gives no pages and makes PrintListing draw nothing,
        // not even a header.
        EXPECT_FALSE(bad.Usable());
        EXPECT_EQ(bad.Pages(100), 0);
        TRecordingCanvas canvas;
        PrintListing({Add(ltMessage, "x")}, bad, "now", canvas);
        EXPECT_TRUE(canvas.Calls.isEmpty());
    }
}

TEST_F(PrintLayout, PageRangesChooseTheirEntries) {
    for (int i = 0; i < 100; ++i)
        Add(ltMessage, QString::number(i));
    const auto titles = [](const std::vector<TLogEntry*>& entries) {
        return QString("%1..%2 (%3)")
            .arg(entries.front()->Title(), entries.back()->Title())
            .arg(entries.size());
    };
    // Page 3 at 40 lines holds rows 80 to 99. A range that runs past the end (2 to 9) stops at the
    // last row, and zero lines per page yields nothing.
    EXPECT_EQ(titles(PrintPageEntries(FRows, 3, 3, 40)), "80..99 (20)");
    EXPECT_EQ(titles(PrintPageEntries(FRows, 1, 1, 40)), "0..39 (40)");
    EXPECT_EQ(titles(PrintPageEntries(FRows, 2, 9, 40)), "40..99 (60)");
    EXPECT_TRUE(PrintPageEntries(FRows, 1, 1, 0).empty());
    FRows.SetSelected(70, true);
    FRows.SetSelected(5, true);
    // Selected entries come back in row order, not in the order they were selected.
    EXPECT_EQ(titles(PrintSelectedEntries(FRows)), "5..70 (2)");
    EXPECT_EQ(PrintAllEntries(FRows).size(), 100u);
}

TEST_F(PrintLayout, MethodsIndentAndSpecialEntriesDrawRules) {
    Add(ltEnterMethod, "Run");
    Add(ltComment, "note");
    Add(ltSeparator, "");
    Add(ltEnterMethod, "Inner");
    Add(ltResetCallstack, "");
    Add(ltMessage, "after reset");
    Add(ltLeaveMethod, "Stray");
    TRecordingCanvas canvas;
    PrintListing(PrintAllEntries(FRows), FortyLines(), "15.12.2026 10:00", canvas);
    // The date is right-aligned at 950, the edge of the 900-pixel width, and rows start at y 86
    // with a 10-pixel step. An enter entry moves later rows 50 pixels right. A separator draws a
    // solid rule and a reset a dashed one, each over three quarters of the width and 5 pixels into
    // its row. A reset also returns the indent to 0.
    EXPECT_EQ(canvas.Calls, (QStringList{
                                "text 50 50 Varlo Log",
                                "right 950 50 15.12.2026 10:00",
                                "line 50-950 65",
                                "text 50 86 Run",
                                "text 100 96 note bold",
                                "line 50-725 111",
                                "text 100 116 Inner",
                                "line 50-725 131 dashed",
                                "text 50 136 after reset",
                                "text 50 146 Stray", // never below level 0
                                "line 50-950 506",
                                "text 50 512 Page 1",
                            }));
}

// A leave entry drops the indent before it is drawn, so it lines up with its enter entry.
TEST_F(PrintLayout, ALeaveEntryPrintsAtTheLevelOfItsEnterEntry) {
    Add(ltEnterMethod, "Outer");
    Add(ltEnterMethod, "Inner");
    Add(ltLeaveMethod, "Inner");
    Add(ltLeaveMethod, "Outer");
    TRecordingCanvas canvas;
    PrintListing(PrintAllEntries(FRows), FortyLines(), "t", canvas);
    QStringList xs;
    for (const QString& call : canvas.Calls)
        if (call.startsWith("text ") && !call.contains("Varlo Log") && !call.contains("Page"))
            xs << call.section(' ', 1, 1) + " " + call.section(' ', 3);
    EXPECT_EQ(xs, (QStringList{"50 Outer", "100 Inner", "100 Inner", "50 Outer"}));
}

// 81 entries fill two pages and start a third. NewPage is called only between pages, twice, while
// each of the three pages gets a header and a footer.
TEST_F(PrintLayout, FullPagesEndWithAFooterAndTheNextStartsWithAHeader) {
    for (int i = 0; i < 81; ++i)
        Add(ltMessage, QString("e%1").arg(i));
    TRecordingCanvas canvas;
    PrintListing(PrintAllEntries(FRows), FortyLines(), "t", canvas);
    EXPECT_EQ(canvas.Calls.count("page"), 2);
    const QStringList texts = canvas.Texts();
    EXPECT_EQ(texts.count("Varlo Log"), 3);
    // Right after the last entry of page 1 come its footer, the next page's header and the next
    // entry.
    EXPECT_EQ(texts.mid(texts.indexOf("e39") + 1, 3), (QStringList{"Page 1", "Varlo Log", "e40"}));
    EXPECT_EQ(texts.last(), "Page 3");
}

} // namespace
