// The QApplication the window tests share (offscreen under CTest), and a runner that
// answers the builder's dialogs in place of a user, so no test waits on a modal dialog.
#pragma once

#include <QApplication>
#include <QDialog>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <functional>

#include "builderui/BuilderControls.h"

// Destroyed when the tests end, before the program's statics: QTest's input devices
// must not be torn down after Qt's own statics at exit.
class TBuilderTestAppEnvironment : public ::testing::Environment {
public:
    TBuilderTestAppEnvironment() {
        static int argc = 1;
        static char name[] = "builder_ui_tests";
        static char* argv[] = {name, nullptr};
        FApp = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { FApp.reset(); }
    QApplication& App() const { return *FApp; }

private:
    std::unique_ptr<QApplication> FApp;
};

inline QApplication& BuilderTestApp() {
    // The test framework owns and tears down its environments.
    static auto* environment = static_cast<TBuilderTestAppEnvironment*>(
        ::testing::AddGlobalTestEnvironment(new TBuilderTestAppEnvironment));
    return environment->App();
}

// Each dialog shown takes the next step, which fills it in and returns its result; a
// dialog beyond the steps is cancelled.
class TScriptedModals {
public:
    using TStep = std::function<int(QDialog&)>;
    std::deque<TStep> Steps;
    int Shown = 0;

    TScriptedModals() {
        builderui::SetModalRunner([this](QDialog& dialog) {
            ++Shown;
            if (Steps.empty()) {
                return static_cast<int>(QDialog::Rejected);
            }
            TStep step = std::move(Steps.front());
            Steps.pop_front();
            return step(dialog);
        });
    }
    ~TScriptedModals() { builderui::SetModalRunner(nullptr); }
    TScriptedModals(const TScriptedModals&) = delete;
    TScriptedModals& operator=(const TScriptedModals&) = delete;
};
