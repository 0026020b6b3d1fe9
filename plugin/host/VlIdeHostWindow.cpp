/*
 * Runs a source file through the plug-in and back to disk without changing bytes the user didn't
 * touch. DecodeSourceFile turns the file's bytes into LF-separated editor text and records a
 * TVlSourceFormat: the encoding, the mark, the first break, and each line with its break.
 * EncodeSourceFile lines the edited text up with those recorded lines through MatchLines, so
 * unchanged lines keep their own breaks. TVlIdeHostWindow owns the editor, a TModule that hands
 * the plug-in a UTF-8 snapshot and takes a whole new text back, and the menus and shortcuts the
 * plug-in registers, keyed by handles from one counter. OpenFile must come before the plug-in sees
 * a module, and GetText from position 0 must come before ReplaceAll, since the snapshot records
 * which private-use characters replace lone surrogates.
 */
#include "VlIdeHostWindow.h"

#include <inhouse/OstrelSaveFileUnit.h>
#include <inhouse/OstrelWidgetDialogsUnit.h>
#include <varlo/VlUnicode.h>

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <dlfcn.h>

#include <bitset>
#include <cstring>

namespace varlo::plugin {

namespace {

// The editor's text with LF line breaks. Not toPlainText(), which turns no-break spaces into
// blanks: a save would change those bytes.
QString EditorText(const QPlainTextEdit& editor) {
    // Blocks are joined with U+2029 in the raw text; turning each into LF gives the same form
    // DecodeSourceFile returns and EncodeSourceFile splits.
    return editor.document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
}

// Windows-1252 byte of each character above 0x7F, from the library's decoder.
const std::map<char16_t, char>& Cp1252Bytes() {
    // Built once, on first use. std::map::emplace keeps the first byte when two bytes decode to
    // the same character. Characters below 0x80 are not in the map; EncodeSourceFile writes each
    // of them as its own byte.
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

// UTF-8 has no form for a lone surrogate (a UTF-16 file may hold one in a comment), so the text
// the plug-in reads has a private-use character in place of each: one of a block of 2048 the
// text doesn't use, which ReplaceAll turns back. The plug-in writes none of its own.
constexpr char32_t kFirstStandIn = 0xF0000;
constexpr char32_t kStandInBlock = 0x800; // one for each surrogate code unit
// 31 blocks of 0x800 starting at 0xF0000 end at 0xFF7FF, which is still inside plane 15.
constexpr int kStandInBlocks = 31;        // in the private-use plane 15

// The first character of the block that stands in for the text's lone surrogates; 0 when it has
// none, or when it uses every block (then they are lost as before).
char32_t HideLoneSurrogates(QString& text) {
    // The first pass notes whether any lone surrogate exists and which blocks the text's own valid
    // pairs already use, so the chosen block can't collide with characters the file holds.
    bool lone = false;
    std::bitset<kStandInBlocks> taken;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            if (code >= kFirstStandIn && code < kFirstStandIn + kStandInBlocks * kStandInBlock)
                taken.set((code - kFirstStandIn) / kStandInBlock);
            ++i;
        } else if (text[i].isSurrogate()) {
            lone = true;
        }
    }
    if (!lone || taken.all())
        return 0;
    // This is the lowest free block. taken.all() was ruled out above, so the loop stops within the
    // 31.
    int block = 0;
    while (taken.test(static_cast<size_t>(block)))
        ++block;
    const char32_t base = kFirstStandIn + static_cast<char32_t>(block) * kStandInBlock;
    QString hidden;
    hidden.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            hidden.append(text[i]).append(text[i + 1]);
            ++i;
        } else if (text[i].isSurrogate()) {
            // Each of the 2048 surrogate units gets its own character. With base 0xF0000, a lone
            // 0xDC00 becomes U+F0400, stored as a valid pair that toUtf8 keeps.
            const char32_t standIn = base + (text[i].unicode() - 0xD800u);
            hidden.append(QChar(QChar::highSurrogate(standIn))).append(QChar(QChar::lowSurrogate(standIn)));
        } else {
            hidden.append(text[i]);
        }
    }
    text = std::move(hidden);
    return base;
}

