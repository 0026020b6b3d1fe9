// The QApplication the widget tests share; created on first use, offscreen under CTest.
// It is destroyed when the test run ends, before exit: Qt's own globals (the input devices
// of key events) are gone by the time a static application would be destroyed.
//
// A test program whose product runs on an application class of its own names it, and the
// header that declares it, in VARLO_TEST_APPLICATION and VARLO_TEST_APPLICATION_HEADER.
#pragma once

#include <QApplication>
#ifdef VARLO_TEST_APPLICATION_HEADER
#include VARLO_TEST_APPLICATION_HEADER
#endif
#ifndef VARLO_TEST_APPLICATION
#define VARLO_TEST_APPLICATION QApplication
#endif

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
        e->App = std::make_unique<VARLO_TEST_APPLICATION>(argc, argv);
        ::testing::AddGlobalTestEnvironment(e); // owned by GoogleTest
        return e;
    }();
    return *env->App;
}
