/*
 * Paints a byte array as rows of offset, hex pairs and characters in a scrollable view, and wraps
 * that view in a viewer frame that loads a log entry's data, shows its size, and copies or saves
 * bytes. The view keeps an anchor and a caret byte index, both -1 when nothing is selected.
 * SetSelection clamps them into the data and repaints. The mouse and key handlers map input to
 * byte indexes through ByteAt and the vertical scroll bar, whose value is the first data row shown
 * under the ruler. The viewer's copy actions read SelectedBytes, and ApplyAppearance pushes theme
 * colours into the view.
 */
#include "ui/BinaryViewerUnit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "console/ConfigUnit.h"
#include "console/LogEntryUnit.h"
#include "console/UtilsUnit.h"
#include "console/ViewerPayloadUnit.h"
#include "inhouse/OstrelOSCompatUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/SharedUnit.h"
#include "ui/UiUtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("BinaryViewer");

namespace ui {

namespace {

// Columns in characters: offset (8), gap, 16 x "HH ", gap, 16 characters.
constexpr int kOffsetChars = 8;
// With 16 bytes per row the hex pairs start at column 10, the characters at column 10 + 48 + 1 =
// 59, and a row is 75 characters wide.
constexpr int kHexStart = kOffsetChars + 2;
constexpr int kCharStart = kHexStart + console::kHexBytesPerRow * 3 + 1;
constexpr int kRowChars = kCharStart + console::kHexBytesPerRow;
constexpr int kMargin = 4; // pixels left of the offsets

} // namespace

THexView::THexView(QWidget* parent) : QAbstractScrollArea(parent) {
    VL_METHOD();
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::TypeWriter);
    setFont(font);
    const QPalette pal = palette();
    FBackground = pal.color(QPalette::Base);
    FText = pal.color(QPalette::Text);
    FOffsetBackground = pal.color(QPalette::Window);
    FOddColumns = QColor(0, 0, 255);
    FSelection = pal.color(QPalette::Highlight);
}

void THexView::SetData(QByteArray data) {
    VL_METHOD();
    FData = std::move(data);
    // New data starts with no selection and scrolled to the top, because old indexes may point
    // past the new end.
    FAnchor = FCaret = -1;
    verticalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
}

void THexView::SetColors(const QColor& background, const QColor& text, const QColor& offsetBackground,
                         const QColor& oddColumns, const QColor& selection) {
    VL_METHOD();
    FBackground = background;
    FText = text;
    FOffsetBackground = offsetBackground;
    FOddColumns = oddColumns;
    FSelection = selection;
    viewport()->update();
}

int64_t THexView::RowCount() const {
    VL_METHOD();
    // Rounds up so that a short last row still counts: 33 bytes at 16 per row gives (33 + 15) / 16
    // = 3 rows, and empty data gives 0.
    return (int64_t(FData.size()) + console::kHexBytesPerRow - 1) / console::kHexBytesPerRow;
}

int THexView::RowHeight() const {
    VL_METHOD();
    return fontMetrics().height();
}

int THexView::CharWidth() const {
    VL_METHOD();
    // Never below 1, because ByteAt divides by this width.
    return std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('0')));
}

// The scroll bar counts rows; 100 MB has 6.5 million rows, far inside its range.
int64_t THexView::FirstVisibleRow() const {
    VL_METHOD();
    return verticalScrollBar()->value();
}

