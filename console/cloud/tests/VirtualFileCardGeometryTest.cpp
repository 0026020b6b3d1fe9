/*
 * Checks the pure geometry of the card view. One proportional rule divides a width or height among
 * fixed and proportional parts, and column, row, item and header rectangles are built from it. The
 * rest covers the stacked card strip with hit-testing and visible ranges, item frames and margins,
 * mark placement, wheel steps, chip placement and the status line. Most tests are tables of cases
 * run through EXPECT_EQ, with the case name or input streamed in so a failure says which case
 * broke. RootWithColumns gives several tests the same viewer with columns and 5-pixel margins.
 */
#include <gtest/gtest.h>

#include "cloud/VirtualFileCardGeometryUnit.h"

using namespace cloud;

namespace {

// Each pair sets a column's Width and HorizontalSizing flag, so {20, true} is a proportional
// column of weight 20. Both global margins default to 5, which with an 800-pixel view gives the
// 773-pixel card used throughout.
TVirtualFileViewer RootWithColumns(std::initializer_list<std::pair<int, bool>> columns, int left = 5, int right = 5) {
    TVirtualFileViewer root;
    root.GlobalLeftMargin = left;
    root.GlobalRightMargin = right;
    for (const auto& [width, proportional] : columns) {
        TVirtualFileColumn* column = root.CreateColumn();
        column->Width = width;
        column->HorizontalSizing = proportional;
    }
    return root;
}

} // namespace

TEST(CardGeometry, SizesSplitByTheProportionalRule) {
    // Parts are brace-initialised as size and proportional flag, with an optional third value the
    // case names call a minimum; Expected holds one size per part, in the same order.
    struct TCase {
        const char* Name;
        std::vector<TSizePart> Parts;
        int32_t Space;
        std::vector<int32_t> Expected;
    };
    // Worked split of 773 by weights 20, 5 and 7 (sum 32): 773·20/32 = 483.1, 773·5/32 = 120.8 and
    // 773·7/32 = 169.1 each round down, so the sizes add to 772 and the leftover pixel goes to no
    // part. With a 150 minimum the middle part takes 150 and the others split 623 by 20:7, giving
    // 461 and 161. In the last case the fixed 100 leaves 190, and the minimum takes all of it.
    // Proportional sizes summing to zero come back unchanged.
    const TCase cases[] = {
        {"three proportional parts, whole-number division",
         {{20, true}, {5, true}, {7, true}},
         773,
         {483, 120, 169}},
        {"a fixed part takes its size first", {{100, false}, {10, true}}, 290, {100, 190}},
        {"a proportional part of size 0 keeps it", {{0, true}, {10, true}}, 100, {0, 100}},
        {"only fixed parts", {{30, false}, {40, false}}, 10, {30, 40}},
        {"proportional sizes adding up to nothing", {{5, true}, {-5, true}}, 100, {5, -5}},
        {"no parts", {}, 100, {}},
        {"a minimum that is met changes nothing",
         {{20, true}, {5, true, 100}, {7, true}},
         773,
         {483, 120, 169}},
        {"a part short of its minimum takes it, the others share the rest",
         {{20, true}, {5, true, 150}, {7, true}},
         773,
         {461, 150, 161}},
        {"a minimum takes at most what the fixed parts leave",
         {{100, false}, {10, true, 500}, {10, true}},
         290,
         {100, 190, 0}},
    };
    for (const TCase& c : cases) EXPECT_EQ(SplitSizes(c.Parts, c.Space), c.Expected) << c.Name;
}

TEST(CardGeometry, ColumnsShareTheCardWidthLessMarginsAndScrollBar) {
    const TVirtualFileViewer root = RootWithColumns({{20, true}, {5, true}, {7, true}});
    // The card width is 800 less the two 5-pixel margins (790) less a further 17 that the test
    // name puts down to the scroll bar; the column split of 773 then matches the first SplitSizes
    // case.
    EXPECT_EQ(CardWidth(root, 800), 773);
    EXPECT_EQ(ColumnWidths(root, CardWidth(root, 800)), (std::vector<int32_t>{483, 120, 169}));
    const std::vector<QRect> headers = ColumnHeaderRects(root, 800, 20);
    ASSERT_EQ(headers.size(), 3u);
    // Headers lie side by side from the left margin: x 5, then 5 + 483 = 488, then 488 + 120 =
    // 608, each 20 high at the top of the strip.
    EXPECT_EQ(headers[0], QRect(5, 0, 483, 20));
    EXPECT_EQ(headers[1], QRect(488, 0, 120, 20));
    EXPECT_EQ(headers[2], QRect(608, 0, 169, 20));
}

