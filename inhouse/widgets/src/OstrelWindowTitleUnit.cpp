#include "inhouse/OstrelWindowTitleUnit.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>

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

} // namespace inhouse