void THexView::UpdateScrollBars() {
    VL_METHOD();
    // The ruler takes the first row.
    const int visible = std::max(1, viewport()->height() / std::max(1, RowHeight()) - 1);
    // The maximum is the number of rows that do not fit, so the last page ends on the last row.
    // For example, 100 rows in a viewport of 21 row heights gives 20 visible rows and a maximum of
    // 80; when everything fits the maximum is 0.
    verticalScrollBar()->setRange(0, int(std::max<int64_t>(0, RowCount() - visible)));
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setSingleStep(1);
    // The horizontal range is the pixel width of a row plus two spare characters, less the
    // viewport width, or 0 when a whole row fits.
    horizontalScrollBar()->setRange(0, std::max(0, kMargin + (kRowChars + 2) * CharWidth() - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

void THexView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

// Callers may pass indexes out of range. With empty data the selection is cleared; otherwise both
// ends are clamped to 0..size-1.
void THexView::SetSelection(int64_t anchor, int64_t caret) {
    VL_METHOD();
    if (FData.isEmpty()) {
        FAnchor = FCaret = -1;
    } else {
        const int64_t last = FData.size() - 1;
        FAnchor = std::clamp<int64_t>(anchor, 0, last);
        FCaret = std::clamp<int64_t>(caret, 0, last);
    }
    viewport()->update();
}

// Both ends are inclusive and the anchor may lie after the caret: anchor 5 and caret 2 gives
// mid(2, 4), which is bytes 2 to 5.
QByteArray THexView::SelectedBytes() const {
    VL_METHOD();
    if (FAnchor < 0 || FCaret < 0)
        return {};
    const int64_t from = std::min(FAnchor, FCaret);
    const int64_t to = std::max(FAnchor, FCaret);
    return FData.mid(qsizetype(from), qsizetype(to - from + 1));
}

// Returns -1 for the ruler row, the offset column and the gap columns. Points past the end of the
// data map to the last byte.
int64_t THexView::ByteAt(const QPoint& position) const {
    VL_METHOD();
    const int column = (position.x() - kMargin + horizontalScrollBar()->value()) / CharWidth();
    const int rowInSight = position.y() / std::max(1, RowHeight()) - 1;
    if (rowInSight < 0 || column < 0)
        return -1;
    const int64_t row = FirstVisibleRow() + rowInSight;
    int byte = -1;
    // Each byte takes three hex columns, so column 13 gives (13 - 10) / 3 = byte 1; the gap column
    // before the characters is excluded.
    if (column >= kHexStart && column < kCharStart - 1)
        byte = std::min((column - kHexStart) / 3, console::kHexBytesPerRow - 1);
    else if (column >= kCharStart && column < kRowChars)
        byte = column - kCharStart;
    if (byte < 0)
        return -1;
    const int64_t at = row * console::kHexBytesPerRow + byte;
    // With empty data this gives -1, so a click selects nothing.
    return at < FData.size() ? at : int64_t(FData.size()) - 1;
}

void THexView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const int64_t at = ByteAt(event->position().toPoint());
    if (at >= 0)
        SetSelection((event->modifiers() & Qt::ShiftModifier) && FAnchor >= 0 ? FAnchor : at, at);
}

void THexView::mouseMoveEvent(QMouseEvent* event) {
    // A drag needs an anchor set by a previous press.
    if (!(event->buttons() & Qt::LeftButton) || FAnchor < 0)
        return;
    const int64_t at = ByteAt(event->position().toPoint());
    if (at >= 0)
        SetSelection(FAnchor, at);
}

void THexView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::SelectAll)) {
        // With empty data this passes (0, -1), and SetSelection then clears the selection.
        SetSelection(0, FData.size() - 1);
        return;
    }
    int64_t step = 0;
    switch (event->key()) {
    case Qt::Key_Left: step = -1; break;
    case Qt::Key_Right: step = 1; break;
    case Qt::Key_Up: step = -console::kHexBytesPerRow; break;
    case Qt::Key_Down: step = console::kHexBytesPerRow; break;
    // A page key moves by the visible row count times the bytes per row.
    case Qt::Key_PageUp: step = -int64_t(verticalScrollBar()->pageStep()) * console::kHexBytesPerRow; break;
    case Qt::Key_PageDown: step = int64_t(verticalScrollBar()->pageStep()) * console::kHexBytesPerRow; break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    // The check comes after the switch, so unhandled keys still reach the base class when there is
    // no data.
    if (FData.isEmpty())
        return;
    // With no caret the move starts from byte 0, so Right then selects byte 1. Down from byte 5 at
    // 16 per row gives 21, clamped to the last byte.
    const int64_t caret = std::clamp<int64_t>(std::max<int64_t>(FCaret, 0) + step, 0, FData.size() - 1);
    SetSelection((event->modifiers() & Qt::ShiftModifier) && FAnchor >= 0 ? FAnchor : caret, caret);
    const int64_t row = caret / console::kHexBytesPerRow;
    // Scrolls only when the caret row leaves the page: it becomes the first visible row when
    // above, or the last visible row when below.
    if (row < FirstVisibleRow())
        verticalScrollBar()->setValue(int(row));
    else if (row >= FirstVisibleRow() + verticalScrollBar()->pageStep())
        verticalScrollBar()->setValue(int(row - verticalScrollBar()->pageStep() + 1));
}

