// The module's entry point, which the program's stand-in (WebViewerLoaderUnit.h) looks up
// by name; everything else the viewer uses comes from the program that loads it.
#include "ui/WebViewerUnit.h"

extern "C" Q_DECL_EXPORT ui::TLogEntryViewer* VarloCreateWebViewer(QWidget* parent) {
    return new ui::TWebViewer(parent);
}
