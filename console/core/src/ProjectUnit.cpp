/*
 * Owns the packet store of a running console and routes each incoming packet to the watch,
 * process-flow and view machinery, alongside the view commands a window calls. A default-built
 * project creates its own view manager, auto view rule manager and built-in rules around FPackets
 * and a root category. The other constructor takes injected interfaces and fills any null one with
 * a do-nothing object. FInstanceCounter follows the store through its add and delete hooks. Clear
 * commands run inside Busy so the owner sees a busy signal, and Delete also brackets its work with
 * BeginUpdate/EndUpdate.
 */
#include "console/ProjectUnit.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "console/AutoViewRuleUnit.h"
#include "console/BuiltinAutoViewRulesUnit.h"
#include "console/ConfigUnit.h"
#include "console/LogEntryUnit.h"
#include "console/ViewUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Project");

namespace console {

namespace {
// TNoViews and TNoRules ignore every call. They fill null constructor arguments so that FViews and
// both rule members can always be called without checks.
class TNoViews final : public IProjectViews {
public:
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void NewLogEntry(TLogEntry&) override {}
    void ClearLogEntries() override {}
    void ClearCurrentView() override {}
    void DeleteAutoViews() override {}
    void DeleteProcessAndThreadViews() override {}
    void DeleteVolatileViews() override {}
    void SelectNoLogEntry() override {}
    void Clear() override {}
};

class TNoRules final : public IAutoViewRules {
public:
    void NewLogEntry(TLogEntry&) override {}
    void ResetTriggers() override {}
    void Clear() override {}
};
} // namespace

// Rules and Markers are owned here, so the dialog edits copies that AddEditedView or EditView
// assign back to a view.
TViewEditData::TViewEditData()
    : Rules(std::make_unique<TViewRules>()), Markers(std::make_unique<TMarkerManager>()) {
    VL_METHOD();
}
TViewEditData::~TViewEditData() = default;

TProject::TProject() {
    VL_METHOD();
    // Each packet added to FPackets is counted in FInstanceCounter. The matching delete hook is
    // set by ConnectCounter, kept separate because ClearLogEntries detaches and reattaches it.
    FPackets.SetOnAdd([this](TPacket& packet) { FInstanceCounter.PacketAdd(packet); });
    ConnectCounter();
    FRootCategory = std::make_unique<TViewCategory>();
    FRootCategory->SetName(QStringLiteral("Views"));
    FRootCategory->SetGuid(QStringLiteral("ROOTCATEGORY"));
    // Deleting a category is passed on to the auto view rule manager through CategoryDeleted.
    FRootCategory->SetOnDelete([this](TViewCategory& category) { CategoryDeleted(category); });
    auto views = std::make_unique<TViewManager>(&FPackets, FRootCategory.get());
    auto rules = std::make_unique<TAutoViewRuleManager>(views.get(), FRootCategory.get());
    // The auto view rules ask how many stored packets carry a given process or thread id value.
    rules->SetStoredCount([this](TTrigger trigger, const QString& value) {
        if (trigger == trProcessId)
            return FInstanceCounter.ProcessIdCount(value);
        if (trigger == trThreadId)
            return FInstanceCounter.ThreadIdCount(value);
        return -1; // names: the view's filter ignores case, the counter does not
    });
    auto builtin = std::make_unique<TBuiltinAutoViewRuleManager>(views.get(), FRootCategory.get(), &FPackets);
    // Raw pointers to the concrete managers are kept before ownership moves into the
    // interface-typed members, since views, rules and builtin are empty after the moves. The view
    // commands below use these pointers and check them for null.
    FViewManager = views.get();
    FAutoViewRuleManager = rules.get();
    FBuiltinRules = builtin.get();
    FViews = std::move(views);
    FAutoViewRules = std::move(rules);
    FBuiltinAutoViewRules = std::move(builtin);
}

// This constructor sets neither FRootCategory nor the concrete manager pointers; the missing
// interfaces become TNoViews or TNoRules.
TProject::TProject(std::unique_ptr<IProjectViews> views, std::unique_ptr<IAutoViewRules> autoViewRules,
                   std::unique_ptr<IAutoViewRules> builtinAutoViewRules)
    : FViews(views ? std::move(views) : std::make_unique<TNoViews>()),
      FAutoViewRules(autoViewRules ? std::move(autoViewRules) : std::make_unique<TNoRules>()),
      FBuiltinAutoViewRules(builtinAutoViewRules ? std::move(builtinAutoViewRules)
                                                 : std::make_unique<TNoRules>()) {
    VL_METHOD();
    FPackets.SetOnAdd([this](TPacket& packet) { FInstanceCounter.PacketAdd(packet); });
    ConnectCounter();
}

void TProject::ConnectCounter() {
    VL_METHOD();
    FPackets.SetOnDelete([this](TPacket& packet) { FInstanceCounter.PacketDelete(packet); });
}

TProject::~TProject() {
    VL_METHOD();
    FOnClearAll = nullptr;
    // Each listed file is removed if present, then its folder is removed. QDir::rmdir only removes
    // an empty folder, so a folder still holding other files stays.
    for (const QString& name : FFilesToDelete) {
        QFileInfo info(name);
        if (info.exists())
            QFile::remove(name);
        QDir().rmdir(info.absolutePath());
    }
    // Views and stores point into the packets: empty them before the packets go. The
    // views go first, while the rules they tell of their end still live.
    if (FViewManager)
        FViewManager->Clear(true);
    FWatches.Clear();
    FProcessFlowManager.Clear();
    // The delete hook is dropped before the store is cleared, so FInstanceCounter is not updated
    // packet by packet during teardown.
    FPackets.SetOnDelete(nullptr);
    FPackets.Clear();
}

template <class F> void TProject::Busy(F&& work) {
    VL_METHOD();
    // FOnBusy(false) follows FOnBusy(true) on both the normal and the exception path, and the
    // exception is then rethrown.
    if (FOnBusy)
        FOnBusy(true);
    try {
        work();
    } catch (...) {
        if (FOnBusy)
            FOnBusy(false);
        throw;
    }
    if (FOnBusy)
        FOnBusy(false);
}

void TProject::NewPacket(std::unique_ptr<TPacket> packet) {
    // A null packet is ignored.
    if (!packet)
        return;
    switch (packet->PacketType()) {
    case ptControlCommand:
        // Control commands run at once and are not stored; the unique_ptr frees them on return, as
        // it does for the default case.
        CallCommand(static_cast<TControlCommand&>(*packet).CommandType());
        return;
    case ptWatch: {
        // The raw pointer is taken before the move, since packet is empty after FPackets.Add. The
        // store owns the packet and the managers only refer to it.
        auto* watch = static_cast<TWatch*>(packet.get());
        FPackets.Add(std::move(packet));
        FWatches.Add(watch);
        return;
    }
    case ptProcessFlow: {
        auto* entry = static_cast<TProcessFlowEntry*>(packet.get());
        FPackets.Add(std::move(packet));
        FProcessFlowManager.Add(entry);
        return;
    }
    case ptLogEntry: {
        auto* entry = static_cast<TLogEntry*>(packet.get());
        FPackets.Add(std::move(packet));
        // Views are told of the entry before the auto view rules.
        FViews->NewLogEntry(*entry);
        FAutoViewRules->NewLogEntry(*entry);
        return;
    }
    default:
        return; // a chunk that got here: not stored
    }
}

void TProject::BeginUpdate() {
    VL_METHOD();
    // The owner's callback runs before the views begin and, in EndUpdate, after they end, so the
    // views' bracket sits inside the owner's.
    if (FOnBeginUpdate)
        FOnBeginUpdate(*this);
    FViews->BeginUpdate();
}

void TProject::EndUpdate() {
    VL_METHOD();
    FViews->EndUpdate();
    if (FOnEndUpdate)
        FOnEndUpdate(*this);
}

void TProject::BeforeSort() {
    VL_METHOD();
    if (FOnBeforeSort)
        FOnBeforeSort(*this);
}

void TProject::AfterSort() {
    VL_METHOD();
    if (FOnAfterSort)
        FOnAfterSort(*this);
}

void TProject::LockForAction(bool locked) {
    VL_METHOD();
    if (FOnLockForAction)
        FOnLockForAction(locked);
}

void TProject::CallCommand(TControlCommandType command) {
    VL_METHOD();
    switch (command) {
    case ccClearLog:
        ClearLogEntries();
        break;
    case ccClearWatches:
        ClearWatches();
        break;
    case ccClearAutoViews:
        ClearAutoViews();
        break;
    case ccClearAll:
        ClearAll();
        break;
    case ccClearProcessFlow:
        ClearProcessFlow();
        break;
    }
}

void TProject::ClearLogEntries() {
    VL_METHOD();
    Busy([this] {
        // The counter is emptied in one step, and the views drop their log entries before the
        // store frees them.
        FInstanceCounter.Clear();
        FViews->ClearLogEntries();
        // The counter is empty already.
        FPackets.SetOnDelete(nullptr);
        // ConnectCounter restores the delete hook on both paths. Without it, later deletions of
        // other packets would no longer be counted.
        try {
            FPackets.ClearLogEntries();
        } catch (...) {
            ConnectCounter();
            throw;
        }
        ConnectCounter();
        FViews->SelectNoLogEntry();
    });
}

void TProject::ClearWatches() {
    VL_METHOD();
    Busy([this] {
        FWatches.Clear();
        FPackets.ClearWatches();
    });
}

void TProject::ClearAutoViews() {
    VL_METHOD();
    Busy([this] {
        FViews->DeleteAutoViews();
        // Triggers of both rule sets are reset together with deleting the auto views.
        FAutoViewRules->ResetTriggers();
        FBuiltinAutoViewRules->ResetTriggers();
    });
}

void TProject::ClearProcessFlow() {
    VL_METHOD();
    Busy([this] {
        // Process and thread views go before the flow entries and their packets are cleared.
        FViews->DeleteProcessAndThreadViews();
        FProcessFlowManager.Clear();
        FPackets.ClearProcessFlow();
    });
}

void TProject::ClearVolatileViews() {
    VL_METHOD();
    Busy([this] {
        FViews->DeleteVolatileViews();
        FAutoViewRules->ResetTriggers();
        FBuiltinAutoViewRules->ResetTriggers();
    });
}

void TProject::ClearCurrentView() {
    VL_METHOD();
    Busy([this] {
        FViews->ClearCurrentView();
        FViews->SelectNoLogEntry();
    });
}

void TProject::ClearAll() {
    VL_METHOD();
    // Each step runs its own Busy bracket. FOnClearAll fires once, after all four.
    ClearLogEntries();
    ClearVolatileViews();
    ClearProcessFlow();
    ClearWatches();
    if (FOnClearAll)
        FOnClearAll(*this);
}

void TProject::Clear() {
    VL_METHOD();
    // Views and user rules are cleared fully, while the built-in rules only have their triggers
    // reset and so are kept.
    FViews->Clear();
    FAutoViewRules->Clear();
    FBuiltinAutoViewRules->ResetTriggers();
}

} // namespace console

