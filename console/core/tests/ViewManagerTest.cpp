/*
 * Tests the view manager and the category tree: the exact saved stream, round trips that keep
 * nesting and view order, and version 1 input. It also covers the rejection of damaged streams,
 * GUID lookup, deleting categories and views, shared column widths and the cleanup after deleting
 * an auto-made view. The fixture owns a packet manager, a root category and a view manager bound
 * to both, and SavedViews serialises the whole manager.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ViewTestSupport.h"
#include "console/AutoViewRuleUnit.h"
#include "console/ViewUnit.h"

namespace {

using namespace console;
using namespace views_test;
using testing_support::Bytes;

class ViewManagerFixture : public ::testing::Test {
protected:
    ViewManagerFixture() {
        // A fixed name and GUID keep the saved bytes and the root lookup predictable.
        FRoot.SetName("Views");
        FRoot.SetGuid("ROOTCATEGORY");
    }
    QByteArray SavedViews() {
        return Saved([&](TViewStreamWriter& w) { FViews.SaveToStream(w); });
    }
    TPacketManager FPackets;
    TViewCategory FRoot;
    TViewManager FViews{&FPackets, &FRoot};
};

TEST_F(ViewManagerFixture, SavesOnlyNormalViewsAndTheirPositions) {
    TView& first = FViews.Add("one", vtNormal);
    TView& autoView = FViews.Add("auto", vtAutoView);
    TView& second = FViews.Add("two", vtNormal);
    TViewCategory& sub = FRoot.Add("Sub");
    sub.AddView(&second);
    sub.AddView(&autoView);
    FRoot.AddView(&first);
    TViewCategory& volatileOnly = FRoot.Add("OnlyVolatile");
    volatileOnly.AddView(&autoView);

    // The stream holds the view count and each normal view's own bytes, then the root's
    // sub-category count. Each category gives a length-prefixed name and GUID, its sub-category
    // count, its view count and the view positions, and the root's view list comes last. The auto
    // view is left out, so "two" sits at position 1 and OnlyVolatile lists no view.
    Bytes expected;
    const QByteArray one = Saved([&](TViewStreamWriter& w) { first.SaveToStream(w); });
    const QByteArray two = Saved([&](TViewStreamWriter& w) { second.SaveToStream(w); });
    expected.I32(2).Append(one).Append(two);
    expected.I32(2);
    expected.I32(3).Str("Sub").I32(int32_t(sub.Guid().size())).Str(sub.Guid().toStdString());
    expected.I32(0).I32(1).I32(1); // no sub-categories, one normal view at position 1
    expected.I32(12).Str("OnlyVolatile").I32(int32_t(volatileOnly.Guid().size())).Str(volatileOnly.Guid().toStdString());
    expected.I32(0).I32(0);
    expected.I32(1).I32(0); // the root lists view 0
    EXPECT_EQ(SavedViews(), expected.Data());
}

TEST_F(ViewManagerFixture, RoundTripKeepsOrderCategoriesAndSiblings) {
    Store(FPackets, MakeEntry(ltMessage, "alpha"));
    Store(FPackets, MakeEntry(ltMessage, "beta"));
    TView& a = FViews.Add("a", vtNormal);
    TView& b = FViews.Add("b", vtNormal);
    TView& c = FViews.Add("c", vtNormal);
    c.Rules().SetFilterTitle(true);
    c.Rules().SetTitle("bet");
    TViewCategory& left = FRoot.Add("Left");
    TViewCategory& inner = left.Add("Inner");
    TViewCategory& right = FRoot.Add("Right");
    left.AddView(&a);
    right.AddView(&b);
    inner.AddView(&c);
    // c moves behind b in another category.
    inner.MoveViewTo(&c, &right, &b);
    const QByteArray bytes = SavedViews();

    TPacketManager packets;
    Store(packets, MakeEntry(ltMessage, "alpha"));
    Store(packets, MakeEntry(ltMessage, "beta"));
    TViewCategory root;
    TViewManager loaded(&packets, &root);
    TViewStreamReader reader(bytes);
    // The version 2 load must consume every byte. Because of its title filter "bet", c keeps only
    // one of the two stored entries after the reload.
    loaded.LoadFromStream(reader, 2);
    EXPECT_EQ(reader.Left(), 0);
    ASSERT_EQ(loaded.Count(), 3);
    ASSERT_EQ(root.Count(), 2);
    EXPECT_EQ(root.SubCategories(0).Name(), "Left");
    EXPECT_EQ(root.SubCategories(0).Guid(), left.Guid());
    EXPECT_EQ(root.SubCategories(0).SubCategories(0).Name(), "Inner");
    const TViewCategory& loadedRight = root.SubCategories(1);
    ASSERT_EQ(loadedRight.ViewCount(), 2);
    EXPECT_EQ(loadedRight.Views(0)->Title(), "b");
    EXPECT_EQ(loadedRight.Views(1)->Title(), "c");
    EXPECT_EQ(loadedRight.Views(1)->LogEntryCount(), 1); // reloaded with its rules
    // Saving the loaded manager gives the same bytes, so the GUIDs, order and rules survived.
    EXPECT_EQ(SavedViews(), Saved([&](TViewStreamWriter& w) { loaded.SaveToStream(w); }));
}

TEST_F(ViewManagerFixture, Version1StreamWithAnsiTitles) {
    // One view titled in Windows-1252, default rules of version 1, no markers; the root
    // lists it.
    Bytes b;
    // The stream holds one view with a 5-byte ANSI title, the version 1 rule fields, and then a
    // root with no categories that lists view 0.
    b.I32(1);
    b.I32(5).Str("Caf\xe9s");
    b.Raw({0, 0, 0, 0, 0}).I32(0).I32(0).I32(0).I32(0).I32(0).Raw({0, 0, 0, 1}).I32(0);
    b.I32(0).I32(1).I32(0);
    TViewStreamReader reader(b.Data());
    FViews.LoadFromStream(reader, 1);
    ASSERT_EQ(FViews.Count(), 1);
    EXPECT_EQ(FViews.Views(0).Title(), QString::fromUtf8("Cafés"));
    EXPECT_FALSE(FViews.Views(0).HasMarkers() && FViews.Views(0).Markers().Count() > 0);
    EXPECT_EQ(FViews.Views(0).Category(), &FRoot);
}

TEST_F(ViewManagerFixture, DamagedStreamsChangeNothing) {
    TView& kept = FViews.Add("kept", vtNormal);
    FRoot.AddView(&kept);
    TViewCategory& sub = FRoot.Add("Sub");
    TView& other = FViews.Add("other", vtNormal);
    sub.AddView(&other);
    const QByteArray good = SavedViews();
    // Every prefix of a valid stream must throw and leave the two views and the root's one
    // sub-category as they were.
    for (qsizetype cut = 0; cut < good.size(); ++cut) {
        const QByteArray part = good.left(cut);
        TViewStreamReader reader(part);
        EXPECT_THROW(FViews.LoadFromStream(reader, 2), EViewStreamError) << cut;
        EXPECT_EQ(FViews.Count(), 2);
        EXPECT_EQ(FRoot.Count(), 1);
    }
    Bytes badPosition;
    badPosition.I32(0).I32(0).I32(1).I32(0); // the root lists view 0 of none
    TViewStreamReader reader(badPosition.Data());
    EXPECT_THROW(FViews.LoadFromStream(reader, 2), EViewStreamError);
    Bytes deep;
    // The stream nests 300 levels, each declaring one sub-category with an empty name and GUID,
    // and it has to be rejected.
    for (int i = 0; i < 300; ++i)
        deep.I32(1).I32(0).I32(0);
    TViewStreamReader deepReader(deep.Data());
    EXPECT_THROW(FViews.LoadFromStream(deepReader, 2), EViewStreamError);
    EXPECT_EQ(FViews.Count(), 2);
}

TEST_F(ViewManagerFixture, GuidToCategory) {
    TViewCategory& sub = FRoot.Add("Sub");
    TViewCategory& inner = sub.Add("Inner");
    EXPECT_EQ(TViewCategory::GuidToCategory(inner.Guid(), &FRoot), &inner);
    // An unknown GUID falls back to the root that was passed in.
    EXPECT_EQ(TViewCategory::GuidToCategory("{unknown}", &FRoot), &FRoot);
    EXPECT_EQ(TViewCategory::GuidToCategory("ROOTCATEGORY", &FRoot), &FRoot);
}

TEST_F(ViewManagerFixture, DeletingACategoryLeavesItsViewsWithoutOne) {
    TViewCategory& sub = FRoot.Add("Sub");
    TView& view = FViews.Add("v", vtNormal);
    sub.AddView(&view);
    TViewCategory* deleted = nullptr;
    FRoot.SetOnDelete([&](TViewCategory& c) { deleted = &c; });
    // Deleting the sub-category fires the root's delete callback and clears the view's category.
    // The view stays in the manager until it is deleted separately.
    FRoot.Delete(0);
    EXPECT_NE(deleted, nullptr);
    EXPECT_EQ(view.Category(), nullptr);
    FViews.DeleteView(&view);
    EXPECT_EQ(FViews.Count(), 0);
}

TEST_F(ViewManagerFixture, ColumnWidthsAreShared) {
    TView& first = FViews.Add("a", vtNormal);
    TView& second = FViews.Add("b", vtNormal);
    // The width is kept in the manager, so every view sees it, including views added later.
    second.UserResizedColumn(vcSession, 222);
    EXPECT_EQ(first.ColumnWidth(vcSession), 222);
    EXPECT_EQ(FViews.GetColumnWidth(vcSession), 222);
    TView& later = FViews.Add("c", vtNormal);
    EXPECT_EQ(later.ColumnWidth(vcSession), 222);
    first.SetScaleFactor(2.0);
    FViews.SetColumnWidth(vcThreadId, 301, false);
    EXPECT_EQ(FViews.GetColumnWidth(vcThreadId), 150); // 150.5 to the even neighbour
    FViews.SetShowID(true);
    EXPECT_TRUE(later.ColumnVisible(vcID));
    // Turning on the ID column shows it in existing views with a width of 100.
    EXPECT_EQ(later.ColumnWidth(vcID), 100);
}

TEST_F(ViewManagerFixture, TryGetAndDeleteOutsideTheList) {
    FViews.Add("a", vtNormal);
    // Out-of-range indices return null, and Delete ignores them.
    EXPECT_EQ(FViews.TryGet(-1), nullptr);
    EXPECT_EQ(FViews.TryGet(1), nullptr);
    FViews.Delete(5);
    EXPECT_EQ(FViews.Count(), 1);
}

TEST_F(ViewManagerFixture, DeletingAViewWithBookmarksSelectionAndATriggerLeavesNoDanglingPointer) {
    // The rule makes one view for session A from three entries. Markers, a selection, a bookmark
    // and the active view all point at it before it is deleted.
    TAutoViewRuleManager rules(&FViews, &FRoot);
    rules.SetEnabled(true);
    TAutoViewRule& rule = rules.Add("sessions");
    rule.SetViewTitles("S %session%");
    rule.SetTriggerType(trSession);
    TEntryFields fields;
    fields.Session = "A";
    TView* activeSeen = nullptr;
    FViews.SetOnActiveViewChange([&](TView* v) { activeSeen = v; });
    for (int i = 0; i < 3; ++i) {
        TLogEntry& entry = Store(FPackets, MakeEntry(fields));
        FViews.NewLogEntry(entry);
        rules.NewLogEntry(entry);
    }
    ASSERT_EQ(FViews.Count(), 1);
    TView& made = FViews.Views(0);
    made.Markers().Add("all").SetColor(7);
    made.ReloadAll();
    made.SelectOnly(1);
    made.ToggleBookmark(4);
    FViews.SetActiveView(&made);
    FViews.DeleteView(&made);
    // After the deletion, no view is active, the callback reported null, the rule holds no trigger
    // and the first entry lost its marker color.
    EXPECT_EQ(FViews.ActiveView(), nullptr);
    EXPECT_EQ(activeSeen, nullptr);
    EXPECT_EQ(rule.UsedTriggerCount(), 0);
    EXPECT_EQ(static_cast<TLogEntry*>(FPackets.Packets(0))->ColorCount(), 0);
    // The value makes a view again; the rule never touches the deleted one.
    TLogEntry& entry = Store(FPackets, MakeEntry(fields));
    FViews.NewLogEntry(entry);
    rules.NewLogEntry(entry);
    ASSERT_EQ(FViews.Count(), 1);
    // The new view picks up all four stored entries.
    EXPECT_EQ(FViews.Views(0).LogEntryCount(), 4);
    // Deleting the rule unlinks its views, which then die without calling back.
    rules.Delete(0);
    // Clear(false) then removes the remaining view.
    FViews.Clear(false);
    EXPECT_EQ(FViews.Count(), 0);
}

} // namespace
