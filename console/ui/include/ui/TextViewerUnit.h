// The text viewer (viewer ids 0 and 1: an entry's title or its data as plain text) and the
// read-only editor it shares with the source viewer.
//
// Contract: a text of megabytes shows at once: its first part is shown before the call
// returns and the rest is added in parts from the event loop, the editor lays out only what
// is in sight,
// lines longer than 10,000 characters are shown in pieces (copied whole), and highlighting,
// when the editor has a language, is applied block by block as blocks come into sight.
#pragma once

#include "console/SourceHighlightUnit.h"
#include "console/ViewerPayloadUnit.h"
#include "ui/ViewerFrameUnit.h"

#include <QPlainTextEdit>

class QTimer;

#include <optional>
#include <vector>

namespace ui {

class TViewerTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TViewerTextEdit(QWidget* parent = nullptr);

    // A long text shows its first part at once; the rest follows in parts between events.
    void SetEditorText(console::TEditorText text);
    bool Filling() const { return FFillAt < FFillText.size(); }
    void ClearText();
    // The selection with the pieces of long lines joined again, lines ending with LF.
    QString SelectedPlainText() const;
    void CopySelection() const;
    void SetWordWrap(bool wrap);

    void SetGutterVisible(bool visible);
    // No language: plain text.
    void SetLanguage(std::optional<console::TSourceLanguage> language);
    void SetTokenColors(const console::TSourceColors& colors);
    // Blocks whose tokens are applied (for tests: only what came into sight).
    int HighlightedBlockCount() const;
    // The line number the gutter shows for a block (0 for the piece of a long line).
    int LineNumberOfBlock(int block) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TLineNumberGutter;
    void HighlightVisibleBlocks();
    void PaintGutter(QPaintEvent* event);
    int GutterWidth() const;
    void UpdateGutterGeometry();
    bool IsContinuation(int block) const;

    void FillMore();

    QWidget* FGutter;
    QTimer* FFillTimer;
    QString FFillText; // what is still to come from FFillAt on
    qsizetype FFillAt = 0;
    bool FGutterVisible = false;
    std::vector<int32_t> FContinuations;
    std::optional<console::TSourceLanguage> FLanguage;
    console::TSourceColors FColors;
    // State at the end of each block up to the frontier; which blocks carry their tokens.
    std::vector<int> FBlockStates;
    std::vector<bool> FHighlighted;
    int FHighlightedCount = 0;
};

class TTextViewer final : public TViewerFrame {
    Q_OBJECT
public:
    explicit TTextViewer(QWidget* parent = nullptr);
    void Init() override;
    void Done() override;
    void LoadLogEntry(console::TLogEntry& entry) override;
    void UnloadLogEntry() override;
    void CopyToClipboard() override;
    void UpdateFont(const console::TConfigFile& config) override;

    QString Text() const;
    int LineCount() const { return FLineCount; }
    const QByteArray& OriginalData() const { return FOriginalData; }
    TViewerTextEdit* Editor() const { return FText; }

private:
    void ApplyAppearance() override;
    void ApplyWordWrap();

    TViewerTextEdit* FText;
    QAction* FWordWrap;
    QByteArray FOriginalData;
    int FLineCount = 0;
};

// "Lines: " and the formatted count.
QString LinesStatus(int count);

} // namespace ui
