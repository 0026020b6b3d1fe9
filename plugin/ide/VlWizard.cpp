/*
 * Connects the host IDE to the instrumenter. The constructor loads the options and inserts the
 * "Varlo" menu, and the destructor removes it again. Menu items and key bindings both call
 * RunCommand. RunCommand reads the current editor's bytes and decodes them as UTF-8. For the
 * length of one call it gives the instrumenter dialog-backed helpers for session options, progress
 * and routine choice. It writes the text back only when the instrumenter reports a change, and
 * then shows the instrumenter's notes. FBusy, which TBusyScope sets and clears, stops a second
 * command from starting while the progress window lets events through. The remaining members start
 * the companion programs or open the help and web pages.
 */
#include "VlWizard.h"

#include "VlPluginDialogs.h"
#include "VlPluginSettings.h"

#include <inhouse/OstrelDialogsUnit.h>
#include <inhouse/OstrelSaveFileUnit.h>
#include <inhouse/OstrelProcessUnit.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStringDecoder>
#include <QUrl>

#include <dlfcn.h>

namespace varlo::plugin {

namespace {

constexpr int32_t kReadPiece = 32767;
const char* const kWebPage = "https://www.maltrey.example/varlo/";
const char* const kHelpPage = "https://www.maltrey.example/varlo/help/";

// The host's window in front, else its first visible main window.
QWidget* Owner() {
    // If no window has focus, the first visible top-level QMainWindow is used. Dialogs get a null
    // owner when neither exists.
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->inherits("QMainWindow"))
            return top;
    }
    return nullptr;
}

// Resets the flag even when a command throws.
class TBusyScope {
public:
    explicit TBusyScope(bool& busy) : FBusy(busy) { FBusy = true; }
    ~TBusyScope() { FBusy = false; }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    bool& FBusy;
};

class TDialogAsker : public IVlOptionsAsker {
public:
    bool AskSelectionOptions(const QStringList& existingNames, QString& sessionName, int32_t& levelIndex) override {
        TSelectOptionsForm form(existingNames, Owner());
        form.SetSessionName(sessionName);
        form.SetLevelIndex(levelIndex);
        if (form.exec() != QDialog::Accepted)
            return false;
        sessionName = form.SessionName();
        levelIndex = form.LevelIndex();
        return true;
    }
};

class TProgressWindow : public IVlProgressSink {
public:
    void BeginProgress() override {
        FForm = new TProgressForm(Owner());
        FForm->show();
        // Letting queued events run here makes the progress form appear at once. It also lets menu
        // clicks reach RunCommand during a command, which is why RunCommand checks FBusy.
        QCoreApplication::processEvents();
    }
    void SetProgressTexts(const QString& top, const QString& bottom) override {
        if (FForm)
            FForm->SetTexts(top, bottom);
        QCoreApplication::processEvents();
    }
    void SetProgressPosition(int32_t position, int32_t maximum) override {
        if (FForm)
            FForm->SetPosition(position, maximum);
        QCoreApplication::processEvents();
    }
    void EndProgress() override {
        // A QPointer becomes null if the form was destroyed elsewhere, for example together with
        // its owner. Deleting through it therefore never touches a freed form, and a second
        // EndProgress, such as the one in the destructor, does nothing.
        delete FForm.data();
        FForm = nullptr;
    }
    ~TProgressWindow() override { EndProgress(); }

private:
    QPointer<TProgressForm> FForm;
};

class TRoutineChooser : public IVlRoutineChooser {
public:
    explicit TRoutineChooser(TVlWizard& wizard) : FWizard(wizard) {}
    bool ChooseRoutines(const TVlParser& parser, std::vector<TVlRoutineChoice>& choices) override {
        TVlRoutineTree tree(parser.FName, choices);
        TInstrumentForm form(tree, Owner());
        // The form's options button opens the same dialog as the menu, which reloads the options
        // from the file and saves them there.
        form.SetOnShowOptions([this](QWidget* owner) { FWizard.ShowOptions(owner); });
        if (form.exec() != QDialog::Accepted)
            return false;
        // The routine states are copied into the choices only on OK. On cancel the choices keep
        // their NewState and ChooseRoutines reports false.
        tree.Apply();
        return true;
    }

private:
    TVlWizard& FWizard;
};

