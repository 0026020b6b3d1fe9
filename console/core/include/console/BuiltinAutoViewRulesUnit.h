// The five built-in auto-view rules (session, application, host, process, thread) that the
// user applies on demand to everything already received. They are never stored.
#pragma once

#include "console/AutoViewRuleUnit.h"

namespace console {

class TBuiltinAutoViewRuleManager final : public IAutoViewRules {
public:
    TBuiltinAutoViewRuleManager(TViewManager* views, TViewCategory* rootCategory, TPacketManager* packets);

    void ApplySessionRule() { Apply(*FSessionRule); }
    void ApplyApplicationRule() { Apply(*FApplicationRule); }
    void ApplyHostnameRule() { Apply(*FHostnameRule); }
    void ApplyProcessRule() { Apply(*FProcessRule); }
    void ApplyThreadRule() { Apply(*FThreadRule); }

    // IAutoViewRules: the built-in rules see no live entries; Clear forgets their values.
    void NewLogEntry(TLogEntry&) override {}
    void ResetTriggers() override { FAutoViewRules.ResetTriggers(); }
    void Clear() override { ResetTriggers(); }

    TAutoViewRuleManager& AutoViewRules() { return FAutoViewRules; }
    void SetViews(TViewManager* views) { FAutoViewRules.SetViews(views); }
    void SetRootCategory(TViewCategory* root) { FAutoViewRules.SetRootCategory(root); }
    void SetPackets(TPacketManager* packets) { FPackets = packets; }
    // The hourglass: true while a rule is applied, false afterwards (also on failure).
    void SetOnBusy(std::function<void(bool)> handler) { FOnBusy = std::move(handler); }

private:
    void Apply(TAutoViewRule& rule);

    TAutoViewRuleManager FAutoViewRules;
    TPacketManager* FPackets;
    TAutoViewRule* FSessionRule;
    TAutoViewRule* FApplicationRule;
    TAutoViewRule* FHostnameRule;
    TAutoViewRule* FProcessRule;
    TAutoViewRule* FThreadRule;
    std::function<void(bool)> FOnBusy;
};

} // namespace console
