/*
 * Shows a log entry's text in a read-only plain-text editor, with a line-number gutter, syntax
 * colouring of the blocks in sight, and loading of long texts in parts. TTextViewer turns an entry
 * into editor text and passes it to TViewerTextEdit::SetEditorText. It keeps the entry's raw bytes
 * for saving. The editor inserts the first part at once and the rest from a zero-interval timer.
 * Each paint first colours the visible blocks, using per-block end states that are computed from
 * the top. Continuation blocks get no gutter number and are joined to the block before when
 * copied.
 */
#include "ui/TextViewerUnit.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>

#include "console/ConfigUnit.h"
#include "console/LogEntryUnit.h"
#include "console/UtilsUnit.h"
#include "inhouse/OstrelOSCompatUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/SharedUnit.h"
#include "ui/UiUtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("TextViewer");

namespace ui {

// Strip beside the editor's text that shows line numbers; its width and painting come from the
// editor, so it only forwards to it.
class TLineNumberGutter final : public QWidget {
public:
    explicit TLineNumberGutter(TViewerTextEdit* editor) : QWidget(editor), FEditor(editor) {
        VL_METHOD();
        setObjectName(QStringLiteral("Gutter"));
    }
    QSize sizeHint() const override {
        return {FEditor->GutterWidth(), 0};
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        FEditor->PaintGutter(event);
    }

private:
    TViewerTextEdit* FEditor;
};

QString LinesStatus(int count) {
    return QStringLiteral("Lines: ") + console::TUtils::FormatDisplayNumber(count);
}

TViewerTextEdit::TViewerTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
    VL_METHOD();
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(false);
    setUndoRedoEnabled(false);
    FGutter = new TLineNumberGutter(this);
    FGutter->hide();
    // A zero interval runs FillMore once per pass of the event loop, so input and painting go on
    // between parts.
    FFillTimer = new QTimer(this);
    FFillTimer->setInterval(0);
    connect(FFillTimer, &QTimer::timeout, this, &TViewerTextEdit::FillMore);
    FColors = console::ExportColors();
    // On a scroll the gutter moves by the same dy, so numbers stay beside their lines; otherwise
    // only the strip beside the updated rect is repainted.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (!FGutterVisible)
            return;
        if (dy)
            FGutter->scroll(0, dy);
        else
            FGutter->update(0, rect.y(), FGutter->width(), rect.height());
    });
    // A larger block count can need another digit, which widens the gutter.
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { UpdateGutterGeometry(); });
}

namespace {

// Characters a part of a long text holds: what a document takes in well under a frame's
// time or two.
constexpr qsizetype kFillPart = 128 * 1024;

// The end of a part: after a line break near from + kFillPart, else there.
qsizetype PartEnd(const QString& text, qsizetype from) {
    if (text.size() - from <= kFillPart)
        return text.size();
    // Example: from 0 in a 300,000-character text, limit is 131,072. If the last break before it
    // is at 131,000, the part is [0, 131000) and that break opens the next part. With no break
    // after from, the part is cut at limit, inside a line.
    const qsizetype limit = from + kFillPart;
    const qsizetype lineEnd = text.lastIndexOf(u'\n', limit);
    return lineEnd > from ? lineEnd : limit;
}

} // namespace

void TViewerTextEdit::SetEditorText(console::TEditorText text) {
    // A fill still running for the old text must stop before FFillText is replaced, and the
    // colouring state must be cleared because the blocks change.
    FFillTimer->stop();
    FContinuations = std::move(text.Continuations);
    FBlockStates.clear();
    FHighlighted.clear();
    FHighlightedCount = 0;
    FFillText = std::move(text.Text);
    const qsizetype end = PartEnd(FFillText, 0);
    if (end >= FFillText.size()) {
        setPlainText(FFillText);
        FFillText.clear();
        FFillAt = 0;
    } else {
        // The rest goes after the break at end: a part never splits a line the editor shows.
        setPlainText(FFillText.left(end));
        FFillAt = end;
        FFillTimer->start();
    }
    UpdateGutterGeometry();
}

void TViewerTextEdit::FillMore() {
    VL_METHOD();
    if (!Filling()) {
        FFillTimer->stop();
        return;
    }
    const qsizetype end = PartEnd(FFillText, FFillAt + 1);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // The part begins with the break at FFillAt, so inserting it at the document's end opens a new
    // block instead of lengthening the last one.
    cursor.insertText(QStringView(FFillText).mid(FFillAt, end - FFillAt).toString());
    FFillAt = end;
    // Once the whole text is in, the copy held for filling is released.
    if (!Filling()) {
        FFillTimer->stop();
        FFillText.clear();
        FFillAt = 0;
    }
}

