// varlo_instrument: runs the plug-in's commands on a Pascal source file, standing in for the IDE's
// editor. The file is rewritten atomically and only when the command changed it, keeping its mode
// and owner; on any error it stays as it was.
#include "VlIncludeFiles.h"
#include "VlInstrument.h"

#include <inhouse/OstrelSaveFileUnit.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QIODevice>
#include <QStringDecoder>
#include <QTextStream>

#include <cstdio>
#include <optional>

using namespace varlo::plugin;

namespace {

// One command-line verb: the processing mode it runs and whether it works on the routine at the
// cursor (Current) rather than on every routine.
struct TCommand {
    const char* Name;
    TVlProcessMode Mode;
    bool Current;
};

const TCommand kCommands[] = {
    {"instrument-all", pmInstrument, false},
    {"uninstrument-all", pmUninstrument, false},
    {"update-all", pmUpdate, false},
    {"instrument-current", pmInstrument, true},
    {"uninstrument-current", pmUninstrument, true},
};

// Prints the message, prefixed with the tool name, to standard error and returns exit status 1;
// usage errors return 2 instead.
int Fail(const QString& message) {
    std::fprintf(stderr, "varlo_instrument: %s\n", qPrintable(message));
    return 1;
}

} // namespace

// Exit status is 0 on success or when nothing changed, 1 when an option, read, parse or write
// fails, and 2 on wrong usage.
int main(int argc, char** argv) {
    inhouse::IgnoreFileSizeSignal();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varlo_instrument"));
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral(
        "Inserts, updates or removes the enter/leave logging calls of a Pascal source file.\n"
        "Commands: instrument-all, uninstrument-all, update-all, instrument-current, uninstrument-current."));
    cli.addHelpOption();
    cli.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The command to run."));
    cli.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The source file (UTF-8)."));
    const QCommandLineOption session({QStringLiteral("s"), QStringLiteral("session")},
                                     QStringLiteral("Session name (default VlMain)."),
                                     QStringLiteral("name"));
    const QCommandLineOption level({QStringLiteral("l"), QStringLiteral("level")},
                                   QStringLiteral("Log level 0 (none) to 6 (fatal)."), QStringLiteral("n"));
    const QCommandLineOption cursor({QStringLiteral("c"), QStringLiteral("cursor")},
                                    QStringLiteral("Cursor for the current-method commands."),
                                    QStringLiteral("line:column"));
    const QCommandLineOption projectType(QStringLiteral("project-type"),
                                         QStringLiteral("VCL, FMX, CORE or LEGACY (default VCL)."),
                                         QStringLiteral("type"));
    const QCommandLineOption blankLines(
        QStringLiteral("blank-lines"),
        QStringLiteral("Blank line after the enter and before the leave call."));
    const QCommandLineOption keepSession(
        QStringLiteral("keep-session-names"),
        QStringLiteral("Don't replace the session names of existing calls."));
    const QCommandLineOption keepParams(QStringLiteral("keep-params"),
                                        QStringLiteral("Don't rebuild existing calls."));
    const QCommandLineOption noUses(QStringLiteral("no-uses"),
                                    QStringLiteral("Don't add the logging units to the uses clause."));
    const QCommandLineOption ignoreInline(QStringLiteral("ignore-inline"),
                                          QStringLiteral("Leave routines marked inline alone."));
    const QCommandLineOption trackMethod(
        QStringLiteral("track-method"),
        QStringLiteral("Insert TrackMethod in place of EnterMethod/LeaveMethod."));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"),
                                    QStringLiteral("Print the result to standard output; leave the file."));
    const QCommandLineOption includeDir(
        {QStringLiteral("I"), QStringLiteral("include-dir")},
        QStringLiteral("A folder where included files are looked for after the file's own (repeatable)."),
        QStringLiteral("folder"));
    cli.addOptions({session, level, cursor, projectType, blankLines, keepSession, keepParams, noUses,
                    ignoreInline, trackMethod, dryRun, includeDir});
    // process() handles --help and unknown options itself and ends the program there.
    cli.process(app);

    const QStringList args = cli.positionalArguments();
    // Exactly two positional arguments are needed, the command then the file; extra files and
    // missing arguments both end with status 2 before anything is read.
    if (args.size() > 2) {
        std::fprintf(stderr, "varlo_instrument: one file at a time; also given: %s\n",
                     qPrintable(args.mid(2).join(QStringLiteral(", "))));
        return 2;
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "%s", qPrintable(cli.helpText()));
        return 2;
    }
    const TCommand* command = nullptr;
    // The names in kCommands are distinct, so at most one entry matches; an unmatched word fails
    // with status 1.
    for (const auto& c : kCommands) {
        if (args[0] == QLatin1String(c.Name)) {
            command = &c;
        }
    }
    if (command == nullptr) {
        return Fail(QStringLiteral("unknown command: %1").arg(args[0]));
    }

    // Each option overrides the TVlPluginOptions default only when it is given, and all of them
    // are checked before the file is read.
    TVlPluginOptions options;
    if (cli.isSet(session)) {
        options.FOptionSessionName = cli.value(session);
        if (!VlIsValidSessionName(options.FOptionSessionName)) {
            return Fail(QStringLiteral("the session name must be one Pascal identifier: %1")
                            .arg(options.FOptionSessionName));
        }
    }
    if (cli.isSet(level)) {
        bool ok = false;
        options.FOptionLogLevel = cli.value(level).toInt(&ok);
        // toInt fails on non-numbers, so both "x" and "7" are rejected.
        if (!ok || options.FOptionLogLevel < 0 || options.FOptionLogLevel > 6) {
            return Fail(QStringLiteral("the level must be 0 to 6"));
        }
    }
    if (cli.isSet(projectType)) {
        const auto type = ProjectTypeOf(cli.value(projectType));
        if (!type) {
            return Fail(QStringLiteral("unknown project type: %1").arg(cli.value(projectType)));
        }
        options.FOptionProjectType = *type;
    }
    options.FOptionAddBlankLines = cli.isSet(blankLines);
    // The keep-* and no-uses switches are negations, so these options are true unless the switch
    // is given.
    options.FOptionReplaceSessionName = !cli.isSet(keepSession);
    options.FOptionReplaceParams = !cli.isSet(keepParams);
    options.FOptionInstrumentUses = !cli.isSet(noUses);
    options.FOptionIgnoreInline = cli.isSet(ignoreInline);
    options.FOptionUseTrackMethod = cli.isSet(trackMethod);

    int line = 0;
    int column = 0;
    if (command->Current) {
        const QStringList parts = cli.value(cursor).split(u':');
        bool okLine = false;
        bool okColumn = false;
        if (parts.size() == 2) {
            line = parts[0].toInt(&okLine);
            column = parts[1].toInt(&okColumn);
        }
        if (!okLine || !okColumn || line < 1 || column < 1) {
            return Fail(QStringLiteral("%1 needs --cursor line:column (1-based)").arg(args[0]));
        }
    }

    const QString fileName = args[1];
    // Nothing but a regular file: a pipe given in its place would hold the command up for ever.
    QString why;
    std::optional<QByteArray> read = VlReadRegularFile(fileName, -1, &why);
    if (!read) {
        return Fail(QStringLiteral("cannot read %1: %2").arg(fileName, why));
    }
    QByteArray bytes = std::move(*read);
    // A UTF-8 byte order mark is stripped before decoding and written back in front of the output,
    // so the file keeps it or lacks it as before.
    const bool hasBom = bytes.startsWith("\xEF\xBB\xBF");
    if (hasBom) {
        bytes.remove(0, 3);
    }
    // The decoder reports invalid byte sequences through hasError, so a file that is not UTF-8 is
    // rejected rather than rewritten with replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return Fail(QStringLiteral("%1 is not valid UTF-8; left unchanged").arg(fileName));
    }

    TVlInstrumenter instrumenter(options);
    // Included files are looked for beside the source file first, then in the -I folders in the
    // order given.
    instrumenter.SetIncludeLookup(fileName, cli.values(includeDir));
    bool changed = false;
    try {
        // Both calls work on text in place and return whether anything changed; the output is
        // rebuilt from text afterwards.
        changed = command->Current ? instrumenter.ProcessCurrentMethod(text, command->Mode, line, column)
                                   : instrumenter.ProcessAllMethods(text, command->Mode);
    } catch (const EVlUnknownToken& e) {
        return Fail(QStringLiteral("%1:%2:%3: %4")
                        .arg(fileName)
                        .arg(e.Line())
                        .arg(e.Column())
                        .arg(QString::fromUtf8(e.what())));
    } catch (const std::exception& e) {
        return Fail(QStringLiteral("%1: %2").arg(fileName, QString::fromUtf8(e.what())));
    }
    // Notes are printed only when processing succeeded, and before any output or write.
    for (const QString& note : instrumenter.Notes()) {
        std::fprintf(stderr, "varlo_instrument: %s: %s\n", qPrintable(fileName), qPrintable(note));
    }

    QByteArray out = hasBom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    out += text.toUtf8();
    // A dry run prints the full text, changed or not, and returns before the unchanged check, so
    // it never writes the file.
    if (cli.isSet(dryRun)) {
        std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
        return 0;
    }
    // An unchanged file is not rewritten at all.
    if (!changed) {
        std::printf("%s: unchanged\n", qPrintable(fileName));
        return 0;
    }
    // The new file replaces the old one with the old one's mode and, where allowed, owner.
    try {
        // The callback reports failure unless every byte was written; an EOstrelSaveFileError ends
        // with status 1 and its Reason in the message.
        inhouse::SaveFileAtomically(fileName, [&](QIODevice& file) { return file.write(out) == out.size(); });
    } catch (const inhouse::EOstrelSaveFileError& e) {
        return Fail(QStringLiteral("cannot write %1: %2").arg(fileName, e.Reason()));
    }
    std::printf("%s: changed\n", qPrintable(fileName));
    return 0;
}
