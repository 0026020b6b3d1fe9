// Views, the view manager and view categories, without widgets.
//
// A view is the core of one tab of the console's main area: the log entries its rules
// accept, in arrival order, nested by method enter and leave (TViewRows), coloured by its
// markers, with focus, selection, ten bookmarks and the top line in sight. A widget shows
// it through IViewListener and paints only the lines in sight from this state.
//
// The view manager holds a project's views, passes every new log entry to all of them
// inside the project's update bracket, keeps what all views share (columns, widths, time
// format, auto-scroll) and reads and writes the views' part of a project stream. Views are
// organised in a tree of categories whose root belongs to the project. Main thread only.
//
// Lifetime: the manager owns the views; a view is deleted only through the manager, which
// first tells its listeners (the view's OnDelete, the manager's OnBeforeDelete and
// OnAfterDelete), so nothing keeps a pointer to a view that is gone.
#pragma once

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "console/ConfigUnit.h"
#include "console/MarkerUnit.h"
#include "console/ProjectUnit.h"
#include "console/ViewRowsUnit.h"
#include "console/ViewRulesUnit.h"

namespace console {

class TPacketManager;
class TViewCategory;
class TViewManager;

enum TViewType : uint8_t {
    vtNormal,
    vtAutoView,
    vtProcessView,
    vtThreadView,
    vtSessionView,
    vtApplicationView,
    vtHostnameView,
};

// The tab image of each view type in the main window's view image list.
int ViewTypeImageIndex(TViewType type);
// The icon of each log entry type in the log-entry image list; -1 for none.
int LogEntryTypeImageIndex(TLogEntryType type);
// The first bookmark icon; bookmark i is this plus i.
inline constexpr int kBookmarkImageIndex = 27;

enum TNavigateAction : uint8_t { naFirst, naPrevious, naNext, naLast };

inline constexpr int kViewColumnCount = 8;
enum TViewColumn : uint8_t { vcTitle, vcID, vcApplication, vcSession, vcHostname, vcProcessId, vcThreadId, vcTime };
const char* ViewColumnCaption(int column);

// What a widget showing a view is told. Calls come on the main thread.
class IViewListener {
public:
    virtual ~IViewListener() = default;
    // Rows, lines, the top line, colours, selection or columns changed: repaint.
    virtual void ViewChanged() = 0;
    // A jump or a search wants the keyboard focus on the rows.
    virtual void FocusRows() = 0;
    // The view is being destroyed: forget it.
    virtual void ViewDestroyed() = 0;
};

// A view's title, rules and markers as a stream holds them, read before they replace
// anything.
struct TViewRecord {
    QString Title;
    std::unique_ptr<TViewRules> Rules;
    std::unique_ptr<TMarkerManager> Markers; // none before version 2
    static TViewRecord Read(TViewStreamReader& stream, int32_t version);
    static int32_t MinStreamSize(int32_t version);
};

class TView {
public:
    using TViewEvent = std::function<void(TView&)>;
    using TSelectionEvent = std::function<void(TView&, bool AForceUpdate)>;

    explicit TView(TPacketManager* packets = nullptr);
    ~TView();
    TView(const TView&) = delete;
    TView& operator=(const TView&) = delete;

    // The GUID text (with braces) made for this view object; the key of its colours.
    const QString& Guid() const { return FKey.Guid(); }
    const TViewKey& Key() const { return FKey; }
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& value);
    TViewType ViewType() const { return FViewType; }
    void SetViewType(TViewType value);
    TViewCategory* Category() const { return FCategory; }
    TViewRules& Rules() { return FRules; }
    bool RulesEnabled() const { return FRules.Enabled(); }
    void SetRulesEnabled(bool v) { FRules.SetEnabled(v); }
    // Created on first use.
    TMarkerManager& Markers();
    bool HasMarkers() const { return FMarkers != nullptr; }
    const TMarkerManager* MarkerList() const { return FMarkers.get(); }
    TPacketManager* Packets() const { return FPackets; }
    void SetPackets(TPacketManager* packets) { FPackets = packets; }