TEST(CardGeometry, ItemsOfARowTakeTheGapsOffAndAutoSizedOnesMoveTheNext) {
    TVirtualFileRow row(nullptr);
    row.SpaceBetweenItems = 10;
    TVirtualFileItem* fixed = row.CreateItem();
    fixed->Width = 100;
    fixed->HorizontalSizing = false;
    TVirtualFileItem* proportional = row.CreateItem();
    proportional->Width = 10;
    // The proportional item gets 300 less the fixed 100 and the 10-pixel gap, so 190, and it
    // starts at 100 + 10 = 110.
    EXPECT_EQ(ItemWidths(row, 300), (std::vector<int32_t>{100, 190}));
    EXPECT_EQ(ItemRects(row, 300, 24), (std::vector<QRect>{QRect(0, 0, 100, 24), QRect(110, 0, 190, 24)}));
    fixed->AutoSize = true;
    // With AutoSize on, the measuring callback's 40 replaces the fixed width of 100, and the next
    // item moves left to 40 + 10 = 50 while keeping its 190.
    const auto narrow = [](int, int32_t) { return 40; };
    EXPECT_EQ(ItemRects(row, 300, 24, narrow), (std::vector<QRect>{QRect(0, 0, 40, 24), QRect(50, 0, 190, 24)}));
    // A text wider than the row stays inside it, and so does what follows.
    const auto wide = [](int, int32_t) { return 500; };
    // Worked numbers: the measured 500 is clipped to 300, so the second item starts at 300 + 10 =
    // 310 and its width drops to 0.
    EXPECT_EQ(ItemRects(row, 300, 24, wide),
              (std::vector<QRect>{QRect(0, 0, 300, 24), QRect(310, 0, 0, 24)}));
}

// The shipped time column (5 of 20, 5, 7) is too narrow for its time at 800 pixels: it
// takes what its item needs plus its margins, and the header strip follows the cards.
TEST(CardGeometry, AColumnIsAsWideAsTheMinimumOfItsItemsNeed) {
    TVirtualFileViewer root = RootWithColumns({{20, true}, {5, true}, {7, true}});
    TVirtualFileColumn& time = *root.GetColumn(1);
    // Column index 1, of weight 5, gets 5-pixel margins on both sides, and these count toward the
    // width its items need.
    time.LeftMargin = time.RightMargin = 5;
    TVirtualFileRow* row = time.CreateRow();
    row->SpaceBetweenItems = 4;
    TVirtualFileItem* label = row->CreateItem();
    label->Width = 10;
    TVirtualFileItem* icon = row->CreateItem();
    icon->Width = 16;
    icon->HorizontalSizing = false;
    // The callback gives the label 120 and every other item 0. Once column 1 is held at 150,
    // columns 0 and 2 share 773 − 150 = 623 by 20:7, giving 461 and 161.
    const TItemMinimum minimum = [label](const TVirtualFileItem& item) { return &item == label ? 120 : 0; };
    // 120 + 4 + 16 + the margins.
    EXPECT_EQ(ColumnWidths(root, 773, minimum), (std::vector<int32_t>{461, 150, 161}));
    const std::vector<QRect> headers = ColumnHeaderRects(root, 800, 20, minimum);
    ASSERT_EQ(headers.size(), 3u);
    // The middle header starts at the left margin plus the first column, 5 + 461 = 466, so the
    // header strip uses the same minimum-aware widths as the cards.
    EXPECT_EQ(headers[1], QRect(466, 0, 150, 20));
    // Inside the 140-pixel row the label's share is 140 − 4 − 16 = 120, exactly its minimum.
    EXPECT_EQ(ItemWidths(*row, 140, minimum), (std::vector<int32_t>{120, 16}));
    // Leaving the callback out restores the plain weight split, so minimums apply only when a
    // callback is passed.
    EXPECT_EQ(ColumnWidths(root, 773), (std::vector<int32_t>{483, 120, 169})) << "without minimums";
}

