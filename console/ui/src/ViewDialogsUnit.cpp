/*
 * Opens the modal editors for a single view and for the auto-view rules. Each method fills its
 * form from the caller's data, runs it through FRunner, and copies results back only when the user
 * accepts. FConfig and FParent are handed to every form.
 */
#include "ui/ViewDialogsUnit.h"

#include "console/AutoViewRuleUnit.h"
#include "console/MarkerUnit.h"
#include "console/ViewRulesUnit.h"
#include "ui/AutoViewRulesUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("ViewDialogs");

namespace ui {

// The setup order matters. The counter must be set before LoadInstances fills the pick lists, and
// the active entry before the form is first shown, where the rule state is run through Suggest.
// Categories must load before SelectCategory can match one. A HelpContext of zero or less falls
// back to the form's own context. On cancel, data is left untouched. On OK, name, category, rules
// and markers are written back.
bool TViewDialogs::EditView(console::TViewEditData& data) {
    VL_METHOD();
    TViewEditForm form(FConfig, FParent);
    if (!data.Caption.isEmpty())
        form.setWindowTitle(data.Caption);
    form.SetHelpContext(data.HelpContext > 0 ? data.HelpContext : TViewEditForm::kHelpContext);
    form.SetInstanceCounter(data.InstanceCounter);
    form.LoadInstances();
    form.SetActiveLogEntry(data.ActiveLogEntry);
    form.SetRunner(FRunner);
    form.LoadCategories(data.RootCategory);
    form.SelectCategory(data.Category);
    console::TViewEditState state;
    state.Load(data.Name, *data.Rules, data.Markers.get());
    form.Load(state);
    if (RunDialog(FRunner, form) != QDialog::Accepted)
        return false;
    form.Save(state);
    data.Name = state.Name;
    data.Category = form.SelectedCategory();
    state.Store(*data.Rules, *data.Markers);
    return true;
}

// The form works on the caller's manager, category tree and counter through pointers. No result is
// returned, and whatever the form applies stays in those objects.
void TViewDialogs::EditAutoViews(console::TAutoViewRuleManager& rules, console::TViewCategory& rootCategory,
                                 console::TInstanceCounter& counter) {
    VL_METHOD();
    TManageAutoViewRulesForm form(FConfig, FParent);
    form.SetRules(&rules);
    form.SetRootCategory(&rootCategory);
    form.SetInstanceCounter(&counter);
    form.SetRunner(FRunner);
    form.Init();
    RunDialog(FRunner, form);
}

} // namespace ui
