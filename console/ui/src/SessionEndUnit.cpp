/*
 * Ends the console in an orderly way when the desktop session ends and on SIGTERM. Session-manager
 * requests go to the main form: commitData calls SessionEnding, saveState only asks not to be
 * restarted, and aboutToQuit calls Shutdown. SIGTERM uses a self-pipe: the handler writes one
 * byte, a QSocketNotifier on the read end wakes the event loop, and TerminationRequested drains
 * the pipe and calls EndSession on the GUI thread. The pipe is process-wide, so only the first
 * instance installs the handler. The destructor restores the previous SIGTERM action and closes
 * the pipe.
 */
#include "ui/SessionEndUnit.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "console/SelfLogHookUnit.h"
#include "platform/ErrnoText.h"
#include "ui/MainUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Main");

namespace ui {

namespace {

// The pipe the handler writes into; only async-signal-safe calls touch it there.
int gTerminationPipe[2] = {-1, -1};

extern "C" void OnTerminationSignal(int) {
    // errno is saved because write can change it under the code the signal interrupted.
    const int saved = errno;
    const char byte = 1;
    // The write end is non-blocking, so a full pipe makes the write fail instead of blocking the
    // handler. One pending byte is enough, because the reader drains everything.
    [[maybe_unused]] const ssize_t written = ::write(gTerminationPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TSessionEnd::TSessionEnd(TMainForm& form) : FForm(form) {
    VL_METHOD();
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { FForm.SessionEnding(); });
    // Sent after every commit, and also right after the console joins the session and at each
    // checkpoint: no sign of the end.
    connect(qApp, &QGuiApplication::saveStateRequest, this,
            [](QSessionManager& manager) { manager.setRestartHint(QSessionManager::RestartNever); });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { FForm.Shutdown(); });

    // A pipe that is already open means another instance owns the handler. This one then leaves
    // the signal setup alone and owns no pipe.
    if (gTerminationPipe[0] >= 0) {
        console::SelfLog("Main", console::skWarning, QStringLiteral("SIGTERM is handled already"));
        return;
    }
    if (::pipe2(gTerminationPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        console::SelfLog("Main", console::skWarning,
                         QStringLiteral("No pipe for SIGTERM: %1")
                             .arg(QString::fromStdString(platform::ErrnoText(errno))));
        return;
    }
    FNotifier = new QSocketNotifier(gTerminationPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TSessionEnd::TerminationRequested);
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    // The previous action is restored in the destructor only if this install succeeded.
    FInstalled = ::sigaction(SIGTERM, &action, &FPrevious) == 0;
}

TSessionEnd::~TSessionEnd() {
    VL_METHOD();
    if (FInstalled)
        ::sigaction(SIGTERM, &FPrevious, nullptr);
    // Without a notifier this instance never opened the pipe, so it must not close it.
    if (!FNotifier)
        return;
    delete FNotifier;
    for (int& fd : gTerminationPipe) {
        ::close(fd);
        fd = -1;
    }
}

void TSessionEnd::TerminationRequested() {
    VL_METHOD();
    char bytes[16];
    // Reads until the non-blocking pipe is empty, so several signals that arrive before the
    // notifier fires lead to one EndSession.
    while (::read(gTerminationPipe[0], bytes, sizeof bytes) > 0) {
    }
    console::SelfLog("Main", console::skMessage, QStringLiteral("Termination requested"));
    FForm.EndSession();
}

} // namespace ui
