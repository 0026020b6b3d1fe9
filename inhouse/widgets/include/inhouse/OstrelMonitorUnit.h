// The screen rectangle of the monitor under a point.
//
// Contract: the full rectangle (not the work area) of the monitor nearest to the point, in
// screen coordinates; an empty QRect (all four values 0) when there is no monitor.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

namespace inhouse {

// The monitor that contains the point, else the one at the smallest distance (first wins).
QRect NearestMonitorRect(const QList<QRect>& monitors, const QPoint& point);

// Over the screens of the running application.
QRect GetMonitorRect(const QPoint& point);

} // namespace inhouse
