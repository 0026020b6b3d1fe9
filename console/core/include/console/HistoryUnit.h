// The main window's back/forward list of visited views, and the rules by which the
// window records, walks and trims it.
//
// THistory keeps views it does not own; Index() equal to the count means "at the
// present", after the last entry. TViewNavigation is the window's use of it: every change
// of the active view that is not a history step records the view that was active before;
// a deleted view that the history holds clears the whole history, so no entry ever
// points at a view that is gone. Main thread only.
#pragma once

#include <functional>
#include <vector>

namespace console {

class TView;

class THistory {
public:
    explicit THistory(int maxCount) : FMaxCount(maxCount) {}

    // Drops the forward part, appends the view, drops the oldest entry beyond the
    // capacity and moves to the present. None is ignored.
    void Add(TView* view);
    // Appends without moving; none is ignored.
    void Append(TView* view);
    void GoBack();
    void GoForward();
    // Drops the last entry and keeps Index within the count.
    void Trim();
    void Clear();
    bool Contains(const TView* view) const;
    int GetCount() const { return static_cast<int>(FViews.size()); }
    TView* GetView(int index) const;
    // The view at Index, none at the present.
    TView* GetCurrentView() const { return GetView(FIndex); }
    int Index() const { return FIndex; }
    void SetIndex(int index) { FIndex = index; }
    int MaxCount() const { return FMaxCount; }

private:
    std::vector<TView*> FViews;
    int FIndex = 0;
    int FMaxCount;
};

inline constexpr int kViewHistoryCapacity = 15;

class TViewNavigation {
public:
    // Records nothing until FirstActivation.
    TViewNavigation() : FHistory(kViewHistoryCapacity) {}

    // Activates a view as a tab would; the window's tab change then calls ActiveViewChanged.
    void SetOnActivateView(std::function<void(TView*)> handler) { FOnActivateView = std::move(handler); }

    // Recording starts here (the window's first activation).
    void FirstActivation() { EndRecordingPause(); }
    // While paused (nestable), active-view changes are not recorded.
    void BeginRecordingPause() { ++FDisallowCount; }
    void EndRecordingPause();
    bool Recording() const { return FDisallowCount == 0; }

    // The tab change: records the previously active view unless paused.
    void ActiveViewChanged(TView* active);
    TView* PreviousView() const { return FPreviousView; }
    // A project load makes its active view the previous one.
    void SetPreviousView(TView* view) { FPreviousView = view; }

    bool CanGoBackward() const { return FHistory.Index() > 0; }
    bool CanGoForward() const { return FHistory.Index() < FHistory.GetCount(); }
    bool CanBrowse() const { return CanGoBackward() || CanGoForward(); }
    // Each does nothing while not possible.
    void Backward(TView* active);
    void Forward();

    // The browse list: the history's views plus, at the present, the active view at the
    // end; current is the row of the current position.
    std::vector<TView*> BrowseList(TView* active, int& current) const;
    // The row chosen in the browse list becomes the current position (and its view is
    // activated); the row already current does nothing.
    void Browse(int chosen, TView* active);

    // Around a view deletion: the window's tab change runs between the two.
    void BeforeDeleteView(const TView& view);
    void AfterDeleteView(TView* active);
    // Forgets everything (the console was reset); keeps the pause state.
    void Clear();

    const THistory& History() const { return FHistory; }

private:
    void Activate(TView* view);

    THistory FHistory;
    int FDisallowCount = 1;
    TView* FPreviousView = nullptr;
    std::function<void(TView*)> FOnActivateView;
};

} // namespace console
