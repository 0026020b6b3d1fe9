// The QApplication the widget tests share; created on first use, offscreen under CTest.
// It is deleted when the tests end, before static destruction: input devices that
// synthesized events create live in a global list that is gone by then.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

inline QApplication& WidgetTestApp() {
    static int argc = 1;
    static char name[] = "inhouse_widgets_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        struct TAppEnvironment : ::testing::Environment {
            void TearDown() override { delete QApplication::instance(); }
        };
        ::testing::AddGlobalTestEnvironment(new TAppEnvironment);
        return new QApplication(argc, argv);
    }();
    return *app;
}
