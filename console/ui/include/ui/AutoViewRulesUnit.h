// The auto-view rule dialogs: the rules dialog (TManageAutoViewRulesForm, "AutoView
// Rules"), which adds, edits and deletes rules of the manager at once (there is no cancel),
// and the rule editor (TAutoViewRulesEditForm) with the view editor's pages plus a trigger
// page and clickable view-name variables. The logic is console::TAutoViewRuleEditState and
// console::TAutoViewRulesList. Main thread.
#pragma once

#include <QDialog>
#include <array>

#include "console/AutoViewRuleEditUnit.h"
#include "ui/ViewEditUnit.h"

class QListWidget;

namespace ui {

class TAutoViewRulesEditForm final : public TRuleEditorForm {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 86;

    TAutoViewRulesEditForm(console::TConfigFile* config, QWidget* owner = nullptr);

    void SetInstanceCounter(console::TInstanceCounter* counter);
    void LoadCategories(console::TViewCategory* ARootCategory);
    void Load(const console::TAutoViewRuleEditState& state);
    void Save(console::TAutoViewRuleEditState& state) const;

    QLineEdit* ViewNamesEdit() const { return FViewNames; }
    QComboBox* CategoryList() const { return FCategory; }
    QRadioButton* TriggerRadio(int index) const { return FTriggers[size_t(index)]; }
    QLabel* VariableLabel(int index) const { return FVariables[size_t(index)]; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    mutable console::TAutoViewRuleEditState FState;
    QLineEdit* FViewNames;
    QComboBox* FCategory;
    std::array<QRadioButton*, 5> FTriggers{};
    std::array<QLabel*, 5> FVariables{};
};

class TManageAutoViewRulesForm final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 85;

    TManageAutoViewRulesForm(console::TConfigFile* config, QWidget* owner = nullptr);

    void SetRules(console::TAutoViewRuleManager* rules) { FRules = rules; }
    void SetRootCategory(console::TViewCategory* root) { FRoot = root; }
    void SetInstanceCounter(console::TInstanceCounter* counter) { FCounter = counter; }
    void SetRunner(TDialogRunner runner) { FRunner = std::move(runner); }
    // Lists the rules and selects the first.
    void Init();

    QListWidget* RuleList() const { return FList; }
    QPushButton* AddButton() const { return FAdd; }
    QPushButton* EditButton() const { return FEdit; }
    QPushButton* DeleteButton() const { return FDelete; }

    void AddRule();
    void EditRule();
    void DeleteRule();
    // Esc closes like OK: every change has taken effect already.
    void reject() override { accept(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateButtons();
    void Prepare(TAutoViewRulesEditForm& form);

    console::TConfigFile* FConfig;
    console::TAutoViewRuleManager* FRules = nullptr;
    console::TViewCategory* FRoot = nullptr;
    console::TInstanceCounter* FCounter = nullptr;
    TDialogRunner FRunner;
    QListWidget* FList;
    QPushButton* FAdd;
    QPushButton* FEdit;
    QPushButton* FDelete;
};

} // namespace ui
