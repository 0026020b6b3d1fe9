// The QApplication the widget tests share; created on first use, offscreen under CTest.
// It is destroyed when the test run ends, before exit: Qt's own globals (the input devices
// of key events) are gone by the time a static application would be destroyed.
#pragma once

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

inline QApplication& WidgetTestApp() {
    struct TAppEnvironment : ::testing::Environment {
        std::unique_ptr<QApplication> App;
        void TearDown() override { App.reset(); }
    };
    static int argc = 1;
    static char name[] = "widget_tests";
    static char* argv[] = {name, nullptr};
    static TAppEnvironment* env = [] {
        auto* e = new TAppEnvironment;
        e->App = std::make_unique<QApplication>(argc, argv);
        ::testing::AddGlobalTestEnvironment(e); // owned by GoogleTest
        return e;
    }();
    return *env->App;
}
