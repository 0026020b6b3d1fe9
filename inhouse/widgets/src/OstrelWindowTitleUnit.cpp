#include "inhouse/OstrelWindowTitleUnit.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QWidget>

#include <algorithm>

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("WindowTitle");

namespace inhouse {

QString ShownWindowTitle(const QString& caption) {
    VL_METHOD();
    // Qt adds the name only when the program set one; the application name it falls back
    // to may be missing from the bar, which only leaves the window a little wider.
    const QString name = QGuiApplication::applicationDisplayName();
    if (name.isEmpty() || caption.endsWith(name))
        return caption;
    return caption.isEmpty() ? name : caption + QStringLiteral(" \u2014 ") + name;
}

int TitleBarWidth(const QString& caption) {
    VL_METHOD();
    const QString shown = ShownWindowTitle(caption);
    int width = 0;
    int line = 0;
    for (QFont font : {QFontDatabase::systemFont(QFontDatabase::TitleFont), QApplication::font()}) {
        font.setBold(true);
        const QFontMetrics metrics(font);
        width = std::max(width, metrics.horizontalAdvance(shown));
        line = std::max(line, metrics.height());
    }
    // The icon, three buttons and the frame's edges take about a line's height each.
    return width + 6 * line;
}

void FitToTitleBar(QWidget* window) {
    VL_METHOD();
    if (window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return;
    // An explicit minimum width replaces the layout's, so that one is kept in it; a window
    // narrower than its minimum is widened with it.
    const int width = std::max({TitleBarWidth(window->windowTitle()), window->minimumSizeHint().width(),
                                window->minimumWidth()});
    if (width != window->minimumWidth())
        window->setMinimumWidth(width);
}

} // namespace inhouse
