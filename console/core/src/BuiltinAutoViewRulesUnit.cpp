/*
 * Sets up five built-in automatic view rules, one each for session, application, host, process and
 * thread, and turns the rule manager on when it is constructed. Each rule titles its views with a
 * pattern whose placeholder names the value that triggered it. Apply runs every log entry already
 * held by the packet manager through one rule. It does this inside a rule batch and a view update
 * bracket, and signals busy around the work if a callback is set.
 */
#include "console/BuiltinAutoViewRulesUnit.h"

#include "console/PacketStoreUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("BuiltinAutoViewRules");

namespace console {

namespace {
// Adds a rule to the manager, gives it a title pattern and a trigger kind, and returns the address
// of the rule the manager holds. The constructor's initializers call this on FAutoViewRules, so
// that member must already be constructed.
TAutoViewRule* MakeRule(TAutoViewRuleManager& rules, const char* name, const char* titles, TTrigger trigger) {
    TAutoViewRule& rule = rules.Add(QString::fromLatin1(name));
    rule.SetViewTitles(QString::fromLatin1(titles));
    rule.SetTriggerType(trigger);
    return &rule;
}
} // namespace

TBuiltinAutoViewRuleManager::TBuiltinAutoViewRuleManager(TViewManager* views, TViewCategory* rootCategory,
                                                         TPacketManager* packets)
    : FAutoViewRules(views, rootCategory), FPackets(packets),
      FSessionRule(MakeRule(FAutoViewRules, "Builtin: Session", "Session %session%", trSession)),
      FApplicationRule(MakeRule(FAutoViewRules, "Builtin: Application", "Application %appname%", trApplication)),
      FHostnameRule(MakeRule(FAutoViewRules, "Builtin: Hostname", "Host %hostname%", trHostname)),
      FProcessRule(MakeRule(FAutoViewRules, "Builtin: Process", "Process %process%", trProcessId)),
      FThreadRule(MakeRule(FAutoViewRules, "Builtin: Thread", "Thread %thread%", trThreadId)) {
    VL_METHOD();
    FAutoViewRules.SetEnabled(true);
}

void TBuiltinAutoViewRuleManager::Apply(TAutoViewRule& rule) {
    VL_METHOD();
    TViewManager* views = rule.Views();
    // The early return comes before the busy callback, so a missing packet or view manager never
    // produces a busy(true) without its matching busy(false).
    if (!FPackets || !views)
        return;
    if (FOnBusy)
        FOnBusy(true);
    views->BeginUpdate();
    try {
        rule.BeginBatch();
        for (int32_t i = 0; i < FPackets->Count(); ++i) {
            TPacket* packet = FPackets->Packets(i);
            // Only log entries reach the rule and other packet types are skipped. The static_cast
            // relies on PacketType reporting ptLogEntry only for TLogEntry objects.
            if (packet->PacketType() == ptLogEntry)
                rule.NewLogEntry(*static_cast<TLogEntry*>(packet));
        }
        rule.EndBatch();
    } catch (...) {
        rule.EndBatch();
        views->EndUpdate();
        if (FOnBusy)
            FOnBusy(false);
        throw;
    }
    views->EndUpdate();
    if (FOnBusy)
        FOnBusy(false);
}

} // namespace console
