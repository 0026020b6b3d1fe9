/*
 * Three function-local statics give every caller the same hooks object for page controls, dock
 * controls and the hex editor, each built on its first use.
 */
#include "inhouse/OstrelAppearanceHooksUnit.h"

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("AppearanceHooks");

namespace inhouse {

TAppearanceHooks& PageControlAppearance() {
    static TAppearanceHooks hooks;
    return hooks;
}

TAppearanceHooks& DockControlAppearance() {
    static TAppearanceHooks hooks;
    return hooks;
}

TAppearanceHooks& HexEditorAppearance() {
    VL_METHOD();
    static TAppearanceHooks hooks;
    return hooks;
}

} // namespace inhouse
