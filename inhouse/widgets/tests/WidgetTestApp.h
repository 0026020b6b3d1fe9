// The QApplication the widget tests share; created on first use, offscreen under CTest.
#pragma once

#include <QApplication>

inline QApplication& WidgetTestApp() {
    static int argc = 1;
    static char name[] = "inhouse_widgets_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}
