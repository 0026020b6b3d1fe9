// The options dialog (TOptionsForm, caption "Options") on its eight pages, and the main
// window's command that opens it (TOptionsDialogs). What the pages decide, the checks of
// OK and applying the result live in console::TOptionsState; the form only shows its
// values, keeps the dependent controls' enabled states and hands the values back.
//
// TOptionsDialogs::ShowOptions (page): fills the dialog from the settings, runs it through
// the dialog runner (tests fill it in), and on OK applies it at once to the window, its
// servers and the appearance, and saves Config.ini. Cancel changes nothing. Main thread.
#pragma once

#include <QDialog>
#include <array>
#include <memory>

#include "console/AutostartUnit.h"
#include "console/OptionsStateUnit.h"
#include "ui/ViewEditUnit.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace console {
class TConfigFile;
}

namespace ui {

class TAppearanceManager;
class TMainForm;

class TOptionsForm final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 38;
    static constexpr int kTimeFormatHelpContext = 39;

    TOptionsForm(console::TOptionsState& state, QWidget* owner = nullptr);

    // Shows the state's values, then the dependent enabled states and the preview.
    void Init();
    void SelectPage(int page);
    QTabWidget* Pages() const { return FPages; }

    void UpdateTimePreview();
    void UpdateFormatEditEnabled();
    void SetFontAreasChecked(bool checked);

    // OK: the values go back to the state; a failed check shows its error, selects its page,
    // focuses its control and keeps the dialog open.
    void accept() override;

private:
    QWidget* GeneralPage();
    QWidget* LogsPage();
    QWidget* DialogsPage();
    QWidget* TimeFormatPage();
    QWidget* TcpPage();
    QWidget* PipesPage();
    QWidget* FontsPage();
    QWidget* ThemePage();
    void UpdateEnabledStates();
    void SaveValues();
    QWidget* Control(console::TOptionsControl control) const;

    console::TOptionsState& FState;
    bool FLoading = false;
    QTabWidget* FPages;
    QCheckBox *FStartMinimized, *FSingleInstance, *FAutoStart, *FAutoStartMinimized;
    QCheckBox *FAlwaysShowTrayIcon, *FMinimizeInsteadClose, *FResetOnMinimize;
    std::array<QRadioButton*, 3> FResetChoices{};
    QCheckBox* FIgnoreClear;
    std::array<QRadioButton*, 3> FRestoreChoices{};
    std::array<QCheckBox*, 6> FConfirmations{};
    QRadioButton *FSystemDefaults, *FCustomFormat;
    QComboBox* FFormat;
    QLabel *FPreviewCaption, *FPreview;
    QCheckBox *FTcpListenOnStartup, *FEnableLimit;
    QLabel* FLimitCaption;
    QLineEdit *FLimit, *FPort;
    QRadioButton *FAllInterfaces, *FSelectedInterfaces;
    QListWidget* FInterfaces;
    QLineEdit* FPipeName;
    QToolButton* FClearPipeName;
    QCheckBox* FPipeListenOnStartup;
    QComboBox *FFontName, *FFontSize;
    QListWidget* FFontAreas;
    QCheckBox* FMatchSystemTheme;
    QRadioButton *FLightTheme, *FDarkTheme;
};

// The main window's options command: "TCP &Options..." opens page 4, "Pipe &Options..." page 5;
// "&Options..." opens page 0 (ShowOptions(0)).
class TOptionsDialogs {
public:
    TOptionsDialogs(TMainForm& form, console::TConfigFile& config, TAppearanceManager& appearance);
    ~TOptionsDialogs();
    TOptionsDialogs(const TOptionsDialogs&) = delete;
    TOptionsDialogs& operator=(const TOptionsDialogs&) = delete;

    // Becomes the window's options handler (and stops being it at destruction).
    void Install();
    // Tests answer the dialog here instead of a modal loop.
    void SetRunner(TDialogRunner runner) { FRunner = std::move(runner); }
    // The desktop's autostart entry (the current user's unless set).
    void SetAutostart(const console::TAutostartEntry& entry) { FAutostart = entry; }

    // True when the dialog was confirmed and applied.
    bool ShowOptions(int page);

private:
    TMainForm& FForm;
    console::TConfigFile& FConfig;
    TAppearanceManager& FAppearance;
    TDialogRunner FRunner;
    console::TAutostartEntry FAutostart;
    bool FInstalled = false;
};

} // namespace ui
