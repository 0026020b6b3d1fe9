#include "inhouse/OstrelAppearanceHooksUnit.h"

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
    static TAppearanceHooks hooks;
    return hooks;
}

} // namespace inhouse