TEST(CardGeometry, RowsShareTheColumnHeightLessMarginsAndGaps) {
    TVirtualFileColumn column(nullptr);
    column.SpaceBetweenRows = 10;
    // The side margins narrow each row to x 5 and width 200 − 10 = 190. No top margin is set, so
    // the first row starts at y 0.
    column.LeftMargin = column.RightMargin = 5;
    column.BottomMargin = 5;
    for (int h : {10, 10}) column.CreateRow()->Height = h;
    // The shipped "Application" column in an 80-pixel card: (80 - 5 - 10) / 2 each.
    EXPECT_EQ(RowRects(column, 200, 80), (std::vector<QRect>{QRect(5, 0, 190, 32), QRect(5, 42, 190, 32)}));
    column.GetRow(0)->VerticalSizing = false;
    // In the first split the second row started at 32 + 10 = 42, since 32.5 rounds down. With row
    // 0 fixed at 10, the proportional row takes all that is left, 80 − 5 − 10 − 10 = 55, starting
    // at 10 + 10 = 20.
    EXPECT_EQ(RowRects(column, 200, 80), (std::vector<QRect>{QRect(5, 0, 190, 10), QRect(5, 20, 190, 55)}));
}

TEST(CardGeometry, SortHeadersSitOverTheirItemsOfTheFirstRow) {
    TVirtualFileViewer root = RootWithColumns({{1, true}}, 5, 5);
    TVirtualFileRow* row = root.GetColumn(0)->CreateRow();
    row->SpaceBetweenItems = 10;
    TVirtualFileItem* plain = row->CreateItem();
    plain->Width = 100;
    plain->HorizontalSizing = false;
    plain->Formula = "[AppId]";
    TVirtualFileItem* sorted = row->CreateItem();
    sorted->Formula = "[Timestamp]";
    sorted->SortDirection = sdDesc;
    TVirtualFileItem* noField = row->CreateItem();
    noField->SortDirection = sdAsc; // no field: no header
    root.GetColumn(0)->CreateRow()->CreateItem()->SortDirection = sdAsc; // not the first row
    // Only sorted earns a header place. plain has a field but its sort direction is left as
    // created, noField has a direction but no field, and the last item has a direction but lies in
    // the second row.
    const std::vector<THeaderPlace> places = ItemHeaderPlaces(root, 417, 20);
    ASSERT_EQ(places.size(), 1u);
    // The place refers to the layout item by pointer, so identity is what is compared here.
    EXPECT_EQ(places[0].Item, sorted);
    // Header width 390; items 100, then (390 - 20 - 100) shared by two of width 1.
    EXPECT_EQ(places[0].Rect, QRect(5 + 5 + 110, 0, 135, 20));
}

TEST(CardGeometry, CardsStackWithTheirSpacesAndPointsFindThem) {
    TVirtualFileViewer root = RootWithColumns({{1, true}});
    root.SpaceBetweenCards = 5;
    // Ten cards of height 80 spaced 5 apart put card n at y 5 + 85·n, so card 2 is at 175, and the
    // content ends 5 + 10·85 = 855 down.
    const TCardStrip strip = CardStrip(root, 800, 80, 10);
    EXPECT_EQ(strip.Rect(0), QRect(5, 5, 773, 80));
    EXPECT_EQ(strip.Rect(2), QRect(5, 175, 773, 80));
    EXPECT_EQ(strip.ContentHeight(), 5 + 10 * 85);
    struct TCase {
        QPoint Point;
        int Card;
    };
    // Card 0 covers y 5 to 84 and x 5 to 777 inclusive. Rows 85 to 89 are the gap and give −1.
    // Card 9 spans 770 to 849, and 850 lies in the trailing space, so any point outside a card,
    // gaps included, gives −1.
    const TCase cases[] = {{{10, 4}, -1},  {{10, 5}, 0},  {{10, 84}, 0},    {{10, 85}, -1}, {{10, 90}, 1},
                           {{4, 90}, -1},  {{778, 90}, -1}, {{777, 90}, 1}, {{10, 849}, 9}, {{10, 850}, -1}};
    for (const TCase& c : cases) EXPECT_EQ(strip.CardAt(c.Point), c.Card) << c.Point.x() << "," << c.Point.y();
}