void RestoreLoneSurrogates(QString& text, char32_t base) {
    // A base of 0 means HideLoneSurrogates replaced nothing, so the text stays as it is.
    if (base == 0)
        return;
    QString restored;
    restored.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            // Only the chosen block is turned back; characters of other blocks, including ones the
            // file already held, pass through. With base 0xF0000, U+F0400 gives 0xD800 + 0x400 =
            // 0xDC00.
            if (code >= base && code < base + kStandInBlock)
                restored.append(QChar(static_cast<char16_t>(0xD800u + (code - base))));
            else
                restored.append(text[i]).append(text[i + 1]);
            ++i;
        } else {
            restored.append(text[i]);
        }
    }
    text = std::move(restored);
}

} // namespace

namespace {

// The code units after the mark as they are (a lone surrogate included), so a save gives the
// same bytes back.
QString FromUtf16(const QByteArray& bytes, bool bigEndian) {
    // The caller passes only an even size of at least 2, so this is the unit count without the
    // mark. FF FE 41 00 gives one unit, 0x0041.
    QString text(bytes.size() / 2 - 1, Qt::Uninitialized);
    // Units are not validated: each one, a lone surrogate too, lands as it is, which lets ToUtf16
    // write the same bytes back.
    for (qsizetype i = 2, j = 0; i + 1 < bytes.size(); i += 2, ++j) {
        const auto first = static_cast<uint8_t>(bytes[i]);
        const auto second = static_cast<uint8_t>(bytes[i + 1]);
        text[j] = QChar(static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first));
    }
    return text;
}

