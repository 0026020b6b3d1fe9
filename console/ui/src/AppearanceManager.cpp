/*
 * Picks the application's style from the configuration and, when the configuration follows the
 * system, from the desktop's dark-mode answer, then keeps the chosen name and the colours computed
 * for it. One manager is made on first use, with a desktop colour-scheme watcher on the session
 * bus whose dark-mode signal reloads the style and emits the change message. The page and dock
 * controls read colours and dark mode from it through hooks that hold only a guarded pointer.
 */
#include "ui/AppearanceManager.h"

#include "console/ConfigUnit.h"
#include "inhouse/OstrelAppearanceHooksUnit.h"
#include "inhouse/OstrelDarkModeUnit.h"
#include "inhouse/OstrelStyleManagerUnit.h"
#include "varlo/VlMethodScope.h"

#include <QApplication>
#include <QPointer>

VL_UNIT_SESSION("AppearanceManager");

namespace ui {

TAppearanceManager::TAppearanceManager(console::TConfigFile& config, TDarkModeQuery systemDarkMode,
                                       QObject* parent)
    : QObject(parent), FConfig(config), FSystemDarkMode(std::move(systemDarkMode)) {
    VL_METHOD();
    // Loading in the constructor means the style name and colours are valid as soon as the manager
    // exists.
    LoadStyle();
}

void TAppearanceManager::LoadStyle() {
    VL_METHOD();
    // Short-circuits: the system is asked only when following it, and no query counts as light.
    const bool systemDark = FConfig.FollowSystemStyle() && FSystemDarkMode && FSystemDarkMode();
    FStyleName = console::ChooseStyleName(FConfig.FollowSystemStyle(), systemDark, FConfig.StyleName());
    inhouse::TStyleManager::TrySetStyle(FStyleName);
    // The colours are computed for the chosen name whatever TrySetStyle managed.
    FColors = console::ComputeAppearanceColors(inhouse::TStyleManager::Colors(FStyleName), IsDarkStyle());
}

// Adopts the name only when it matches the active style, ignoring case, and then takes the active
// spelling; for example "windows" against an active "Windows" stores "Windows". Any other name
// leaves the stored name as it was, and the colours are not recomputed.
void TAppearanceManager::SetStyleName(const QString& name) {
    VL_METHOD();
    const QString active = inhouse::TStyleManager::ActiveStyleName();
    if (!active.isEmpty() && name.compare(active, Qt::CaseInsensitive) == 0)
        FStyleName = active;
}

void TAppearanceManager::PropagateChanges() {
    VL_METHOD();
    Q_EMIT OnAppearanceChanged(TAppearanceChangedMessage{FStyleName, IsDarkStyle()});
}

void TAppearanceManager::SystemDarkModeChanged() {
    VL_METHOD();
    if (!FConfig.FollowSystemStyle())
        return;
    // The reload comes before the emit, so listeners read the new name and dark flag.
    LoadStyle();
    PropagateChanges();
}

TAppearanceManager* CreateAppearanceManager(console::TConfigFile& config, const QDBusConnection& bus,
                                            QObject* parent) {
    VL_METHOD();
    // The scheme exists before the manager because the query lambda captures it. It is then made
    // the manager's child and is deleted with it.
    auto* scheme = new inhouse::TDesktopColorScheme(bus);
    auto* manager = new TAppearanceManager(
        config, [scheme] { return scheme->IsDark(); }, parent);
    scheme->setParent(manager);
    QObject::connect(scheme, &inhouse::TDesktopColorScheme::OnDarkModeChanged, manager,
                     &TAppearanceManager::SystemDarkModeChanged);
    return manager;
}

TAppearanceManager& GetAppearanceManager() {
    // A guarded static: if the manager has been deleted, for example with qApp's children, the
    // next call builds a new one.
    static QPointer<TAppearanceManager> manager;
    if (!manager)
        manager = CreateAppearanceManager(console::GetConfigFile(), QDBusConnection::sessionBus(), qApp);
    return *manager;
}

void InstallAppearanceHooks(const TAppearanceManager& manager) {
    VL_METHOD();
    // Once the manager is gone (at exit) the hooks answer 0 and light.
    QPointer<const TAppearanceManager> m(&manager);
    auto color = [m](const QString& name) -> varlo::TVlColor {
        return m ? console::AppearanceColorByName(m->Colors(), name) : 0;
    };
    auto dark = [m] { return m && m->IsDarkStyle(); };
    inhouse::PageControlAppearance().SetColorHook(color);
    inhouse::PageControlAppearance().SetDarkModeHook(dark);
    inhouse::DockControlAppearance().SetColorHook(color);
    inhouse::DockControlAppearance().SetDarkModeHook(dark);
}

} // namespace ui
