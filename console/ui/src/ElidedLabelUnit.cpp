/*
 * Shows a single line of plain text that shortens itself to the label's current width. The whole
 * text is kept in FWhole, and only the shortened copy is given to QLabel. Elide runs after each
 * new text, resize and font change. sizeHint asks for the whole text's width, while
 * minimumSizeHint asks only for an ellipsis, so a layout may shrink the label down to that.
 */
#include "ui/ElidedLabelUnit.h"

#include <QEvent>
#include <QFontMetrics>

#include <algorithm>

#include "ui/UiUtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("ElidedLabel");

namespace ui {

namespace {

// Room the label's frame and margins take from its width.
int Padding(const QLabel& label) {
    const QMargins margins = label.contentsMargins();
    return margins.left() + margins.right() + 2 * label.margin();
}

} // namespace

TElidedLabel::TElidedLabel(QWidget* parent, const QString& text) : QLabel(parent) {
    VL_METHOD();
    setTextFormat(Qt::PlainText);
    // SetWholeText also elides at once, so the label shows the text fitted to its initial width.
    SetWholeText(text);
}

void TElidedLabel::SetWholeText(const QString& text) {
    VL_METHOD();
    FWhole = text;
    // The size hint depends on FWhole, so the layout is told to ask for it again.
    updateGeometry();
    Elide();
}

QSize TElidedLabel::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    // Takes the larger of advance and ink width, so glyphs that overhang their advance still get
    // room.
    const int whole = std::max(metrics.horizontalAdvance(FWhole), metrics.boundingRect(FWhole).width());
    return {whole + Padding(*this), QLabel::sizeHint().height()};
}

QSize TElidedLabel::minimumSizeHint() const {
    // The narrowest useful width is a single ellipsis character plus the padding.
    return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) + Padding(*this),
            QLabel::minimumSizeHint().height()};
}

void TElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Elide();
}

void TElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Both hints are measured in the font, so a new font needs a new layout pass and a new
        // cut.
        updateGeometry();
        Elide();
    }
}

void TElidedLabel::Elide() {
    const QFontMetrics metrics = fontMetrics();
    const int room = width() - Padding(*this);
    // elidedText measures in fractions and would cut a text that fits its own rounded width.
    const QString shown =
        metrics.horizontalAdvance(FWhole) <= room ? FWhole : TUiUtils::GetCuttedString(FWhole, room, metrics);
    // Setting the text only when it changed avoids a needless relayout and repaint on each resize.
    if (shown != text())
        setText(shown);
}

} // namespace ui
