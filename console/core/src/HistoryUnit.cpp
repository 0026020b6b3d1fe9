#include "console/HistoryUnit.h"

#include <algorithm>

namespace console {

void THistory::Add(TView* view) {
    if (!view)
        return;
    if (FIndex < GetCount())
        FViews.erase(FViews.begin() + std::max(FIndex, 0), FViews.end());
    FViews.push_back(view);
    if (GetCount() > FMaxCount)
        FViews.erase(FViews.begin());
    FIndex = GetCount();
}

void THistory::Append(TView* view) {
    if (view)
        FViews.push_back(view);
}

void THistory::GoBack() {
    if (FIndex > 0)
        --FIndex;
}

void THistory::GoForward() {
    if (FIndex < GetCount())
        ++FIndex;
}

void THistory::Trim() {
    if (!FViews.empty())
        FViews.pop_back();
    FIndex = std::min(FIndex, GetCount());
}

void THistory::Clear() {
    FViews.clear();
    FIndex = 0;
}

bool THistory::Contains(const TView* view) const {
    return std::find(FViews.begin(), FViews.end(), view) != FViews.end();
}

TView* THistory::GetView(int index) const {
    return index >= 0 && index < GetCount() ? FViews[static_cast<size_t>(index)] : nullptr;
}

void TViewNavigation::EndRecordingPause() {
    if (FDisallowCount > 0)
        --FDisallowCount;
}

void TViewNavigation::ActiveViewChanged(TView* active) {
    if (!active || active == FPreviousView)
        return;
    if (Recording())
        FHistory.Add(FPreviousView);
    FPreviousView = active;
}

void TViewNavigation::Activate(TView* view) {
    // The tab change this causes is a history step, not a visit.
    BeginRecordingPause();
    struct TEnd {
        TViewNavigation& Nav;
        ~TEnd() { Nav.EndRecordingPause(); }
    } end{*this};
    if (FOnActivateView)
        FOnActivateView(view);
}

void TViewNavigation::Backward(TView* active) {
    if (!CanGoBackward())
        return;
    if (FHistory.Index() == FHistory.GetCount())
        FHistory.Append(active);
    FHistory.GoBack();
    Activate(FHistory.GetCurrentView());
}

void TViewNavigation::Forward() {
    if (!CanGoForward())
        return;
    FHistory.GoForward();
    Activate(FHistory.GetCurrentView());
    // Back at the last entry: it is the present, not stored twice.
    if (FHistory.Index() == FHistory.GetCount() - 1)
        FHistory.Trim();
}

std::vector<TView*> TViewNavigation::BrowseList(TView* active, int& current) const {
    std::vector<TView*> views;
    for (int i = 0; i < FHistory.GetCount(); ++i)
        views.push_back(FHistory.GetView(i));
    if (FHistory.Index() == FHistory.GetCount() && active)
        views.push_back(active);
    current = FHistory.Index();
    return views;
}

void TViewNavigation::Browse(int chosen, TView* active) {
    int current = 0;
    const std::vector<TView*> views = BrowseList(active, current);
    if (chosen < 0 || chosen >= static_cast<int>(views.size()) || chosen == current)
        return;
    if (FHistory.Index() == FHistory.GetCount())
        FHistory.Append(active);
    Activate(FHistory.GetView(chosen));
    FHistory.SetIndex(chosen);
    if (chosen == FHistory.GetCount() - 1)
        FHistory.Trim();
}

void TViewNavigation::BeforeDeleteView(const TView& view) {
    BeginRecordingPause();
    if (FHistory.Contains(&view))
        FHistory.Clear();
    if (FPreviousView == &view)
        FPreviousView = nullptr;
}

void TViewNavigation::AfterDeleteView(TView* active) {
    const int count = FHistory.GetCount();
    if (count > 0 && FHistory.Index() == count && FHistory.GetView(count - 1) == active)
        FHistory.Clear();
    EndRecordingPause();
}

void TViewNavigation::Clear() {
    FHistory.Clear();
    FPreviousView = nullptr;
}

} // namespace console