    void AddLogEntry(TLogEntry& ALogEntry);
    void BeginUpdate();
    void EndUpdate();
    bool UpdateLocked() const { return FUpdateLocked; }
    // Also takes this view's colours out of its entries (they stay stored).
    void ClearLogEntries();
    void ReloadAll();
    void ClearFilters();
    void MakePersistent();
    // Repaints the view's node in the category tree (the manager's OnViewChange).
    void InvalidateView();

    // What a reload restores: read from the rows while their entries live.
    struct TReloadState {
        TLogEntry* Top = nullptr;
        TLogEntry* Active = nullptr;
        std::array<TLogEntry*, TViewRows::kBookmarkCount> Bookmarks{};
        std::vector<TLogEntry*> Selected;
        bool HadRows = false;
    };
    // Marks the selected entries for selection; entries marked for deletion are left
    // out, so a reload after their deletion never touches them.
    TReloadState RememberState();
    void ReloadAll(const TReloadState& state);
    // A reload in two halves, for callers that feed many views in one pass over the
    // store: between them, AddLogEntry takes the stored entries in store order.
    void ReloadBegin();
    void ReloadEnd(const TReloadState& state);

    void LoadFromStream(TViewStreamReader& stream, int32_t version);
    void ApplyRecord(TViewRecord&& record);
    void SaveToStream(TViewStreamWriter& stream) const;

    // Rows, focus and selection.
    const TViewRows& Rows() const { return FRows; }
    int32_t LogEntryCount() const { return FRows.Count(); }
    bool HasSelection() const { return FRows.SelectedCount() > 0; }
    // The focused row while any row is selected, else none.
    TRowIndex ActiveRow() const;
    TLogEntry* ActiveLogEntry() const;
    // Makes the row the only selected and focused one, in sight.
    void SelectOnly(TRowIndex row);
    // Selection edits by the widget (shift and control clicks); each fires OnSelection.
    void SetRowSelected(TRowIndex row, bool selected);
    // Only the lines from one to the other selected (a shift selection), one event.
    void SelectLines(TLineIndex from, TLineIndex to, TRowIndex focus);
    void SetFocusedRow(TRowIndex row);
    void ClearSelection();
    void SetExpanded(TRowIndex row, bool expanded);
    // The titles of the selected rows in tree order, each line ending with CR LF.
    QString SelectedTitlesText() const;

    // The lines in sight: the widget tells the page size and scrolls; jumps scroll.
    TLineIndex TopLine() const { return FTopLine; }
    void SetTopLine(TLineIndex line);
    int32_t PageLines() const { return FPageLines; }
    void SetPageLines(int32_t lines);
    void ScrollIntoView(TLineIndex line);
    void ScrollToEnd();
    bool AutoScroll() const { return FAutoScroll; }
    void SetAutoScroll(bool value) { FAutoScroll = value; }

    bool Find(const TFindRec& ARec);
    bool FindNext(const TFindRec& ARec);
    bool FindPrev(const TFindRec& ARec);
    bool FindLogEntry(const TFindRec& ARec, bool AAlwaysFromSelected);
    // What a search ends with: the found row becomes the only selected and focused one,
    // in sight, with the rows focused; not found is told to the user.
    void ShowFoundRow(TRowIndex row);
    static void ReportNotFound(const QString& title);
    void Navigate(TNavigateAction ANavigateAction, TLogEntryType ALogEntryType);

    void ToggleBookmark(int index);
    void GotoBookmark(int index);
    void ClearBookmark(int index);

    TRowIndex GetMatchingNode(TRowIndex row) const;
    bool JumpToMatchingNode();
    bool JumpToMethodStart();
    bool JumpToMethodEnd();
    bool JumpToParent(const TLogEntry* ALogEntry);
    bool JumpToLogEntry(const TLogEntry* ALogEntry);

    // Cell texts of a line and its row colour (clDefaultColor: the content background).
    QString CellText(TLineIndex line, int column) const;
    varlo::TVlColor RowColor(TRowIndex row) const;

