// The console's application object: the one place where an exception that leaves a slot,
// a timer or an event handler is caught. Nothing of that kind ends the process: the
// exception is written to the self-log, shown (the error box; with "/Debug" the error
// report box, whose Send mails the report or stores it in a temporary file) and the event
// loop goes on. The program and the window tests both run on it.
#pragma once

#include <QApplication>

namespace ui {

class TConsoleApplication final : public QApplication {
    Q_OBJECT
public:
    TConsoleApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// What happens to an exception that reached the event loop (also for callers that catch
// one themselves and must not end, such as a failing file of several).
void ApplicationEventsException(const QString& message);

} // namespace ui
