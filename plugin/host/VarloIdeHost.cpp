// varlo_ide_host FILE.pas: opens the file in an editor pane and loads the plug-in into it, so
// that its menu and key bindings can be tried. File > Save writes the file back.
#include "VlIdeHostWindow.h"

#include <inhouse/OstrelDialogsUnit.h>
#include <inhouse/OstrelSaveFileUnit.h>

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

int main(int argc, char** argv) {
    inhouse::IgnoreFileSizeSignal();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("varlo_ide_host"));
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Tries the Varlo IDE plug-in on a Pascal source file."));
    cli.addHelpOption();
    cli.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The Pascal source file (UTF-8)."));
    const QCommandLineOption plugin(QStringLiteral("plugin"), QStringLiteral("The plug-in library to load."),
                                    QStringLiteral("path"), QStringLiteral(VARLO_PLUGIN_LIBRARY));
    cli.addOption(plugin);
    cli.process(app);
    if (cli.positionalArguments().size() != 1) {
        std::fprintf(stderr, "varlo_ide_host: give one Pascal source file\n");
        return 2;
    }
    varlo::plugin::TVlIdeHostWindow window;
    if (!window.OpenFile(cli.positionalArguments().first())) {
        std::fprintf(stderr, "varlo_ide_host: can't read %s\n", qPrintable(cli.positionalArguments().first()));
        return 1;
    }
    const QString error = window.LoadPlugin(cli.value(plugin));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "varlo_ide_host: %s\n", qPrintable(error));
        return 1;
    }
    window.show();
    const int rc = QApplication::exec();
    window.UnloadPlugin();
    return rc;
}
