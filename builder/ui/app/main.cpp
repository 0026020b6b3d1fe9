// VarloBuilder: edits one library configuration file; the first argument names a file
// to open.
#include <QApplication>

#include "builderui/MainForm.h"
#include "inhouse/OstrelSaveFileUnit.h"
#include "inhouse/OstrelWidgetDialogsUnit.h"

int main(int argc, char* argv[]) {
    inhouse::IgnoreFileSizeSignal();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varlo Configuration Builder"));
    QApplication::setApplicationDisplayName(QStringLiteral("Varlo Configuration Builder"));
    QGuiApplication::setDesktopFileName(QStringLiteral("varlo-builder"));
    // Questions, messages and file dialogs in the in-house message box and Qt's dialogs.
    inhouse::TOstrelWidgetDialogs dialogs;

    builderui::TMainForm window;
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1) {
        window.SetStartFile(arguments.at(1));
    }
    window.show();
    return QApplication::exec();
}