// The folder of this library; the stand-in for the install path's registry value is
// VARLO_INSTALL_PATH.
QStringList InstallFolders() {
    // A non-empty VARLO_INSTALL_PATH is the only folder searched. Otherwise the search uses the
    // library's own folder, its sibling "../bin", and, when defined at build time, the console and
    // builder build folders.
    const QString configured = qEnvironmentVariable("VARLO_INSTALL_PATH");
    if (!configured.isEmpty())
        return {configured};
    QStringList folders;
    Dl_info info{};
    // dladdr on a function of this library gives the path of the loaded shared object that
    // contains it.
    if (dladdr(reinterpret_cast<void*>(&InstallFolders), &info) != 0 && info.dli_fname != nullptr) {
        const QString dir = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
        folders << dir << QDir(dir).absoluteFilePath(QStringLiteral("../bin"));
    }
#ifdef VARLO_BUILD_CONSOLE_DIR
    folders << QStringLiteral(VARLO_BUILD_CONSOLE_DIR) << QStringLiteral(VARLO_BUILD_BUILDER_DIR);
#endif
    return folders;
}

} // namespace

// Example: "Instrument Unit.." becomes "VL_InstrumentUnit", which is the name BindKeyboard's table
// uses for that item.
std::string VlMenuItemName(const std::string& caption) {
    std::string name = "VL_";
    for (const char c : caption) {
        if (c != '.' && c != ' ')
            name += c;
    }
    return name;
}

int32_t VlMenuInsertIndex(const std::vector<std::string>& captions) {
    for (size_t i = 0; i < captions.size(); ++i) {
        if (captions[i] == "Tools")
            return static_cast<int32_t>(i);
    }
    // Example: captions File, Edit, Tools, Help give 2. Five captions without "Tools" give 3, and
    // a single caption gives 0.
    return std::max<int32_t>(0, static_cast<int32_t>(captions.size()) - 2);
}