    // Columns 1 to 7 can be hidden; the title column always shows.
    bool ColumnVisible(int column) const { return FColumnVisible[static_cast<size_t>(column)]; }
    void SetColumnVisible(int column, bool visible);
    int ColumnWidth(int column) const { return FColumnWidth[static_cast<size_t>(column)]; }
    // The width of a visible column, without OnColumnResize.
    void SetColumnSize(int column, int width);
    // A resize by the user: fires OnColumnResize.
    void UserResizedColumn(int column, int width);
    // The automatically sized column: the last visible one.
    int AutoSizeColumn() const;
    double ScaleFactor() const { return FScaleFactor; }
    void SetScaleFactor(double value) { FScaleFactor = value; }
    // The default row height scaled, raised to a multiple of 5.
    int RowHeight() const;
    TTimeFormat TimeFormat() const { return FTimeFormat; }
    void SetTimeFormat(TTimeFormat value);
    void SetTimeFormatters(std::function<QString(varlo::TVlDateTime)> time, std::function<QString(double)> span);

    void SetListener(IViewListener* listener) { FListener = listener; }
    IViewListener* Listener() const { return FListener; }
    void SetOnLogEntryCount(TViewEvent h) { FOnLogEntryCount = std::move(h); }
    void SetOnSelection(TSelectionEvent h) { FOnSelection = std::move(h); }
    void SetOnCollapse(TViewEvent h) { FOnCollapse = std::move(h); }
    void SetOnDelete(TViewEvent h) { FOnDelete = std::move(h); }
    void SetOnChange(TViewEvent h) { FOnChange = std::move(h); }
    void SetOnColumnResize(std::function<void(TView&, int, int)> h) { FOnColumnResize = std::move(h); }
    void SetOnGetColumnWidth(std::function<void(int, int&)> h) { FOnGetColumnWidth = std::move(h); }

private:
    friend class TViewCategory;
    friend class TViewManager;

    void Changed();
    void Select(TRowIndex row);
    // Selects, focuses and shows the row; false for none.
    bool JumpTo(TRowIndex row);
    void FireSelection(bool force);
    bool Search(const TFindRec& rec, TRowIndex start);
    void RemoveColorsFromRows();

    TViewKey FKey;
    QString FTitle;
    TViewCategory* FCategory = nullptr;
    bool FClosing = false;
    std::unique_ptr<TMarkerManager> FMarkers;
    TViewType FViewType = vtNormal;
    TPacketManager* FPackets;
    TTimeFormat FTimeFormat = tfTimestamp;
    TViewRows FRows;
    bool FAutoScroll = false;
    bool FUpdateLocked = false;
    TViewRules FRules;
    std::array<bool, kViewColumnCount> FColumnVisible{true, false, true, true, true, true, true, true};
    std::array<int, kViewColumnCount> FColumnWidth{400, 100, 100, 100, 100, 100, 100, 100};
    bool FChanged = false;
    bool FReloadAutoScroll = false;
    bool FReloadWasLocked = false;
    TLineIndex FTopLine = 0;
    int32_t FPageLines = 30;
    double FScaleFactor = 1.0;
    std::function<QString(varlo::TVlDateTime)> FFormatTime;
    std::function<QString(double)> FFormatTimeDiff;

    IViewListener* FListener = nullptr;
    TViewEvent FOnLogEntryCount;
    TSelectionEvent FOnSelection;
    TViewEvent FOnCollapse;
    TViewEvent FOnDelete;
    TViewEvent FOnChange;
    std::function<void(TView&, int, int)> FOnColumnResize;
    std::function<void(int, int&)> FOnGetColumnWidth;
};

class TViewCategory {
public:
    using TCategoryEvent = std::function<void(TViewCategory&)>;

    explicit TViewCategory(TViewCategory* AParentCategory = nullptr);
    // Frees the sub-categories (last first); the views in it stay, without a category.
    ~TViewCategory();
    TViewCategory(const TViewCategory&) = delete;
    TViewCategory& operator=(const TViewCategory&) = delete;