TEST(CardGeometry, OnlyTheCardsMeetingTheViewAreInSight) {
    TVirtualFileViewer root;
    root.SpaceBetweenCards = 5;
    // The viewer has no columns here, and the strip still stacks 1000 cards of 80 with gaps of 5,
    // card n at 5 + 85·n.
    const TCardStrip strip = CardStrip(root, 800, 80, 1000);
    struct TCase {
        int32_t Top, Height;
        std::pair<int, int> Range;
    };
    // VisibleRange gives the first and last card meeting rows Top to Top + Height − 1. Card 999
    // starts at 5 + 999·85 = 84920, so a view from 84990 still meets it. An empty view, or a strip
    // of zero cards, returns the empty pair {0, −1}.
    const TCase cases[] = {
        {0, 400, {0, 4}},         // card 4 starts at 345
        {85, 85, {1, 1}},         // card 0 ends just above, card 2 starts just below
        {86, 84, {1, 1}},         // within card 1 and the space after it
        {84, 1, {0, 0}},          // the last row of card 0
        {84990, 500, {999, 999}}, // the end of the list
        {0, 0, {0, -1}},          // nothing in sight
    };
    for (const TCase& c : cases) EXPECT_EQ(strip.VisibleRange(c.Top, c.Height), c.Range) << c.Top << "+" << c.Height;
    EXPECT_EQ(CardStrip(root, 800, 80, 0).VisibleRange(0, 400), (std::pair<int, int>{0, -1}));
}

TEST(CardGeometry, FramedItemsHaveTheirOutlines) {
    EXPECT_TRUE(FramePolygon(vfilDefault, 50, 24).empty());
    // Outline points are inclusive pixel coordinates, so a 50×24 rectangle runs to (49, 23). The
    // rounded frame cuts each corner by 4.
    EXPECT_EQ(FramePolygon(vfilFrameRect, 50, 24), (std::vector<QPoint>{{0, 0}, {49, 0}, {49, 23}, {0, 23}}));
    EXPECT_EQ(FramePolygon(vfilFrameRoundRect, 50, 24),
              (std::vector<QPoint>{{4, 0}, {45, 0}, {49, 4}, {49, 19}, {45, 23}, {4, 23}, {0, 19}, {0, 4}}));
    // A tag 24 high points left from (0, 9) to (0, 15); its hole spans y 9 to 15.
    EXPECT_EQ(FramePolygon(vfilFrameTag, 50, 24),
              (std::vector<QPoint>{{15, 0}, {49, 0}, {49, 23}, {15, 23}, {0, 15}, {0, 9}}));
    // QRect::bottom() and right() are inclusive, so top 9 to bottom 15 is 7 rows and left 6 to
    // right 12 is 7 columns.
    EXPECT_EQ(TagHole(24).top(), 9);
    EXPECT_EQ(TagHole(24).bottom(), 15);
    EXPECT_EQ(TagHole(24).left(), 6);
    EXPECT_EQ(TagHole(24).right(), 12);
    // Only the tag look gets a frame here: a zero-width rectangle on the last column, x 49, over
    // the full height. The plain rectangle look gets a null QRect.
    EXPECT_EQ(ActionButtonFrame(vfilFrameTag, 50, 24), QRect(49, 0, 0, 24));
    EXPECT_TRUE(ActionButtonFrame(vfilFrameRect, 50, 24).isNull());
}

TEST(CardGeometry, MarginsFollowTheLookAndTheStrip) {
    struct TCase {
        TVirtualFileItemLook Look;
        bool Strip;
        int32_t Left, Right;
    };
    // Framed looks get 5 on each side, the tag look widens the left to 15, and the strip flag
    // raises the right from 5 to 15; the default look has no margins either way.
    const TCase cases[] = {{vfilDefault, false, 0, 0},       {vfilDefault, true, 0, 0},
                           {vfilFrameRect, false, 5, 5},     {vfilFrameRoundRect, true, 5, 15},
                           {vfilFrameTag, false, 15, 5},     {vfilFrameTag, true, 15, 15}};
    for (const TCase& c : cases) {
        const TItemMargins m = ItemMargins(c.Look, c.Strip);
        EXPECT_EQ(m.Left, c.Left) << int(c.Look) << c.Strip;
        EXPECT_EQ(m.Right, c.Right) << int(c.Look) << c.Strip;
    }
}

TEST(CardGeometry, EmptyValuesHideItems) {
    // A value that merely contains the empty value, as "env: prod" contains ":", is still shown.
    // An empty value of "" hides an empty label.
    EXPECT_FALSE(ItemShown(vfitLabel, ": ", ":"));  // trimmed both
    EXPECT_TRUE(ItemShown(vfitEdit, ": ", ":"));    // exact match only
    EXPECT_FALSE(ItemShown(vfitEdit, ":", ":"));
    EXPECT_TRUE(ItemShown(vfitLabel, "env: prod", ":"));
    EXPECT_FALSE(ItemShown(vfitLabel, "", ""));
}

