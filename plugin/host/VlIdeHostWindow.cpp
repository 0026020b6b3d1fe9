#include "VlIdeHostWindow.h"

#include <inhouse/OstrelSaveFileUnit.h>
#include <inhouse/OstrelWidgetDialogsUnit.h>
#include <varlo/VlUnicode.h>

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <dlfcn.h>

#include <cstring>

namespace varlo::plugin {

namespace {

// The editor's text with LF line breaks. Not toPlainText(), which turns no-break spaces into
// blanks: a save would change those bytes.
QString EditorText(const QPlainTextEdit& editor) {
    return editor.document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
}

// Windows-1252 byte of each character above 0x7F, from the library's decoder.
const std::map<char16_t, char>& Cp1252Bytes() {
    static const std::map<char16_t, char> bytes = [] {
        std::map<char16_t, char> map;
        for (int b = 0x80; b <= 0xFF; ++b) {
            const char byte = static_cast<char>(b);
            const QString decoded = QString::fromStdString(varlo::Cp1252ToUtf8(std::string_view(&byte, 1)));
            map.emplace(decoded.at(0).unicode(), byte);
        }
        return map;
    }();
    return bytes;
}

} // namespace

namespace {

// The code units after the mark as they are (a lone surrogate included), so a save gives the
// same bytes back.
QString FromUtf16(const QByteArray& bytes, bool bigEndian) {
    QString text(bytes.size() / 2 - 1, Qt::Uninitialized);
    for (qsizetype i = 2, j = 0; i + 1 < bytes.size(); i += 2, ++j) {
        const auto first = static_cast<uint8_t>(bytes[i]);
        const auto second = static_cast<uint8_t>(bytes[i + 1]);
        text[j] = QChar(static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first));
    }
    return text;
}

QByteArray ToUtf16(const QString& text, bool bigEndian) {
    QByteArray bytes(bigEndian ? "\xFE\xFF" : "\xFF\xFE");
    bytes.reserve(2 + 2 * text.size());
    for (const QChar c : text) {
        const auto high = static_cast<char>(c.unicode() >> 8);
        const auto low = static_cast<char>(c.unicode() & 0xFF);
        bytes.append(bigEndian ? high : low);
        bytes.append(bigEndian ? low : high);
    }
    return bytes;
}

} // namespace

QString DecodeSourceFile(const QByteArray& bytes, TVlSourceFormat& format) {
    const std::string_view view(bytes.constData(), static_cast<size_t>(bytes.size()));
    format.Bom = false;
    QString text;
    if (bytes.size() % 2 == 0 && (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))) {
        format.Encoding = bytes.startsWith("\xFE\xFF") ? seUtf16Be : seUtf16Le;
        text = FromUtf16(bytes, format.Encoding == seUtf16Be);
    } else if (varlo::IsValidUtf8(view)) {
        format.Encoding = seUtf8;
        format.Bom = bytes.startsWith("\xEF\xBB\xBF");
        text = QString::fromUtf8(bytes.mid(format.Bom ? 3 : 0));
    } else {
        format.Encoding = seWindows1252;
        text = QString::fromStdString(varlo::Cp1252ToUtf8(view));
    }
    format.LineBreak = QStringLiteral("\n");
    const qsizetype first = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    if (first >= 0) {
        format.LineBreak = text.mid(first, 2) == u"\r\n" ? QStringLiteral("\r\n") : text.mid(first, 1);
    }
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}

