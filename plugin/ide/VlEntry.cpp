// The library's entry point and terminate procedure.
#include "VlIdeServices.h"
#include "VlWizard.h"

#include <inhouse/OstrelDialogsUnit.h>

#include <memory>

namespace {

using namespace varlo::plugin;

// The host's services, kept so that TerminateWizard can still unregister; Release sets it back to
// null.
IVlIdeServices* gServices = nullptr;
std::unique_ptr<TVlWizard> gWizard;
// -1 means nothing is registered; TerminateWizard removes the wizard and the binding only when
// this index is set.
int32_t gWizardIndex = -1;
int32_t gBindingIndex = -1;

// Destroying the wizard removes its menu.
void Release() {
    gWizard.reset();
    // Clears the message dialogs set at entry, which point into the host's services.
    inhouse::SetDialogs(nullptr);
    gServices = nullptr;
}

void TerminateWizard() {
    // Makes a second terminate call, or one after a failed entry, only release what is left.
    if (gWizardIndex != -1 && gServices != nullptr) {
        gServices->RemoveWizard(gWizardIndex);
        gServices->RemoveKeyboardBinding(gBindingIndex);
        gWizardIndex = -1;
        gBindingIndex = -1;
    }
    Release();
}

} // namespace

extern "C" __attribute__((visibility("default"))) bool INITWIZARD0001(IVlIdeServices* services, void* /*registerProc*/,
                                                                      TVlTerminateProc* terminate) {
    // A call while a wizard still exists is refused, so the registered globals are never
    // overwritten.
    if (services == nullptr || terminate == nullptr || gWizard)
        return false;
    *terminate = &TerminateWizard;
    gServices = services;
    // Set before the wizard is constructed, so messages go through the host from this point on.
    inhouse::SetDialogs(&services->Messages());
    gWizard = std::make_unique<TVlWizard>(*services);
    // All or nothing: what was registered before a failing step is removed again.
    if (!gWizard->MenuBuilt()) {
        Release();
        return false;
    }
    gWizardIndex = services->AddWizard(gWizard.get());
    if (gWizardIndex < 0) {
        gWizardIndex = -1;
        Release();
        return false;
    }
    gBindingIndex = services->AddKeyboardBinding(gWizard.get());
    if (gBindingIndex < 0) {
        services->RemoveWizard(gWizardIndex);
        gWizardIndex = -1;
        gBindingIndex = -1;
        Release();
        return false;
    }
    return true;
}