void THexView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setFont(font());
    const int w = CharWidth();
    const int h = RowHeight();
    const int ascent = fontMetrics().ascent();
    // x0 is the pixel left of column 0 after horizontal scrolling; every column position is
    // measured from it.
    const int x0 = kMargin - horizontalScrollBar()->value();
    painter.fillRect(viewport()->rect(), FBackground);
    painter.fillRect(QRect(0, 0, x0 + (kOffsetChars + 1) * w, viewport()->height()), FOffsetBackground);
    painter.fillRect(QRect(0, 0, viewport()->width(), h), FOffsetBackground);
    painter.setPen(FText);
    // The ruler labels each hex column with two digits and each character column with one.
    for (int i = 0; i < console::kHexBytesPerRow; ++i) {
        painter.drawText(x0 + (kHexStart + 3 * i) * w, ascent, QStringLiteral("%1").arg(i, 2, 16, QLatin1Char('0')).toUpper());
        painter.drawText(x0 + (kCharStart + i) * w, ascent, QString::number(i, 16).toUpper());
    }
    const auto* data = reinterpret_cast<const uint8_t*>(FData.constData());
    const int64_t size = FData.size();
    // No selection gives from -1 and to -2, so the range test below matches no byte.
    const int64_t selFrom = FAnchor < 0 ? -1 : std::min(FAnchor, FCaret);
    const int64_t selTo = FAnchor < 0 ? -2 : std::max(FAnchor, FCaret);
    const int64_t first = FirstVisibleRow();
    // One extra row is drawn so that a partly visible bottom row is painted; the count is capped
    // at RowCount.
    const int64_t last = std::min(RowCount(), first + viewport()->height() / std::max(1, h) + 1);
    for (int64_t row = first; row < last; ++row) {
        // The +1 skips the ruler row.
        const int y = int(row - first + 1) * h;
        painter.setPen(FText);
        painter.drawText(x0, y + ascent, console::HexOffsetText(row * console::kHexBytesPerRow));
        const QString hex = console::HexRowText(data, size, row);
        const QString chars = console::HexRowCharacters(data, size, row);
        for (int i = 0; i < console::kHexBytesPerRow; ++i) {
            const int64_t at = row * console::kHexBytesPerRow + i;
            // The last row may be shorter than a full row.
            if (at >= size)
                break;
            const int hx = x0 + (kHexStart + 3 * i) * w;
            const int cx = x0 + (kCharStart + i) * w;
            if (at >= selFrom && at <= selTo) {
                painter.fillRect(QRect(hx, y, 2 * w, h), FSelection);
                painter.fillRect(QRect(cx, y, w, h), FSelection);
            }
            painter.setPen(i % 2 ? FOddColumns : FText);
            // The two hex digits of byte i are taken at position 3 * i of the row text.
            painter.drawText(hx, y + ascent, hex.mid(3 * i, 2));
            painter.setPen(FText);
            painter.drawText(cx, y + ascent, chars.mid(i, 1));
        }
    }
}

TBinaryViewer::TBinaryViewer(QWidget* parent) : TViewerFrame(parent) {
    VL_METHOD();
    FHexEditor = new THexView(this);
    FHexEditor->setObjectName(QStringLiteral("HexEditor"));
    // Save writes the whole data, not the selection.
    AddAction(QStringLiteral("acSave"), QStringLiteral("Save"), QStringLiteral("Save|Save data to file"), [this] {
        SaveBytes(QStringLiteral("Save Binary File"), QStringLiteral("All Files (*.*)|*.*"), QStringLiteral(".dat"),
                  FHexEditor->Data());
    });
    QAction* copy = AddAction(QStringLiteral("acCopy"), QStringLiteral("Copy"),
                              QStringLiteral("Copy|Copy selected data to clipboard"), [this] { Copy(); });
    AddAction(QStringLiteral("acCopyAsHex"), QStringLiteral("Copy as Hex"),
              QStringLiteral("Copy as Hex|Copy selected data in hex format to clipboard"), [this] { CopyAsHex(); });
    PopupMenu()->addAction(copy);
    SetContent(FHexEditor);
}

void TBinaryViewer::Init() {
    VL_METHOD();
    FViewerIdStart = 200;
    FViewerIdEnd = 200;
    ShowStatus();
    if (const console::TConfigFile* config = Settings())
        UpdateFont(*config);
    FollowAppearance();
}

void TBinaryViewer::ApplyAppearance() {
    VL_METHOD();
    if (const TSharedDataModule* shared = SharedDataModule()) {
        const TAppearanceManager& a = shared->Appearance();
        // The offset column gets the content background, so only the odd columns and the selection
        // take distinct theme colours.
        FHexEditor->SetColors(inhouse::ToQColor(a.ContentBackgroundColor()), inhouse::ToQColor(a.FontColor()),
                              inhouse::ToQColor(a.ContentBackgroundColor()), inhouse::ToQColor(a.Colors().clAutoBlue),
                              inhouse::ToQColor(a.Colors().ButtonHotColor));
    }
}

void TBinaryViewer::ShowStatus() {
    VL_METHOD();
    SetStatus(QStringLiteral("Size: ") + console::TUtils::FormatDisplayNumber(double(FHexEditor->Data().size())) +
              QStringLiteral(" Bytes"));
}

void TBinaryViewer::LoadLogEntry(console::TLogEntry& entry) {
    VL_METHOD();
    // The old entry is unloaded first, which clears the data and the status before the new data is
    // set.
    UnloadLogEntry();
    FHexEditor->SetData(EntryData(entry));
    ShowStatus();
}

void TBinaryViewer::UnloadLogEntry() {
    VL_METHOD();
    FHexEditor->SetData({});
    ShowStatus();
}

void TBinaryViewer::UpdateFont(const console::TConfigFile& config) {
    VL_METHOD();
    QFont font = FHexEditor->font();
    SetAreaFont(config, QStringLiteral("Viewer_Binary"), font);
    FHexEditor->setFont(font);
}

void TBinaryViewer::Copy() {
    VL_METHOD();
    const QByteArray bytes = FHexEditor->SelectedBytes();
    // An empty selection leaves the clipboard unchanged.
    if (!bytes.isEmpty())
        QApplication::clipboard()->setText(
            console::BytesAsText(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size()));
}

void TBinaryViewer::CopyAsHex() {
    VL_METHOD();
    const QByteArray bytes = FHexEditor->SelectedBytes();
    if (!bytes.isEmpty())
        QApplication::clipboard()->setText(
            console::BytesAsHex(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size()));
}

} // namespace ui
