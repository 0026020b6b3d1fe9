// Grabs the builder's main window (each page) and each dialog to PNG files, for looking
// at them as a user would: builder_screenshots <folder> [configuration file]. With
// VARLO_SCREENSHOT_FRAMES=1 (under a window manager) each grab is the screen under the
// window's frame, title bar included; VARLO_SCREENSHOT_DARK=1 shows the dark style.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include "builderui/BuilderDialogs.h"
#include "builderui/MainForm.h"
#include "inhouse/OstrelMessageBoxUnit.h"
#include "inhouse/OstrelPageControlUnit.h"
#include "inhouse/OstrelShellDialogsUnit.h"
#include "inhouse/OstrelStyleManagerUnit.h"

namespace {

// Shows, raises and activates the widget, then saves it as folder/name.png. By default it saves
// the widget's own rendering. With VARLO_SCREENSHOT_FRAMES set to a non-zero value, it saves the
// screen area under the window frame instead. The result of save is not checked, so a grab that
// fails to save is silent.
void Grab(QWidget& widget, const QString& folder, const QString& name) {
    widget.show();
    widget.raise();
    widget.activateWindow();
    // Ten passes of event handling let the show, layout and paint events queued by the three calls
    // above run before anything is grabbed.
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
    }
    const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
    // An unset or zero variable reads as 0. In that case QWidget::grab renders only the widget,
    // without the title bar or borders.
    if (qEnvironmentVariableIntValue("VARLO_SCREENSHOT_FRAMES") == 0) {
        widget.grab().save(file);
        return;
    }
    // The window manager frames and paints the window in its own time.
    QElapsedTimer waited;
    waited.start();
    // Waits about 700 ms in 20 ms sleeps and keeps handling events meanwhile, so the window can
    // still be framed and repainted while it waits.
    while (waited.elapsed() < 700) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
    // frameGeometry covers the title bar and borders. grabWindow(0, ...) copies that rectangle of
    // the whole screen, so anything lying over the window at that moment is captured too.
    const QRect frame = widget.frameGeometry();
    widget.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).save(file);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The program's name, which the title bars show after each caption.
    QApplication::setApplicationDisplayName(QStringLiteral("Varlo Configuration Builder"));
    if (qEnvironmentVariableIntValue("VARLO_SCREENSHOT_DARK") != 0) {
        inhouse::TStyleManager::TrySetStyle(inhouse::kStyleDark);
    }
    const QStringList arguments = QApplication::arguments();
    // The first argument is the output folder, "/tmp" when none is given. The folder is not
    // created here.
    const QString folder = arguments.value(1, QStringLiteral("/tmp"));

    builderui::TMainForm window;
    // An optional second argument is opened before any page is grabbed, so the pages show that
    // configuration; whether the open succeeded is not checked.
    if (arguments.size() > 2) {
        window.Document().OpenFile(arguments.at(2));
    }
    const char* pages[] = {"main-general", "main-connections", "main-sessions"};
    // Index i selects the page whose file name is pages[i]; the array and the loop both count
    // three pages.
    for (int i = 0; i < 3; ++i) {
        window.PageControl()->SetActivePageIndex(i);
        Grab(window, folder, QString::fromLatin1(pages[i]));
    }

    builderui::TAddProtocolForm select(&window);
    select.SetProtocolType(builder::ptTcp);
    Grab(select, folder, QStringLiteral("select-protocol"));
    // Grab left the dialog shown. Hiding it keeps it out of later screen-area grabs under
    // VARLO_SCREENSHOT_FRAMES.
    select.hide();

    const struct {
        builder::TVlProtocolType type;
        builder::TVlOptionsPage page;
        const char* name;
    } options[] = {
        {builder::ptFile, builder::opFileOptions, "options-file"},
        {builder::ptFile, builder::opLogRotate, "options-rotate"},
        {builder::ptFile, builder::opEncryption, "options-encryption"},
        {builder::ptTcp, builder::opTcpOptions, "options-tcp"},
        {builder::ptMemory, builder::opMemoryOptions, "options-memory"},
        {builder::ptText, builder::opPatternString, "options-pattern"},
        {builder::ptPipe, builder::opPipeOptions, "options-pipe"},
        {builder::ptTcp, builder::opGeneral, "options-general"},
        {builder::ptTcp, builder::opBacklog, "options-backlog"},
        {builder::ptTcp, builder::opAsynchronous, "options-async"},
    };
    // Each form lives only for one pass of the loop, so it is destroyed, and with it closed,
    // before the next one is shown. The page value is passed straight to setCurrentIndex, so its
    // numeric value is used as the tab index.
    for (const auto& o : options) {
        builderui::TEditProtocolForm form(o.type, &window);
        form.Pages()->setCurrentIndex(o.page);
        Grab(form, folder, QString::fromLatin1(o.name));
    }

    builderui::TEnterSizeForm size(&window);
    size.SetValue(2048);
    Grab(size, folder, QStringLiteral("enter-size"));
    builderui::TEnterIntervalForm interval(&window);
    interval.SetValue(90);
    Grab(interval, folder, QStringLiteral("enter-interval"));

    builderui::TAddSessionForm session(false, &window);
    session.SetValues({QStringLiteral("Database"), 2, 4, QStringLiteral("00ff80")});
    Grab(session, folder, QStringLiteral("session-name"));
    // The same dialog is grabbed twice: first on its first tab, then on tab index 1.
    session.Pages()->setCurrentIndex(1);
    Grab(session, folder, QStringLiteral("session-properties"));

    inhouse::TOstrelComputerDialog computer(&window, QStringLiteral("Browse for Computer"),
                                            QStringLiteral("Select the hostname of a computer"),
                                            inhouse::ComputerHistory());
    computer.SetHostName(QStringLiteral("buildserver"));
    Grab(computer, folder, QStringLiteral("browse-computer"));
    computer.hide();

    builderui::TAboutForm about(&window);
    Grab(about, folder, QStringLiteral("about"));
    about.hide();

    inhouse::TOstrelMessageBox question(inhouse::TMessageBoxSpec::YesNoCancel(
        inhouse::mtConfirmation, QStringLiteral("Save changes to Varlo configuration file?"), 0), &window);
    Grab(question, folder, QStringLiteral("save-question"));
    question.hide();

    // The error boxes of Connection Options and Open.
    builder::TVlConnectionFormValues pipe = builder::NewConnectionFormValues(builder::ptPipe);
    // A pipe name holding a blank and a "/", used to get the message for a bad pipe name.
    pipe.PipeName = QStringLiteral("my pipe/x");
    builder::TVlConnectionFormValues longPipe = builder::NewConnectionFormValues(builder::ptPipe);
    // 120 'p' characters, used to get the pipe-name length message.
    longPipe.PipeName = QString(120, u'p');
    builder::TVlConnectionFormValues tcp = builder::NewConnectionFormValues(builder::ptTcp);
    // The \v (vertical tab) in the caption is the control character that the
    // "error-control-character" grab is made from.
    tcp.Caption = QStringLiteral("Evil\vEnabled = False");
    const struct {
        QString message;
        const char* name;
    } errors[] = {
        {builder::ValidateConnectionForm(pipe, builder::ptPipe)->Message, "error-pipe-name"},
        {builder::ValidateConnectionForm(longPipe, builder::ptPipe)->Message, "error-pipe-name-length"},
        {builder::ValidateConnectionForm(tcp, builder::ptTcp)->Message, "error-control-character"},
        {builder::InvalidLogFileNameMessage(), "error-file-name"},
        {QStringLiteral("The file \"/home/user/picture.png\" is not a configuration file."),
         "error-not-configuration"},
    };
    // Each message box is local to one pass of the loop and is hidden after its grab, so the next
    // box appears alone.
    for (const auto& e : errors) {
        inhouse::TOstrelMessageBox box(inhouse::TMessageBoxSpec::MessageBox(inhouse::mtError, e.message, 0),
                                       &window);
        Grab(box, folder, QString::fromLatin1(e.name));
        box.hide();
    }
    // Returns 0 without entering the event loop, because every grab above runs synchronously;
    // failed saves do not change the exit code.
    return 0;
}
