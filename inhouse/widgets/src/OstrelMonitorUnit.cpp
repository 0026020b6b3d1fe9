/*
 * Finds the screen rectangle nearest to a point. GetMonitorRect collects each screen's geometry,
 * and NearestMonitorRect picks the one with the smallest squared distance, which is zero for any
 * rectangle containing the point.
 */
#include "inhouse/OstrelMonitorUnit.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdint>
#include <limits>

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Monitor");

namespace inhouse {

namespace {

// The distance on each axis is zero while the point lies within that axis's span. 64-bit
// arithmetic keeps squares of large coordinates from overflowing. E.g. a rect at x 0 with width
// 100 (right 99) and the point (150, 20) inside its vertical span give dx 51, dy 0, result 2601.
int64_t SquaredDistance(const QRect& rect, const QPoint& point) {
    const int64_t dx = point.x() < rect.left()    ? rect.left() - point.x()
                       : point.x() > rect.right() ? point.x() - rect.right()
                                                  : 0;
    const int64_t dy = point.y() < rect.top()      ? rect.top() - point.y()
                       : point.y() > rect.bottom() ? point.y() - rect.bottom()
                                                   : 0;
    return dx * dx + dy * dy;
}

} // namespace

QRect NearestMonitorRect(const QList<QRect>& monitors, const QPoint& point) {
    VL_METHOD();
    // An empty list returns the zero rect. On equal distances the first rect wins, because only a
    // strictly smaller distance replaces it.
    QRect best(0, 0, 0, 0);
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (const QRect& monitor : monitors) {
        const int64_t distance = SquaredDistance(monitor, point);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = monitor;
        }
    }
    return best;
}

QRect GetMonitorRect(const QPoint& point) {
    VL_METHOD();
    // Without a QGuiApplication, screens cannot be queried, so the zero rect is returned.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QRect(0, 0, 0, 0);
    QList<QRect> monitors;
    for (const QScreen* screen : QGuiApplication::screens())
        monitors << screen->geometry();
    return NearestMonitorRect(monitors, point);
}

} // namespace inhouse
