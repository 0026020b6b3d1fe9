// The logic of the auto-view rule dialogs without widgets: the rule editor's state (rule
// and view names, category, trigger, the filter pages, its own copy of the markers), the
// checks of OK in their order, and the rules dialog's add, edit and delete on the rule
// manager, which take effect at once.
#pragma once

#include <QString>
#include <memory>

#include "console/AutoViewRuleUnit.h"
#include "console/RuleEditUnit.h"

namespace console {

// The trigger radio buttons, top to bottom.
inline constexpr TTrigger kTriggerOrder[] = {trSession, trHostname, trApplication, trProcessId, trThreadId};

// The view-name variables and their help texts, in the order of the help panel.
struct TViewNameVariable {
    const char* Variable;
    const char* Description;
};
inline constexpr TViewNameVariable kViewNameVariables[] = {
    {"%appname%", "Name of the application"},          {"%session%", "Name of the session"},
    {"%hostname%", "Hostname of the source computer"}, {"%process%", "Process ID of the source process"},
    {"%thread%", "Thread ID of the source thread"},
};

class TAutoViewRuleEditState {
public:
    TAutoViewRuleEditState();
    ~TAutoViewRuleEditState();

    QString Name;
    QString ViewTitles;
    int CategoryIndex = 0; // into CategoryList(root); -1: none
    TTrigger Trigger = trSession;
    TRuleEditState Rules;
    std::unique_ptr<TMarkerManager> Markers;

    // root: the categories the editor lists (the rule's category is selected).
    void Load(TAutoViewRule& rule, TViewCategory* root);
    // Writes everything back; the rule keeps the values it has already seen.
    void Store(TAutoViewRule& rule, TViewCategory* root) const;
    TEditCheck Check() const;
    // A clicked variable goes to the end of the view names.
    void AppendVariable(const QString& variable) { ViewTitles += variable; }
};

// The rules dialog's operations on the manager.
class TAutoViewRulesList {
public:
    TAutoViewRulesList(TAutoViewRuleManager& rules, TViewCategory* root) : FRules(rules), FRoot(root) {}

    // A new rule from the editor's state; its index.
    int Add(const TAutoViewRuleEditState& state);
    void Edit(int index, const TAutoViewRuleEditState& state);
    // Deletes the rule (its views stay); the index to select afterwards, -1 for none.
    int Delete(int index);
    // "Edit" and "Delete" are enabled exactly while a rule is selected.
    static bool CanEdit(int selected) { return selected >= 0; }

private:
    TAutoViewRuleManager& FRules;
    TViewCategory* FRoot;
};

} // namespace console
