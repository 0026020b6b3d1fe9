// Auto-view rules: a rule watches the new log entries its rule set accepts and creates a
// view (vtAutoView) for every new value of one field (application, session, host, process
// id or thread id), showing only the entries with that value.
//
// A rule remembers the values it has seen with the views it made; deleting such a view
// (through the view manager) makes the rule forget the value, and destroying the rule cuts
// its views' links back to it, so neither keeps a pointer to the other once it is gone.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "console/ProjectUnit.h"
#include "console/ViewUnit.h"

namespace console {

enum TTrigger : uint8_t { trApplication, trSession, trHostname, trProcessId, trThreadId };

// How many stored entries carry a trigger value; -1 when unknown.
using TStoredCountFunction = std::function<int32_t(TTrigger, const QString&)>;

class TAutoViewRule {
public:
    TAutoViewRule(TViewManager* views, TViewCategory* rootCategory);
    ~TAutoViewRule();
    TAutoViewRule(const TAutoViewRule&) = delete;
    TAutoViewRule& operator=(const TAutoViewRule&) = delete;

    void NewLogEntry(TLogEntry& ALogEntry);
    void ResetTriggers();
    // Between these, new views are filled at EndBatch in one pass over the store for all
    // of them, instead of one pass per view.
    void BeginBatch();
    void EndBatch();

    // Throws EViewStreamError for a damaged stream; the rule is then unchanged.
    void LoadFromStream(TViewStreamReader& stream, int32_t version);
    void SaveToStream(TViewStreamWriter& stream) const;
    static int32_t MinStreamSize(int32_t version);

    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& v) { FTitle = v; }
    const QString& ViewTitles() const { return FViewTitles; }
    void SetViewTitles(const QString& v) { FViewTitles = v; }
    TViewRules& Rules() { return FRules; }
    TViewCategory* Category() const { return FCategory; }
    void SetCategory(TViewCategory* v) { FCategory = v; }
    TTrigger TriggerType() const { return FTrigger; }
    void SetTriggerType(TTrigger v) { FTrigger = v; }
    // Created on first use.
    TMarkerManager& Markers();
    bool HasMarkers() const { return FMarkers != nullptr; }
    TViewManager* Views() const { return FViews; }
    void SetViews(TViewManager* v) { FViews = v; }
    TViewCategory* RootCategory() const { return FRootCategory; }
    void SetRootCategory(TViewCategory* v) { FRootCategory = v; }
    // With it, a view made for a value only the triggering entry carries is filled with
    // that entry instead of a pass over the store.
    void SetStoredCount(TStoredCountFunction count) { FStoredCount = std::move(count); }
    // The values seen so far.
    int UsedTriggerCount() const { return static_cast<int>(FUsedTriggers.size()); }

private:
    struct TCaseInsensitiveLess {
        bool operator()(const QString& a, const QString& b) const {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        }
    };

    QString TriggerValue(const TLogEntry& entry) const;
    QString ViewTitleFor(const TLogEntry& entry) const;
    void ViewDeleted(TView& view);

    std::vector<std::pair<QString, TView*>> FPending; // made in the batch, not yet filled
    bool FBatch = false;
    QString FTitle;
    QString FViewTitles;
    TViewRules FRules;
    TViewCategory* FCategory = nullptr;
    TTrigger FTrigger = trSession;
    std::map<QString, TView*, TCaseInsensitiveLess> FUsedTriggers;
    TViewManager* FViews;
    TViewCategory* FRootCategory;
    std::unique_ptr<TMarkerManager> FMarkers;
    TStoredCountFunction FStoredCount;
};

class TAutoViewRuleManager final : public IAutoViewRules {
public:
    TAutoViewRuleManager(TViewManager* views, TViewCategory* rootCategory);
    ~TAutoViewRuleManager() override;

    TAutoViewRule& Add(const QString& ATitle);
    void Delete(int Index);
    int IndexOf(const TAutoViewRule* AAutoView) const;
    int Count() const { return static_cast<int>(FAutoViewRules.size()); }
    TAutoViewRule& AutoViewRules(int index) const { return *FAutoViewRules.at(static_cast<size_t>(index)); }

    // IAutoViewRules.
    void NewLogEntry(TLogEntry& ALogEntry) override;
    void ResetTriggers() override;
    void Clear() override;

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v) { FEnabled = v; }
    void SetViews(TViewManager* views);
    void SetRootCategory(TViewCategory* root);
    // A category is going: its rules put their views into the root from now on.
    void CategoryDeleted(TViewCategory& category);
    void SetOnCountChange(std::function<void(TAutoViewRuleManager&)> h) { FOnCountChange = std::move(h); }
    // Given to every rule.
    void SetStoredCount(TStoredCountFunction count);

    // Throws EViewStreamError for a damaged stream; no rule is added then.
    void LoadFromStream(TViewStreamReader& stream, int32_t version);
    void SaveToStream(TViewStreamWriter& stream) const;

private:
    std::vector<std::unique_ptr<TAutoViewRule>> FAutoViewRules;
    TViewManager* FViews;
    std::function<void(TAutoViewRuleManager&)> FOnCountChange;
    TViewCategory* FRootCategory;
    TStoredCountFunction FStoredCount;
    bool FEnabled = false;
};

} // namespace console