void TViewerTextEdit::ClearText() {
    SetEditorText({});
}

bool TViewerTextEdit::IsContinuation(int block) const {
    VL_METHOD();
    // FContinuations must be sorted ascending, both for binary_search here and for upper_bound
    // below.
    return std::binary_search(FContinuations.begin(), FContinuations.end(), block);
}

int TViewerTextEdit::LineNumberOfBlock(int block) const {
    VL_METHOD();
    if (IsContinuation(block))
        return 0;
    const auto before = std::upper_bound(FContinuations.begin(), FContinuations.end(), block) - FContinuations.begin();
    return block - int(before) + 1;
}

QString TViewerTextEdit::SelectedPlainText() const {
    VL_METHOD();
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return {};
    const QTextDocument* doc = document();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    QString text;
    // Walk from the block that holds the selection start through every block that starts at or
    // before its end, clipping each to the selected span.
    for (QTextBlock block = doc->findBlock(start); block.isValid() && block.position() <= end;
         block = block.next()) {
        const int from = std::max(start, block.position()) - block.position();
        // length() counts the block separator, so the minus one clips the span to the visible
        // text.
        const int to = std::min(end, block.position() + block.length() - 1) - block.position();
        // Every block after the first gets a line break, except continuation blocks, which join
        // the previous line as one.
        if (block.position() > start && !IsContinuation(block.blockNumber()))
            text += u'\n';
        if (to > from)
            text += block.text().mid(from, to - from);
    }
    return text;
}

void TViewerTextEdit::CopySelection() const {
    VL_METHOD();
    const QString text = SelectedPlainText();
    // An empty selection leaves the clipboard as it was.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TViewerTextEdit::SetWordWrap(bool wrap) {
    VL_METHOD();
    setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void TViewerTextEdit::SetGutterVisible(bool visible) {
    VL_METHOD();
    FGutterVisible = visible;
    FGutter->setVisible(visible);
    UpdateGutterGeometry();
}

int TViewerTextEdit::GutterWidth() const {
    if (!FGutterVisible)
        return 0;
    int digits = 1;
    // Count the digits of the block count, then reserve at least two. Example: 12,345 blocks gives
    // 5 digits, so 10 + 5 × the width of '9'; a single block still gets two digits.
    for (int count = std::max(1, blockCount()); count >= 10; count /= 10)
        ++digits;
    return 10 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(digits, 2);
}

void TViewerTextEdit::UpdateGutterGeometry() {
    const int width = GutterWidth();
    // The left viewport margin leaves room for the gutter, and the gutter then fills that strip of
    // the contents rect.
    setViewportMargins(width, 0, 0, 0);
    const QRect area = contentsRect();
    FGutter->setGeometry(QRect(area.left(), area.top(), width, area.height()));
}

void TViewerTextEdit::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    UpdateGutterGeometry();
}

void TViewerTextEdit::PaintGutter(QPaintEvent* event) {
    VL_METHOD();
    QPainter painter(FGutter);
    const QPalette pal = palette();
    painter.fillRect(event->rect(), pal.color(QPalette::Base));
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawLine(FGutter->width() - 1, event->rect().top(), FGutter->width() - 1, event->rect().bottom());
    painter.setPen(pal.color(QPalette::PlaceholderText));
    painter.setFont(font());
    QTextBlock block = firstVisibleBlock();
    // Block tops are in viewport coordinates, and the gutter shares the viewport's top, so they
    // map straight onto gutter rows.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    const int lineHeight = fontMetrics().height();
    while (block.isValid() && top <= event->rect().bottom()) {
        const int bottom = top + qRound(blockBoundingRect(block).height());
        if (block.isVisible() && bottom >= event->rect().top()) {
            const int number = LineNumberOfBlock(block.blockNumber());
            if (number > 0)
                painter.drawText(0, top, FGutter->width() - 5, lineHeight, Qt::AlignRight, QString::number(number));
        }
        block = block.next();
        top = bottom;
    }
}

void TViewerTextEdit::SetLanguage(std::optional<console::TSourceLanguage> language) {
    VL_METHOD();
    // Dropping the states and the highlighted flags makes the next paint colour the visible blocks
    // again for the new language.
    FLanguage = language;
    FBlockStates.clear();
    FHighlighted.clear();
    FHighlightedCount = 0;
    viewport()->update();
}

