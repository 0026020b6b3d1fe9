// The end of the desktop session, and termination requests, for the console's main window.
//
// The session manager's request to commit the data means that the session ends: the window
// writes its layout, settings and last session at once, and from then on closing ends the
// console instead of hiding it in the tray (the session manager closes the windows next, or
// ends the process). To its requests to save the state the console answers that the session
// must not restart it: its autostart entry starts it where the user wants that.
//
// SIGTERM ends the console as File > Exit does. Its handler only writes a byte into a pipe;
// a socket notifier reads it on the main thread and runs the window's EndSession. After the
// event loop quits, for whatever reason, aboutToQuit shuts the window down before the
// program goes on, so nothing depends on what follows the loop.
//
// Contract: one instance at a time, on the main thread, for a window that outlives it; the
// previous SIGTERM disposition comes back when it goes.
#pragma once

#include <QObject>
#include <csignal>

class QSocketNotifier;

namespace ui {

class TMainForm;

class TSessionEnd final : public QObject {
    Q_OBJECT
public:
    explicit TSessionEnd(TMainForm& form);
    ~TSessionEnd() override;
    TSessionEnd(const TSessionEnd&) = delete;
    TSessionEnd& operator=(const TSessionEnd&) = delete;

private:
    void TerminationRequested();

    TMainForm& FForm;
    QSocketNotifier* FNotifier = nullptr;
    struct sigaction FPrevious {};
    bool FInstalled = false;
};

} // namespace ui
