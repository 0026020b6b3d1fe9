// What a window manager shows for a window's caption, and the width its title bar needs for
// all of it.
#pragma once

#include <QString>

class QWidget;

namespace inhouse {

// Qt adds the program's display name after an em dash, unless the caption already ends
// with it.
QString ShownWindowTitle(const QString& caption);

// The shown title in bold (in the system's title font or the program's, whichever is
// wider) beside the window icon and the minimize, maximize and close buttons.
int TitleBarWidth(const QString& caption);

// Makes a window's minimum width (and so the window) at least that of its whole title bar
// and of its layout's minimum. Windows without a frame are left as they are.
void FitToTitleBar(QWidget* window);

} // namespace inhouse