TEST(CardGeometry, MarksCoverTheVisiblePartOfTheirCard) {
    struct TCase {
        int32_t CardTop, ViewHeight;
        TMarkPlace Mark;
    };
    // MarkPlace adds 135 to the top after clipping it to the view. A card at 10 gives 145 with
    // height 80 + 1. At −30 the top clamps to 0 (135) and 81 − 30 = 51 remain. At 460 only 500 −
    // 460 = 40 fit. Cards wholly outside get height 0.
    const TCase cases[] = {
        {10, 500, {145, 81}},  // wholly in sight: card height + 1
        {-30, 500, {135, 51}}, // scrolled half out at the top
        {460, 500, {595, 40}}, // cut at the bottom
        {-200, 500, {135, 0}}, // out of sight
        {600, 500, {735, 0}},
    };
    for (const TCase& c : cases) {
        const TMarkPlace m = MarkPlace(c.CardTop, 80, c.ViewHeight, 135);
        EXPECT_EQ(m.Top, c.Mark.Top) << c.CardTop;
        EXPECT_EQ(m.Height, c.Mark.Height) << c.CardTop;
    }
}

TEST(CardGeometry, TheWheelMovesByATenthOfItsDeltaWithinTheRange) {
    // The step is delta / 10 taken off the position, so +120 moves to 88 and −120 to 112; results
    // clamp to 0 and to the 500 maximum.
    EXPECT_EQ(WheelScroll(100, 120, 500), 88);
    EXPECT_EQ(WheelScroll(100, -120, 500), 112);
    EXPECT_EQ(WheelScroll(5, 120, 500), 0);
    EXPECT_EQ(WheelScroll(495, -120, 500), 500);
}

TEST(CardGeometry, ChipsLineUpFiveApartAndCentred) {
    // Chips run left to right, 5 apart, and are centred in the 40-pixel height: (40 − 20) / 2 = 10
    // and (40 − 24) / 2 = 8, with the second chip starting at 60 + 5 = 65.
    EXPECT_EQ(ChipRects({QSize(60, 20), QSize(40, 24)}, 40),
              (std::vector<QRect>{QRect(0, 10, 60, 20), QRect(65, 8, 40, 24)}));
    // The cross is a 13-pixel square 2 in from the chip's right edge (65 + 40 − 2 − 13 = 90) and
    // centred vertically at 8 + (24 − 13) / 2 = 13.
    EXPECT_EQ(ChipCrossRect(QRect(65, 8, 40, 24)), QRect(65 + 40 - 2 - 13, 13, 13, 13));
}

// A status that does not fit beside the paging buttons gets a line of its own and keeps
// its start; only a text wider than that line is cut.
TEST(VirtualFileStatusLine, SizesToItsText) {
    const struct {
        int32_t TextWidth;
        bool OwnLine, Cut;
        QRect Rect;
        int32_t PanelHeight;
    } cases[] = {
        {100, false, false, QRect(823, 0, 100, 28), 28}, // beside the buttons, right-aligned
        {355, false, false, QRect(568, 0, 355, 28), 28}, // just fits
        {356, true, false, QRect(567, 24, 356, 20), 46}, // its own line, whole
        {2000, true, true, QRect(3, 24, 920, 20), 46},   // wider than the panel: cut
        {0, false, false, QRect(923, 0, 0, 28), 28},
    };
    // The right edge sits at 926 − 3 = 923, which leaves 923 − 568 = 355 beside the buttons. A
    // 356-wide text moves to its own line at y 24, 20 high, and the panel grows from 28 to 46.
    // That line holds 923 − 3 = 920, and wider text is cut to it from x 3.
    for (const auto& c : cases) {
        const TStatusPlace place = StatusPlace(c.TextWidth, 926, 568);
        EXPECT_EQ(place.OwnLine, c.OwnLine) << c.TextWidth;
        EXPECT_EQ(place.Cut, c.Cut) << c.TextWidth;
        EXPECT_EQ(place.Rect, c.Rect) << c.TextWidth;
        EXPECT_EQ(place.PanelHeight, c.PanelHeight) << c.TextWidth;
    }
}
