// The plug-in's wizard: registers with the host, adds the "Varlo" menu and six key bindings,
// keeps the options, reads and rewrites the current editor's source for the instrumenting
// commands, and starts the console, the builder and the help.
#pragma once

#include "VlIdeServices.h"
#include "VlInstrument.h"

#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace varlo::plugin {

enum TVlCommand : uint8_t {
    cmInstrumentUnit,
    cmInstrumentCurrentMethod,
    cmUninstrumentCurrentMethod,
    cmInstrumentAllMethods,
    cmUninstrumentAllMethods,
    cmUpdateAllMethods,
};

// "VL_" + the caption without "." and blanks.
std::string VlMenuItemName(const std::string& caption);
// Before "Tools"; without it, max(0, count - 2).
int32_t VlMenuInsertIndex(const std::vector<std::string>& captions);
// The bytes as UTF-16; nullopt when they are not valid UTF-8.
std::optional<QString> VlDecodeSource(const QByteArray& bytes);

class TVlWizard : public IVlWizard, public IVlKeyboardBinding {
public:
    explicit TVlWizard(IVlIdeServices& services);
    ~TVlWizard() override;
    TVlWizard(const TVlWizard&) = delete;
    TVlWizard& operator=(const TVlWizard&) = delete;

    std::string GetIDString() const override { return "Ostrel.Varlo.IDEPlugin"; }
    std::string GetName() const override { return "Varlo Pellan IDE Plugin"; }
    bool GetState() const override { return true; }
    void Execute() override {}
    std::string GetDisplayName() const override { return "Varlo IDE Plugin"; }
    void BindKeyboard(IVlKeyBindingServices& services) override;

    // False when the menu could not be added.
    bool MenuBuilt() const { return FMenuHandle >= 0; }
    void RunCommand(TVlCommand command);
    bool Busy() const { return FBusy; }
    TVlPluginOptions& Options() { return FOptions; }

    void LoadSettings();
    void SaveSettings();
    void ShowOptions(QWidget* owner);
    void ShowAbout();
    void LaunchConsole();
    void LaunchBuilder();
    void OpenHelp();
    void OpenWebPage();

private:
    void BuildMenu();
    void RemoveMenu();
    IVlSourceEditor* FindSourceEditor();
    bool IsSourceModule();
    QByteArray ReadSource(IVlSourceEditor& editor);
    bool LaunchFile(const QString& fileName);

    IVlIdeServices& FServices;
    TVlPluginOptions FOptions;
    int32_t FMenuHandle = -1;
    bool FBusy = false;
    // Kept between commands (the proposal of the next Select Options).
    std::unique_ptr<TVlInstrumenter> FInstrumenter;
};

} // namespace varlo::plugin
