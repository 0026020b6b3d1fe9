/*
 * Checks the filter and paging helpers of the virtual file view. Time-selector entries become
 * Unix-second bounds in the caller's zone, and card date text reads back in any locale. Filter
 * chips made from clicked items turn into query parameters, which take their place in a files
 * query. It also covers sort headers with their order parameters, and the paging bar and page
 * numbers after an answer is applied. Item and Answer build the layout items and page answers the
 * tests feed in.
 */
#include <gtest/gtest.h>

#include <QTimeZone>

#include "CloudTestSupport.h"
#include "cloud/VirtualFileFiltersUnit.h"
#include "console/ConsoleError.h"

using namespace cloud;

namespace {

// Returns Unix seconds for a UTC wall-clock time, so expected bounds can be written as UTC dates.
int64_t Utc(int y, int m, int d, int h, int min = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::UTC).toSecsSinceEpoch();
}

// A layout item of a row, with its formula.
TVirtualFileItem& Item(TVirtualFileRow& row, const char* formula, TVirtualFileItemType type = vfitLabel) {
    TVirtualFileItem* item = row.CreateItem();
    item->Formula = QString::fromUtf8(formula);
    item->ItemType = type;
    item->ItemLook = vfilFrameTag;
    return *item;
}

// Builds a page answer with the given totals and page number, with one file item per id from
// cloud_test::FileItem.
TVirtualFilesPage Answer(int32_t pageCount, int32_t itemCount, int32_t page, std::initializer_list<const char*> ids) {
    TVirtualFilesPage answer;
    answer.TotalPageCount = pageCount;
    answer.TotalItemCount = itemCount;
    answer.Page = page;
    for (const char* id : ids) answer.Items.append(cloud_test::FileItem(id));
    return answer;
}

} // namespace

