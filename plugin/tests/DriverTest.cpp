// The command-line driver: writes the file atomically, only when it changed, and never on errors.
#include "PluginTestUtil.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varlo::plugin::test;

namespace {

// What one driver run gave back. ExitCode keeps -1 when the run missed its deadline or was ended
// by a signal, so a test expecting 0, 1 or 2 cannot pass then; Output stays empty when the
// deadline was missed.
struct Result {
    int ExitCode = -1;
    QString Output;
};

// fileSizeLimit: the driver runs with that limit and SIGXFSZ as a fresh process has it. One that
// hangs past the deadline fails the test, and is killed as the process goes out of scope.
Result RunDriver(const QStringList& args, rlim_t fileSizeLimit = RLIM_INFINITY, int deadlineMs = 60000) {
    QProcess process;
    // Notes and errors are compared as one text, so the driver's standard output and standard
    // error are read together, whichever stream it writes to.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (fileSizeLimit != RLIM_INFINITY) {
        // The modifier runs in the child after fork and before exec. An ignored SIGXFSZ would
        // survive exec, so the default disposition, which ends the process, is set again: a driver
        // that does not handle the limit itself is killed, and the test sees -1 instead of the
        // expected message.
        process.setChildProcessModifier([fileSizeLimit] {
            ::signal(SIGXFSZ, SIG_DFL);
            // Only the soft limit is lowered. Reading the limits first keeps the hard limit as it
            // was, which an unprivileged process could not raise again.
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = fileSizeLimit;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    process.start(QStringLiteral(VARLO_INSTRUMENT_EXE), args);
    // On a missed deadline the default Result goes back; the QProcess destructor then kills the
    // driver that is still running.
    if (!process.waitForFinished(deadlineMs)) {
        return {};
    }
    // A crash ends with CrashExit, whose exit code means nothing, so -1 is returned instead.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

// Returns 0 when stat fails. An equal inode before and after a run shows the path still names the
// same file, which is how the tests tell a file left alone from one written anew.
ino_t InodeOf(const QString& path) {
    struct stat st {};
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_ino : 0;
}

// A missing or unreadable file reads as empty bytes.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets a fresh temporary folder, removed with everything in it when the fixture is
// destroyed.
class Driver : public ::testing::Test {
protected:
    // Always the same path, Unit1.pas, truncated before writing, so a later call resets the unit
    // to new bytes. EXPECT is used because gtest's ASSERT macros work only in functions that
    // return void.
    QString Write(const QByteArray& bytes) {
        const QString path = FDir.filePath(QStringLiteral("Unit1.pas"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    QTemporaryDir FDir;
};

const QByteArray kSource =
    "unit Unit1;\ninterface\nuses SysUtils;\nimplementation\nprocedure TFoo.Bar;\nbegin\n"
    "  X;\nend;\nprocedure Baz;\nbegin\nend;\nend.\n";

TEST_F(Driver, InstrumentsThenLeavesAnUnchangedFileAlone) {
    const QString path = Write(kSource);
    Result r =
        RunDriver({QStringLiteral("instrument-all"), QStringLiteral("--level"), QStringLiteral("3"), path});
    ASSERT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    const QByteArray once = ReadBytes(path);
    EXPECT_TRUE(once.contains("begin\n  VlMain.EnterMethod(lvMessage, Self, 'Bar');\n"));
    EXPECT_TRUE(once.contains("uses SysUtils, Varlo.VCL.VlAuto, Varlo.VCL;"));

    // Taken after the first run, which writes the file anew; the second run must keep this inode.
    const ino_t inode = InodeOf(path);
    r = RunDriver({QStringLiteral("instrument-all"), QStringLiteral("--level"), QStringLiteral("3"), path});
    ASSERT_EQ(r.ExitCode, 0);
    EXPECT_TRUE(r.Output.contains(QStringLiteral("unchanged")));
    EXPECT_EQ(InodeOf(path), inode); // not rewritten
    EXPECT_EQ(ReadBytes(path), once);

    // Removing the calls keeps the units the first run added, so the expected text is kSource with
    // only the uses line changed.
    r = RunDriver({QStringLiteral("uninstrument-all"), path});
    ASSERT_EQ(r.ExitCode, 0);
    QByteArray expected = kSource;
    expected.replace("uses SysUtils;", "uses SysUtils, Varlo.VCL.VlAuto, Varlo.VCL;");
    EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(Driver, CurrentMethodAndOptions) {
    const QString path = Write(kSource);
    // Cursor 10:1 lies in Baz, so only Baz gets a call. --track-method makes it a single
    // TrackMethod call with no leave call, --session names the object it is called on, and the
    // legacy project type gives the unit names VlAuto and Varlo.
    Result r =
        RunDriver({QStringLiteral("instrument-current"), QStringLiteral("--cursor"), QStringLiteral("10:1"),
                   QStringLiteral("--session"), QStringLiteral("Net"), QStringLiteral("--track-method"),
                   QStringLiteral("--project-type"), QStringLiteral("legacy"), path});
    ASSERT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    const QByteArray text = ReadBytes(path);
    EXPECT_TRUE(text.contains("begin\n  Net.TrackMethod('Baz');\nend;"));
    EXPECT_FALSE(text.contains("'Bar'"));
    EXPECT_TRUE(text.contains("uses SysUtils, VlAuto, Varlo;"));
}

TEST_F(Driver, ReadsIncludedFilesInTheFoldersItIsGiven) {
    const QByteArray source =
        "unit Unit1;\ninterface\n{$I Unit1.inc}\nimplementation\nprocedure Baz;\nbegin\nend;\nend.\n";
    const QString path = Write(source);
    // Without -I, Unit1.inc is found nowhere. The run still succeeds and instruments Baz, but adds
    // no units and prints the note, prefixed with the tool name and the unit's path.
    Result r = RunDriver({QStringLiteral("instrument-all"), path});
    ASSERT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    EXPECT_TRUE(r.Output.contains(
        QStringLiteral("varlo_instrument: %1: The units Varlo.VCL.VlAuto, Varlo.VCL were "
                       "not added to the uses clause: the file that {$I Unit1.inc} includes "
                       "could not be read")
            .arg(path)))
        << r.Output.toStdString();
    EXPECT_FALSE(ReadBytes(path).contains("Varlo.VCL"));
    EXPECT_TRUE(ReadBytes(path).contains("VlMain.EnterMethod('Baz');"));

    // Found in a folder named on the command line, without a clause: the unit gets one.
    QTemporaryDir folder;
    QFile include(folder.filePath(QStringLiteral("Unit1.inc")));
    ASSERT_TRUE(include.open(QIODevice::WriteOnly));
    include.write("const Size = 4;\n");
    include.close();
    // Resets the unit, which the first run instrumented.
    Write(source);
    r = RunDriver({QStringLiteral("instrument-all"), QStringLiteral("-I"), folder.path(), path});
    ASSERT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    EXPECT_FALSE(r.Output.contains(QStringLiteral("not added"))) << r.Output.toStdString();
    EXPECT_TRUE(ReadBytes(path).contains("uses\n  Varlo.VCL.VlAuto, Varlo.VCL;"))
        << ReadBytes(path).toStdString();
}

TEST_F(Driver, ErrorsLeaveTheFileUntouched) {
    struct Case {
        QByteArray Source;
        QStringList Args;
    };
    // In order: an unknown token, a leave call inside the enter call's arguments, a byte that is
    // no UTF-8, a session name with a blank, level 9, and an unknown project type. Each must end
    // with exit code 1 and leave both the bytes and the inode of the unit as they were.
    const Case cases[] = {
        {"unit U;\ninterface\nimplementation\nprocedure P; begin X ! Y; end;\nend.\n", {}},
        {"unit U;\ninterface\nuses A;\nimplementation\nprocedure P;\nbegin\n  "
         "VlMain.EnterMethod(L.LeaveMethod(1));\n"
         "end;\nend.\n",
         {}},
        {"unit U;\ninterface\nimplementation\nprocedure P; begin X('\xff'); end;\nend.\n", {}}, // not UTF-8
        {kSource, {QStringLiteral("--session"), QStringLiteral("Two Words")}},
        {kSource, {QStringLiteral("--level"), QStringLiteral("9")}},
        {kSource, {QStringLiteral("--project-type"), QStringLiteral("other")}},
    };
    for (const auto& c : cases) {
        const QString path = Write(c.Source);
        const ino_t inode = InodeOf(path);
        const Result r =
            RunDriver(QStringList{QStringLiteral("instrument-all")} + c.Args + QStringList{path});
        EXPECT_EQ(r.ExitCode, 1) << r.Output.toStdString();
        EXPECT_EQ(ReadBytes(path), c.Source);
        EXPECT_EQ(InodeOf(path), inode);
    }
    // These runs check only the exit code: instrument-current without --cursor, an unknown
    // command, and a unit that does not exist.
    EXPECT_EQ(RunDriver({QStringLiteral("instrument-current"), Write(kSource)}).ExitCode, 1); // no cursor
    EXPECT_EQ(RunDriver({QStringLiteral("frobnicate"), Write(kSource)}).ExitCode, 1);
    EXPECT_EQ(
        RunDriver({QStringLiteral("instrument-all"), FDir.filePath(QStringLiteral("missing.pas"))}).ExitCode,
        1);
}

TEST_F(Driver, KeepsTheFileMode) {
    // 0640 must survive a rewrite; 0444 checks that the mode is kept when the write is refused.
    // Masking with 07777 drops the file-type bits of st_mode. Each case sets the mode back to
    // 0644, so the next Write can open the file and the folder can be removed.
    for (const mode_t mode : {mode_t(0640), mode_t(0444)}) {
        const QString path = Write(kSource);
        ASSERT_EQ(::chmod(path.toLocal8Bit().constData(), mode), 0);
        const Result r = RunDriver({QStringLiteral("instrument-all"), path});
        struct stat st {};
        ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
        if (mode == 0444 && ::geteuid() != 0) {
            EXPECT_EQ(r.ExitCode, 1); // only root may replace a read-only file
            EXPECT_EQ(ReadBytes(path), kSource);
        } else {
            EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
            EXPECT_TRUE(ReadBytes(path).contains("VlMain.EnterMethod"));
        }
        ::chmod(path.toLocal8Bit().constData(), 0644);
    }
}

TEST_F(Driver, SaysWhereAndWhatWentWrong) {
    const QString path = Write("unit U;\ninterface\nimplementation\nprocedure P; begin X ! Y; end;\nend.\n");
    Result r = RunDriver({QStringLiteral("instrument-all"), path});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Output.trimmed(), QStringLiteral("varlo_instrument: %1:4:22: Unknown token: !").arg(path));

    // Two files are a usage error, with exit code 2, kept apart from the 1 of a failed run; the
    // message names the extra file.
    r = RunDriver({QStringLiteral("instrument-all"), path, QStringLiteral("Other.pas")});
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_EQ(r.Output.trimmed(),
              QStringLiteral("varlo_instrument: one file at a time; also given: Other.pas"));
}

// A full disk or a file-size limit is an error the driver reports, not a signal that kills it.
TEST_F(Driver, AFileThatDoesNotFitIsReportedAndLeftAsItWas) {
    const QString path = Write(kSource);
    // A 64-byte soft limit is smaller than kSource, let alone its instrumented text, so the write
    // fails. "File too large" is the system's text for EFBIG, and the unit must keep its bytes.
    const Result r = RunDriver({QStringLiteral("instrument-all"), path}, 64);
    EXPECT_EQ(r.ExitCode, 1) << r.Output.toStdString();
    EXPECT_EQ(r.Output.trimmed(),
              QStringLiteral("varlo_instrument: cannot write %1: File too large").arg(path));
    EXPECT_EQ(ReadBytes(path), kSource);
}

TEST_F(Driver, KeepsAByteOrderMarkAndEmptyFiles) {
    // The UTF-8 byte order mark must stay in front of the instrumented text.
    const QString path = Write("\xEF\xBB\xBF" + kSource);
    ASSERT_EQ(RunDriver({QStringLiteral("instrument-all"), path}).ExitCode, 0);
    const QByteArray text = ReadBytes(path);
    EXPECT_TRUE(text.startsWith("\xEF\xBB\xBFunit Unit1;"));
    EXPECT_TRUE(text.contains("VlMain.EnterMethod('Baz');"));

    // An empty unit has no routine to instrument: the run exits with 0, and the file stays empty.
    const QString empty = Write(QByteArray());
    const Result r = RunDriver({QStringLiteral("instrument-all"), empty});
    EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    EXPECT_TRUE(ReadBytes(empty).isEmpty());
}

// A unit that is no regular file (a pipe, a link to one, a folder) is refused at once, not waited on.
TEST_F(Driver, AUnitThatIsNoRegularFileIsRefusedAtOnce) {
    const QString fifo = FDir.filePath(QStringLiteral("Pipe.pas"));
    // Opening a FIFO for reading blocks until a writer comes, so a driver that opened it would
    // hang; the 15-second deadline turns that into a failure.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = FDir.filePath(QStringLiteral("Link.pas"));
    // The link to the FIFO must be refused with the same message as the FIFO itself.
    ASSERT_TRUE(QFile::link(fifo, link));
    const QString folder = FDir.filePath(QStringLiteral("Folder.pas"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& path : {fifo, link, folder}) {
        const Result r = RunDriver({QStringLiteral("instrument-all"), path}, RLIM_INFINITY, 15000);
        EXPECT_EQ(r.ExitCode, 1) << path.toStdString();
        EXPECT_EQ(r.Output.trimmed(),
                  QStringLiteral("varlo_instrument: cannot read %1: not a regular file").arg(path));
    }
    struct stat st {};
    // Confirms the path is still a FIFO, so no run replaced it with a regular file.
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)); // left as it was
}

} // namespace
