/*
 * Tests the helpers used when a view category is deleted: which category takes the selection next,
 * how many normal views a subtree holds, whether deleting it would remove the last normal view,
 * and the deletion itself. Each test builds its own project, so no state carries over.
 */
#include "console/CategoryCommandsUnit.h"

#include <gtest/gtest.h>

#include "console/ProjectUnit.h"
#include "console/ViewUnit.h"

namespace {

using namespace console;

TEST(CategoryCommands, TheNextSiblingTakesTheSelectionBeforeThePreviousAndTheParent) {
    TProject project;
    TViewCategory& root = *project.RootCategory();
    TViewCategory& a = root.Add("A");
    TViewCategory& b = root.Add("B");
    TViewCategory& c = root.Add("C");
    TViewCategory& only = b.Add("Only");
    // Trace: a next sibling wins (A to B, B to C), the last child falls back to its previous
    // sibling (C to B), and an only child falls back to its parent (Only to B); the root has no
    // successor.
    EXPECT_EQ(CategoryAfterDelete(a), &b);
    EXPECT_EQ(CategoryAfterDelete(b), &c);
    EXPECT_EQ(CategoryAfterDelete(c), &b);
    EXPECT_EQ(CategoryAfterDelete(only), &b);
    EXPECT_EQ(CategoryAfterDelete(root), nullptr);
}

TEST(CategoryCommands, NormalViewsAreCountedThroughTheWholeTree) {
    TProject project;
    TViewManager& views = *project.ViewManager();
    TViewCategory& root = *project.RootCategory();
    TViewCategory& top = root.Add("Top");
    TViewCategory& sub = top.Add("Sub");
    TViewCategory& autos = root.Add("Autos");
    root.AddView(&views.Add("Root view", vtNormal));
    sub.AddView(&views.Add("Deep view", vtNormal));
    autos.AddView(&views.Add("Auto", vtAutoView));
    // Only vtNormal views count, found through every sub-category: Top holds one, in Sub, while
    // the auto view under Autos never counts.
    EXPECT_EQ(NormalViewCountInTree(top), 1);
    EXPECT_FALSE(DeletesLastNormalView(top, views)); // the root keeps one
    EXPECT_FALSE(DeletesLastNormalView(autos, views)); // auto views only
    EXPECT_TRUE(DeletesLastNormalView(root, views));

    // Removes Top with Sub and the view in Sub, leaving the root with Autos, the root's own view
    // and the auto view.
    DeleteCategoryTree(project, top);
    EXPECT_EQ(root.Count(), 1);
    EXPECT_EQ(views.Count(), 2);
    EXPECT_EQ(views.NormalViewCount(), 1);
    // Called on the root, the root and both remaining views stay in place.
    DeleteCategoryTree(project, root); // the root stays
    EXPECT_EQ(views.Count(), 2);
}

} // namespace
