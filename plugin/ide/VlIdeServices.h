// The boundary between the plug-in and the IDE that loads it: small abstract interfaces of our
// own, filled by the host (the Qt test host, the recording test host, or an adapter for another
// IDE). Texts are UTF-8 std::string so that no Qt type crosses the boundary; messages go through
// the host's inhouse::IOstrelDialogs. Everything is called on the host's main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace inhouse {
class IOstrelDialogs;
}

namespace varlo::plugin {

// One entry of the plug-in's menu; Separator entries carry nothing else.
struct TVlMenuEntry {
    std::string Name;    // "VL_InstrumentUnit"
    std::string Caption; // "Instrument Unit.."
    int32_t ImageIndex = -1;
    bool Separator = false;
    std::function<void()> OnClick;
};

struct TVlMenu {
    std::string Caption; // the top-level item
    std::vector<TVlMenuEntry> Items;
};

// The reader and the undoable writer of one source editor.
class IVlSourceEditor {
public:
    virtual ~IVlSourceEditor() = default;
    // Up to count bytes of the UTF-8 buffer from byte position; 0 at the end.
    virtual int32_t GetText(int32_t position, char* buffer, int32_t count) = 0;
    // Replaces the whole buffer as one undo step.
    virtual void ReplaceAll(const std::string& utf8) = 0;
    // 1-based cursor of the first edit view; false when there is no view.
    virtual bool CursorPos(int32_t& line, int32_t& column) = 0;
};

class IVlModule {
public:
    virtual ~IVlModule() = default;
    virtual std::string FileName() = 0;
    virtual int32_t GetModuleFileCount() = 0;
    // nullptr when that editor is not a source editor.
    virtual IVlSourceEditor* GetModuleFileEditor(int32_t index) = 0;
    // The project's include folders, searched after the module's own folder for the files
    // that include directives name; none unless the host says.
    virtual std::vector<std::string> IncludeFolders() { return {}; }
};

class IVlKeyBindingServices {
public:
    virtual ~IVlKeyBindingServices() = default;
    // handler returns whether it handled the key.
    virtual void AddKeyBinding(const std::string& shortCut, std::function<bool()> handler,
                               const std::string& menuItemName) = 0;
};

class IVlKeyboardBinding {
public:
    virtual ~IVlKeyboardBinding() = default;
    virtual std::string GetDisplayName() const = 0;
    virtual std::string GetName() const = 0;
    virtual void BindKeyboard(IVlKeyBindingServices& services) = 0;
};

class IVlWizard {
public:
    virtual ~IVlWizard() = default;
    virtual std::string GetIDString() const = 0;
    virtual std::string GetName() const = 0;
    virtual bool GetState() const = 0; // enabled
    virtual void Execute() = 0;
};

class IVlIdeServices {
public:
    virtual ~IVlIdeServices() = default;
    // Wizard and keyboard services: an index of 0 or more on success, -1 on failure.
    virtual int32_t AddWizard(IVlWizard* wizard) = 0;
    virtual void RemoveWizard(int32_t index) = 0;
    virtual int32_t AddKeyboardBinding(IVlKeyboardBinding* binding) = 0;
    virtual void RemoveKeyboardBinding(int32_t index) = 0;
    // Main menu: captions of the top-level items; the menu goes in at index; a handle of 0 or
    // more on success, -1 on failure.
    virtual std::vector<std::string> MainMenuCaptions() = 0;
    virtual int32_t InsertMenu(int32_t index, const TVlMenu& menu) = 0;
    virtual void RemoveMenu(int32_t handle) = 0;
    // The current module, nullptr when none.
    virtual IVlModule* CurrentModule() = 0;
    // Message boxes of the host; never null.
    virtual inhouse::IOstrelDialogs& Messages() = 0;
};

// The terminate procedure handed back by the entry point.
using TVlTerminateProc = void (*)();

} // namespace varlo::plugin

// Entry point: registers the wizard and its key bindings and hands back the terminate procedure;
// false when registering failed (then nothing stays registered).
extern "C" bool INITWIZARD0001(varlo::plugin::IVlIdeServices* services, void* registerProc,
                               varlo::plugin::TVlTerminateProc* terminate);