    TViewCategory& Add(const QString& AName);
    TViewCategory& Add(std::unique_ptr<TViewCategory> ACategory);
    TViewCategory& InsertFirst(std::unique_ptr<TViewCategory> ACategory);
    // Fires OnDelete, frees the sub-category; out-of-range indexes do nothing.
    void Delete(int Index, bool AClosing = false);
    std::unique_ptr<TViewCategory> DeleteWithoutFree(TViewCategory* ACategory);
    void DeleteView(TView* AView);
    void AddView(TView* AView);
    void AddViewFirst(TView* AView);
    void AddViewSibling(TView* ASibling, TView* AView);
    // Out of this category into the new one, after the sibling or first.
    void MoveViewTo(TView* AView, TViewCategory* ANewParent, TView* ASibling);
    // To the front of the new parent's sub-categories; not into its own subtree.
    void MoveTo(TViewCategory* ANewParent);

    const QString& Name() const { return FName; }
    void SetName(const QString& value);
    const QString& Guid() const { return FGuid; }
    void SetGuid(const QString& value) { FGuid = value; }
    TViewCategory* Parent() const { return FParent; }
    int Count() const { return static_cast<int>(FSubCategories.size()); }
    TViewCategory& SubCategories(int index) const { return *FSubCategories.at(static_cast<size_t>(index)); }
    int ViewCount() const { return static_cast<int>(FViews.size()); }
    TView* Views(int index) const { return FViews.at(static_cast<size_t>(index)); }
    int IndexOf(const TViewCategory* ACategory) const;
    int IndexOfView(const TView* AView) const;
    int NormalViewCount() const;
    void SetOnDelete(TCategoryEvent handler) { FOnDelete = std::move(handler); }
    bool Closing() const { return FClosing; }
    // Set on the root: told after each change of the tree below it (nullptr: categories or
    // views added, removed, moved or renamed) and after a view in it changed its title or
    // type (that view). Destructors tell nothing: whoever frees a category tells afterwards.
    using TTreeChangeEvent = std::function<void(const TView*)>;
    void SetOnTreeChange(TTreeChangeEvent handler) { FOnTreeChange = std::move(handler); }
    void ViewChanged(const TView& AView) const { TreeChanged(&AView); }

    // Depth-first, the root first; the root when none has that GUID.
    static TViewCategory* GuidToCategory(const QString& AGuid, TViewCategory* ARootCategory);

private:
    static TViewCategory* FindGuid(const QString& guid, TViewCategory* category);
    void TakeView(TView* AView);
    void TreeChanged(const TView* view = nullptr) const;

    bool FClosing = false;
    TCategoryEvent FOnDelete;
    std::vector<std::unique_ptr<TViewCategory>> FSubCategories;
    std::vector<TView*> FViews;
    QString FName;
    TViewCategory* FParent;
    QString FGuid;
    TTreeChangeEvent FOnTreeChange;
};

class TViewManager final : public IProjectViews {
public:
    using TViewEvent = std::function<void(TView&)>;

    TViewManager(TPacketManager* packets, TViewCategory* rootCategory);
    ~TViewManager() override;
    TViewManager(const TViewManager&) = delete;
    TViewManager& operator=(const TViewManager&) = delete;

    TView& Add(const QString& ATitle, TViewType AViewType);
    void Delete(int Index, bool AClosing = false);
    void DeleteView(TView* AView);
    void Clear(bool AClosing);

    // IProjectViews.
    void BeginUpdate() override;
    void EndUpdate() override;
    void NewLogEntry(TLogEntry& ALogEntry) override;
    void ClearLogEntries() override;
    void ClearCurrentView() override;
    void DeleteAutoViews() override;
    void DeleteProcessAndThreadViews() override;
    void DeleteVolatileViews() override;
    void SelectNoLogEntry() override;
    void Clear() override { Clear(false); }

    void Invalidate();
    bool UpdateLocked() const { return FUpdateLocked; }

