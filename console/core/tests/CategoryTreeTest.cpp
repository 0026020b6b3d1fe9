/*
 * Tests TCategoryTreeModel, the Qt item model over a tree of view categories, and the drop rules
 * it shares with CategoryDropAction and DropCategoryItem. The fixture builds the tree drawn below
 * and attaches the model to its root. It wraps the model in QAbstractItemModelTester, which fails
 * the test at once on any inconsistent model signal. Shown walks the model depth first and prints
 * each row indented by two spaces per level, so a whole tree is compared as one string. Tests
 * change the tree directly and check that the model followed, or run drags and drops through the
 * model's own mime data.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <memory>

#include "console/CategoryTreeUnit.h"
#include "console/PacketStoreUnit.h"
#include "console/ViewUnit.h"

namespace {

using namespace console;

// Views
//   Outer
//     Inner
//       v3
//     v2
//   Other
//   v1
//   v4 (auto view)
class CategoryTreeFixture : public ::testing::Test {
protected:
    // Categories and views are built and placed first, and the model is attached last, so it
    // starts from the finished tree.
    CategoryTreeFixture() {
        FRoot.SetName("Views");
        FRoot.SetGuid("ROOTCATEGORY");
        FOuter = &FRoot.Add("Outer");
        FInner = &FOuter->Add("Inner");
        FOther = &FRoot.Add("Other");
        FV1 = &FViews.Add("v1", vtNormal);
        FV2 = &FViews.Add("v2", vtNormal);
        FV3 = &FViews.Add("v3", vtNormal);
        FV4 = &FViews.Add("v4", vtAutoView);
        FRoot.AddView(FV1);
        FOuter->AddView(FV2);
        FInner->AddView(FV3);
        FRoot.AddView(FV4);
        FModel.SetRootCategory(&FRoot);
    }
    // Detaches the model from the root before any member is destroyed.
    ~CategoryTreeFixture() override { FModel.SetRootCategory(nullptr); }

    // The tree as text: one line per row, indented by depth.
    QString Shown(const QModelIndex& parent = {}, int depth = 0) const {
        QString text;
        // Recurses into each row's children before the next sibling, giving the depth-first order
        // the expected strings are written in.
        for (int r = 0; r < FModel.rowCount(parent); ++r) {
            const QModelIndex index = FModel.index(r, 0, parent);
            text += QString(depth * 2, QLatin1Char(' ')) + index.data().toString() + QLatin1Char('\n');
            text += Shown(index, depth + 1);
        }
        return text;
    }
    // An item holds either a category or a view, with the other pointer null; an item with both
    // null is empty.
    static TCategoryItem C(TViewCategory* c) { return {c, nullptr}; }
    static TCategoryItem V(TView* v) { return {nullptr, v}; }

    TPacketManager FPackets;
    TViewCategory FRoot;
    // Takes the addresses of FPackets and FRoot, so it must stay declared after them to be built
    // after them.
    TViewManager FViews{&FPackets, &FRoot};
    TCategoryTreeModel FModel;
    // Declared after FModel, so it is built after the model and destroyed before it.
    QAbstractItemModelTester FTester{&FModel, QAbstractItemModelTester::FailureReportingMode::Fatal};
    TViewCategory* FOuter;
    TViewCategory* FInner;
    TViewCategory* FOther;
    TView *FV1, *FV2, *FV3, *FV4;
};

TEST_F(CategoryTreeFixture, ShowsSubCategoriesBeforeViews) {
    EXPECT_EQ(Shown(), "Views\n  Outer\n    Inner\n      v3\n    v2\n  Other\n  v1\n  v4\n");
    // IndexOf and ItemOf undo each other, and a category's index has its parent category's index
    // as parent.
    EXPECT_EQ(FModel.ItemOf(FModel.IndexOf(V(FV3))), V(FV3));
    EXPECT_EQ(FModel.IndexOf(C(FInner)).parent(), FModel.IndexOf(C(FOuter)));
}

TEST_F(CategoryTreeFixture, FollowsAddRenameAndDeleteOfCategoriesAndViews) {
    // Each change is made on the tree or the view manager only; the model must show it without
    // being attached again.
    FOther->Add("Nested");
    FInner->SetName("Renamed");
    FV2->SetTitle("v2 again");
    TView& added = FViews.Add("new", vtNormal);
    FOther->AddView(&added);
    EXPECT_EQ(Shown(),
              "Views\n  Outer\n    Renamed\n      v3\n    v2 again\n  Other\n    Nested\n    new\n  v1\n  v4\n");

    FViews.DeleteView(FV3);
    FOuter->Delete(FOuter->IndexOf(FInner));
    FViews.DeleteView(&added);
    EXPECT_EQ(Shown(), "Views\n  Outer\n    v2 again\n  Other\n    Nested\n  v1\n  v4\n");
}

TEST_F(CategoryTreeFixture, ClearingTheProjectLeavesOnlyTheRoot) {
    // Clear(false) removes every view and sub-category but keeps the root row.
    FViews.Clear(false);
    EXPECT_EQ(Shown(), "Views\n");
    FModel.SetRootCategory(nullptr);
    EXPECT_EQ(FModel.rowCount(), 0);
    // Detached: the tree changes without the model.
    FRoot.Add("After");
    EXPECT_EQ(FModel.rowCount(), 0);
}

TEST_F(CategoryTreeFixture, PicturesByTypeAndTheOpenFolderOnlyWhileSelected) {
    // Reads the picture number the model gives for an item through ImageIndexRole.
    const auto image = [&](const TCategoryItem& item) {
        return FModel.IndexOf(item).data(TCategoryTreeModel::ImageIndexRole).toInt();
    };
    EXPECT_EQ(image(V(FV1)), ViewTypeImageIndex(vtNormal));
    EXPECT_EQ(image(V(FV4)), ViewTypeImageIndex(vtAutoView));
    EXPECT_EQ(image(C(FOuter)), TCategoryTreeModel::kFolderImage);
    // The open folder belongs to the selected category alone: its sub-category Inner keeps the
    // closed folder, and selecting a view closes Outer again.
    FModel.SetSelectedItem(FModel.IndexOf(C(FOuter)));
    EXPECT_EQ(image(C(FOuter)), TCategoryTreeModel::kFolderOpenImage);
    EXPECT_EQ(image(C(FInner)), TCategoryTreeModel::kFolderImage);
    FModel.SetSelectedItem(FModel.IndexOf(V(FV4)));
    EXPECT_EQ(image(C(FOuter)), TCategoryTreeModel::kFolderImage);
    // A persistent auto view takes the picture of a normal view.
    FV4->MakePersistent();
    EXPECT_EQ(image(V(FV4)), ViewTypeImageIndex(vtNormal));
}

// One row of the drop table: the expected result for dragging Source onto Target.
struct TDropCase {
    const char* Name;
    char Source; // r root, o outer, i inner, t other, 1..4 views, - none
    char Target;
    TCategoryDrop Expected;
};

// Each case names its source and target by the codes of TDropCase; a view may land in any category
// and on a view, a category only in a category outside its own subtree.
const TDropCase kDropCases[] = {
    {"root cannot be dragged", 'r', 't', cdNone},
    {"nothing dragged", '-', 't', cdNone},
    {"no target", 'o', '-', cdNone},
    {"category onto itself", 'o', 'o', cdNone},
    {"category into its own sub-category", 'o', 'i', cdNone},
    {"category onto a view in its subtree", 'o', '3', cdNone},
    {"category onto any view", 't', '1', cdNone},
    {"category into another category", 'i', 't', cdCategoryInto},
    {"category into the root", 'i', 'r', cdCategoryInto},
    {"view onto itself", '2', '2', cdNone},
    {"view into a category", '1', 'i', cdViewInto},
    {"view into its own category", '2', 'o', cdViewInto},
    {"view onto a view of another category", '3', '1', cdViewAtView},
    {"auto view onto a view", '4', '2', cdViewAtView},
};

class CategoryDropRules : public CategoryTreeFixture, public ::testing::WithParamInterface<TDropCase> {
protected:
    // Maps a code to its fixture item; any other code, including '-', gives an empty item.
    TCategoryItem Item(char c) {
        switch (c) {
        case 'r': return C(&FRoot);
        case 'o': return C(FOuter);
        case 'i': return C(FInner);
        case 't': return C(FOther);
        case '1': return V(FV1);
        case '2': return V(FV2);
        case '3': return V(FV3);
        case '4': return V(FV4);
        default: return {};
        }
    }
};

TEST_P(CategoryDropRules, DecidesAndTheModelAgrees) {
    const TDropCase& c = GetParam();
    const TCategoryItem source = Item(c.Source);
    const TCategoryItem target = Item(c.Target);
    EXPECT_EQ(CategoryDropAction(source, target, &FRoot), c.Expected);
    // The model's drag over says the same for a drag it started itself.
    if (!source.IsEmpty() && FModel.flags(FModel.IndexOf(source)) & Qt::ItemIsDragEnabled) {
        std::unique_ptr<QMimeData> data(FModel.mimeData({FModel.IndexOf(source)}));
        ASSERT_TRUE(data);
        // Row and column -1 mean the drop lands on the target item itself, not between its rows.
        EXPECT_EQ(FModel.canDropMimeData(data.get(), Qt::MoveAction, -1, -1, FModel.IndexOf(target)),
                  c.Expected != cdNone);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CategoryDropRules, ::testing::ValuesIn(kDropCases),
                         [](const auto& testCase) {
                             std::string name = testCase.param.Name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST_F(CategoryTreeFixture, DroppingMovesAsTheRulesSay) {
    // A view onto a view of another category lands right after it.
    EXPECT_TRUE(DropCategoryItem(V(FV3), V(FV1), &FRoot));
    EXPECT_EQ(FV3->Category(), &FRoot);
    EXPECT_EQ(FRoot.IndexOfView(FV3), FRoot.IndexOfView(FV1) + 1);
    // A view into a category becomes its first view, after its sub-categories.
    EXPECT_TRUE(DropCategoryItem(V(FV1), C(FOuter), &FRoot));
    EXPECT_EQ(FOuter->Views(0), FV1);
    // A category becomes the first sub-category of the target, with its views.
    EXPECT_TRUE(DropCategoryItem(C(FOther), C(FInner), &FRoot));
    // Other moves with its place in the root: the root keeps only Outer as sub-category, and v3
    // from the first drop sits after v1.
    EXPECT_EQ(&FInner->SubCategories(0), FOther);
    EXPECT_EQ(Shown(), "Views\n  Outer\n    Inner\n      Other\n    v1\n    v2\n  v3\n  v4\n");
    // Refused drops change nothing.
    EXPECT_FALSE(DropCategoryItem(C(FOuter), C(FOther), &FRoot));
    EXPECT_FALSE(DropCategoryItem(C(&FRoot), C(FOther), &FRoot));
    EXPECT_EQ(Shown(), "Views\n  Outer\n    Inner\n      Other\n    v1\n    v2\n  v3\n  v4\n");
}

TEST_F(CategoryTreeFixture, TakesOnlyItsOwnDrags) {
    TCategoryTreeModel other;
    other.SetRootCategory(&FRoot); // takes the root's event over; both show the same tree
    std::unique_ptr<QMimeData> foreign(other.mimeData({other.IndexOf(V(FV1))}));
    ASSERT_TRUE(foreign);
    const QModelIndex target = FModel.IndexOf(C(FOther));
    // Mime data made by another model is refused, even with the same type and the same tree.
    EXPECT_FALSE(FModel.canDropMimeData(foreign.get(), Qt::MoveAction, -1, -1, target));
    EXPECT_FALSE(FModel.dropMimeData(foreign.get(), Qt::MoveAction, -1, -1, target));

    QMimeData forged;
    forged.setData(TCategoryTreeModel::kMimeType, "anything");
    // Data with the right mime type that this model did not make is refused as well, and v1 stays
    // where it was.
    EXPECT_FALSE(FModel.dropMimeData(&forged, Qt::MoveAction, -1, -1, target));
    EXPECT_EQ(FV1->Category(), &FRoot);
    other.SetRootCategory(nullptr);
    // The other model took over the root's event, so FModel attaches again to follow the tree.
    FModel.SetRootCategory(&FRoot);

    // Its own drag drops once; a view deleted meanwhile is not dropped.
    std::unique_ptr<QMimeData> own(FModel.mimeData({FModel.IndexOf(V(FV1))}));
    TCategoryItem dropped;
    FModel.SetOnDropped([&](const TCategoryItem& item) { dropped = item; });
    // The drop moves v1 and reports the moved item to the callback set by SetOnDropped.
    EXPECT_TRUE(FModel.dropMimeData(own.get(), Qt::MoveAction, -1, -1, FModel.IndexOf(C(FOther))));
    EXPECT_EQ(FV1->Category(), FOther);
    EXPECT_EQ(dropped, V(FV1));
    // The same data cannot drop a second time.
    EXPECT_FALSE(FModel.dropMimeData(own.get(), Qt::MoveAction, -1, -1, FModel.IndexOf(C(FOuter))));

    std::unique_ptr<QMimeData> gone(FModel.mimeData({FModel.IndexOf(V(FV2))}));
    // The view is deleted between the drag and the drop, so its data no longer names a view that
    // can be moved.
    FViews.DeleteView(FV2);
    EXPECT_FALSE(FModel.dropMimeData(gone.get(), Qt::MoveAction, -1, -1, FModel.IndexOf(C(FOther))));
}

} // namespace

namespace {

TEST_F(CategoryTreeFixture, DeletingACategoryTakesItsViewsAndSubCategoriesDepthFirst) {
    // Outer holds v2 and (in Inner) v3: two of the three normal views.
    EXPECT_EQ(NormalViewCountBelow(*FOuter), 2);
    // Two of the three normal views are not the last ones, so Outer may go.
    EXPECT_FALSE(CategoryHoldsLastNormalViews(*FOuter, FViews.NormalViewCount()));
    // The same order as the commands: next sibling, else previous sibling, else parent.
    EXPECT_EQ(CategoryToFocusAfterDelete(*FOuter), FOther);
    EXPECT_EQ(CategoryToFocusAfterDelete(*FOther), FOuter);
    EXPECT_EQ(CategoryToFocusAfterDelete(*FInner), FOuter);
    // Removes Outer, Inner, v2 and v3, depth first.
    DeleteCategoryWithViews(*FOuter, FViews);
    EXPECT_EQ(FViews.Count(), 2); // v1 and the auto view
    EXPECT_EQ(Shown(), "Views\n  Other\n  v1\n  v4\n");
}

TEST_F(CategoryTreeFixture, TheCategoryWithTheLastNormalViewsCannotGo) {
    // Set up: v4 moves into Auto only and v1 into Other, then v2 and v3 are deleted, leaving v1 as
    // the only normal view.
    TViewCategory& autoOnly = FRoot.Add("Auto only");
    autoOnly.AddView(FV4);
    FOther->AddView(FV1);
    FViews.DeleteView(FV2);
    FViews.DeleteView(FV3);
    // Other now holds the only normal view; a category of auto views only may go.
    EXPECT_TRUE(CategoryHoldsLastNormalViews(*FOther, FViews.NormalViewCount()));
    EXPECT_FALSE(CategoryHoldsLastNormalViews(autoOnly, FViews.NormalViewCount()));
    // Inner is empty by now, so it holds none of the normal views.
    EXPECT_FALSE(CategoryHoldsLastNormalViews(*FInner, FViews.NormalViewCount()));
}

} // namespace
