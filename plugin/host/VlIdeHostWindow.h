// A small Qt host for the plug-in: one editor pane on a Pascal file, the main menu, and the
// plug-in's menu and key bindings, behind the interfaces of VlIdeServices.h.
#pragma once

#include "VlIdeServices.h"

#include <QMainWindow>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QPlainTextEdit;
class QMenu;

namespace varlo::plugin {

// How a source file is stored, so that a save writes it back the way it was: UTF-16 little- or
// big-endian when it starts with that byte-order mark (and has whole code units), else UTF-8
// when the bytes are valid UTF-8, else Windows-1252; the file's first line break (LF when it
// has none), which new lines get; and the file's lines as the editor splits them, each with
// the break that ended it, so that a line the editor still holds is written back as it was.
enum TVlSourceEncoding : uint8_t { seUtf8, seUtf16Le, seUtf16Be, seWindows1252 };

struct TVlSourceLine {
    QString Text;
    QString Break; // CR LF, LF, CR, or a character the editor takes as one (U+2029); empty at the end
};

struct TVlSourceFormat {
    TVlSourceEncoding Encoding = seUtf8;
    bool Bom = false; // UTF-8 with a byte-order mark, which the editor doesn't show
    QString LineBreak = QStringLiteral("\n");
    std::vector<TVlSourceLine> Lines;
};

// The file's text with LF line breaks (as the editor holds it), and how the file is stored.
QString DecodeSourceFile(const QByteArray& bytes, TVlSourceFormat& format);
// Text with LF line breaks stored in the format: the lines of format.Lines it holds unchanged
// keep their breaks, other lines get format.LineBreak. Nothing when Windows-1252 can't hold a
// character. written, when given, gets the lines as stored.
std::optional<QByteArray> EncodeSourceFile(const QString& text, const TVlSourceFormat& format,
                                           std::vector<TVlSourceLine>* written = nullptr);

class TVlIdeHostWindow : public QMainWindow, public IVlIdeServices {
public:
    TVlIdeHostWindow();
    ~TVlIdeHostWindow() override;

    // Loads the plug-in library and calls its entry point; the error text when that failed.
    QString LoadPlugin(const QString& libraryPath);
    void UnloadPlugin();
    // Opens a file into the editor pane; false when it can't be read.
    bool OpenFile(const QString& fileName);
    // Writes the file in the encoding and with the line breaks it had; false (said) when not.
    bool SaveFile();
    QPlainTextEdit* Editor() const { return FEditor; }
    // Quit and closing the window ask before unsaved edits are dropped (Save, Don't save, Cancel).
    void closeEvent(QCloseEvent* event) override;

    int32_t AddWizard(IVlWizard* wizard) override;
    void RemoveWizard(int32_t index) override;
    int32_t AddKeyboardBinding(IVlKeyboardBinding* binding) override;
    void RemoveKeyboardBinding(int32_t index) override;
    std::vector<std::string> MainMenuCaptions() override;
    int32_t InsertMenu(int32_t index, const TVlMenu& menu) override;
    void RemoveMenu(int32_t handle) override;
    IVlModule* CurrentModule() override;
    inhouse::IOstrelDialogs& Messages() override;

private:
    class TModule;
    class TBindings;

    QPlainTextEdit* FEditor = nullptr;
    std::unique_ptr<TModule> FModule;
    std::unique_ptr<inhouse::IOstrelDialogs> FDialogs;
    std::map<int32_t, QMenu*> FMenus;
    std::map<int32_t, std::vector<QObject*>> FBindings;
    int32_t FNextHandle = 0;
    IVlWizard* FWizard = nullptr;
    void* FLibrary = nullptr;
    TVlTerminateProc FTerminate = nullptr;
};

} // namespace varlo::plugin