namespace console {

TView* TProject::ActiveView() const {
    // Returns null when no view manager was created.
    return FViewManager ? FViewManager->ActiveView() : nullptr;
}

void TProject::CategoryDeleted(TViewCategory& category) {
    VL_METHOD();
    if (FAutoViewRuleManager)
        FAutoViewRuleManager->CategoryDeleted(category);
}

TView* TProject::FindView(const std::function<bool(const TViewRules&)>& filtersFor) const {
    VL_METHOD();
    if (FViewManager)
        for (int i = 0; i < FViewManager->Count(); ++i) {
            TView& view = FViewManager->Views(i);
            // Auto views are skipped. The first other view in manager order whose rules filter for
            // the value is returned.
            if (view.ViewType() != vtAutoView && filtersFor(view.Rules()))
                return &view;
        }
    return nullptr;
}

TView* TProject::FindProcessIdView(uint32_t processId) const {
    VL_METHOD();
    return FindView([&](const TViewRules& rules) { return rules.FiltersForProcess(processId); });
}

TView* TProject::FindThreadIdView(uint32_t processId, uint32_t threadId) const {
    VL_METHOD();
    return FindView([&](const TViewRules& rules) { return rules.FiltersForThread(processId, threadId); });
}

TView* TProject::FindSessionView(const QString& session) const {
    VL_METHOD();
    return FindView([&](const TViewRules& rules) { return rules.FiltersForSession(session); });
}

TView* TProject::FindApplicationView(const QString& application) const {
    VL_METHOD();
    return FindView([&](const TViewRules& rules) { return rules.FiltersForApplication(application); });
}

TView* TProject::FindHostnameView(const QString& hostname) const {
    VL_METHOD();
    return FindView([&](const TViewRules& rules) { return rules.FiltersForHostname(hostname); });
}

void TProject::CreateView(TViewType AViewType) {
    VL_METHOD();
    TView* active = ActiveView();
    // Nothing happens without an active log entry in the active view. A non-null active view also
    // means FViewManager is set, which the code below relies on.
    TLogEntry* entry = active ? active->ActiveLogEntry() : nullptr;
    if (!entry)
        return;
    TView* found = nullptr;
    QString title;
    // Each type picks a finder and a title from the entry. For example, a process view for an
    // entry with process id 1234 looks for a view filtering on process 1234 and is titled Process
    // 1234.
    switch (AViewType) {
    case vtProcessView:
        found = FindProcessIdView(entry->ProcessId());
        title = QStringLiteral("Process %1").arg(entry->ProcessId());
        break;
    case vtThreadView:
        found = FindThreadIdView(entry->ProcessId(), entry->ThreadId());
        title = QStringLiteral("Thread %1").arg(entry->ThreadId());
        break;
    case vtSessionView:
        found = FindSessionView(entry->Session());
        title = QStringLiteral("Session ") + entry->Session();
        break;
    case vtApplicationView:
        found = FindApplicationView(entry->AppName());
        title = QStringLiteral("Application ") + entry->AppName();
        break;
    case vtHostnameView:
        found = FindHostnameView(entry->Hostname());
        title = QStringLiteral("Host ") + entry->Hostname();
        break;
    default:
        return;
    }
    TView* view = nullptr;
    // An existing view is reused only when its rules also accept this entry. A view of type
    // vtNormal keeps its title and type; any other view gets them set to this kind.
    if (found && found->Rules().Check(*entry)) {
        view = found;
        if (found->ViewType() != vtNormal) {
            found->SetTitle(title);
            found->SetViewType(AViewType);
        }
    } else {
        view = &FViewManager->Add(title, AViewType);
        TViewRules& rules = view->Rules();
        // The default branch is the hostname case, since the first switch returned for every other
        // type. Text values go through EscapeFilterValue, while ids are written as decimal text,
        // e.g. "1234".
        switch (AViewType) {
        case vtProcessView:
            rules.SetFilterProcess(true);
            rules.SetProcessId(QString::number(entry->ProcessId()));
            break;
        case vtThreadView:
            rules.SetFilterProcess(true);
            rules.SetFilterThread(true);
            rules.SetProcessId(QString::number(entry->ProcessId()));
            rules.SetThreadId(QString::number(entry->ThreadId()));
            break;
        case vtSessionView:
            rules.SetFilterSession(true);
            rules.SetSession(EscapeFilterValue(entry->Session()));
            break;
        case vtApplicationView:
            rules.SetFilterApplication(true);
            rules.SetApplication(EscapeFilterValue(entry->AppName()));
            break;
        default:
            rules.SetFilterHostname(true);
            rules.SetHostname(EscapeFilterValue(entry->Hostname()));
            break;
        }
        // The new view is filled from the store before it joins the root category and becomes
        // active.
        view->ReloadAll();
        FRootCategory->AddView(view);
    }
    FViewManager->SetActiveView(view);
}

bool TProject::RunViewDialog(TViewEditData& data) {
    VL_METHOD();
    data.RootCategory = FRootCategory.get();
    data.InstanceCounter = &FInstanceCounter;
    TView* active = ActiveView();
    data.ActiveLogEntry = active ? active->ActiveLogEntry() : nullptr;
    // Without FViewDialogs the dialog counts as cancelled and false is returned.
    return FViewDialogs && FViewDialogs->EditView(data);
}

void TProject::FillViewDialog(TViewEditData& data, TView& view, const QString& caption, int helpContext) {
    VL_METHOD();
    data.Caption = caption;
    data.HelpContext = helpContext;
    data.Name = view.Title();
    // Markers are copied only when the view has some; otherwise the data keeps its fresh
    // TMarkerManager.
    if (view.HasMarkers())
        data.Markers->Assign(view.Markers());
    data.Rules->Assign(view.Rules());
    data.Category = view.Category();
}

TView& TProject::AddEditedView(TViewEditData& data) {
    VL_METHOD();
    TView& view = FViewManager->Add(data.Name, vtNormal);
    view.Markers().Assign(*data.Markers);
    view.Rules().Assign(*data.Rules);
    view.ReloadAll();
    (data.Category ? data.Category : FRootCategory.get())->AddView(&view);
    FViewManager->SetActiveView(&view);
    return view;
}

void TProject::NewView(TViewCategory* ACategory) {
    VL_METHOD();
    if (!FViewManager)
        return;
    TViewEditData data;
    data.Caption = QStringLiteral("New View");
    data.Category = ACategory;
    if (RunViewDialog(data))
        AddEditedView(data);
}

void TProject::EditView(TView* AView) {
    VL_METHOD();
    TView* view = AView ? AView : ActiveView();
    if (!FViewManager || !view)
        return;
    TViewEditData data;
    FillViewDialog(data, *view, QStringLiteral("Edit View"), 75);
    // The view is checked to still be in FViewManager after the dialog; if it is not, the edits
    // are dropped.
    if (!RunViewDialog(data) || FViewManager->IndexOf(view) < 0)
        return;
    view->SetTitle(data.Name);
    // A null or unchanged category leaves the view where it is.
    if (data.Category && data.Category != view->Category())
        data.Category->AddView(view);
    view->Rules().Assign(*data.Rules);
    view->Markers().Assign(*data.Markers);
    view->ReloadAll();
}

void TProject::CloneView() {
    VL_METHOD();
    TView* view = ActiveView();
    if (!FViewManager || !view)
        return;
    TViewEditData data;
    FillViewDialog(data, *view, QStringLiteral("Clone View"), 77);
    if (RunViewDialog(data))
        AddEditedView(data);
}

void TProject::DeleteView(TView* AView) {
    VL_METHOD();
    if (!FViewManager)
        return;
    TView* view = AView ? AView : ActiveView();
    if (view)
        FViewManager->DeleteView(view);
}

void TProject::EditAutoViews() {
    VL_METHOD();
    if (FViewDialogs && FAutoViewRuleManager)
        FViewDialogs->EditAutoViews(*FAutoViewRuleManager, *FRootCategory, FInstanceCounter);
}

void TProject::Delete() {
    VL_METHOD();
    TView* view = ActiveView();
    if (!FViewManager || !view || !view->HasSelection())
        return;
    // Auto scroll is off during the deletion and is restored to its earlier value on both the
    // normal and the exception path.
    const bool autoScroll = FViewManager->AutoScroll();
    FViewManager->SetAutoScroll(false);
    Busy([&] {
        BeginUpdate();
        try {
            const TViewRows& rows = view->Rows();
            std::vector<TPacket*> doomed;
            // mark returns false for an entry already marked. Each entry therefore enters doomed
            // once, even when selected rows overlap subtrees or matching leave rows.
            auto mark = [&doomed](TLogEntry* entry) {
                if (entry->MarkedForDeletion())
                    return false;
                entry->SetMarkedForDeletion(true);
                doomed.push_back(entry);
                return true;
            };
            for (TRowIndex row : rows.SelectedRows()) {
                // Only for an enter-method row that was newly marked is its matching leave row, if
                // any, also marked.
                if (mark(rows.Entry(row)) && rows.Entry(row)->LogEntryType() == ltEnterMethod) {
                    const TRowIndex leave = view->GetMatchingNode(row);
                    if (leave != kNoRow)
                        mark(rows.Entry(leave));
                }
                // Rows below it: its subtree, in tree order.
                for (TRowIndex r = row + 1, end = rows.SubtreeEnd(row); r < end; ++r)
                    mark(rows.Entry(r));
            }
            // The row to focus afterwards: forwards from the active row, else backwards.
            TRowIndex focus = kNoRow;
            // A negative active row counts as 0. Example: rows 0 to 4, active row 2, rows 2 and 3
            // doomed, so the forward search stops at 4. With rows 2 to 4 doomed, the backward
            // search finds 1; with all rows doomed, nothing is selected.
            const TRowIndex active = std::max(view->ActiveRow(), 0);
            for (TRowIndex r = active; r < rows.Count() && focus == kNoRow; ++r)
                if (!rows.Entry(r)->MarkedForDeletion())
                    focus = r;
            for (TRowIndex r = active; r >= 0 && focus == kNoRow; --r)
                if (!rows.Entry(r)->MarkedForDeletion())
                    focus = r;
            view->ClearSelection();
            if (focus != kNoRow)
                view->SelectOnly(focus);
            // Every view forgets the rows of doomed entries (bookmarks, selection, focus,
            // top line) while they still live; the reload afterwards never touches them.
            std::vector<TView::TReloadState> states;
            states.reserve(static_cast<size_t>(FViewManager->Count()));
            for (int i = 0; i < FViewManager->Count(); ++i)
                states.push_back(FViewManager->Views(i).RememberState());
            // The store frees the doomed packets between the two loops. states is indexed by view
            // position, so the second loop pairs each view with the state remembered for it.
            FPackets.DeleteList(std::move(doomed));
            for (int i = 0; i < FViewManager->Count(); ++i)
                FViewManager->Views(i).ReloadAll(states[static_cast<size_t>(i)]);
        } catch (...) {
            EndUpdate();
            FViewManager->SetAutoScroll(autoScroll);
            throw;
        }
        EndUpdate();
    });
    FViewManager->SetAutoScroll(autoScroll);
}

void TProject::InsertLogEntry(std::unique_ptr<TLogEntry> entry) {
    VL_METHOD();
    if (!entry)
        return;
    // The entry's own Index picks its slot, clamped to the store: with 10 packets, index 50
    // appends at 10 and -3 inserts at 0. ReIndex then renumbers the packets from that slot on.
    const int32_t index = std::clamp(entry->Index(), 0, FPackets.Count());
    // The reference is taken before the move, since entry is empty afterwards.
    TLogEntry& inserted = *entry;
    FPackets.Insert(index, std::move(entry));
    FPackets.ReIndex(index);
    if (FViewManager) {
        for (int i = 0; i < FViewManager->Count(); ++i) {
            TView& view = FViewManager->Views(i);
            // Only views whose rules accept the new entry are reloaded; the auto view rules are
            // not told of it.
            if (view.Rules().Check(inserted))
                view.ReloadAll();
        }
    }
}

void TProject::BuildPacketList(const TBuildPacketListOptions& options, std::vector<TPacket*>& list) const {
    VL_METHOD();
    // The marks say which log entries of the view count; the walk over the store then keeps
    // store order whatever order the rows or the selection have.
    std::vector<TLogEntry*> marked;
    const TView* view = ActiveView();
    // With ldAll no marks are set and every log entry passes. Otherwise only entries of the active
    // view's selected rows (ldSelected) or of all its rows (ldCurrentView) are marked. With no
    // active view and a detail other than ldAll, no log entry is listed.
    if (options.LogEntries && view && options.LogEntryDetails != ldAll) {
        const TViewRows& rows = view->Rows();
        if (options.LogEntryDetails == ldSelected) {
            for (TRowIndex row : rows.SelectedRows())
                marked.push_back(rows.Entry(row));
        } else if (options.LogEntryDetails == ldCurrentView) {
            for (TRowIndex row = 0; row < rows.Count(); ++row)
                marked.push_back(rows.Entry(row));
        }
        for (TLogEntry* entry : marked)
            entry->SetMarkedForBuildList(true);
    }
    // TClearMarks resets the marks when the function leaves, by return or by exception, so no
    // entry keeps MarkedForBuildList into the next call.
    struct TClearMarks {
        std::vector<TLogEntry*>& Entries;
        ~TClearMarks() {
            for (TLogEntry* entry : Entries)
                entry->SetMarkedForBuildList(false);
        }
    } clearMarks{marked};

    // Packets are appended to list in store order, and list is not emptied first.
    for (int32_t i = 0; i < FPackets.Count(); ++i) {
        TPacket* packet = FPackets.Packets(i);
        switch (packet->PacketType()) {
        case ptLogEntry:
            if (options.LogEntries &&
                (options.LogEntryDetails == ldAll || static_cast<TLogEntry*>(packet)->MarkedForBuildList()))
                list.push_back(packet);
            break;
        case ptWatch:
            if (options.Watches)
                list.push_back(packet);
            break;
        case ptProcessFlow:
            if (options.ProcessFlow)
                list.push_back(packet);
            break;
        default:
            break;
        }
    }
}

} // namespace console
