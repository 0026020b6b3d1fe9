/*
 * Checks the grid side of the virtual file view. A data set's cloned cursor shares its records but
 * keeps its own position, and it is cloned again after each refill. It also checks how many whole
 * card rows fit a height, absolute row numbers by page, and a grid cell that shows one field of
 * the current record.
 */
#include <gtest/gtest.h>

#include "CloudTestSupport.h"
#include "cloud/VirtualFileGridUnit.h"

using namespace cloud;

namespace {

QJsonArray Page(std::initializer_list<const char*> ids) {
    QJsonArray items;
    for (const char* id : ids) items.append(cloud_test::FileItem(id));
    return items;
}

} // namespace

TEST(VirtualFileDataSet, ClonedCursorSharesTheRecordsAndMovesAlone) {
    TVirtualFileDataSet data;
    EXPECT_EQ(data.DataSetFromAPI().RecNo(), -1) << "nothing loaded yet";
    data.RefreshDataSet(Page({"a", "b", "c"}), 1);
    TVirtualFileCursor& clone = data.DataSetFromAPI();
    ASSERT_EQ(clone.RecordCount(), 3);
    EXPECT_EQ(clone.RecNo(), 0);
    // Locate matches the field name "id" regardless of case and moves only the clone; the table
    // stays on a.
    ASSERT_TRUE(clone.Locate("id", "c"));
    EXPECT_EQ(clone.FieldText("Id"), "c");
    EXPECT_EQ(data.FieldText("Id"), "a") << "the table keeps its own position";
    ASSERT_TRUE(data.Next());
    // The clone stays on c, whose RowId is 3 because numbering starts at the 1 passed to
    // RefreshDataSet.
    EXPECT_EQ(clone.FieldText("RowId"), "3");

    data.RefreshDataSet(Page({"x"}), 9);
    ASSERT_EQ(data.DataSetFromAPI().RecordCount(), 1) << "cloned again after the refill";
    EXPECT_EQ(data.DataSetFromAPI().FieldText("Id"), "x");
    EXPECT_EQ(data.DataSetFromAPI().FieldText("RowId"), "9");
}

TEST(VirtualFileGrid, RowsThatFit) {
    struct Case {
        int32_t height, cardHeight, rows;
    } cases[] = {{400, 100, 4}, {399, 100, 3}, {99, 100, 0}, {400, 0, 0}, {400, -5, 0}, {-1, 100, 0}};
    // GridRowCount is the whole number of cards fitting the height, so 399 / 100 gives 3; a zero
    // or negative height or card height gives 0.
    for (const Case& c : cases) EXPECT_EQ(GridRowCount(c.height, c.cardHeight), c.rows) << c.height << "/" << c.cardHeight;
}

TEST(VirtualFileGrid, RowNumbersAreAbsoluteAndBlankBeyondTheItems) {
    TVirtualFileViewer root;
    root.PageSize = 8;
    root.SetItemCount(11);
    root.SetPageCount(2);
    root.SetCurrentPageNumber(2);
    struct Case {
        int32_t row;
        const char* text;
    } cases[] = {{1, "9"}, {3, "11"}, {4, ""}, {-8, ""}};
    // On page 2 with page size 8, grid row r shows 8 + r. Rows past the 11 items, or below 1, are
    // blank.
    for (const Case& c : cases) EXPECT_EQ(GridRowNumberText(root, c.row), c.text) << c.row;
    root.SetPageCount(0);
    root.SetCurrentPageNumber(1);
    EXPECT_EQ(GridRowNumberText(root, 1), "") << "page 0: no absolute row 1 - 8";
    root.SetItemCount(0);
    root.SetPageCount(1);
    root.SetCurrentPageNumber(1);
    EXPECT_EQ(GridRowNumberText(root, 1), "") << "no items";
}

TEST(VirtualFileGrid, CellShowsItsFieldOfTheCurrentRecord) {
    TVirtualFileDataSet data;
    TVirtualFileGridItemContainer cell;
    cell.SetCaption("unbound");
    cell.SetDataSource(&data);
    cell.SetDataField("appid");
    // With no record, or with an unknown field, the cell keeps the caption set earlier.
    EXPECT_EQ(cell.Caption(), "unbound") << "no record yet";
    data.RefreshDataSet(Page({"a", "b"}), 1);
    EXPECT_EQ(cell.Caption(), "app");
    cell.SetDataField("Id");
    data.Next();
    EXPECT_EQ(cell.Caption(), "b");
    cell.SetDataField("NoSuchField");
    EXPECT_EQ(cell.Caption(), "unbound");
}