std::optional<QString> VlDecodeSource(const QByteArray& bytes) {
    // Any invalid UTF-8 sequence sets the decoder's error flag, and then the whole text is
    // rejected rather than partly replaced.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

TVlWizard::TVlWizard(IVlIdeServices& services) : FServices(services), FInstrumenter(std::make_unique<TVlInstrumenter>()) {
    LoadSettings();
    BuildMenu();
}

TVlWizard::~TVlWizard() { RemoveMenu(); }

void TVlWizard::BuildMenu() {
    struct TItem {
        const char* Caption;
        int32_t Image;
        std::function<void()> Action;
    };
    // Builds one click handler per command; each handler captures the command by value.
    const auto command = [this](TVlCommand c) { return [this, c] { RunCommand(c); }; };
    const TItem items[] = {
        {"Instrument Unit..", -1, command(cmInstrumentUnit)},
        {nullptr, -1, {}},
        {"Instrument Current Method", -1, command(cmInstrumentCurrentMethod)},
        {"Uninstrument Current Method", -1, command(cmUninstrumentCurrentMethod)},
        {nullptr, -1, {}},
        {"Instrument All Methods", -1, command(cmInstrumentAllMethods)},
        {"Uninstrument All Methods", -1, command(cmUninstrumentAllMethods)},
        {"Update All Methods", -1, command(cmUpdateAllMethods)},
        {nullptr, -1, {}},
        {"Varlo Console", 0, [this] { LaunchConsole(); }},
        {"Varlo Configuration Builder", 1, [this] { LaunchBuilder(); }},
        {"Varlo Help", 2, [this] { OpenHelp(); }},
        {"Varlo on the Web", -1, [this] { OpenWebPage(); }},
        {nullptr, -1, {}},
        {"Options...", -1, [this] { ShowOptions(Owner()); }},
        {"About Varlo Plugin", -1, [this] { ShowAbout(); }},
    };
    TVlMenu menu;
    menu.Caption = "Varlo";
    for (const TItem& item : items) {
        TVlMenuEntry entry;
        // A null caption in the table marks a separator. It has no name, image or action.
        if (item.Caption == nullptr) {
            entry.Separator = true;
        } else {
            entry.Caption = item.Caption;
            entry.Name = VlMenuItemName(entry.Caption);
            entry.ImageIndex = item.Image;
            entry.OnClick = item.Action;
        }
        menu.Items.push_back(std::move(entry));
    }
    // The host returns the handle later given to RemoveMenu. A negative handle means the menu is
    // absent, so MenuBuilt reports false and RemoveMenu skips it.
    FMenuHandle = FServices.InsertMenu(VlMenuInsertIndex(FServices.MainMenuCaptions()), menu);
}

void TVlWizard::RemoveMenu() {
    // Resetting the handle to -1 makes a repeated RemoveMenu do nothing.
    if (FMenuHandle >= 0)
        FServices.RemoveMenu(FMenuHandle);
    FMenuHandle = -1;
}

void TVlWizard::BindKeyboard(IVlKeyBindingServices& services) {
    struct TBinding {
        const char* ShortCut;
        const char* MenuItem;
        TVlCommand Command;
    };
    static const TBinding bindings[] = {
        {"Ctrl+Alt+I", "VL_InstrumentUnit", cmInstrumentUnit},
        {"Ctrl+Alt+N", "VL_InstrumentCurrentMethod", cmInstrumentCurrentMethod},
        {"Ctrl+Alt+J", "VL_UninstrumentCurrentMethod", cmUninstrumentCurrentMethod},
        {"Ctrl+Alt+U", "VL_UpdateAllMethods", cmUpdateAllMethods},
        {"Ctrl+Alt+A", "VL_InstrumentAllMethods", cmInstrumentAllMethods},
        {"Ctrl+Alt+X", "VL_UninstrumentAllMethods", cmUninstrumentAllMethods},
    };
    for (const TBinding& b : bindings) {
        const TVlCommand c = b.Command;
        // Each shortcut runs the same RunCommand as its menu item. The menu item names in the
        // table are the ones VlMenuItemName produces from the captions.
        services.AddKeyBinding(b.ShortCut, [this, c] {
            RunCommand(c);
            return true;
        }, b.MenuItem);
    }
}

void TVlWizard::LoadSettings() { varlo::plugin::LoadSettings(SettingsFileName(), FOptions); }

void TVlWizard::SaveSettings() {
    try {
        varlo::plugin::SaveSettings(SettingsFileName(), FOptions);
    } catch (const inhouse::EOstrelSaveFileError& e) {
        // The options in memory keep their new values even when the file could not be written;
        // only the message is shown.
        inhouse::Dialogs().ShowErrorBox(QString::fromStdString(e.what()));
    }
}

void TVlWizard::ShowOptions(QWidget* owner) {
    // The options are reloaded from the file before the dialog is filled. On cancel FOptions
    // therefore holds the file's values rather than the previous in-memory ones.
    LoadSettings();
    TOptionsForm form(owner);
    form.Fill(FOptions);
    if (form.exec() != QDialog::Accepted)
        return;
    form.Take(FOptions);
    SaveSettings();
}

void TVlWizard::ShowAbout() {
    TAboutForm form(Owner());
    form.exec();
}

bool TVlWizard::IsSourceModule() {
    IVlModule* module = FServices.CurrentModule();
    if (module == nullptr)
        return false;
    // Only the part after the last dot is compared, in lower case, so "Main.Unit.PAS" counts as
    // "pas".
    const QString suffix = QFileInfo(QString::fromStdString(module->FileName())).suffix().toLower();
    // Free Pascal's unit and program extensions count as .pas and .dpr do.
    return suffix == u"pas" || suffix == u"pp" || suffix == u"dpr" || suffix == u"lpr" || suffix == u"inc" ||
           suffix == u"dproj" || suffix == u"dpk";
}

IVlSourceEditor* TVlWizard::FindSourceEditor() {
    IVlModule* module = FServices.CurrentModule();
    if (module == nullptr)
        return nullptr;
    // The first file of the module that has an open editor is used.
    for (int32_t i = 0; i < module->GetModuleFileCount(); ++i) {
        if (IVlSourceEditor* editor = module->GetModuleFileEditor(i))
            return editor;
    }
    return nullptr;
}

// The whole buffer, collected before decoding so that a character split between two pieces
// stays whole. Nothing is dropped from its end.
QByteArray TVlWizard::ReadSource(IVlSourceEditor& editor) {
    QByteArray bytes;
    std::vector<char> piece(kReadPiece);
    for (;;) {
        // The offset is the number of bytes collected so far, so each call continues where the
        // last one ended. The loop stops at the first call that returns zero or less, and std::min
        // keeps a reported count within the piece buffer.
        const int32_t read = editor.GetText(static_cast<int32_t>(bytes.size()), piece.data(), kReadPiece);
        if (read <= 0)
            break;
        bytes.append(piece.data(), std::min(read, kReadPiece));
    }
    return bytes;
}

void TVlWizard::RunCommand(TVlCommand command) {
    // The progress window lets events through; a second command then waits for none.
    if (FBusy || !IsSourceModule())
        return;
    IVlSourceEditor* editor = FindSourceEditor();
    if (editor == nullptr)
        return;
    // The flag is set only after the cheap checks, so returning early before this point never
    // leaves the wizard marked busy.
    const TBusyScope busy(FBusy);
    // The whole buffer is decoded at once. Invalid UTF-8 stops the command before the instrumenter
    // sees any text.
    const std::optional<QString> source = VlDecodeSource(ReadSource(*editor));
    if (!source) {
        inhouse::Dialogs().ShowErrorBox(
            QStringLiteral("The source isn't valid UTF-8; nothing was changed."));
        return;
    }
    QString text = *source;
    int32_t line = 0;
    int32_t column = 0;
    const bool current = command == cmInstrumentCurrentMethod || command == cmUninstrumentCurrentMethod;
    // Only the current-method commands need the cursor. When it cannot be read, the command ends
    // silently with the source untouched.
    if (current && !editor->CursorPos(line, column))
        return;

    TDialogAsker asker;
    TProgressWindow progress;
    TRoutineChooser chooser(*this);
    // The instrumenter gets a fresh copy of the wizard's options at the start of each command.
    FInstrumenter->Options() = FOptions;
    FInstrumenter->SetOptionsAsker(&asker);
    FInstrumenter->SetProgressSink(&progress);
    FInstrumenter->SetRoutineChooser(&chooser);
    // The current module's file name and include folders are passed to the instrumenter's include
    // lookup for this command.
    QStringList includeFolders;
    for (const std::string& folder : FServices.CurrentModule()->IncludeFolders())
        includeFolders.append(QString::fromStdString(folder));
    FInstrumenter->SetIncludeLookup(QString::fromStdString(FServices.CurrentModule()->FileName()),
                                    includeFolders);
    bool changed = false;
    try {
        switch (command) {
        case cmInstrumentUnit: changed = FInstrumenter->InstrumentUnit(text); break;
        case cmInstrumentCurrentMethod:
            changed = FInstrumenter->ProcessCurrentMethod(text, pmInstrument, line, column);
            break;
        case cmUninstrumentCurrentMethod:
            changed = FInstrumenter->ProcessCurrentMethod(text, pmUninstrument, line, column);
            break;
        case cmInstrumentAllMethods: changed = FInstrumenter->ProcessAllMethods(text, pmInstrument); break;
        case cmUninstrumentAllMethods: changed = FInstrumenter->ProcessAllMethods(text, pmUninstrument); break;
        case cmUpdateAllMethods: changed = FInstrumenter->ProcessAllMethods(text, pmUpdate); break;
        }
    } catch (const std::exception& e) {
        // Any std::exception from the instrumenter counts as "no change". The text it may have
        // partly edited is then never written to the editor.
        changed = false;
        inhouse::Dialogs().ShowErrorBox(QString::fromUtf8(e.what()));
    }
    // The asker, progress window and chooser live on this stack frame. Clearing the pointers keeps
    // the instrumenter, which outlives the call, from holding them after they are destroyed.
    FInstrumenter->SetOptionsAsker(nullptr);
    FInstrumenter->SetProgressSink(nullptr);
    FInstrumenter->SetRoutineChooser(nullptr);
    // The Options dialog may have changed the options during Instrument Unit.
    if (changed && text != *source)
        editor->ReplaceAll(text.toStdString());
    // Each note the instrumenter holds is shown as a separate warning box, after any write-back.
    for (const QString& note : FInstrumenter->Notes())
        inhouse::Dialogs().ShowMessageBox(inhouse::mtWarning, note, 0);
}

bool TVlWizard::LaunchFile(const QString& fileName) {
    // The first folder that contains an executable regular file with this name is used. If
    // starting it fails, later folders are not tried and the result is false.
    for (const QString& folder : InstallFolders()) {
        const QFileInfo program(QDir(folder).absoluteFilePath(fileName));
        if (program.isFile() && program.isExecutable())
            return inhouse::StartDetachedProcess(program.absoluteFilePath(), {});
    }
    return false;
}

void TVlWizard::LaunchConsole() {
    if (!LaunchFile(QStringLiteral("VarloConsole")))
        inhouse::Dialogs().ShowErrorBox(QStringLiteral("Couldn't launch the Varlo Console."));
}

void TVlWizard::LaunchBuilder() {
    if (!LaunchFile(QStringLiteral("VarloBuilder")))
        inhouse::Dialogs().ShowErrorBox(QStringLiteral("Couldn't launch the Varlo Configuration Builder."));
}

void TVlWizard::OpenHelp() {
    // Unlike OpenWebPage, a failed open here is reported to the user.
    if (!inhouse::OpenUrlWithDesktop(QUrl(QString::fromLatin1(kHelpPage))))
        inhouse::Dialogs().ShowErrorBox(QStringLiteral("Couldn't open the Varlo Help."));
}

void TVlWizard::OpenWebPage() { inhouse::OpenUrlWithDesktop(QUrl(QString::fromLatin1(kWebPage))); }

} // namespace varlo::plugin
