// The tool dialogs: "Configure Tools" lists the user's tools (tag 1) and adds, edits and
// deletes them at once (it has no cancel); the tool dialog ("Add Tool", "Edit Tool")
// edits one tool on the pages "General", "Log File Options" and "Export Options" and
// checks it on OK. The four texts keep histories in the settings lists "ToolTitles",
// "ToolPrograms", "ToolDirectories" and "ToolParameters". Main thread.
#pragma once

#include <QDialog>
#include <functional>

#include "console/ToolsUnit.h"
#include "ui/DialogRunnerUnit.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace ui {

class TToolsEditForm final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kAddHelpContext = 96;
    static constexpr int kEditHelpContext = 97;

    TToolsEditForm(console::TConfigFile& config, QWidget* owner = nullptr);

    // The topic of "Help" and of the parameter macros link ("Add Tool" unless set).
    void SetHelpContext(int context) { FHelpContext = context; }

    void SetTool(const console::TTool& tool);
    // The dialog's values in the tool (texts trimmed); the tag stays.
    void GetTool(console::TTool& tool) const;

    QComboBox* TitleEdit() const { return FTitle; }
    QComboBox* ProgramEdit() const { return FProgram; }
    QComboBox* WorkingDirectoryEdit() const { return FDirectory; }
    QComboBox* ParametersEdit() const { return FParameters; }
    QCheckBox* SaveLogFileCheckBox() const { return FSaveLogFile; }
    QCheckBox* ExportLogCheckBox() const { return FExportLog; }
    QTabWidget* Pages() const { return FPages; }

    void accept() override;

private:
    struct TKinds {
        QCheckBox* Entries;
        QCheckBox* Watches;
        QCheckBox* ProcessFlow;
        QRadioButton* All;
        QRadioButton* CurrentView;
        QRadioButton* Selected;
    };
    QWidget* KindsPage(const QString& verb, TKinds& kinds);
    static void SetKinds(const TKinds& kinds, const console::TBuildPacketListOptions& options);
    static console::TBuildPacketListOptions Kinds(const TKinds& kinds);
    void UpdatePages();
    bool Refuse(const QString& message, QWidget* page, QWidget* focus);

    console::TConfigFile& FConfig;
    int FHelpContext = kAddHelpContext;
    QTabWidget* FPages;
    QWidget* FGeneralPage;
    QWidget* FLogPage;
    QWidget* FExportPage;
    QComboBox* FTitle;
    QComboBox* FProgram;
    QComboBox* FDirectory;
    QComboBox* FParameters;
    QCheckBox* FSaveLogFile;
    QCheckBox* FExportLog;
    TKinds FLogKinds{};
    TKinds FExportKinds{};
    QComboBox* FFormat;
    QComboBox* FEncoding;
    QWidget* FEncodingLabel;
};

class TConfigureToolsForm final : public QDialog {
    Q_OBJECT
public:
    // Runs the tool dialog; tests answer it (QDialog::exec unless given).
    TConfigureToolsForm(console::TToolManager& tools, console::TConfigFile& config, TDialogRunner runner,
                        QWidget* owner = nullptr);

    QListWidget* ToolList() const { return FList; }
    void AddTool();
    void EditTool();
    void DeleteTool();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The list's rows stand for these tools, in order.
    void Fill(int select);
    console::TTool* Selected() const;
    void UpdateButtons();
    int Run(QDialog& dialog);

    console::TToolManager& FTools;
    console::TConfigFile& FConfig;
    TDialogRunner FRunner;
    std::vector<console::TTool*> FShown;
    QListWidget* FList;
    QPushButton* FEdit;
    QPushButton* FDelete;
};

} // namespace ui