std::optional<QByteArray> EncodeSourceFile(const QString& text, const TVlSourceFormat& format) {
    QString stored = text;
    if (format.LineBreak != u"\n")
        stored.replace(u'\n', format.LineBreak);
    if (format.Encoding == seUtf16Le || format.Encoding == seUtf16Be)
        return ToUtf16(stored, format.Encoding == seUtf16Be);
    if (format.Encoding == seUtf8)
        return (format.Bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + stored.toUtf8();
    QByteArray bytes;
    bytes.reserve(stored.size());
    const std::map<char16_t, char>& high = Cp1252Bytes();
    for (const QChar c : stored) {
        if (c.unicode() < 0x80) {
            bytes.append(static_cast<char>(c.unicode()));
            continue;
        }
        const auto it = high.find(c.unicode());
        if (it == high.end())
            return std::nullopt;
        bytes.append(it->second);
    }
    return bytes;
}

class TVlIdeHostWindow::TModule : public IVlModule, public IVlSourceEditor {
public:
    explicit TModule(QPlainTextEdit& editor) : FEditor(editor) {}
    QString FFileName;
    TVlSourceFormat FFormat;

    std::string FileName() override { return FFileName.toStdString(); }
    int32_t GetModuleFileCount() override { return 1; }
    IVlSourceEditor* GetModuleFileEditor(int32_t index) override { return index == 0 ? this : nullptr; }

    int32_t GetText(int32_t position, char* buffer, int32_t count) override {
        // The buffer with the file's own line breaks, as an IDE holds it.
        if (position == 0)
            FSnapshot = EditorText(FEditor).replace(u'\n', FFormat.LineBreak).toUtf8();
        if (position < 0 || position >= FSnapshot.size() || count <= 0)
            return 0;
        const auto n = static_cast<int32_t>(std::min<qsizetype>(count, FSnapshot.size() - position));
        std::memcpy(buffer, FSnapshot.constData() + position, static_cast<size_t>(n));
        return n;
    }
    void ReplaceAll(const std::string& utf8) override {
        QTextCursor cursor(FEditor.document());
        const int position = FEditor.textCursor().position();
        cursor.beginEditBlock();
        cursor.select(QTextCursor::Document);
        cursor.insertText(QString::fromStdString(utf8));
        cursor.endEditBlock();
        QTextCursor back = FEditor.textCursor();
        back.setPosition(std::min(position, FEditor.document()->characterCount() - 1));
        FEditor.setTextCursor(back);
    }
    bool CursorPos(int32_t& line, int32_t& column) override {
        const QTextCursor cursor = FEditor.textCursor();
        line = cursor.blockNumber() + 1;
        column = cursor.positionInBlock() + 1;
        return true;
    }

private:
    QPlainTextEdit& FEditor;
    QByteArray FSnapshot;
};

namespace {

class TShortcutBindings : public IVlKeyBindingServices {
public:
    TShortcutBindings(QWidget& window, std::vector<QObject*>& made) : FWindow(window), FMade(made) {}
    void AddKeyBinding(const std::string& shortCut, std::function<bool()> handler, const std::string&) override {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromStdString(shortCut)), &FWindow);
        QObject::connect(shortcut, &QShortcut::activated, &FWindow, [handler] { handler(); });
        FMade.push_back(shortcut);
    }

private:
    QWidget& FWindow;
    std::vector<QObject*>& FMade;
};

} // namespace

TVlIdeHostWindow::TVlIdeHostWindow()
    : FEditor(new QPlainTextEdit(this)), FModule(std::make_unique<TModule>(*FEditor)),
      FDialogs(std::make_unique<inhouse::TOstrelWidgetDialogs>()) {
    setWindowTitle(QStringLiteral("Varlo IDE Host"));
    FEditor->setObjectName(QStringLiteral("Editor"));
    FEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    FEditor->setFont(mono);
    setCentralWidget(FEditor);
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    file->addAction(QStringLiteral("Save"), QKeySequence::Save, this, [this] { SaveFile(); });
    file->addAction(QStringLiteral("Quit"), QKeySequence::Quit, this, &QWidget::close);
    QMenu* edit = menuBar()->addMenu(QStringLiteral("Edit"));
    edit->addAction(QStringLiteral("Undo"), QKeySequence::Undo, FEditor, &QPlainTextEdit::undo);
    edit->addAction(QStringLiteral("Redo"), QKeySequence::Redo, FEditor, &QPlainTextEdit::redo);
    menuBar()->addMenu(QStringLiteral("Tools"));
    menuBar()->addMenu(QStringLiteral("Help"));
    resize(1000, 700);
}

TVlIdeHostWindow::~TVlIdeHostWindow() { UnloadPlugin(); }

QString TVlIdeHostWindow::LoadPlugin(const QString& libraryPath) {
    UnloadPlugin();
    FLibrary = dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (FLibrary == nullptr)
        return QString::fromLocal8Bit(dlerror());
    using TEntry = bool (*)(IVlIdeServices*, void*, TVlTerminateProc*);
    auto entry = reinterpret_cast<TEntry>(dlsym(FLibrary, "INITWIZARD0001"));
    if (entry == nullptr) {
        dlclose(FLibrary);
        FLibrary = nullptr;
        return QStringLiteral("The library has no entry point INITWIZARD0001.");
    }
    if (!entry(this, nullptr, &FTerminate)) {
        if (FTerminate != nullptr)
            FTerminate();
        FTerminate = nullptr;
        dlclose(FLibrary);
        FLibrary = nullptr;
        return QStringLiteral("The plug-in could not register itself.");
    }
    return {};
}

