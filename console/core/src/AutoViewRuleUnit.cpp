/*
 * Watches incoming log entries and, for each new value of the trigger field among the entries its
 * filter rules accept, creates one view filtered to that value. Each view is titled from a
 * template and then filled. FUsedTriggers maps each value to its view; the view's delete callback
 * removes the pair so the value can trigger again. Between BeginBatch and EndBatch new views are
 * queued and filled by one pass over the packet store. TAutoViewRuleManager owns the rules, passes
 * entries on while enabled, and loads and saves them as a count followed by records.
 */
#include "console/AutoViewRuleUnit.h"

#include <QHash>

#include "console/PacketStoreUnit.h"
#include "console/ViewStreamUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("AutoViewRule");

namespace console {

namespace {

constexpr const char* kRootGuid = "ROOTCATEGORY";

// Matching ignores case, so "%SESSION%" is replaced as well.
void ReplaceVariable(QString& text, const char* variable, const QString& value) {
    text.replace(QLatin1String(variable), value, Qt::CaseInsensitive);
}

} // namespace

TAutoViewRule::TAutoViewRule(TViewManager* views, TViewCategory* rootCategory)
    : FViews(views), FRootCategory(rootCategory) {
}

// Clearing each callback keeps a view deleted later from calling ViewDeleted on this destroyed
// rule.
TAutoViewRule::~TAutoViewRule() {
    // The views stay, no longer linked to this rule.
    for (auto& [value, view] : FUsedTriggers)
        view->SetOnDelete(nullptr);
}

// The manager is created on first use; a null FMarkers means the rule has no markers, which
// NewLogEntry and SaveToStream test.
TMarkerManager& TAutoViewRule::Markers() {
    if (!FMarkers)
        FMarkers = std::make_unique<TMarkerManager>();
    return *FMarkers;
}

// A trigger outside the listed cases yields an empty string.
QString TAutoViewRule::TriggerValue(const TLogEntry& entry) const {
    switch (FTrigger) {
    case trApplication:
        return entry.AppName();
    case trSession:
        return entry.Session();
    case trHostname:
        return entry.Hostname();
    case trProcessId:
        return QString::number(entry.ProcessId());
    case trThreadId:
        return QString::number(entry.ThreadId());
    }
    return {};
}

// Example: template "%appname% on %hostname%" with application "Shop" and host "srv1" gives "Shop
// on srv1".
QString TAutoViewRule::ViewTitleFor(const TLogEntry& entry) const {
    QString title = FViewTitles;
    ReplaceVariable(title, "%session%", entry.Session());
    ReplaceVariable(title, "%appname%", entry.AppName());
    ReplaceVariable(title, "%hostname%", entry.Hostname());
    ReplaceVariable(title, "%process%", QString::number(entry.ProcessId()));
    ReplaceVariable(title, "%thread%", QString::number(entry.ThreadId()));
    return title;
}

void TAutoViewRule::NewLogEntry(TLogEntry& ALogEntry) {
    if (!FViews || !FRules.Check(ALogEntry))
        return;
    const QString value = TriggerValue(ALogEntry);
    // Each trigger value creates at most one view while it stays in FUsedTriggers.
    if (FUsedTriggers.count(value))
        return;
    TView& view = FViews->Add(ViewTitleFor(ALogEntry), vtAutoView);
    // The callback holds this; the destructor and ResetTriggers clear it before the link is
    // dropped.
    view.SetOnDelete([this](TView& deleted) { ViewDeleted(deleted); });
    // The view starts from a copy of the rule's filters, and then the trigger's filter is switched
    // on, uninverted, for exactly this value.
    view.Rules().Assign(FRules);
    if (FMarkers)
        view.Markers().Assign(*FMarkers);
    FUsedTriggers.emplace(value, &view);
    TViewRules& rules = view.Rules();
    switch (FTrigger) {
    case trApplication:
        rules.SetFilterApplication(true);
        rules.SetApplication(EscapeFilterValue(value));
        rules.SetInvertApplication(false);
        break;
    case trSession:
        rules.SetFilterSession(true);
        rules.SetSession(EscapeFilterValue(value));
        rules.SetInvertSession(false);
        break;
    case trHostname:
        rules.SetFilterHostname(true);
        rules.SetHostname(EscapeFilterValue(value));
        rules.SetInvertHostname(false);
        break;
    // Process and thread ids are numbers and are passed unescaped; text values go through
    // EscapeFilterValue.
    case trProcessId:
        rules.SetFilterProcess(true);
        rules.SetProcessId(value);
        rules.SetInvertProcessId(false);
        break;
    case trThreadId:
        rules.SetFilterThread(true);
        rules.SetThreadId(value);
        rules.SetInvertThreadId(false);
        break;
    }
    // The view goes into the rule's category, or the root without one; with neither, it belongs to
    // no category.
    TViewCategory* category = FCategory ? FCategory : FRootCategory;
    if (category)
        category->AddView(&view);
    // Three ways to fill the view: in a batch it is queued for EndBatch; if the store counts this
    // entry as the only one with the value, the view receives just this entry; otherwise it
    // reloads everything.
    if (FBatch) {
        FPending.emplace_back(value, &view);
    } else if (FStoredCount && FStoredCount(FTrigger, value) == 1) {
        // The store holds no other entry with this value: no pass over it is needed.
        view.ReloadBegin();
        view.AddLogEntry(ALogEntry);
        view.ReloadEnd({});
    } else {
        view.ReloadAll();
    }
}

void TAutoViewRule::BeginBatch() {
    FBatch = true;
}

void TAutoViewRule::EndBatch() {
    FBatch = false;
    // clear() puts the moved-from vector into a known empty state for later batches.
    auto pending = std::move(FPending);
    FPending.clear();
    // Without views or a packet store the queue is dropped and the queued views are not filled
    // here.
    if (pending.empty() || !FViews || !FViews->Packets())
        return;
    // Each new view shows only entries with its own value (its trigger filter is on for
    // exactly that value), so one pass that hands each entry to the view of its value
    // fills them all as a reload of each would.
    QHash<QString, TView*> byValue;
    for (const auto& [value, view] : pending) {
        // Values are case-folded, so a stored entry with "SHOP" reaches the view created for
        // "Shop".
        byValue.insert(value.toCaseFolded(), view);
        view->ReloadBegin();
    }
    const TPacketManager& packets = *FViews->Packets();
    for (int32_t i = 0; i < packets.Count(); ++i) {
        TPacket* packet = packets.Packets(i);
        if (packet->PacketType() != ptLogEntry)
            continue;
        auto& entry = *static_cast<TLogEntry*>(packet);
        auto it = byValue.constFind(TriggerValue(entry).toCaseFolded());
        if (it != byValue.constEnd())
            (*it)->AddLogEntry(entry);
    }
    for (const auto& item : pending)
        item.second->ReloadEnd({});
}

// Reached through the view's delete callback. It drops the view from the queue and its value from
// FUsedTriggers, so a later entry with that value creates a new view.
void TAutoViewRule::ViewDeleted(TView& view) {
    std::erase_if(FPending, [&view](const auto& item) { return item.second == &view; });
    for (auto it = FUsedTriggers.begin(); it != FUsedTriggers.end(); ++it) {
        if (it->second == &view) {
            FUsedTriggers.erase(it);
            return;
        }
    }
}

// The views stay but are no longer linked; the next entry with any value creates a new view.
void TAutoViewRule::ResetTriggers() {
    for (auto& [value, view] : FUsedTriggers)
        view->SetOnDelete(nullptr);
    FUsedTriggers.clear();
}

// The smallest record: 4 bytes counted for each of the three strings and 4 for the trigger, plus
// the minimum filter and marker blocks. ReadCount uses it to bound the record count.
int32_t TAutoViewRule::MinStreamSize(int32_t version) {
    return 3 * 4 + 4 + TViewRules::MinStreamSize(version) + TMarkerManager::MinStreamSize(version);
}

// The whole record is read into locals before any member changes.
void TAutoViewRule::LoadFromStream(TViewStreamReader& stream, int32_t version) {
    const QString title = stream.ReadString(version);
    const QString viewTitles = stream.ReadString(version);
    const QString guid = stream.ReadString(version);
    // Only the low byte of the trigger counts, and a value past trThreadId becomes trSession.
    const int32_t trigger = stream.ReadInt32() & 0xFF;
    auto rules = std::make_unique<TViewRules>();
    rules->LoadFromStream(stream, version);
    std::unique_ptr<TMarkerManager> markers;
    if (version >= 2) {
        markers = std::make_unique<TMarkerManager>();
        markers->LoadFromStream(stream, version);
    }
    FTitle = title;
    FViewTitles = viewTitles;
    FCategory = TViewCategory::GuidToCategory(guid, FRootCategory);
    FTrigger = trigger <= trThreadId ? TTrigger(trigger) : trSession;
    FRules.Assign(*rules);
    // A version 1 record has no markers, so the rule's existing markers are left as they were.
    if (markers)
        Markers().Assign(*markers);
}

void TAutoViewRule::SaveToStream(TViewStreamWriter& stream) const {
    stream.WriteString(FTitle);
    stream.WriteString(FViewTitles);
    // The root category, or no category, is written as the fixed root GUID; on load GuidToCategory
    // resolves the GUID against the root.
    stream.WriteString(FCategory && FCategory != FRootCategory ? FCategory->Guid() : QString::fromLatin1(kRootGuid));
    stream.WriteInt32(FTrigger);
    FRules.SaveToStream(stream);
    // A rule without markers still writes an empty marker block, so every saved record has the
    // block that version 2 readers expect.
    if (FMarkers)
        FMarkers->SaveToStream(stream);
    else
        TMarkerManager().SaveToStream(stream);
}

TAutoViewRuleManager::TAutoViewRuleManager(TViewManager* views, TViewCategory* rootCategory)
    : FViews(views), FRootCategory(rootCategory) {
    VL_METHOD();
}

// The callback is cleared first so that Clear's deletions send no count notifications during
// destruction.
TAutoViewRuleManager::~TAutoViewRuleManager() {
    VL_METHOD();
    FOnCountChange = nullptr;
    Clear();
}

// Each new rule gets the manager's views, root and stored-count function, like loaded ones. The
// callback fires only once the rule is in the list, and unique_ptr keeps the returned reference
// valid as the vector grows.
TAutoViewRule& TAutoViewRuleManager::Add(const QString& ATitle) {
    VL_METHOD();
    FAutoViewRules.push_back(std::make_unique<TAutoViewRule>(FViews, FRootCategory));
    FAutoViewRules.back()->SetStoredCount(FStoredCount);
    FAutoViewRules.back()->SetTitle(ATitle);
    TAutoViewRule& rule = *FAutoViewRules.back();
    if (FOnCountChange)
        FOnCountChange(*this);
    return rule;
}

// An out-of-range index is ignored. Destroying the rule unlinks the views it created.
void TAutoViewRuleManager::Delete(int Index) {
    VL_METHOD();
    if (Index < 0 || Index >= Count())
        return;
    FAutoViewRules.erase(FAutoViewRules.begin() + Index);
    if (FOnCountChange)
        FOnCountChange(*this);
}

// Compares by pointer identity; -1 when the rule is not in the list.
int TAutoViewRuleManager::IndexOf(const TAutoViewRule* AAutoView) const {
    for (size_t i = 0; i < FAutoViewRules.size(); ++i)
        if (FAutoViewRules[i].get() == AAutoView)
            return static_cast<int>(i);
    return -1;
}

// While disabled, no rule sees entries and no views are created.
void TAutoViewRuleManager::NewLogEntry(TLogEntry& ALogEntry) {
    if (!FEnabled)
        return;
    // A rule's new view may not add rules, but index anyway: the list is the manager's.
    for (size_t i = 0; i < FAutoViewRules.size(); ++i)
        FAutoViewRules[i]->NewLogEntry(ALogEntry);
}

void TAutoViewRuleManager::ResetTriggers() {
    VL_METHOD();
    for (auto it = FAutoViewRules.rbegin(); it != FAutoViewRules.rend(); ++it)
        (*it)->ResetTriggers();
}

// Deletes from last to first, with one count notification per rule.
void TAutoViewRuleManager::Clear() {
    VL_METHOD();
    for (int i = Count() - 1; i >= 0; --i)
        Delete(i);
}

void TAutoViewRuleManager::SetViews(TViewManager* views) {
    VL_METHOD();
    FViews = views;
    for (auto& rule : FAutoViewRules)
        rule->SetViews(views);
}

void TAutoViewRuleManager::SetStoredCount(TStoredCountFunction count) {
    FStoredCount = std::move(count);
    for (auto& rule : FAutoViewRules)
        rule->SetStoredCount(FStoredCount);
}

void TAutoViewRuleManager::SetRootCategory(TViewCategory* root) {
    VL_METHOD();
    FRootCategory = root;
    for (auto& rule : FAutoViewRules)
        rule->SetRootCategory(root);
}

// Walks up from each rule's category through its parents; if the deleted category is that category
// or an ancestor, the rule moves to the root.
void TAutoViewRuleManager::CategoryDeleted(TViewCategory& category) {
    VL_METHOD();
    // The category's sub-categories go with it.
    for (auto& rule : FAutoViewRules) {
        for (TViewCategory* c = rule->Category(); c; c = c->Parent()) {
            if (c == &category) {
                rule->SetCategory(FRootCategory);
                break;
            }
        }
    }
}

// All records are read into a separate list before any is added; the rules are then appended after
// existing ones, with one count notification each.
void TAutoViewRuleManager::LoadFromStream(TViewStreamReader& stream, int32_t version) {
    VL_METHOD();
    const int32_t count = stream.ReadCount(TAutoViewRule::MinStreamSize(version));
    std::vector<std::unique_ptr<TAutoViewRule>> loaded;
    loaded.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        loaded.push_back(std::make_unique<TAutoViewRule>(FViews, FRootCategory));
        loaded.back()->SetStoredCount(FStoredCount);
        loaded.back()->LoadFromStream(stream, version);
    }
    for (auto& rule : loaded) {
        FAutoViewRules.push_back(std::move(rule));
        if (FOnCountChange)
            FOnCountChange(*this);
    }
}

// A count followed by one record per rule, in the order LoadFromStream reads them.
void TAutoViewRuleManager::SaveToStream(TViewStreamWriter& stream) const {
    VL_METHOD();
    stream.WriteInt32(Count());
    for (const auto& rule : FAutoViewRules)
        rule->SaveToStream(stream);
}

} // namespace console
