#include "console/HistoryUnit.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "console/ViewUnit.h"

namespace {

using namespace console;

// Views A to P and a navigation whose activations are recorded like the window's tab
// changes: each activation reports the change back.
class ViewHistory : public ::testing::Test {
protected:
    ViewHistory() {
        for (auto& view : FViews)
            view = std::make_unique<TView>();
        FNav.SetOnActivateView([this](TView* view) { Show(view); });
        FNav.SetPreviousView(V('A'));
        FActive = V('A');
        FNav.FirstActivation();
    }
    TView* V(char name) { return FViews[static_cast<size_t>(name - 'A')].get(); }
    void Show(TView* view) {
        FActive = view;
        FNav.ActiveViewChanged(view);
    }
    char Active() const {
        for (size_t i = 0; i < FViews.size(); ++i)
            if (FViews[i].get() == FActive)
                return static_cast<char>('A' + i);
        return '?';
    }

    std::array<std::unique_ptr<TView>, 16> FViews;
    TViewNavigation FNav;
    TView* FActive = nullptr;
};

TEST_F(ViewHistory, BackTwiceThenForwardAndANewVisitDropsTheForwardPart) {
    Show(V('B'));
    Show(V('C'));
    FNav.Backward(FActive);
    EXPECT_EQ(Active(), 'B');
    FNav.Backward(FActive);
    EXPECT_EQ(Active(), 'A');
    EXPECT_FALSE(FNav.CanGoBackward());
    FNav.Forward();
    EXPECT_EQ(Active(), 'B');
    Show(V('D'));
    EXPECT_FALSE(FNav.CanGoForward());
    // What is left: A, then B; D is the present.
    FNav.Backward(FActive);
    EXPECT_EQ(Active(), 'B');
    FNav.Backward(FActive);
    EXPECT_EQ(Active(), 'A');
    EXPECT_FALSE(FNav.CanGoBackward());
}

TEST_F(ViewHistory, ForwardToThePresentDoesNotStoreItTwice) {
    Show(V('B'));
    Show(V('C'));
    FNav.Backward(FActive);
    FNav.Backward(FActive);
    FNav.Forward();
    FNav.Forward();
    EXPECT_EQ(Active(), 'C');
    EXPECT_FALSE(FNav.CanGoForward());
    EXPECT_EQ(FNav.History().GetCount(), 2);
    EXPECT_EQ(FNav.History().Index(), 2);
    EXPECT_TRUE(FNav.CanGoBackward());
}

TEST_F(ViewHistory, KeepsTheFifteenMostRecentViews) {
    for (char c = 'B'; c <= 'P'; ++c)
        Show(V(c));
    Show(V('A')); // sixteen changes: A to O were the previous views
    ASSERT_EQ(FNav.History().GetCount(), kViewHistoryCapacity);
    EXPECT_EQ(FNav.History().GetView(0), V('B'));
    EXPECT_EQ(FNav.History().GetView(14), V('P'));
}

TEST_F(ViewHistory, NothingIsRecordedBeforeTheFirstActivationNorDuringAPause) {
    TViewNavigation fresh;
    fresh.SetPreviousView(V('A'));
    fresh.ActiveViewChanged(V('B'));
    EXPECT_FALSE(fresh.CanBrowse());
    EXPECT_EQ(fresh.PreviousView(), V('B'));

    FNav.BeginRecordingPause();
    Show(V('B'));
    FNav.EndRecordingPause();
    EXPECT_FALSE(FNav.CanBrowse());
    Show(V('C'));
    EXPECT_EQ(FNav.History().GetView(0), V('B'));
}

TEST_F(ViewHistory, DeletingAViewInTheHistoryClearsIt) {
    Show(V('B'));
    Show(V('C'));
    FNav.BeforeDeleteView(*V('A'));
    Show(V('B')); // the manager activates another view meanwhile: not a visit
    FNav.AfterDeleteView(FActive);
    EXPECT_FALSE(FNav.CanGoBackward());
    EXPECT_FALSE(FNav.CanGoForward());
    Show(V('D'));
    EXPECT_EQ(FNav.History().GetCount(), 1);
    EXPECT_EQ(FNav.History().GetView(0), V('B'));
}

TEST_F(ViewHistory, DeletingTheActiveViewNeverRecordsIt) {
    Show(V('B'));
    // B is active and not in the history; deleting it activates A, the only entry.
    FNav.BeforeDeleteView(*V('B'));
    Show(V('A'));
    FNav.AfterDeleteView(FActive);
    // The history would now lead from A back to A: it is cleared.
    EXPECT_FALSE(FNav.CanBrowse());
    Show(V('C'));
    EXPECT_EQ(FNav.History().GetView(0), V('A'));
}

TEST(HistoryList, EdgesOfTheList) {
    TView a, b;
    THistory history(15);
    history.Add(nullptr);
    history.Append(nullptr);
    EXPECT_EQ(history.GetCount(), 0);
    history.GoBack();
    EXPECT_EQ(history.Index(), 0);
    history.Trim();
    EXPECT_EQ(history.Index(), 0);
    history.Add(&a);
    history.Append(&b);
    EXPECT_EQ(history.Index(), 1); // Append leaves Index
    EXPECT_EQ(history.GetCurrentView(), &b);
    history.GoForward();
    history.GoForward();
    EXPECT_EQ(history.Index(), 2);
    EXPECT_EQ(history.GetCurrentView(), nullptr);
    history.Trim();
    EXPECT_EQ(history.Index(), 1);
    EXPECT_TRUE(history.Contains(&a));
    EXPECT_FALSE(history.Contains(&b));
}

} // namespace

namespace {

using namespace console;

class BrowseHistory : public ViewHistory {
protected:
    std::string List() {
        int current = -1;
        std::string names;
        for (TView* view : FNav.BrowseList(FActive, current))
            for (size_t i = 0; i < FViews.size(); ++i)
                if (FViews[i].get() == view)
                    names += static_cast<char>('A' + i);
        return names + ":" + std::to_string(current);
    }
};

TEST_F(BrowseHistory, ListsTheVisitedViewsWithTheActiveOneAtThePresent) {
    Show(V('B'));
    Show(V('C'));
    EXPECT_EQ(List(), "ABC:2");
    FNav.Backward(FActive);
    EXPECT_EQ(List(), "ABC:1");
}

TEST_F(BrowseHistory, ChoosingAnEntryActivatesItAndKeepsThePresentOnce) {
    Show(V('B'));
    Show(V('C'));
    FNav.Browse(0, FActive);
    EXPECT_EQ(Active(), 'A');
    EXPECT_EQ(List(), "ABC:0");
    // The last entry is the present again: not stored twice.
    FNav.Browse(2, FActive);
    EXPECT_EQ(Active(), 'C');
    EXPECT_EQ(List(), "ABC:2");
    EXPECT_FALSE(FNav.CanGoForward());
    // The current row and rows out of range change nothing.
    FNav.Browse(2, FActive);
    FNav.Browse(7, FActive);
    EXPECT_EQ(List(), "ABC:2");
}

} // namespace
