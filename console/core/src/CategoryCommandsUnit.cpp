/*
 * Helpers for deleting a view category: counting the normal views in a subtree, checking whether a
 * deletion would remove all of the project's normal views, choosing the category to select
 * afterwards, and deleting a whole subtree together with its views through the project.
 */
#include "console/CategoryCommandsUnit.h"

#include "console/ProjectUnit.h"
#include "console/ViewUnit.h"

namespace console {

int NormalViewCountInTree(const TViewCategory& category) {
    int count = category.NormalViewCount();
    for (int i = 0; i < category.Count(); ++i)
        count += NormalViewCountInTree(category.SubCategories(i));
    return count;
}

bool DeletesLastNormalView(const TViewCategory& category, const TViewManager& views) {
    const int count = NormalViewCountInTree(category);
    // For example, a subtree holding 3 normal views in a project with 3 returns true. A subtree
    // with none returns false.
    return count > 0 && count >= views.NormalViewCount();
}

TViewCategory* CategoryAfterDelete(const TViewCategory& category) {
    TViewCategory* parent = category.Parent();
    if (!parent)
        return nullptr;
    const int index = parent->IndexOf(&category);
    // The next sibling is preferred, then the previous one, then the parent. A category with no
    // parent gives null.
    if (index + 1 < parent->Count())
        return &parent->SubCategories(index + 1);
    if (index > 0)
        return &parent->SubCategories(index - 1);
    return parent;
}

namespace {

void DeleteContents(TProject& project, TViewCategory& category) {
    // Working back to front keeps the lower indexes valid as each entry is removed. Each
    // subcategory is emptied before it is deleted itself.
    for (int i = category.Count() - 1; i >= 0; --i) {
        TViewCategory& sub = category.SubCategories(i);
        DeleteContents(project, sub);
        category.Delete(i);
    }
    for (int i = category.ViewCount() - 1; i >= 0; --i)
        project.DeleteView(category.Views(i));
}

} // namespace

void DeleteCategoryTree(TProject& project, TViewCategory& category) {
    TViewCategory* parent = category.Parent();
    // A category with no parent, which is the root, is never deleted.
    if (!parent)
        return;
    DeleteContents(project, category);
    parent->Delete(parent->IndexOf(&category));
}

} // namespace console
