// Exceptions that leave a slot or an event handler reach the application's one handler.
#include "ui/ConsoleApplicationUnit.h"

#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>

#include "WidgetTestApp.h"
#include "console/SelfLogHookUnit.h"
#include "inhouse/OstrelDialogsUnit.h"

namespace {

// Records the self-log while it lives.
class TSelfLogRecorder {
public:
    TSelfLogRecorder() {
        console::SetSelfLogHandler([this](std::string_view, console::TSelfLogKind kind, const QString& text) {
            const std::lock_guard lock(FLock);
            if (kind == console::skError)
                FErrors << text;
        });
    }
    ~TSelfLogRecorder() { console::SetSelfLogHandler(nullptr); }
    QStringList Errors() {
        const std::lock_guard lock(FLock);
        return FErrors;
    }

private:
    std::mutex FLock;
    QStringList FErrors;
};

class ThrowingWidget final : public QWidget {
protected:
    void resizeEvent(QResizeEvent*) override { throw std::runtime_error("resize failed"); }
};

// A throwing timer callback must reach the TConsoleApplication handler, which shows one error
// dialog and logs one error, while the event loop keeps running.
TEST(ConsoleApplication, AnExceptionFromASlotIsReportedAndTheLoopGoesOn) {
    // The shared test app must be a TConsoleApplication, or its handler would not catch.
    ASSERT_NE(dynamic_cast<ui::TConsoleApplication*>(&WidgetTestApp()), nullptr);
    inhouse::TScriptedDialogs dialogs;
    TSelfLogRecorder log;
    bool after = false;
    // The leading spaces and trailing newline are trimmed before the text reaches the dialog.
    QTimer::singleShot(0, [] { throw std::runtime_error("  Can't bind 127.0.0.1:4228 \n"); });
    // Queued after the throwing timer, so `after` turns true only if the loop survived the
    // exception.
    QTimer::singleShot(0, [&after] { after = true; });
    // At most 100 passes, so a stalled loop fails the test instead of hanging it.
    for (int i = 0; i < 100 && !after; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(after);
    ASSERT_EQ(dialogs.Calls.size(), 1u);
    EXPECT_EQ(dialogs.Calls[0].Kind, "message");
    EXPECT_EQ(dialogs.Calls[0].Type, inhouse::mtError);
    EXPECT_EQ(dialogs.Calls[0].Message, "Can't bind 127.0.0.1:4228");
    ASSERT_EQ(log.Errors().size(), 1);
    EXPECT_TRUE(log.Errors()[0].contains("Can't bind 127.0.0.1:4228"));
}

TEST(ConsoleApplication, AnExceptionFromAnEventHandlerIsReported) {
    WidgetTestApp();
    inhouse::TScriptedDialogs dialogs;
    ThrowingWidget widget;
    widget.resize(100, 100);
    widget.show(); // sends the resize event
    // Show may already have reported one resize, so only the last dialog call is checked.
    widget.resize(200, 120);
    QCoreApplication::processEvents();
    ASSERT_FALSE(dialogs.Calls.empty());
    EXPECT_EQ(dialogs.Calls.back().Message, "resize failed");
    // The widget stays shown after its handler threw.
    EXPECT_TRUE(widget.isVisible());
}

} // namespace
