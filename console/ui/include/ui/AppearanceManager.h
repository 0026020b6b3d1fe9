// The console's light or dark appearance: which style the settings and the desktop ask for,
// applying it to the application, the named colours windows and painters use, and the
// announcement of a change.
//
// Contract: LoadStyle chooses the style (ChooseStyleName), applies it (TStyleManager) and
// recomputes the colours; it announces nothing. PropagateChanges emits OnAppearanceChanged,
// to which every viewer, toolbox and dialog subscribes (light images exactly when the style
// is "Windows11 Polar Light"). The process-wide manager follows the desktop: when its dark
// mode changes while FollowSystemStyle is on, it reloads and announces. Main thread.
#pragma once

#include "console/AppearanceColorsUnit.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

namespace console {
class TConfigFile;
}

namespace ui {

struct TAppearanceChangedMessage {
    QString StyleName;
    bool Dark = false;
};

class TAppearanceManager : public QObject {
    Q_OBJECT
public:
    using TDarkModeQuery = std::function<bool()>;

    // Runs LoadStyle.
    TAppearanceManager(console::TConfigFile& config, TDarkModeQuery systemDarkMode,
                       QObject* parent = nullptr);

    void LoadStyle();
    bool IsDarkStyle() const { return console::IsDarkStyleName(FStyleName); }
    const QString& StyleName() const { return FStyleName; }
    // Taken only when it names the active style, ignoring case.
    void SetStyleName(const QString& name);
    varlo::TVlColor DarkenColorIfDarkStyle(varlo::TVlColor color) const {
        return console::DarkenColor(color, IsDarkStyle());
    }
    void PropagateChanges();

    const console::TAppearanceColors& Colors() const { return FColors; }
    varlo::TVlColor FormBackgroundColor() const { return FColors.FormBackgroundColor; }
    varlo::TVlColor ContentBackgroundColor() const { return FColors.ContentBackgroundColor; }
    varlo::TVlColor FontColor() const { return FColors.FontColor; }

    // The desktop's dark mode changed: reload and announce when the settings follow it.
    void SystemDarkModeChanged();

Q_SIGNALS:
    void OnAppearanceChanged(const ui::TAppearanceChangedMessage& message);

private:
    console::TConfigFile& FConfig;
    TDarkModeQuery FSystemDarkMode;
    QString FStyleName;
    console::TAppearanceColors FColors;
};

// A manager that follows the desktop's colour scheme on the bus (light without one).
TAppearanceManager* CreateAppearanceManager(console::TConfigFile& config, const QDBusConnection& bus,
                                            QObject* parent);

// The process-wide manager: created on first use for GetConfigFile() and the session bus,
// freed with the application.
TAppearanceManager& GetAppearanceManager();

// The colour hooks of the painters (page control, docking panels) answer from the manager.
void InstallAppearanceHooks(const TAppearanceManager& manager);

} // namespace ui

Q_DECLARE_METATYPE(ui::TAppearanceChangedMessage)
