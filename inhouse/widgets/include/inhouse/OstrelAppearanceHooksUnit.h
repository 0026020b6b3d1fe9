// Colour and dark-mode hooks through which painters that don't know the console's
// appearance manager follow its light or dark appearance: the tab page control, the docking
// panels and the hex editor of the binary viewer.
//
// Contract: each integration holds two hooks that the program installs (main thread, at
// start-up): a colour by name and a dark-mode query. Color(name, default) is the colour
// hook's answer for the name (the default is not passed to it) when one is installed, else
// the default; DarkMode() is the dark-mode hook's answer, else false. Painters call them
// while painting. The hooks are released at exit or with Release().
#pragma once

#include "varlo/VlTypes.h"

#include <QString>

#include <functional>

namespace inhouse {

using TAppearanceColorHook = std::function<varlo::TVlColor(const QString& name)>;
using TAppearanceDarkModeHook = std::function<bool()>;

class TAppearanceHooks {
public:
    void SetColorHook(TAppearanceColorHook hook) { FColorHook = std::move(hook); }
    void SetDarkModeHook(TAppearanceDarkModeHook hook) { FDarkModeHook = std::move(hook); }
    void Release() {
        FColorHook = nullptr;
        FDarkModeHook = nullptr;
    }
    varlo::TVlColor Color(const QString& name, varlo::TVlColor defaultColor) const {
        return FColorHook ? FColorHook(name) : defaultColor;
    }
    bool DarkMode() const { return FDarkModeHook ? FDarkModeHook() : false; }

private:
    TAppearanceColorHook FColorHook;
    TAppearanceDarkModeHook FDarkModeHook;
};

// The integrations (process-wide).
TAppearanceHooks& PageControlAppearance();
TAppearanceHooks& DockControlAppearance();
TAppearanceHooks& HexEditorAppearance();

// The queries under the names the painters use. Colour names the page control asks for:
// "FormBackgroundColor", "ContentBackgroundColor", "FontColor", "ButtonHotColor",
// "ButtonNormalColor".
inline varlo::TVlColor PageControlColorHook(const QString& name, varlo::TVlColor defaultColor) {
    return PageControlAppearance().Color(name, defaultColor);
}
inline bool PageControlDarkModeHook() {
    return PageControlAppearance().DarkMode();
}
inline varlo::TVlColor DockControlColorHook(const QString& name, varlo::TVlColor defaultColor) {
    return DockControlAppearance().Color(name, defaultColor);
}
inline bool DockControlDarkModeHook() {
    return DockControlAppearance().DarkMode();
}
inline varlo::TVlColor HexEditorColorHook(const QString& name, varlo::TVlColor defaultColor) {
    return HexEditorAppearance().Color(name, defaultColor);
}
inline bool HexEditorDarkModeHook() {
    return HexEditorAppearance().DarkMode();
}

} // namespace inhouse