QByteArray ToUtf16(const QString& text, bool bigEndian) {
    // The mark goes first, then each unit, so ToUtf16 of FromUtf16(b) with the same byte order
    // gives b back.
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

namespace {

// The length of the break at i as the editor takes it (it starts a new block at each), 0 when
// none starts there.
qsizetype BreakAt(const QString& text, qsizetype i) {
    // CR LF is one break of length 2. A lone CR, an LF and each of the other three single
    // characters listed are breaks of length 1.
    const char16_t c = text.at(i).unicode();
    if (c == u'\r')
        return i + 1 < text.size() && text.at(i + 1) == u'\n' ? 2 : 1;
    return c == u'\n' || c == QChar::ParagraphSeparator || c == 0xFDD0 || c == 0xFDD1 ? 1 : 0;
}

std::vector<TVlSourceLine> SplitLines(const QString& text) {
    std::vector<TVlSourceLine> lines;
    qsizetype start = 0;
    // The result always has at least one line, and the last one has an empty Break. "a\r\nb" gives
    // {"a","\r\n"},{"b",""}, while "a\n" gives {"a","\n"},{"",""}, so a trailing break survives
    // the round trip.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = BreakAt(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        lines.push_back({text.mid(start, i - start), text.mid(i, length)});
        i += length;
        start = i;
    }
    lines.push_back({text.mid(start), QString()});
    return lines;
}

// For each line of b the index of the same line of a, or -1: a shortest edit script (the
// greedy forward search over diagonals), so lines the editor did not touch are found again
// however many were inserted around them. Past maxEdits changes the rest counts as new.
std::vector<qsizetype> MatchLines(const std::vector<TVlSourceLine>& a, const QStringList& b) {
    // Common leading lines are matched first and common trailing lines after, so the search below
    // runs only on the middle that differs; an edit to one line of a large file costs little.
    std::vector<qsizetype> match(static_cast<size_t>(b.size()), -1);
    const auto n = static_cast<qsizetype>(a.size());
    const qsizetype m = b.size();
    qsizetype head = 0;
    while (head < n && head < m && a[static_cast<size_t>(head)].Text == b[head]) {
        match[static_cast<size_t>(head)] = head;
        ++head;
    }
    qsizetype tailA = n;
    qsizetype tailB = m;
    // The loop stops at head, so the two trims never match the same line twice.
    while (tailA > head && tailB > head && a[static_cast<size_t>(tailA - 1)].Text == b[tailB - 1]) {
        --tailA;
        --tailB;
        match[static_cast<size_t>(tailB)] = tailA;
    }
    const qsizetype na = tailA - head;
    const qsizetype nb = tailB - head;
    const auto same = [&](qsizetype x, qsizetype y) {
        return a[static_cast<size_t>(head + x)].Text == b[head + y];
    };
    constexpr qsizetype maxEdits = 2000;
    // The search ends after round limit. An empty middle gives limit 0, which finishes at once
    // with x = y = 0.
    const qsizetype limit = std::min(na + nb, maxEdits);
    // v[k + offset] is the furthest x reached on diagonal k = x - y. The offset leaves one slot on
    // each side of -limit..limit for the reads at k-1 and k+1.
    std::vector<qsizetype> v(static_cast<size_t>(2 * limit + 3), 0);
    const qsizetype offset = limit + 1;
    std::vector<std::vector<qsizetype>> trace;
    for (qsizetype d = 0; d <= limit; ++d) {
        // The diagonals round d reads, -d-1 .. d+1.
        trace.emplace_back(v.begin() + (offset - d - 1), v.begin() + (offset + d + 2));
        for (qsizetype k = -d; k <= d; k += 2) {
            const size_t at = static_cast<size_t>(k + offset);
            // The step is either down (insert a line of b) from diagonal k+1 or right (drop a line
            // of a) from k-1, whichever reached further. After that the path follows equal lines
            // along the diagonal.
            qsizetype x = k == -d || (k != d && v[at - 1] < v[at + 1]) ? v[at + 1] : v[at - 1] + 1;
            qsizetype y = x - k;
            while (x < na && y < nb && same(x, y)) {
                ++x;
                ++y;
            }
            v[at] = x;
            // Only the first path to reach (na, nb) is walked back, and it has the fewest edits.
            if (x < na || y < nb)
                continue;
            // Back along the path, taking the diagonals as matches.
            for (qsizetype e = d; e >= 0 && (x > 0 || y > 0); --e) {
                const std::vector<qsizetype>& w = trace[static_cast<size_t>(e)];
                const qsizetype kk = x - y;
                // trace[e] starts at diagonal -e-1, so diagonal kk sits at index kk + e + 1.
                const size_t i = static_cast<size_t>(kk + e + 1);
                // This repeats the forward choice of round e to find the diagonal the point came
                // from; w holds v as it was before that round.
                const qsizetype prevK = kk == -e || (kk != e && w[i - 1] < w[i + 1]) ? kk + 1 : kk - 1;
                const qsizetype prevX = e == 0 ? 0 : w[static_cast<size_t>(prevK + e + 1)];
                const qsizetype prevY = e == 0 ? 0 : prevX - prevK;
                while (x > prevX && y > prevY) {
                    --x;
                    --y;
                    // Each diagonal step between the previous point and this one pairs line head +
                    // x of a with line head + y of b.
                    match[static_cast<size_t>(head + y)] = head + x;
                }
                x = prevX;
                y = prevY;
            }
            return match;
        }
    }
    // If the search passes maxEdits rounds, only the head and tail matches are kept and every
    // middle line of b stays -1.
    return match;
}

} // namespace

QString DecodeSourceFile(const QByteArray& bytes, TVlSourceFormat& format) {
    const std::string_view view(bytes.constData(), static_cast<size_t>(bytes.size()));
    format.Bom = false;
    QString text;
    // Only an even byte count with a mark counts as UTF-16. An odd count falls through and, not
    // being valid UTF-8, is read as Windows-1252.
    if (bytes.size() % 2 == 0 && (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))) {
        format.Encoding = bytes.startsWith("\xFE\xFF") ? seUtf16Be : seUtf16Le;
        text = FromUtf16(bytes, format.Encoding == seUtf16Be);
    } else if (varlo::IsValidUtf8(view)) {
        format.Encoding = seUtf8;
        // The mark is dropped from the text but remembered, so EncodeSourceFile puts it back.
        format.Bom = bytes.startsWith("\xEF\xBB\xBF");
        text = QString::fromUtf8(bytes.mid(format.Bom ? 3 : 0));
    } else {
        format.Encoding = seWindows1252;
        text = QString::fromStdString(varlo::Cp1252ToUtf8(view));
    }
    format.Lines = SplitLines(text);
    format.LineBreak = QStringLiteral("\n");
    QStringList lines;
    for (const TVlSourceLine& line : format.Lines) {
        if (format.LineBreak == u"\n" && line.Break.startsWith(u'\r'))
            format.LineBreak = line.Break;
        if (line.Break == u"\n" || line.Break.startsWith(u'\r'))
            break;
    }
    for (const TVlSourceLine& line : format.Lines)
        lines.append(line.Text);
    // Joining by LF makes every break SplitLines found, U+2029 included, show as a plain line end;
    // format.Lines keeps the real one.
    return lines.join(u'\n');
}

