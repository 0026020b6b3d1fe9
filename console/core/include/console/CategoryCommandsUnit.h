// Deleting a view category with its sub-categories and views, without widgets: whether it
// may go, which category takes the selection afterwards and the depth-first deletion.
#pragma once

namespace console {

class TProject;
class TViewCategory;
class TViewManager;

// The normal views of the category and all its sub-categories.
int NormalViewCountInTree(const TViewCategory& category);
// True when deleting it would delete the last persistent view (refused then).
bool DeletesLastNormalView(const TViewCategory& category, const TViewManager& views);
// The category to select once it is gone: the next sibling, else the previous one, else
// the parent.
TViewCategory* CategoryAfterDelete(const TViewCategory& category);
// Sub-categories from the last to the first, each the same way, then the category's views
// from the last to the first, then the category itself from its parent. The root stays.
void DeleteCategoryTree(TProject& project, TViewCategory& category);

} // namespace console
