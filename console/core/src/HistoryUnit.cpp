/*
 * Keeps a back and forward history of views and drives view switching from it. THistory stores the
 * visited views and an index; an index equal to the count means the present view, which is not
 * stored. TViewNavigation records the view being left on each change of active view. While it
 * moves through history, it pauses recording with a counter, so the switches it causes are not
 * stored as visits. BeforeDeleteView and AfterDeleteView must be called as a pair, since the first
 * begins a pause that the second ends.
 */
#include "console/HistoryUnit.h"

#include <algorithm>

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("History");

namespace console {

// Forward entries beyond the index are dropped before the new view is stored. Past FMaxCount the
// oldest view is dropped, and the index moves to the present.
void THistory::Add(TView* view) {
    VL_METHOD();
    if (!view)
        return;
    if (FIndex < GetCount())
        FViews.erase(FViews.begin() + std::max(FIndex, 0), FViews.end());
    FViews.push_back(view);
    if (GetCount() > FMaxCount)
        FViews.erase(FViews.begin());
    FIndex = GetCount();
}

// Unlike Add, this leaves the index where it is; an index that was at the present now points at
// the appended view.
void THistory::Append(TView* view) {
    VL_METHOD();
    if (view)
        FViews.push_back(view);
}

void THistory::GoBack() {
    VL_METHOD();
    if (FIndex > 0)
        --FIndex;
}

void THistory::GoForward() {
    VL_METHOD();
    if (FIndex < GetCount())
        ++FIndex;
}

void THistory::Trim() {
    VL_METHOD();
    if (!FViews.empty())
        FViews.pop_back();
    FIndex = std::min(FIndex, GetCount());
}

void THistory::Clear() {
    VL_METHOD();
    FViews.clear();
    FIndex = 0;
}

bool THistory::Contains(const TView* view) const {
    VL_METHOD();
    return std::find(FViews.begin(), FViews.end(), view) != FViews.end();
}

TView* THistory::GetView(int index) const {
    VL_METHOD();
    return index >= 0 && index < GetCount() ? FViews[static_cast<size_t>(index)] : nullptr;
}

// The counter never drops below zero, so an unpaired end is ignored.
void TViewNavigation::EndRecordingPause() {
    VL_METHOD();
    if (FDisallowCount > 0)
        --FDisallowCount;
}

void TViewNavigation::ActiveViewChanged(TView* active) {
    VL_METHOD();
    if (!active || active == FPreviousView)
        return;
    // FPreviousView is updated even while paused, so the next real change records the view reached
    // through history.
    if (Recording())
        FHistory.Add(FPreviousView);
    FPreviousView = active;
}

void TViewNavigation::Activate(TView* view) {
    VL_METHOD();
    // The tab change this causes is a history step, not a visit.
    BeginRecordingPause();
    // The destructor ends the pause on every exit from this method, including when the callback
    // throws.
    struct TEnd {
        TViewNavigation& Nav;
        ~TEnd() { Nav.EndRecordingPause(); }
    } end{*this};
    if (FOnActivateView)
        FOnActivateView(view);
}

void TViewNavigation::Backward(TView* active) {
    VL_METHOD();
    if (!CanGoBackward())
        return;
    // At the present, the active view is not stored yet; appending it lets Forward come back to
    // it. Example: history [A,B], index 2, active C becomes [A,B,C], and GoBack then shows B at
    // index 1.
    if (FHistory.Index() == FHistory.GetCount())
        FHistory.Append(active);
    FHistory.GoBack();
    Activate(FHistory.GetCurrentView());
}

void TViewNavigation::Forward() {
    VL_METHOD();
    if (!CanGoForward())
        return;
    FHistory.GoForward();
    Activate(FHistory.GetCurrentView());
    // Back at the last entry: it is the present, not stored twice.
    if (FHistory.Index() == FHistory.GetCount() - 1)
        FHistory.Trim();
}

std::vector<TView*> TViewNavigation::BrowseList(TView* active, int& current) const {
    VL_METHOD();
    std::vector<TView*> views;
    for (int i = 0; i < FHistory.GetCount(); ++i)
        views.push_back(FHistory.GetView(i));
    // The active view is listed last only when it is not stored, and in that case current marks
    // it.
    if (FHistory.Index() == FHistory.GetCount() && active)
        views.push_back(active);
    current = FHistory.Index();
    return views;
}

void TViewNavigation::Browse(int chosen, TView* active) {
    VL_METHOD();
    int current = 0;
    const std::vector<TView*> views = BrowseList(active, current);
    if (chosen < 0 || chosen >= static_cast<int>(views.size()) || chosen == current)
        return;
    if (FHistory.Index() == FHistory.GetCount())
        FHistory.Append(active);
    // Activation runs before the index moves, and recording is paused while it runs.
    Activate(FHistory.GetView(chosen));
    FHistory.SetIndex(chosen);
    if (chosen == FHistory.GetCount() - 1)
        FHistory.Trim();
}

void TViewNavigation::BeforeDeleteView(const TView& view) {
    VL_METHOD();
    BeginRecordingPause();
    if (FHistory.Contains(&view))
        FHistory.Clear();
    if (FPreviousView == &view)
        FPreviousView = nullptr;
}

void TViewNavigation::AfterDeleteView(TView* active) {
    VL_METHOD();
    const int count = FHistory.GetCount();
    // When the last stored view is the active one, the first Backward would only show the same
    // view again.
    if (count > 0 && FHistory.Index() == count && FHistory.GetView(count - 1) == active)
        FHistory.Clear();
    EndRecordingPause();
}

void TViewNavigation::Clear() {
    VL_METHOD();
    FHistory.Clear();
    FPreviousView = nullptr;
}

} // namespace console
