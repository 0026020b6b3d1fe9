// The view manager and the view categories of ViewUnit.h.
#include <algorithm>
#include <cmath>

#include "console/PacketStoreUnit.h"
#include "console/UtilsUnit.h"
#include "console/ViewStreamUnit.h"
#include "console/ViewUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("ViewManager");

namespace console {

namespace {

// Deeper category records than this are taken for a damaged stream: the reader recurses.
constexpr int kMaxCategoryDepth = 256;

// In-memory copy of one category level, so the whole category section can be read and checked
// before any category or view is created. Views holds positions into the list of loaded views, not
// pointers.
struct TCategoryRecord {
    QString Name;
    QString Guid;
    std::vector<TCategoryRecord> SubCategories;
    std::vector<int32_t> Views;
};

// Reads the number of sub-categories, then each sub-category's name, guid and nested record, and
// then the view positions. The root record has no name or guid of its own. Each level adds one to
// depth, so nesting deeper than kMaxCategoryDepth throws instead of recursing further. Every
// position must lie in [0, viewCount): with viewCount 3, position 3 throws.
void ReadCategoryRecord(TViewStreamReader& stream, int32_t version, int32_t viewCount, int depth,
                        TCategoryRecord& record) {
    if (depth > kMaxCategoryDepth)
        throw EViewStreamError("The stream is damaged or truncated.");
    const int32_t subCount = stream.ReadCount(16);
    record.SubCategories.resize(static_cast<size_t>(subCount));
    for (TCategoryRecord& sub : record.SubCategories) {
        sub.Name = stream.ReadString(version);
        sub.Guid = stream.ReadString(version);
        ReadCategoryRecord(stream, version, viewCount, depth + 1, sub);
    }
    const int32_t count = stream.ReadCount(4);
    record.Views.resize(static_cast<size_t>(count));
    for (int32_t& position : record.Views) {
        position = stream.ReadInt32();
        if (position < 0 || position >= viewCount)
            throw EViewStreamError("The stream names a view it does not hold.");
    }
}

// Writes the layout that ReadCategoryRecord reads. Only normal views are listed, each by its index
// among normal views. SaveToStream writes the normal views in the same order, so these indices are
// the positions LoadFromStream later gives to the loaded views.
void WriteCategoryRecord(TViewStreamWriter& stream, const TViewCategory& category, const TViewManager& views) {
    stream.WriteInt32(category.Count());
    for (int i = 0; i < category.Count(); ++i) {
        const TViewCategory& sub = category.SubCategories(i);
        stream.WriteString(sub.Name());
        stream.WriteString(sub.Guid());
        WriteCategoryRecord(stream, sub, views);
    }
    stream.WriteInt32(category.NormalViewCount());
    for (int i = 0; i < category.ViewCount(); ++i) {
        const TView* view = category.Views(i);
        if (view->ViewType() == vtNormal)
            stream.WriteInt32(views.NormalViewOnlyIndexOf(view));
    }
}

// Runs only after every record has been read and checked. It creates the categories in the order
// they were stored and then moves views into them.
void PlaceCategoryRecord(const TCategoryRecord& record, TViewCategory& category, const std::vector<TView*>& views) {
    for (const TCategoryRecord& subRecord : record.SubCategories) {
        TViewCategory& sub = category.Add(subRecord.Name);
        sub.SetGuid(subRecord.Guid);
        PlaceCategoryRecord(subRecord, sub, views);
    }
    for (int32_t position : record.Views) {
        // The position was checked against the view count in ReadCategoryRecord, and views holds
        // exactly that many entries.
        TView* view = views[static_cast<size_t>(position)];
        // A view listed twice stays where it was put first.
        if (!view->Category())
            category.AddView(view);
    }
}

} // namespace

// ---- TViewCategory

TViewCategory::TViewCategory(TViewCategory* AParentCategory)
    : FParent(AParentCategory), FGuid(QLatin1Char('{') + TUtils::CreateGuid() + QLatin1Char('}')) {
    VL_METHOD();
}

// Removes children one at a time and passes this category's FClosing to each before it is
// destroyed, so the whole subtree sees the same closing state. The views are not owned here and
// outlive the category.
TViewCategory::~TViewCategory() {
    VL_METHOD();
    while (!FSubCategories.empty()) {
        FSubCategories.back()->FClosing = FClosing;
        FSubCategories.pop_back();
    }
    // The views stay; they no longer point here.
    for (TView* view : FViews)
        view->FCategory = nullptr;
}

// The new child inherits this category's FOnDelete. Its guid is a fresh one made by the
// constructor.
TViewCategory& TViewCategory::Add(const QString& AName) {
    VL_METHOD();
    auto category = std::make_unique<TViewCategory>(this);
    category->SetName(AName);
    category->FOnDelete = FOnDelete;
    return Add(std::move(category));
}

// Sets the parent so that a category detached with DeleteWithoutFree can be attached here again.
// TreeChanged reaches the root's handler.
TViewCategory& TViewCategory::Add(std::unique_ptr<TViewCategory> ACategory) {
    VL_METHOD();
    ACategory->FParent = this;
    FSubCategories.push_back(std::move(ACategory));
    TreeChanged();
    return *FSubCategories.back();
}

TViewCategory& TViewCategory::InsertFirst(std::unique_ptr<TViewCategory> ACategory) {
    VL_METHOD();
    ACategory->FParent = this;
    FSubCategories.insert(FSubCategories.begin(), std::move(ACategory));
    TreeChanged();
    return *FSubCategories.front();
}

// An out-of-range index is ignored. FOnDelete sees the category while it is still in the tree. The
// category is erased from the list before it is destroyed, and TreeChanged runs only once the tree
// is in its final shape.
void TViewCategory::Delete(int Index, bool AClosing) {
    VL_METHOD();
    if (Index < 0 || Index >= Count())
        return;
    TViewCategory& category = *FSubCategories[static_cast<size_t>(Index)];
    if (FOnDelete)
        FOnDelete(category);
    category.FClosing = AClosing;
    auto doomed = std::move(FSubCategories[static_cast<size_t>(Index)]);
    FSubCategories.erase(FSubCategories.begin() + Index);
    doomed.reset();
    TreeChanged();
}

// Returns nullptr when ACategory is not a direct child. The parent is cleared, so tree changes
// inside the detached category no longer reach this root.
std::unique_ptr<TViewCategory> TViewCategory::DeleteWithoutFree(TViewCategory* ACategory) {
    VL_METHOD();
    const int index = IndexOf(ACategory);
    if (index < 0)
        return nullptr;
    auto taken = std::move(FSubCategories[static_cast<size_t>(index)]);
    FSubCategories.erase(FSubCategories.begin() + index);
    taken->FParent = nullptr;
    TreeChanged();
    return taken;
}

// Only removes the view from its old category and points it here. Each caller inserts it into
// FViews itself.
void TViewCategory::TakeView(TView* AView) {
    VL_METHOD();
    if (AView->FCategory)
        AView->FCategory->DeleteView(AView);
    AView->FCategory = this;
}

// Does nothing when the view is not in this category, so the view's FCategory is left as it was.
void TViewCategory::DeleteView(TView* AView) {
    VL_METHOD();
    auto it = std::find(FViews.begin(), FViews.end(), AView);
    if (it != FViews.end()) {
        FViews.erase(it);
        AView->FCategory = nullptr;
        TreeChanged();
    }
}

void TViewCategory::AddView(TView* AView) {
    VL_METHOD();
    TakeView(AView);
    FViews.push_back(AView);
    TreeChanged();
}

void TViewCategory::AddViewFirst(TView* AView) {
    VL_METHOD();
    TakeView(AView);
    FViews.insert(FViews.begin(), AView);
    TreeChanged();
}

// Inserts right after ASibling. When ASibling is not here, find yields end and the view is
// appended.
void TViewCategory::AddViewSibling(TView* ASibling, TView* AView) {
    VL_METHOD();
    TakeView(AView);
    auto it = std::find(FViews.begin(), FViews.end(), ASibling);
    FViews.insert(it == FViews.end() ? it : it + 1, AView);
    TreeChanged();
}

// A null ANewParent leaves the view where it is. Otherwise the view goes right after ASibling when
// ASibling is in the new parent, and first in the list when it is not.
void TViewCategory::MoveViewTo(TView* AView, TViewCategory* ANewParent, TView* ASibling) {
    VL_METHOD();
    if (!ANewParent)
        return;
    DeleteView(AView);
    if (ASibling && ANewParent->IndexOfView(ASibling) >= 0)
        ANewParent->AddViewSibling(ASibling, AView);
    else
        ANewParent->AddViewFirst(AView);
}

// The root, a null target and the current parent are ignored. Walking up from ANewParent refuses a
// move into the category's own subtree, which would make a cycle. A moved category is placed
// first.
void TViewCategory::MoveTo(TViewCategory* ANewParent) {
    VL_METHOD();
    if (!FParent || !ANewParent || ANewParent == FParent)
        return;
    for (TViewCategory* c = ANewParent; c; c = c->FParent)
        if (c == this)
            return; // into its own subtree
    auto self = FParent->DeleteWithoutFree(this);
    ANewParent->InsertFirst(std::move(self));
}

void TViewCategory::SetName(const QString& value) {
    VL_METHOD();
    FName = value;
    TreeChanged();
}

// Only the root's FOnTreeChange is called, so handlers set on inner categories are never used
// here.
void TViewCategory::TreeChanged(const TView* view) const {
    VL_METHOD();
    const TViewCategory* root = this;
    while (root->FParent)
        root = root->FParent;
    if (root->FOnTreeChange)
        root->FOnTreeChange(view);
}

int TViewCategory::IndexOf(const TViewCategory* ACategory) const {
    VL_METHOD();
    for (size_t i = 0; i < FSubCategories.size(); ++i)
        if (FSubCategories[i].get() == ACategory)
            return static_cast<int>(i);
    return -1;
}

int TViewCategory::IndexOfView(const TView* AView) const {
    VL_METHOD();
    auto it = std::find(FViews.begin(), FViews.end(), AView);
    return it == FViews.end() ? -1 : static_cast<int>(it - FViews.begin());
}

int TViewCategory::NormalViewCount() const {
    VL_METHOD();
    return static_cast<int>(
        std::count_if(FViews.begin(), FViews.end(), [](const TView* v) { return v->ViewType() == vtNormal; }));
}

// Depth-first search, checking each category before its children, and returns the first match.
TViewCategory* TViewCategory::FindGuid(const QString& guid, TViewCategory* category) {
    VL_METHOD();
    if (category->FGuid == guid)
        return category;
    for (auto& sub : category->FSubCategories)
        if (TViewCategory* found = FindGuid(guid, sub.get()))
            return found;
    return nullptr;
}

// Falls back to the root when no category has the guid, so the result is null only when the root
// is null.
TViewCategory* TViewCategory::GuidToCategory(const QString& AGuid, TViewCategory* ARootCategory) {
    VL_METHOD();
    if (!ARootCategory)
        return nullptr;
    TViewCategory* found = FindGuid(AGuid, ARootCategory);
    return found ? found : ARootCategory;
}

// ---- TViewManager

TViewManager::TViewManager(TPacketManager* packets, TViewCategory* rootCategory)
    : FPackets(packets), FRootCategory(rootCategory) {
    VL_METHOD();
}

TViewManager::~TViewManager() {
    VL_METHOD();
    Clear(true);
}

// The lambdas capture this, so every view reaches the manager's current handlers, including
// handlers set after the view was added. Shared settings are copied from the manager. Column 0
// keeps the view's own visibility. Stored widths apply only when they are above 0.
TView& TViewManager::Add(const QString& ATitle, TViewType AViewType) {
    VL_METHOD();
    auto owned = std::make_unique<TView>(FPackets);
    TView& view = *owned;
    view.FTitle = ATitle;
    FViews.push_back(std::move(owned));
    view.SetOnLogEntryCount(FOnLogEntryCount);
    view.SetOnSelection([this](TView& v, bool force) {
        if (FOnSelection)
            FOnSelection(v, force);
    });
    view.SetOnCollapse([this](TView& v) {
        if (FOnCollapse)
            FOnCollapse(v);
    });
    // A width set in one view is stored and applied to every view, including the one that was
    // resized.
    view.SetOnColumnResize([this](TView&, int column, int width) {
        FColumnWidth[static_cast<size_t>(column)] = width;
        for (auto& other : FViews)
            other->SetColumnSize(column, width);
    });
    view.SetOnGetColumnWidth([this](int column, int& width) {
        const int stored = FColumnWidth[static_cast<size_t>(column)];
        // A width of 0 or less means none is stored, and 100 is used instead.
        width = stored > 0 ? stored : 100;
    });
    view.SetOnChange([this](TView& v) {
        if (FOnViewChange)
            FOnViewChange(v);
    });
    view.FViewType = AViewType;
    view.FTimeFormat = FTimeFormat;
    view.SetTimeFormatters(FFormatTime, FFormatTimeDiff);
    view.SetOnDelete(FOnDelete);
    view.FAutoScroll = FAutoScroll;
    for (int c = 1; c < kViewColumnCount; ++c)
        view.FColumnVisible[static_cast<size_t>(c)] = FShowColumn[static_cast<size_t>(c)];
    for (int c = 0; c < kViewColumnCount; ++c)
        if (FColumnWidth[static_cast<size_t>(c)] > 0)
            view.FColumnWidth[static_cast<size_t>(c)] = FColumnWidth[static_cast<size_t>(c)];
    // A view added between BeginUpdate and EndUpdate starts locked too, so EndUpdate's call on
    // every view unlocks it as well.
    if (FUpdateLocked)
        view.BeginUpdate();
    if (FOnViewAdded)
        FOnViewAdded(view);
    if (FOnChange)
        FOnChange(*this);
    return view;
}

// FOnBeforeDelete sees the view still listed and still in its category. When the active view is
// removed, the view now at the same index becomes active, or the last one: deleting index 2 of 3
// picks min(2, 1) = 1. The change event is skipped while closing. The view is destroyed before
// FOnChange and FOnAfterDelete run.
void TViewManager::Delete(int Index, bool AClosing) {
    VL_METHOD();
    if (Index < 0 || Index >= Count())
        return;
    TView* view = FViews[static_cast<size_t>(Index)].get();
    if (FOnBeforeDelete)
        FOnBeforeDelete(*view);
    if (view->FCategory)
        view->FCategory->DeleteView(view);
    view->FClosing = AClosing;
    auto doomed = std::move(FViews[static_cast<size_t>(Index)]);
    FViews.erase(FViews.begin() + Index);
    if (FActiveView == view) {
        FActiveView = FViews.empty() ? nullptr : FViews[std::min<size_t>(static_cast<size_t>(Index), FViews.size() - 1)].get();
        if (FOnActiveViewChange && !AClosing)
            FOnActiveViewChange(FActiveView);
    }
    doomed.reset();
    if (FOnChange)
        FOnChange(*this);
    if (FOnAfterDelete)
        FOnAfterDelete();
}

void TViewManager::DeleteView(TView* AView) {
    VL_METHOD();
    // An unknown view gives -1, which Delete ignores.
    Delete(IndexOf(AView));
}

// Deletes from the end so the remaining indices stay valid. Views go first and leave their
// categories before the categories are deleted.
void TViewManager::Clear(bool AClosing) {
    VL_METHOD();
    for (int i = Count() - 1; i >= 0; --i)
        Delete(i, AClosing);
    if (FRootCategory) {
        for (int i = FRootCategory->Count() - 1; i >= 0; --i)
            FRootCategory->Delete(i, AClosing);
    }
}

// FUpdateLocked is a flag, not a count, so a single EndUpdate clears it.
void TViewManager::BeginUpdate() {
    VL_METHOD();
    FUpdateLocked = true;
    for (auto& view : FViews)
        view->BeginUpdate();
}

void TViewManager::EndUpdate() {
    VL_METHOD();
    for (auto& view : FViews)
        view->EndUpdate();
    FUpdateLocked = false;
}

void TViewManager::NewLogEntry(TLogEntry& ALogEntry) {
    for (auto& view : FViews)
        view->AddLogEntry(ALogEntry);
}

void TViewManager::ClearLogEntries() {
    VL_METHOD();
    for (auto& view : FViews)
        view->ClearLogEntries();
}

void TViewManager::ClearCurrentView() {
    VL_METHOD();
    if (FActiveView)
        FActiveView->ClearLogEntries();
}

// Walks backward so a deletion does not shift the indices still to be tested. If the predicate or
// Delete throws, EndUpdate still runs before the exception is rethrown.
void TViewManager::DeleteWhere(const std::function<bool(const TView&)>& doomed) {
    VL_METHOD();
    BeginUpdate();
    try {
        for (int i = Count() - 1; i >= 0; --i)
            if (doomed(Views(i)))
                Delete(i);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TViewManager::DeleteAutoViews() {
    VL_METHOD();
    DeleteWhere([](const TView& v) { return v.ViewType() == vtAutoView; });
}

void TViewManager::DeleteProcessAndThreadViews() {
    VL_METHOD();
    DeleteWhere([](const TView& v) { return v.ViewType() == vtProcessView || v.ViewType() == vtThreadView; });
}

void TViewManager::DeleteVolatileViews() {
    VL_METHOD();
    // Removes every view that is not normal, which covers auto, process and thread views and any
    // other type.
    DeleteWhere([](const TView& v) { return v.ViewType() != vtNormal; });
}

void TViewManager::SelectNoLogEntry() {
    VL_METHOD();
    if (FActiveView && FOnSelection)
        FOnSelection(*FActiveView, true);
}

void TViewManager::Invalidate() {
    VL_METHOD();
    for (auto& view : FViews)
        view->Changed();
}

// A view not held by this manager is ignored. Null is accepted and clears the active view.
void TViewManager::SetActiveView(TView* view) {
    VL_METHOD();
    if (view == FActiveView || (view && IndexOf(view) < 0))
        return;
    FActiveView = view;
    if (FOnActiveViewChange)
        FOnActiveViewChange(view);
}

TView* TViewManager::TryGet(int index) const {
    VL_METHOD();
    return index >= 0 && index < Count() ? FViews[static_cast<size_t>(index)].get() : nullptr;
}

int TViewManager::IndexOf(const TView* view) const {
    VL_METHOD();
    for (size_t i = 0; i < FViews.size(); ++i)
        if (FViews[i].get() == view)
            return static_cast<int>(i);
    return -1;
}

int TViewManager::NormalViewCount() const {
    VL_METHOD();
    return static_cast<int>(std::count_if(FViews.begin(), FViews.end(),
                                          [](const auto& v) { return v->ViewType() == vtNormal; }));
}

// Gives the position among normal views only. In [normal, auto, normal] the third view gives 1 and
// the auto view gives -1.
int TViewManager::NormalViewOnlyIndexOf(const TView* AView) const {
    VL_METHOD();
    int index = 0;
    for (const auto& view : FViews) {
        if (view.get() == AView)
            return view->ViewType() == vtNormal ? index : -1;
        if (view->ViewType() == vtNormal)
            ++index;
    }
    return -1;
}

void TViewManager::SetAutoScroll(bool value) {
    VL_METHOD();
    if (value == FAutoScroll)
        return;
    FAutoScroll = value;
    for (auto& view : FViews)
        view->SetAutoScroll(value);
}

// The title column and out-of-range columns are ignored.
void TViewManager::SetShowColumn(int column, bool value) {
    VL_METHOD();
    if (column <= vcTitle || column >= kViewColumnCount || FShowColumn[static_cast<size_t>(column)] == value)
        return;
    FShowColumn[static_cast<size_t>(column)] = value;
    for (auto& view : FViews)
        view->SetColumnVisible(column, value);
}

void TViewManager::SetTimeFormat(TTimeFormat value) {
    VL_METHOD();
    if (value == FTimeFormat)
        return;
    FTimeFormat = value;
    for (auto& view : FViews)
        view->SetTimeFormat(value);
}

void TViewManager::SetTimeFormatters(std::function<QString(varlo::TVlDateTime)> time,
                                     std::function<QString(double)> span) {
    VL_METHOD();
    FFormatTime = std::move(time);
    FFormatTimeDiff = std::move(span);
    for (auto& view : FViews)
        view->SetTimeFormatters(FFormatTime, FFormatTimeDiff);
}

// The first view stands for all: nothing happens when there are no views or its column is hidden.
// Except while a project loads, the width is divided by that view's scale factor, so 150 at factor
// 1.5 is stored as 100. A factor of 0 or less skips the division.
void TViewManager::SetColumnWidth(int AColumnIndex, int AColumnWidth, bool ProjectLoading) {
    VL_METHOD();
    if (AColumnIndex < 0 || AColumnIndex >= kViewColumnCount || FViews.empty())
        return;
    const TView& first = *FViews.front();
    if (!first.ColumnVisible(AColumnIndex))
        return;
    int width = AColumnWidth;
    if (!ProjectLoading && first.ScaleFactor() > 0)
        width = static_cast<int>(std::nearbyint(AColumnWidth / first.ScaleFactor()));
    FColumnWidth[static_cast<size_t>(AColumnIndex)] = width;
    for (auto& view : FViews)
        view->SetColumnSize(AColumnIndex, width);
}

void TViewManager::SetPackets(TPacketManager* packets) {
    VL_METHOD();
    FPackets = packets;
    for (auto& view : FViews)
        view->SetPackets(packets);
}

void TViewManager::SetOnDelete(TViewEvent h) {
    VL_METHOD();
    FOnDelete = std::move(h);
    for (auto& view : FViews)
        view->SetOnDelete(FOnDelete);
}

void TViewManager::SetOnLogEntryCount(TViewEvent h) {
    VL_METHOD();
    FOnLogEntryCount = std::move(h);
    for (auto& view : FViews)
        view->SetOnLogEntryCount(FOnLogEntryCount);
}

void TViewManager::LoadFromStream(TViewStreamReader& stream, int32_t version) {
    VL_METHOD();
    // The whole section first: a damaged stream adds nothing.
    const int32_t count = stream.ReadCount(TViewRecord::MinStreamSize(version));
    std::vector<TViewRecord> records;
    records.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        records.push_back(TViewRecord::Read(stream, version));
    TCategoryRecord root;
    ReadCategoryRecord(stream, version, count, 0, root);

    // Views are created only after both sections have been read. Each is added as a normal view in
    // record order, so the stored positions index this list.
    std::vector<TView*> views;
    views.reserve(records.size());
    for (TViewRecord& record : records) {
        TView& view = Add(QString(), vtNormal);
        view.ApplyRecord(std::move(record));
        views.push_back(&view);
    }
    // Without a root category the stored layout is read but not used.
    if (FRootCategory)
        PlaceCategoryRecord(root, *FRootCategory, views);
    // Reloads the views only after all of them are placed in categories.
    for (TView* view : views)
        view->ReloadAll();
}

void TViewManager::SaveToStream(TViewStreamWriter& stream) const {
    VL_METHOD();
    stream.WriteInt32(NormalViewCount());
    for (const auto& view : FViews)
        if (view->ViewType() == vtNormal)
            view->SaveToStream(stream);
    // Without a root category, an empty root is written: zero sub-categories and zero views.
    // ReadCategoryRecord reads this back without error.
    if (FRootCategory) {
        WriteCategoryRecord(stream, *FRootCategory, *this);
    } else {
        stream.WriteInt32(0);
        stream.WriteInt32(0);
    }
}

} // namespace console
