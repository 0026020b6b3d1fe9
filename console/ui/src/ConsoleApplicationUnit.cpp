/*
 * Routes exceptions thrown while Qt delivers events to one handler, which logs each of them with a
 * stack trace and then shows it to the user.
 */
#include "ui/ConsoleApplicationUnit.h"

#include <exception>

#include "console/LoggingUnit.h"
#include "console/SelfLogHookUnit.h"
#include "console/UtilsUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "platform/StackTrace.h"
#include "ui/UiUtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Logging");

namespace ui {

TConsoleApplication::TConsoleApplication(int& argc, char** argv) : QApplication(argc, argv) {
    VL_METHOD();
}

// An exception escaping an event handler is reported here, and the event then counts as not
// handled.
bool TConsoleApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ApplicationEventsException(QString::fromUtf8(e.what()));
    } catch (...) {
        ApplicationEventsException(QStringLiteral("Unknown exception"));
    }
    return false;
}

void ApplicationEventsException(const QString& text) {
    VL_METHOD();
    const QString message = text.trimmed();
    console::SelfLog("Logging", console::skError, QStringLiteral("Unhandled exception: ") + message);
    // Where the exception reached the event loop (the throw site is gone by now).
    const std::vector<std::string> frames = platform::CurrentStackTrace(1);
    console::LogStackTrace(console::ConsoleSession("Logging"), "Exception stack trace", frames);
    QStringList trace;
    for (const std::string& frame : frames)
        trace << QString::fromStdString(frame);
    // Outside debug mode the user gets a plain error box; in debug mode they may send a report.
    if (!console::DebugMode()) {
        inhouse::Dialogs().ShowErrorBox(message);
        return;
    }
    // Only OK on the report box goes on to sending.
    if (inhouse::Dialogs().ShowErrorReportBox(QStringLiteral("Varlo Console"), message, 166) != inhouse::mrOk)
        return;
    console::SelfLog("Logging", console::skMessage, QStringLiteral("Sending error report email"));
    if (TUiUtils::SendExceptionMail(message, trace.join(u'\n')))
        return;
    // If the mail fails, the report is kept in a file whose name is shown; if that fails too, only
    // the failure is shown.
    QString fileName;
    if (console::TUtils::SaveExceptionFile(message, trace.join(u'\n'), fileName)) {
        console::SelfLog("Logging", console::skMessage, QStringLiteral("Storing error report"));
        inhouse::Dialogs().ShowErrorBoxWithSuffix(
            QStringLiteral(
                "Opening the default email application or sending the email failed. The error report has "
                "been stored in the following temporary file:"),
            fileName);
    } else {
        inhouse::Dialogs().ShowErrorBox(
            QStringLiteral("Opening the default email application or sending the email failed."));
    }
}

} // namespace ui