    TView* ActiveView() const { return FActiveView; }
    // The active tab; fires OnActiveViewChange.
    void SetActiveView(TView* view);
    int Count() const { return static_cast<int>(FViews.size()); }
    TView& Views(int index) const { return *FViews.at(static_cast<size_t>(index)); }
    TView* TryGet(int index) const;
    int IndexOf(const TView* view) const;
    int NormalViewCount() const;
    int NormalViewOnlyIndexOf(const TView* AView) const;

    bool AutoScroll() const { return FAutoScroll; }
    void SetAutoScroll(bool value);
    void SetShowColumn(int column, bool value);
    bool ShowColumn(int column) const { return FShowColumn[static_cast<size_t>(column)]; }
    void SetShowID(bool v) { SetShowColumn(vcID, v); }
    void SetShowAppName(bool v) { SetShowColumn(vcApplication, v); }
    void SetShowSession(bool v) { SetShowColumn(vcSession, v); }
    void SetShowHostName(bool v) { SetShowColumn(vcHostname, v); }
    void SetShowProcessId(bool v) { SetShowColumn(vcProcessId, v); }
    void SetShowThreadId(bool v) { SetShowColumn(vcThreadId, v); }
    void SetShowTime(bool v) { SetShowColumn(vcTime, v); }
    TTimeFormat TimeFormat() const { return FTimeFormat; }
    void SetTimeFormat(TTimeFormat value);
    void SetTimeFormatters(std::function<QString(varlo::TVlDateTime)> time, std::function<QString(double)> span);
    int GetColumnWidth(int AColumnIndex) const { return FColumnWidth[static_cast<size_t>(AColumnIndex)]; }
    void SetColumnWidth(int AColumnIndex, int AColumnWidth, bool ProjectLoading);

    TPacketManager* Packets() const { return FPackets; }
    void SetPackets(TPacketManager* packets);
    TViewCategory* RootCategory() const { return FRootCategory; }

    // Throws EViewStreamError for a damaged stream; nothing is added then.
    void LoadFromStream(TViewStreamReader& stream, int32_t version);
    void SaveToStream(TViewStreamWriter& stream) const;

    void SetOnBeforeDelete(TViewEvent h) { FOnBeforeDelete = std::move(h); }
    void SetOnDelete(TViewEvent h);
    void SetOnAfterDelete(std::function<void()> h) { FOnAfterDelete = std::move(h); }
    void SetOnChange(std::function<void(TViewManager&)> h) { FOnChange = std::move(h); }
    void SetOnLogEntryCount(TViewEvent h);
    void SetOnSelection(TView::TSelectionEvent h) { FOnSelection = std::move(h); }
    void SetOnCollapse(TViewEvent h) { FOnCollapse = std::move(h); }
    // A view was added (a tab to make), its title or type changed, or it became active.
    void SetOnViewAdded(TViewEvent h) { FOnViewAdded = std::move(h); }
    void SetOnViewChange(TViewEvent h) { FOnViewChange = std::move(h); }
    void SetOnActiveViewChange(std::function<void(TView*)> h) { FOnActiveViewChange = std::move(h); }

private:
    void DeleteWhere(const std::function<bool(const TView&)>& doomed);

    TViewEvent FOnBeforeDelete;
    TViewEvent FOnDelete;
    std::function<void()> FOnAfterDelete;
    TViewEvent FOnCollapse;
    TPacketManager* FPackets;
    TTimeFormat FTimeFormat = tfTimestamp;
    std::vector<std::unique_ptr<TView>> FViews;
    bool FAutoScroll = false;
    TViewEvent FOnLogEntryCount;
    bool FUpdateLocked = false;
    std::array<bool, kViewColumnCount> FShowColumn{true, false, true, true, true, true, true, true};
    std::function<void(TViewManager&)> FOnChange;
    TViewCategory* FRootCategory;
    TView::TSelectionEvent FOnSelection;
    std::array<int, kViewColumnCount> FColumnWidth{};
    TView* FActiveView = nullptr;
    TViewEvent FOnViewAdded;
    TViewEvent FOnViewChange;
    std::function<void(TView*)> FOnActiveViewChange;
    std::function<QString(varlo::TVlDateTime)> FFormatTime;
    std::function<QString(double)> FFormatTimeDiff;
};

} // namespace console