TEST(VirtualFileFilters, TimeRangesAreLocalDaysInUnixSeconds) {
    const QTimeZone plusTwo(2 * 3600);
    // At +02:00 local midnight is 22:00 UTC the day before. Index 1 runs from 9 March 22:00 to 10
    // March 21:59:59 UTC. Index 2 ends exactly at the next midnight rather than a second before
    // it. Index 3 starts at midnight on 4 March, index 4 at midnight on 1 March, and indices 0 and
    // 7 carry no bounds.
    const QDateTime now(QDate(2024, 3, 10), QTime(15, 30), plusTwo); // a Sunday
    struct Case {
        int index;
        std::optional<int64_t> min, max;
    } cases[] = {
        {0, std::nullopt, std::nullopt},
        {1, Utc(2024, 3, 9, 22), Utc(2024, 3, 10, 21, 59, 59)},
        {2, Utc(2024, 3, 8, 22), Utc(2024, 3, 9, 22)},
        {3, Utc(2024, 3, 3, 22), Utc(2024, 3, 10, 21, 59, 59)},
        {4, Utc(2024, 2, 29, 22), Utc(2024, 3, 10, 21, 59, 59)},
        {7, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const TTimeRange range = TimeRangeForIndex(c.index, now);
        // The entry's label text is streamed in, so a failure names the selector entry.
        EXPECT_EQ(range.Min, c.min) << TimeSelectorEntries().value(c.index).toStdString();
        EXPECT_EQ(range.Max, c.max) << TimeSelectorEntries().value(c.index).toStdString();
    }
}

TEST(VirtualFileFilters, EachBoundTakesTheOffsetOfItsOwnMoment) {
    const QTimeZone berlin("Europe/Berlin");
    // Without time zone data the named zone is invalid, and the test is skipped instead of
    // failing.
    if (!berlin.isValid()) GTEST_SKIP() << "no time zone data";
    // Clocks go forward at 02:00 on 2024-03-31.
    const QDateTime now(QDate(2024, 3, 31), QTime(20, 0), berlin);
    // Both bounds of index 2 fall before the 02:00 change, so each uses +01:00. 30 March 00:00 is
    // 29 March 23:00 UTC, and 31 March 00:00 is 30 March 23:00 UTC. The end of today is 23:59:59
    // at +02:00, which is 21:59:59 UTC.
    const TTimeRange yesterday = TimeRangeForIndex(2, now);
    EXPECT_EQ(yesterday.Min, Utc(2024, 3, 29, 23));
    EXPECT_EQ(yesterday.Max, Utc(2024, 3, 30, 23));
    EXPECT_EQ(TimeRangeForIndex(1, now).Max, Utc(2024, 3, 31, 21, 59, 59)) << "summer time in the evening";
}

TEST(VirtualFileFilters, CardDateTimesReadBackInEveryLocale) {
    const QDateTime moment(QDate(2024, 3, 10), QTime(13, 14, 15));
    for (const char* name : {"C", "en_US", "de_DE", "ja_JP", "ar_EG"}) {
        const QLocale locale{QString::fromLatin1(name)};
        const QString text = UserDateTimeText(moment, locale);
        // Text written by UserDateTimeText for a locale must parse back to the same moment with
        // ParseUserDateTime for that locale.
        EXPECT_EQ(ParseUserDateTime(text, locale), moment) << name << ": " << text.toStdString();
    }
    // Free text that fits no format gives an invalid QDateTime.
    EXPECT_FALSE(ParseUserDateTime(QStringLiteral("yesterday at noon"), QLocale::c()).isValid());
}

TEST(VirtualFileFilters, AChipPerTextAndTheClickedItemChangedForGood) {
    TVirtualFileViewer root;
    TVirtualFileRow& row = *root.CreateColumn()->CreateRow();
    TVirtualFileItem& tag = Item(row, "[Label1.Name]: [Label1.Value]");
    tag.Alignment = 2;
    TVirtualFileFilterChips chips;
    EXPECT_TRUE(chips.Add(tag, "env: prod", "env: prod", 15));
    // Add returns false and adds nothing when the same item and text come again.
    EXPECT_FALSE(chips.Add(tag, "env: prod", "env: prod", 15)) << "the same tag twice adds one chip";
    EXPECT_TRUE(chips.Add(tag, "env: test", "env: te...", 16));
    ASSERT_EQ(chips.Count(), 2);
    // Adding a chip also changes the clicked item itself: AutoSize turns on and Alignment goes
    // from 2 to 0.
    EXPECT_TRUE(tag.AutoSize);
    EXPECT_EQ(tag.Alignment, 0);
    // Both chips report height 16 although the first was added with 15, so a later Add's height
    // reaches chips already held.
    EXPECT_EQ(chips.Chip(0).Height, 16);
    EXPECT_EQ(chips.Chip(1).Height, 16);
    // Text and TruncatedText are stored separately, each as passed to Add.
    EXPECT_EQ(chips.Chip(1).TruncatedText, "env: te...");
    chips.Remove(0);
    // An index past the end is ignored, leaving the count at 1.
    chips.Remove(5);
    ASSERT_EQ(chips.Count(), 1);
    EXPECT_EQ(chips.Chip(0).Text, "env: test");
}

TEST(VirtualFileFilters, ChipsOutliveTheLayoutTheyCameFrom) {
    TVirtualFileFilterChips chips;
    {
        auto root = std::make_unique<TVirtualFileViewer>();
        TVirtualFileRow& row = *root->CreateColumn()->CreateRow();
        chips.Add(Item(row, "[Label1.Name]: [Label1.Value]"), "env: prod", "env: prod", 10);
    } // a new layout frees the old one
    // The chip still yields its parameters after the viewer that owned its item is destroyed. Its
    // Item can still be dereferenced, now with no data set.
    EXPECT_EQ(chips.Parameters(), (TQueryParameters{{"env", "prod"}}));
    EXPECT_EQ(chips.Chip(0).Item->DataSet(), nullptr);
}

TEST(VirtualFileFilters, ChipParametersByField) {
    const QDateTime local(QDate(2024, 3, 10), QTime(13, 14, 15));
    const QString seconds = QString::number(local.toSecsSinceEpoch());
    struct Case {
        const char* formula;
        QString text;
        TVirtualFileItemType type;
        TQueryParameters expected;
    } cases[] = {
        {"[Id]", "f1", vfitLabel, {{"id", "f1"}}},
        {"[appid]", "app 1", vfitEdit, {{"app-id", "app 1"}}},
        {"[Timestamp]", UserDateTimeText(local), vfitLabel, {{"min-timestamp", seconds}, {"max-timestamp", seconds}}},
        {"[ExpiresAt]", "2 days", vfitLabel, {}},
        {"[Label3.Name]=[Label3.Value]", "team=core", vfitLabel, {{"team", "core"}}},
        {"[Label2.Value]", "prod", vfitEdit, {{"", ""}}},
        {"[Other] and more", "x and more", vfitLabel, {}},
        {"no field", "no field", vfitLabel, {}},
    };
    // Field names map to parameters regardless of case: Id to id, appid to app-id, a timestamp
    // parsed from its date text to equal min and max seconds, and a label name-value formula to
    // one pair named by the label. ExpiresAt, unknown fields and formulas with no field yield
    // nothing, and a lone label value yields an empty pair.
    for (Case& c : cases) {
        TVirtualFileViewer root;
        TVirtualFileFilterChips chips;
        chips.Add(Item(*root.CreateColumn()->CreateRow(), c.formula, c.type), c.text, c.text, 10);
        EXPECT_EQ(chips.Parameters(), c.expected) << c.formula;
    }
}

TEST(VirtualFileFilters, ATimestampChipThatDoesNotParseStopsTheQuery) {
    TVirtualFileViewer root;
    TVirtualFileFilterChips chips;
    chips.Add(Item(*root.CreateColumn()->CreateRow(), "[Timestamp]"), "not a time", "not a time", 10);
    // An unparseable timestamp chip makes Parameters throw EConsoleError.
    EXPECT_THROW(chips.Parameters(), console::EConsoleError);
}

TEST(VirtualFileFilters, LabelChipsGoAfterTheSelectors) {
    TVirtualFileViewer root;
    TVirtualFileRow& row = *root.CreateColumn()->CreateRow();
    TVirtualFileFilterChips chips;
    chips.Add(Item(row, "[Label1.Name]: [Label1.Value]"), "env: prod", "", 10);
    chips.Add(Item(row, "[Label3.Name]: [Label3.Value]"), "team: core", "", 10);
    TVirtualFilesQuery query;
    query.AppId = "app";
    query.MinTimestamp = 1;
    query.MaxTimestamp = 2;
    query.ChipParameters = chips.Parameters();
    // The query yields seven pairs with max-timestamp at index 4. The chip pairs follow in the
    // order the chips were added, even though the truncated text passed for each was empty.
    const TQueryParameters parameters = VirtualFilesParameters(query);
    ASSERT_EQ(parameters.size(), 7);
    EXPECT_EQ(parameters[4], (QPair<QString, QString>{"max-timestamp", "2"}));
    EXPECT_EQ(parameters[5], (QPair<QString, QString>{"env", "prod"}));
    EXPECT_EQ(parameters[6], (QPair<QString, QString>{"team", "core"}));
}

TEST(VirtualFileFilters, ResetActsOnlyWhenSomethingFilters) {
    struct Case {
        int appId, time, chips;
        bool acts;
    } cases[] = {{0, 0, 0, false}, {1, 0, 0, true}, {0, 2, 0, true}, {0, 0, 1, true}, {-1, -1, 0, false}};
    // In these cases ResetChangesFilters is true when any of the app, time or chip values is above
    // zero; 0 and −1 both count as no filter.
    for (const Case& c : cases) EXPECT_EQ(ResetChangesFilters(c.appId, c.time, c.chips), c.acts);
}

TEST(VirtualFileFilters, SortHeadersAndTheirOrders) {
    // The shipped layout has three columns, and with headers off each contributes one DESC. With
    // headers on, only items returned by SortHeaderItems count, and in this layout that is the
    // Timestamp item alone.
    const auto layout = LoadConfig(resource, QString(), nullptr);
    TVirtualFileViewer& root = *layout.Root;
    EXPECT_EQ(OrderParameters(root, false), QStringList({"DESC", "DESC", "DESC"})) << "one per column before headers";
    ASSERT_EQ(SortHeaderItems(*root.GetColumn(1)).size(), 1u);
    EXPECT_EQ(OrderParameters(root, true), QStringList({"DESC"})) << "only the Timestamp header sorts";

    // A second sorted item in the first row; an unnamed or unsorted one gets no header.
    TVirtualFileRow& first = *root.GetColumn(0)->GetRow(0);
    // Setting ascending on the first item of column 0 puts its ASC ahead of the Timestamp DESC.
    // The added item with no field gets no header and no order entry.
    first.GetItem(0)->SortDirection = sdAsc;
    Item(first, "no field").SortDirection = sdDesc;
    EXPECT_EQ(OrderParameters(root, true), QStringList({"ASC", "DESC"}));

    TSortDirection direction = sdUndefined;
    QStringList clicks;
    // NextSortDirection goes from undefined to ascending, then alternates between descending and
    // ascending without going back to undefined.
    for (int i = 0; i < 3; ++i) {
        direction = NextSortDirection(direction);
        clicks << (direction == sdAsc ? "ASC" : direction == sdDesc ? "DESC" : "none");
    }
    EXPECT_EQ(clicks, QStringList({"ASC", "DESC", "ASC"}));
}

TEST(VirtualFilePaging, BarTextsAndButtons) {
    TVirtualFileViewer root;
    root.PageSize = 8;
    // With one page holding one file, every paging button is off and the count text is singular.
    ApplyVirtualFilesPage(root, Answer(1, 1, 1, {"a"}));
    TPagingBar bar = PagingBar(root);
    EXPECT_EQ(bar.FileCount, "1 file found");
    EXPECT_EQ(bar.CurrentPage, "1 of 1");
    EXPECT_FALSE(bar.FirstEnabled || bar.PriorEnabled || bar.NextEnabled || bar.LastEnabled);

    ApplyVirtualFilesPage(root, Answer(3, 19, 2, {"a", "b", "c"}));
    bar = PagingBar(root);
    EXPECT_EQ(bar.FileCount, "19 files found");
    EXPECT_EQ(bar.CurrentPage, "2 of 3");
    EXPECT_TRUE(bar.FirstEnabled && bar.PriorEnabled && bar.NextEnabled && bar.LastEnabled);
    QStringList rows;
    // Row numbers are absolute: page 2 with page size 8 starts at (2 − 1)·8 + 1 = 9. The loop
    // reads from the current record until Next returns false.
    for (bool more = root.DataSet().RecNo() >= 0; more; more = root.DataSet().Next())
        rows << root.DataSet().FieldText("RowId");
    EXPECT_EQ(rows, QStringList({"9", "10", "11"}));
}

TEST(VirtualFilePaging, PageNumbersOfAHostileAnswerStayInRange) {
    TVirtualFileViewer root;
    root.PageSize = 1000;
    TVirtualFilesPage page = Answer(5, 1, INT32_MIN, {"a"});
    // A page number of INT32_MIN is clamped to 1, and INT32_MAX to the page count 5. The first row
    // number read back is the extreme value itself.
    ApplyVirtualFilesPage(root, page);
    EXPECT_EQ(root.CurrentPageNumber(), 1);
    EXPECT_EQ(root.DataSet().FieldText("RowId"), QString::number(INT32_MIN));
    page.Page = INT32_MAX;
    ApplyVirtualFilesPage(root, page);
    EXPECT_EQ(root.CurrentPageNumber(), 5);
    EXPECT_EQ(root.DataSet().FieldText("RowId"), QString::number(INT32_MAX));
}
