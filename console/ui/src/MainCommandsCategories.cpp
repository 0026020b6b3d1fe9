// The view categories' commands (add, rename, delete), the categories toolbox's own view
// commands on its focused row, and the toolboxes' lock and reset.
#include <QAction>
#include <QMenu>

#include "console/CategoryTreeUnit.h"
#include "console/ProjectUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/CategoriesToolBoxUnit.h"
#include "ui/CategoryEditUnit.h"
#include "ui/CustomizeUnit.h"
#include "ui/MainCommandsUnit.h"
#include "ui/MainUnit.h"
#include "ui/SharedUnit.h"
#include "ui/ToolBoxDocksUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("MainCommandsCategories");

namespace ui {

namespace {

// Maps each category command to its picture name; ShowCategoryPictures loads the themed icon for
// each entry.
constexpr std::pair<TMainCommands::TCommandId, const char*> kCategoryPictures[] = {
    {TMainCommands::cmAddCategory, "categories/category-add"},
    {TMainCommands::cmEditCategory, "categories/category-edit"},
    {TMainCommands::cmDeleteCategory, "categories/category-delete"},
    {TMainCommands::cmCategoryNewView, "categories/view-new"},
    {TMainCommands::cmCategoryEditView, "categories/view-edit"},
    {TMainCommands::cmCategoryCloseView, "categories/view-close"},
};

} // namespace

void TMainCommands::ShowCategoryPictures() {
    VL_METHOD();
    const TSharedDataModule* shared = SharedDataModule();
    // The dark pictures are used only when a shared module exists and its style is dark.
    const bool dark = shared && shared->Appearance().IsDarkStyle();
    for (const auto& [id, picture] : kCategoryPictures)
        FActions[id]->setIcon(LoadThemedIcon(QString::fromLatin1(picture), dark));
}

void TMainCommands::CreateCategoryCommands() {
    VL_METHOD();
    // Connects a command's triggered signal to either a member function or a lambda on this
    // object.
    const auto on = [this](TCommandId id, auto handler) { connect(FActions[id], &QAction::triggered, this, handler); };
    // Lock and reset come after the toolboxes' toggles, apart from them.
    FForm.AddToolboxCommand(FActions[cmLockToolboxes]);
    FForm.AddToolboxCommand(FActions[cmResetToolboxes]);
    on(cmLockToolboxes, [this] { FForm.SetToolboxesLocked(!FForm.ToolboxesLocked()); });
    // The check mark starts from the form's current lock state; each trigger then flips that
    // state.
    FActions[cmLockToolboxes]->setChecked(FForm.ToolboxesLocked());
    on(cmResetToolboxes, [this] { FForm.ResetToolboxes(); });

    on(cmAddCategory, &TMainCommands::AddCategory);
    on(cmEditCategory, &TMainCommands::EditCategory);
    on(cmDeleteCategory, &TMainCommands::DeleteCategory);
    TCategoriesToolBox& categories = FForm.ToolBoxDocks().Categories();
    on(cmCategoryNewView, [this, &categories] {
        // Acts only when the focused row is a category. The toolbox is captured by reference, so
        // it must outlive these connections.
        if (console::TViewCategory* category = categories.FocusedItem().Category)
            FForm.FProject->NewView(category);
    });
    on(cmCategoryEditView, [this, &categories] {
        // Edit and close act only on a focused view row; on a category row they do nothing.
        if (console::TView* view = categories.FocusedItem().View)
            FForm.FProject->EditView(view);
    });
    on(cmCategoryCloseView, [this, &categories] {
        if (console::TView* view = categories.FocusedItem().View)
            FForm.CloseView(view);
    });

    // The window's own view commands have these captions too: the Customize list names the
    // tree's by what they act on.
    FActions[cmCategoryNewView]->setProperty(kCustomizeCaptionProperty,
                                             QStringLiteral("New Category View..."));
    FActions[cmCategoryEditView]->setProperty(kCustomizeCaptionProperty,
                                              QStringLiteral("Edit Category View..."));
    FActions[cmCategoryCloseView]->setProperty(kCustomizeCaptionProperty,
                                               QStringLiteral("Close Category View"));

    ShowCategoryPictures();
    if (TSharedDataModule* shared = SharedDataModule())
        connect(shared, &TSharedDataModule::OnImagesChanged, this, &TMainCommands::ShowCategoryPictures);

    // The buttons over the tree act on its rows, as its popup does.
    const QList<QAction*> commands{FActions[cmAddCategory],     FActions[cmEditCategory],
                                   FActions[cmDeleteCategory],  nullptr,
                                   FActions[cmCategoryNewView], FActions[cmCategoryEditView],
                                   FActions[cmCategoryCloseView]};
    // A nullptr in the list marks a separator, as the loop below shows for the popup.
    categories.SetToolBarActions(commands);
    FCategoriesPopup = new QMenu(&FForm);
    FCategoriesPopup->setObjectName(QStringLiteral("CategoriesPopupMenu"));
    for (QAction* action : commands) {
        if (action)
            FCategoriesPopup->addAction(action);
        else
            FCategoriesPopup->addSeparator();
    }
    categories.SetPopupMenu(FCategoriesPopup);
    // Enabled states are recomputed when the tree's focus changes, when the window's close-view
    // command changes, and once right here.
    FForm.ToolBoxDocks().SetOnCategoriesTreeChange([this] { CategoriesTreeChange(); });
    connect(FForm.Action(TMainForm::acCloseView), &QAction::changed, this, &TMainCommands::CategoriesTreeChange);
    CategoriesTreeChange();
}

void TMainCommands::CategoriesTreeChange() {
    VL_METHOD();
    const TCategoriesToolBox& categories = FForm.ToolBoxDocks().Categories();
    const console::TCategoryItem item = categories.FocusedItem();
    const bool category = item.Category != nullptr;
    // The rule is that adding a category or a view needs a category row. Renaming or deleting
    // needs a category other than the root. With the root focused, Add and New View are enabled,
    // while Edit and Delete are not.
    const bool below = category && item.Category != categories.RootCategory();
    FActions[cmAddCategory]->setEnabled(category);
    FActions[cmCategoryNewView]->setEnabled(category);
    FActions[cmEditCategory]->setEnabled(below);
    FActions[cmDeleteCategory]->setEnabled(below);
    FActions[cmCategoryEditView]->setEnabled(item.View != nullptr);
    // A view row is the active view's: its close follows the window's.
    FActions[cmCategoryCloseView]->setEnabled(item.View && FForm.Action(TMainForm::acCloseView)->isEnabled());
}

void TMainCommands::AddCategory() {
    VL_METHOD();
    TCategoriesToolBox& categories = FForm.ToolBoxDocks().Categories();
    console::TViewCategory* parent = categories.FocusedItem().Category;
    // A new category is added under the focused one, and only if a category row is focused.
    if (!parent)
        return;
    TCategoryEditForm form(FForm.FConfig, &FForm);
    form.setWindowTitle(QStringLiteral("Add Category"));
    // A cancelled dialog or an empty name adds nothing.
    if (RunDialog(form) != QDialog::Accepted || form.CategoryName().isEmpty())
        return;
    parent->Add(form.CategoryName());
}

void TMainCommands::EditCategory() {
    VL_METHOD();
    TCategoriesToolBox& categories = FForm.ToolBoxDocks().Categories();
    console::TViewCategory* category = categories.FocusedItem().Category;
    // The root can be neither renamed nor deleted.
    if (!category || category == categories.RootCategory())
        return;
    TCategoryEditForm form(FForm.FConfig, &FForm);
    form.setWindowTitle(QStringLiteral("Edit Category"));
    form.SetCategoryName(category->Name());
    // An empty name leaves the current name in place.
    if (RunDialog(form) != QDialog::Accepted || form.CategoryName().isEmpty())
        return;
    category->SetName(form.CategoryName());
}

void TMainCommands::DeleteCategory() {
    VL_METHOD();
    TCategoriesToolBox& categories = FForm.ToolBoxDocks().Categories();
    console::TViewCategory* category = categories.FocusedItem().Category;
    if (!category || category == categories.RootCategory())
        return;
    console::TViewManager& views = *FForm.FProject->ViewManager();
    // Refuses to delete when the category holds the last normal views, judged against the view
    // manager's normal view count.
    if (console::CategoryHoldsLastNormalViews(*category, views.NormalViewCount())) {
        inhouse::Dialogs().ShowErrorBox(QStringLiteral(
            "This category cannot be deleted. Deleting this category would delete the last persistent view."));
        return;
    }
    if (inhouse::Dialogs().AskYesNo(inhouse::mtConfirmation,
                                    QStringLiteral("Really delete this view category? Note that its views and sub "
                                                   "categories are deleted as well."),
                                    78) != inhouse::mrYes)
        return;
    // The next row to focus is computed before deleting, because the category no longer exists
    // afterwards.
    console::TViewCategory* next = console::CategoryToFocusAfterDelete(*category);
    // The deletion of the category and its views happens inside one project update bracket.
    FForm.FProject->BeginUpdate();
    console::DeleteCategoryWithViews(*category, views);
    FForm.FProject->EndUpdate();
    // Focus moves to the chosen category, with no view selected.
    categories.FocusItem({next, nullptr});
}

} // namespace ui