void TViewerTextEdit::SetTokenColors(const console::TSourceColors& colors) {
    VL_METHOD();
    FColors = colors;
    // Blocks in sight get the new colours at the next paint; the others when they come.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // Blocks past FHighlighted's size were never coloured, so there is nothing to clear for
        // them.
        if (size_t(block.blockNumber()) < FHighlighted.size() && FHighlighted[size_t(block.blockNumber())]) {
            block.layout()->clearFormats();
            FHighlighted[size_t(block.blockNumber())] = false;
        }
    }
    FHighlightedCount = 0;
    viewport()->update();
}

int TViewerTextEdit::HighlightedBlockCount() const {
    VL_METHOD();
    return FHighlightedCount;
}

void TViewerTextEdit::HighlightVisibleBlocks() {
    if (!FLanguage || document()->isEmpty())
        return;
    const QTextBlock first = firstVisibleBlock();
    if (!first.isValid())
        return;
    // The last block in sight: the viewport's height in lines from the first, at the most.
    const int visibleLines = viewport()->height() / std::max(1, fontMetrics().height()) + 2;
    const int firstNumber = first.blockNumber();
    const int lastNumber = std::min(document()->blockCount() - 1, firstNumber + visibleLines);
    // The block count grows while a fill runs; new entries start as not highlighted.
    FHighlighted.resize(size_t(document()->blockCount()), false);
    // The states run from the top: a block's tokens depend on where the one before ended.
    std::vector<console::TSourceToken> tokens;
    // FBlockStates holds the end state of blocks 0 to size - 1 without gaps; this loop extends it
    // up to the first visible block and discards the tokens.
    QTextBlock block = FBlockStates.empty() ? document()->begin() : document()->findBlockByNumber(int(FBlockStates.size()));
    while (block.isValid() && block.blockNumber() < firstNumber) {
        const int state = FBlockStates.empty() ? 0 : FBlockStates.back();
        tokens.clear();
        FBlockStates.push_back(console::HighlightLine(*FLanguage, block.text(), state, tokens));
        block = block.next();
    }
    bool changed = false;
    for (block = first; block.isValid() && block.blockNumber() <= lastNumber; block = block.next()) {
        const int number = block.blockNumber();
        // After the catch-up loop, the state of the block before is always stored, either from
        // that loop or from the previous pass of this loop.
        const int state = number == 0 ? 0 : FBlockStates[size_t(number - 1)];
        tokens.clear();
        const int endState = console::HighlightLine(*FLanguage, block.text(), state, tokens);
        // Only the next block in order is appended, so blocks revisited after scrolling back up do
        // not add duplicate states.
        if (size_t(number) == FBlockStates.size())
            FBlockStates.push_back(endState);
        // The end state is still computed for blocks that are already coloured, because the blocks
        // after them need it.
        if (FHighlighted[size_t(number)])
            continue;
        QList<QTextLayout::FormatRange> ranges;
        for (const console::TSourceToken& token : tokens) {
            QTextLayout::FormatRange range;
            range.start = token.Start;
            range.length = token.Length;
            range.format.setForeground(inhouse::ToQColor(FColors.Tokens[token.Kind]));
            ranges.append(range);
        }
        block.layout()->setFormats(ranges);
        FHighlighted[size_t(number)] = true;
        ++FHighlightedCount;
        changed = true;
        // Without marking the block dirty, the new formats would not be laid out and drawn.
        document()->markContentsDirty(block.position(), block.length());
    }
    (void)changed;
}

void TViewerTextEdit::paintEvent(QPaintEvent* event) {
    // Colouring before the base paint lets this same frame show the formats.
    HighlightVisibleBlocks();
    QPlainTextEdit::paintEvent(event);
}

