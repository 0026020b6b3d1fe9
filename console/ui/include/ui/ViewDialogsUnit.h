// The console's view dialogs for the project's view commands (console::IViewDialogs): the
// view editor for New, Edit and Clone View, and the auto-view rules dialog. Main thread.
#pragma once

#include <QPointer>
#include <QWidget>

#include "console/ProjectUnit.h"
#include "ui/ViewEditUnit.h"

namespace ui {

class TViewDialogs final : public console::IViewDialogs {
public:
    TViewDialogs(console::TConfigFile* config, QWidget* parent) : FConfig(config), FParent(parent) {}

    bool EditView(console::TViewEditData& data) override;
    void EditAutoViews(console::TAutoViewRuleManager& rules, console::TViewCategory& rootCategory,
                       console::TInstanceCounter& counter) override;

    // Tests answer the dialogs (and their sub-dialogs) here instead of a modal loop.
    void SetRunner(TDialogRunner runner) { FRunner = std::move(runner); }

private:
    console::TConfigFile* FConfig;
    QPointer<QWidget> FParent;
    TDialogRunner FRunner;
};

} // namespace ui