void TVlIdeHostWindow::UnloadPlugin() {
    if (FTerminate != nullptr)
        FTerminate();
    FTerminate = nullptr;
    if (FLibrary != nullptr)
        dlclose(FLibrary);
    FLibrary = nullptr;
}

bool TVlIdeHostWindow::OpenFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    TVlSourceFormat format;
    FEditor->setPlainText(DecodeSourceFile(file.readAll(), format));
    FModule->FFormat = format;
    FModule->FFileName = QFileInfo(fileName).absoluteFilePath();
    setWindowTitle(QStringLiteral("%1 - Varlo IDE Host").arg(QFileInfo(fileName).fileName()));
    return true;
}

bool TVlIdeHostWindow::SaveFile() {
    if (FModule->FFileName.isEmpty())
        return false;
    const std::optional<QByteArray> bytes = EncodeSourceFile(EditorText(*FEditor), FModule->FFormat);
    if (!bytes) {
        inhouse::Dialogs().ShowErrorBox(
            QStringLiteral("Couldn't save %1: it is a Windows-1252 file, and the text holds characters that "
                           "Windows-1252 can't store.")
                .arg(FModule->FFileName));
        return false;
    }
    try {
        return inhouse::SaveFileAtomically(
            FModule->FFileName, [&](QIODevice& file) { return file.write(*bytes) == bytes->size(); });
    } catch (const inhouse::EOstrelSaveFileError& e) {
        inhouse::Dialogs().ShowErrorBox(
            QStringLiteral("Couldn't save %1: %2").arg(FModule->FFileName, e.Reason()));
        return false;
    }
}

int32_t TVlIdeHostWindow::AddWizard(IVlWizard* wizard) {
    if (FWizard != nullptr)
        return -1;
    FWizard = wizard;
    return 0;
}

void TVlIdeHostWindow::RemoveWizard(int32_t index) {
    if (index == 0)
        FWizard = nullptr;
}

int32_t TVlIdeHostWindow::AddKeyboardBinding(IVlKeyboardBinding* binding) {
    const int32_t handle = FNextHandle++;
    TShortcutBindings services(*this, FBindings[handle]);
    binding->BindKeyboard(services);
    return handle;
}

void TVlIdeHostWindow::RemoveKeyboardBinding(int32_t index) {
    const auto it = FBindings.find(index);
    if (it == FBindings.end())
        return;
    for (QObject* shortcut : it->second)
        delete shortcut;
    FBindings.erase(it);
}

std::vector<std::string> TVlIdeHostWindow::MainMenuCaptions() {
    std::vector<std::string> captions;
    for (const QAction* action : menuBar()->actions())
        captions.push_back(action->text().remove(u'&').toStdString());
    return captions;
}

int32_t TVlIdeHostWindow::InsertMenu(int32_t index, const TVlMenu& menu) {
    auto* top = new QMenu(QString::fromStdString(menu.Caption), this);
    for (const TVlMenuEntry& entry : menu.Items) {
        if (entry.Separator) {
            top->addSeparator();
            continue;
        }
        QAction* action = top->addAction(QString::fromStdString(entry.Caption));
        action->setObjectName(QString::fromStdString(entry.Name));
        const std::function<void()> onClick = entry.OnClick;
        connect(action, &QAction::triggered, this, [onClick] {
            if (onClick)
                onClick();
        });
    }
    const QList<QAction*> actions = menuBar()->actions();
    if (index >= 0 && index < actions.size())
        menuBar()->insertMenu(actions.at(index), top);
    else
        menuBar()->addMenu(top);
    const int32_t handle = FNextHandle++;
    FMenus[handle] = top;
    return handle;
}

void TVlIdeHostWindow::RemoveMenu(int32_t handle) {
    const auto it = FMenus.find(handle);
    if (it == FMenus.end())
        return;
    delete it->second;
    FMenus.erase(it);
}

IVlModule* TVlIdeHostWindow::CurrentModule() { return FModule->FFileName.isEmpty() ? nullptr : FModule.get(); }

inhouse::IOstrelDialogs& TVlIdeHostWindow::Messages() { return *FDialogs; }

} // namespace varlo::plugin