std::optional<QByteArray> EncodeSourceFile(const QString& text, const TVlSourceFormat& format,
                                           std::vector<TVlSourceLine>* written) {
    // split always gives at least one element, so even empty text is stored as one line.
    const QStringList editorLines = text.split(u'\n');
    const std::vector<qsizetype> match = MatchLines(format.Lines, editorLines);
    std::vector<TVlSourceLine> lines;
    lines.reserve(static_cast<size_t>(editorLines.size()));
    // A changed line keeps the break of the line it replaced: the lines between two unchanged
    // ones stand for the old lines between them, one for one.
    std::vector<qsizetype> nextMatched(match.size() + 1, static_cast<qsizetype>(format.Lines.size()));
    // nextMatched[j] is the old index of the first unchanged line at or after j, or the old line
    // count when there is none.
    for (size_t j = match.size(); j-- > 0;)
        nextMatched[j] = match[j] >= 0 ? match[j] : nextMatched[j + 1];
    QString stored;
    stored.reserve(text.size() + editorLines.size());
    qsizetype replaced = 0; // the old line a changed line stands for
    for (qsizetype j = 0; j < editorLines.size(); ++j) {
        qsizetype from = match[static_cast<size_t>(j)];
        // Example: old lines A,B,C and editor lines A,X,Y,C give match 0,-1,-1,2. X takes B's
        // break; Y finds replaced equal to nextMatched (2) and gets format.LineBreak; C keeps its
        // own break.
        if (from < 0 && replaced < nextMatched[static_cast<size_t>(j)])
            from = replaced;
        replaced = from >= 0 ? from + 1 : replaced;
        QString lineBreak;
        // The last editor line gets no break, just as the last old line had none.
        if (j + 1 < editorLines.size()) {
            // A matched old line with an empty Break was the old last line, so a line that now
            // follows it takes format.LineBreak.
            lineBreak = from >= 0 && !format.Lines[static_cast<size_t>(from)].Break.isEmpty()
                            ? format.Lines[static_cast<size_t>(from)].Break
                            : format.LineBreak;
        }
        stored += editorLines[j];
        stored += lineBreak;
        lines.push_back({editorLines[j], lineBreak});
    }
    std::optional<QByteArray> bytes;
    if (format.Encoding == seUtf16Le || format.Encoding == seUtf16Be) {
        bytes = ToUtf16(stored, format.Encoding == seUtf16Be);
    } else if (format.Encoding == seUtf8) {
        bytes = (format.Bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + stored.toUtf8();
    } else {
        QByteArray cp1252;
        cp1252.reserve(stored.size());
        const std::map<char16_t, char>& high = Cp1252Bytes();
        for (const QChar c : stored) {
            if (c.unicode() < 0x80) {
                cp1252.append(static_cast<char>(c.unicode()));
                continue;
            }
            const auto it = high.find(c.unicode());
            if (it == high.end())
                return std::nullopt;
            cp1252.append(it->second);
        }
        bytes = std::move(cp1252);
    }
    if (written != nullptr)
        *written = std::move(lines);
    return bytes;
}

// The one module the plug-in sees: it reads and replaces the editor's text and reports the cursor.
// OpenFile sets FFileName and FFormat, and SaveFile updates FFormat.Lines.
class TVlIdeHostWindow::TModule : public IVlModule, public IVlSourceEditor {
public:
    explicit TModule(QPlainTextEdit& editor) : FEditor(editor) {}
    QString FFileName;
    TVlSourceFormat FFormat;

    std::string FileName() override { return FFileName.toStdString(); }
    int32_t GetModuleFileCount() override { return 1; }
    // A module has a single file, at index 0; any other index gives nullptr.
    IVlSourceEditor* GetModuleFileEditor(int32_t index) override { return index == 0 ? this : nullptr; }

    int32_t GetText(int32_t position, char* buffer, int32_t count) override {
        // The buffer with the file's own line breaks, as an IDE holds it.
        if (position == 0) {
            QString text = EditorText(FEditor).replace(u'\n', FFormat.LineBreak);
            // ReplaceAll needs this to turn back the characters of this same block.
            FStandIns = HideLoneSurrogates(text);
            FSnapshot = text.toUtf8();
        }
        // An out-of-range position or a non-positive count gives 0, which also marks the end of
        // the text.
        if (position < 0 || position >= FSnapshot.size() || count <= 0)
            return 0;
        const auto n = static_cast<int32_t>(std::min<qsizetype>(count, FSnapshot.size() - position));
        std::memcpy(buffer, FSnapshot.constData() + position, static_cast<size_t>(n));
        return n;
    }
    void ReplaceAll(const std::string& utf8) override {
        QTextCursor cursor(FEditor.document());
        const int position = FEditor.textCursor().position();
        // One edit block makes the whole replacement a single undo step.
        cursor.beginEditBlock();
        cursor.select(QTextCursor::Document);
        QString text = QString::fromStdString(utf8);
        RestoreLoneSurrogates(text, FStandIns);
        cursor.insertText(text);
        cursor.endEditBlock();
        QTextCursor back = FEditor.textCursor();
        // The old cursor offset is kept but clamped to the new text. characterCount counts the
        // final block end, so minus one is the last valid position.
        back.setPosition(std::min(position, FEditor.document()->characterCount() - 1));
        FEditor.setTextCursor(back);
    }
    bool CursorPos(int32_t& line, int32_t& column) override {
        const QTextCursor cursor = FEditor.textCursor();
        // Block number and offset within the block, both made 1-based.
        line = cursor.blockNumber() + 1;
        column = cursor.positionInBlock() + 1;
        return true;
    }

private:
    QPlainTextEdit& FEditor;
    QByteArray FSnapshot;
    char32_t FStandIns = 0; // HideLoneSurrogates of the snapshot
};

namespace {

// Handed to a binding only for the time of BindKeyboard. Each shortcut is put on the window and
// its pointer is added to the handle's list, so RemoveKeyboardBinding can delete it. The handler's
// result and the last argument are not used.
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
    // These four top-level menus are what MainMenuCaptions reports and what InsertMenu's index
    // counts through.
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    file->addAction(QStringLiteral("Save"), QKeySequence::Save, this, [this] { SaveFile(); });
    // Named so tests can find it by object name; close goes through closeEvent.
    file->addAction(QStringLiteral("Quit"), QKeySequence::Quit, this, &QWidget::close)
        ->setObjectName(QStringLiteral("actQuit"));
    QMenu* edit = menuBar()->addMenu(QStringLiteral("Edit"));
    edit->addAction(QStringLiteral("Undo"), QKeySequence::Undo, FEditor, &QPlainTextEdit::undo);
    edit->addAction(QStringLiteral("Redo"), QKeySequence::Redo, FEditor, &QPlainTextEdit::redo);
    menuBar()->addMenu(QStringLiteral("Tools"));
    menuBar()->addMenu(QStringLiteral("Help"));
    resize(1000, 700);
}

TVlIdeHostWindow::~TVlIdeHostWindow() { UnloadPlugin(); }

QString TVlIdeHostWindow::LoadPlugin(const QString& libraryPath) {
    // A library that is already loaded is terminated and closed first, so at most one is held.
    UnloadPlugin();
    // RTLD_NOW resolves all symbols now, so a missing one fails here rather than on a later call;
    // RTLD_LOCAL keeps the library's symbols from other libraries.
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
    // The entry gets this window as its services and may set FTerminate even when it fails, so
    // that routine is called before the library is closed.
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
    // The terminate routine lives in the library, so it runs before dlclose. Both members are
    // reset, so a second call, from main and then the destructor, does nothing.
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
    // Unmodified after loading, so closing without edits asks no question.
    FEditor->document()->setModified(false);
    // The format is replaced whole, so after a second OpenFile the matching works against the new
    // file's lines.
    FModule->FFormat = format;
    FModule->FFileName = QFileInfo(fileName).absoluteFilePath();
    setWindowTitle(QStringLiteral("%1 - Varlo IDE Host").arg(QFileInfo(fileName).fileName()));
    return true;
}

bool TVlIdeHostWindow::SaveFile() {
    // With no file opened there is nothing to save, and no message is shown.
    if (FModule->FFileName.isEmpty())
        return false;
    std::vector<TVlSourceLine> written;
    const std::optional<QByteArray> bytes =
        EncodeSourceFile(EditorText(*FEditor), FModule->FFormat, &written);
    if (!bytes) {
        inhouse::Dialogs().ShowErrorBox(
            QStringLiteral("Couldn't save %1: it is a Windows-1252 file, and the text holds characters that "
                           "Windows-1252 can't store.")
                .arg(FModule->FFileName));
        return false;
    }
    try {
        // The callback reports a short write as a failure, which gives false without a message;
        // errors that SaveFileAtomically throws are shown below.
        if (!inhouse::SaveFileAtomically(
                FModule->FFileName, [&](QIODevice& file) { return file.write(*bytes) == bytes->size(); }))
            return false;
    } catch (const inhouse::EOstrelSaveFileError& e) {
        inhouse::Dialogs().ShowErrorBox(
            QStringLiteral("Couldn't save %1: %2").arg(FModule->FFileName, e.Reason()));
        return false;
    }
    // The next save matches the editor against what is now on disk, not against what was first
    // read.
    FModule->FFormat.Lines = std::move(written);
    FEditor->document()->setModified(false);
    return true;
}

void TVlIdeHostWindow::closeEvent(QCloseEvent* event) {
    // With no file, or no edits, the window closes without a question.
    if (FModule->FFileName.isEmpty() || !FEditor->document()->isModified()) {
        event->accept();
        return;
    }
    switch (inhouse::Dialogs().AskYesNoCancel(
        inhouse::mtConfirmation, QStringLiteral("Save changes to %1?").arg(FModule->FFileName), 0)) {
    case inhouse::mrYes:
        // Yes closes the window only when the save worked; a failed save keeps it open.
        event->setAccepted(SaveFile());
        return;
    case inhouse::mrNo:
        event->accept();
        return;
    // Cancel, or any other answer, keeps the window open.
    default:
        event->ignore();
    }
}

int32_t TVlIdeHostWindow::AddWizard(IVlWizard* wizard) {
    // Only one wizard at a time: a second one gets -1. The first gets index 0, the only index
    // RemoveWizard accepts.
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
    // Handles come from the same counter as menu handles, so no handle names both a menu and a
    // binding.
    const int32_t handle = FNextHandle++;
    // FBindings[handle] creates the list the shortcuts go into; services lives only for this call.
    TShortcutBindings services(*this, FBindings[handle]);
    binding->BindKeyboard(services);
    return handle;
}

void TVlIdeHostWindow::RemoveKeyboardBinding(int32_t index) {
    const auto it = FBindings.find(index);
    // An unknown handle, or one already removed, is ignored.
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
    // Parented to the window, so it is destroyed with the window if it is never removed.
    auto* top = new QMenu(QString::fromStdString(menu.Caption), this);
    for (const TVlMenuEntry& entry : menu.Items) {
        if (entry.Separator) {
            top->addSeparator();
            continue;
        }
        QAction* action = top->addAction(QString::fromStdString(entry.Caption));
        action->setObjectName(QString::fromStdString(entry.Name));
        // The callback is copied into the connection. An empty one does nothing when clicked.
        const std::function<void()> onClick = entry.OnClick;
        connect(action, &QAction::triggered, this, [onClick] {
            if (onClick)
                onClick();
        });
    }
    const QList<QAction*> actions = menuBar()->actions();
    // An index inside the bar puts the menu before the menu at that index; any other index appends
    // it.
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
    // Deleting the menu also deletes its actions, which are its children, and takes it off the
    // bar.
    delete it->second;
    FMenus.erase(it);
}

// nullptr until OpenFile has set a file name.
IVlModule* TVlIdeHostWindow::CurrentModule() { return FModule->FFileName.isEmpty() ? nullptr : FModule.get(); }

inhouse::IOstrelDialogs& TVlIdeHostWindow::Messages() { return *FDialogs; }

} // namespace varlo::plugin