TTextViewer::TTextViewer(QWidget* parent) : TViewerFrame(parent) {
    VL_METHOD();
    FText = new TViewerTextEdit(this);
    FText->setObjectName(QStringLiteral("SynEdit"));
    // Save writes the entry's raw bytes in FOriginalData, not the editor's text.
    AddAction(QStringLiteral("acSave"), QStringLiteral("Save"), QStringLiteral("Save|Save text to file"), [this] {
        SaveBytes(QStringLiteral("Save Text File"), QStringLiteral("Text Files (*.txt)|*.txt|All Files (*.*)|*.*"),
                  QStringLiteral(".txt"), FOriginalData);
    });
    QAction* copy = AddAction(QStringLiteral("acCopy"), QStringLiteral("Copy"),
                              QStringLiteral("Copy|Copy selected text to clipboard"), [this] { CopyToClipboard(); });
    FWordWrap = AddAction(QStringLiteral("acWordWrap"), QStringLiteral("Word Wrap"),
                          QStringLiteral("Word Wrap|Wrap the text at the end of the lines"), [this] { ApplyWordWrap(); });
    FWordWrap->setCheckable(true);
    QAction* selectAll = AddAction(QStringLiteral("acSelectAll"), QStringLiteral("Select All"), QString(),
                                   [this] { FText->selectAll(); }, false);
    // Only Copy and Select All appear in the context menu.
    PopupMenu()->addAction(copy);
    PopupMenu()->addAction(selectAll);
    SetContent(FText);
}

void TTextViewer::Init() {
    VL_METHOD();
    FViewerIdStart = 0;
    FViewerIdEnd = 1;
    SetStatus(LinesStatus(0));
    const console::TConfigFile* config = Settings();
    // Word wrap is on when there is no config, and true is also passed as the fallback for the
    // stored option.
    FWordWrap->setChecked(config ? config->GetBooleanOption(QStringLiteral("TextViewer"), QStringLiteral("WordWrap"), true)
                                 : true);
    ApplyWordWrap();
    if (config)
        UpdateFont(*config);
    FollowAppearance();
}

void TTextViewer::Done() {
    VL_METHOD();
    // Persists the word-wrap choice in the section and key that Init reads.
    if (console::TConfigFile* config = Settings())
        config->SetBooleanOption(QStringLiteral("TextViewer"), QStringLiteral("WordWrap"), FWordWrap->isChecked());
}

void TTextViewer::ApplyWordWrap() {
    VL_METHOD();
    FText->SetWordWrap(FWordWrap->isChecked());
}

void TTextViewer::ApplyAppearance() {
    VL_METHOD();
    if (const TSharedDataModule* shared = SharedDataModule()) {
        const TAppearanceManager& appearance = shared->Appearance();
        QPalette pal = FText->palette();
        // The Base colour also fills the gutter background in PaintGutter.
        pal.setColor(QPalette::Base, inhouse::ToQColor(appearance.ContentBackgroundColor()));
        pal.setColor(QPalette::Text, inhouse::ToQColor(appearance.FontColor()));
        FText->setPalette(pal);
    }
}

void TTextViewer::LoadLogEntry(console::TLogEntry& entry) {
    // The previous entry is cleared first, which also stops any fill that is still running.
    UnloadLogEntry();
    QString text;
    // Viewer id 0 shows the entry's title, and its save data is built from that title.
    if (entry.ViewerId() == 0) {
        text = entry.Title();
        // The title's UTF-16 code units, little endian, no byte-order mark.
        FOriginalData.resize(text.size() * 2);
        for (qsizetype i = 0; i < text.size(); ++i) {
            FOriginalData[2 * i] = char(text[i].unicode() & 0xFF);
            FOriginalData[2 * i + 1] = char(text[i].unicode() >> 8);
        }
    } else if (entry.DataSize() > 0) {
        FOriginalData = EntryData(entry);
        text = console::TUtils::DecodeText(FOriginalData);
    }
    console::TEditorText editorText = console::MakeEditorText(text);
    // The status shows MakeEditorText's line count, which does not count continuation blocks
    // separately.
    FLineCount = editorText.LineCount;
    FText->SetEditorText(std::move(editorText));
    SetStatus(LinesStatus(FLineCount));
}

void TTextViewer::UnloadLogEntry() {
    FText->ClearText();
    FOriginalData.clear();
    FLineCount = 0;
    SetStatus(LinesStatus(0));
}

void TTextViewer::CopyToClipboard() {
    VL_METHOD();
    FText->CopySelection();
}

void TTextViewer::UpdateFont(const console::TConfigFile& config) {
    VL_METHOD();
    QFont font = FText->font();
    SetAreaFont(config, QStringLiteral("Viewer_Text"), font);
    FText->setFont(font);
}

QString TTextViewer::Text() const {
    VL_METHOD();
    // Unlike SelectedPlainText, this separates continuation blocks with line breaks too. While a
    // fill is running, it holds only the parts inserted so far.
    return FText->toPlainText();
}

} // namespace ui
