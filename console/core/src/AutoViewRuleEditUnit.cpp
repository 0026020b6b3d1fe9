/*
 * Holds an AutoView rule's editable fields for an editing dialog. Load copies a rule's title, view
 * titles, trigger, filter rules, markers and category into the state, Check validates it, and
 * Store writes it back. TAutoViewRulesList adds, edits and deletes rules through such a state. The
 * category is kept as an index into CategoryList(root), so Store puts back the category Load found
 * only when both see the same list.
 */
#include "console/AutoViewRuleEditUnit.h"

#include <algorithm>

#include "console/MarkerUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("AutoViewRuleEdit");

namespace console {

// The state owns its own marker manager from construction, so Load and Store can always
// dereference Markers.
TAutoViewRuleEditState::TAutoViewRuleEditState() : Markers(std::make_unique<TMarkerManager>()) {
    VL_METHOD();
}
TAutoViewRuleEditState::~TAutoViewRuleEditState() = default;

void TAutoViewRuleEditState::Load(TAutoViewRule& rule, TViewCategory* root) {
    VL_METHOD();
    Name = rule.Title();
    ViewTitles = rule.ViewTitles();
    Trigger = rule.TriggerType();
    Rules.Load(rule.Rules());
    if (rule.HasMarkers())
        Markers->Assign(rule.Markers());
    else
        Markers->Clear();
    // If the rule's category is not in the list, the index stays 0, the first entry; if it appears
    // twice, the last match wins.
    CategoryIndex = 0;
    const auto categories = CategoryList(root);
    for (size_t i = 0; i < categories.size(); ++i)
        if (categories[i].first == rule.Category())
            CategoryIndex = static_cast<int>(i);
}

void TAutoViewRuleEditState::Store(TAutoViewRule& rule, TViewCategory* root) const {
    VL_METHOD();
    rule.SetTitle(Name);
    rule.SetViewTitles(ViewTitles);
    rule.SetTriggerType(Trigger);
    Rules.Store(rule.Rules());
    // Markers are always assigned, even when empty; through rule.Markers() this gives the rule a
    // marker manager.
    rule.Markers().Assign(*Markers);
    const auto categories = CategoryList(root);
    // An out-of-range index leaves the rule's category as it was.
    if (CategoryIndex >= 0 && CategoryIndex < static_cast<int>(categories.size()))
        rule.SetCategory(categories[size_t(CategoryIndex)].first);
}

// Returns the first failure with its page and control, checked in order: name, view titles,
// category, then the filter rules' own title check. Whitespace-only text counts as empty.
TEditCheck TAutoViewRuleEditState::Check() const {
    VL_METHOD();
    if (Name.trimmed().isEmpty())
        return {QStringLiteral("You need to specify a name for the AutoView rule."), epGeneral, ecName};
    if (ViewTitles.trimmed().isEmpty())
        return {QStringLiteral("You need to specify a name for the auto-generated views."), epGeneral, ecViewNames};
    if (CategoryIndex < 0)
        return {QStringLiteral("You need to specify the view category for the auto-generated views."), epGeneral,
                ecCategory};
    return Rules.CheckTitle(ekAutoViewRule);
}

// The rule is created under the name, then Store overwrites every field; the return value is its
// position in the list.
int TAutoViewRulesList::Add(const TAutoViewRuleEditState& state) {
    VL_METHOD();
    TAutoViewRule& rule = FRules.Add(state.Name);
    state.Store(rule, FRoot);
    return FRules.IndexOf(&rule);
}

void TAutoViewRulesList::Edit(int index, const TAutoViewRuleEditState& state) {
    VL_METHOD();
    if (index >= 0 && index < FRules.Count())
        state.Store(FRules.AutoViewRules(index), FRoot);
}

// Returns the index to select next: the rule now at the same position, the new last one if the
// last was deleted, or -1 if the list is empty. Example: deleting index 2 of 3 returns min(2,1) =
// 1. An invalid index deletes nothing and returns the index clamped to the list.
int TAutoViewRulesList::Delete(int index) {
    VL_METHOD();
    if (index < 0 || index >= FRules.Count())
        return FRules.Count() > 0 ? std::clamp(index, 0, FRules.Count() - 1) : -1;
    FRules.Delete(index);
    return FRules.Count() == 0 ? -1 : std::min(index, FRules.Count() - 1);
}

} // namespace console
