// Instruments fixture units and compiles them with the Free Pascal compiler against stub units of
// the logging names, to show that the inserted code is valid Pascal. Skipped without fpc.
#include "PluginTestUtil.h"

#include "VlInstrument.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <utility>
#include <vector>

using namespace varlo::plugin;
using namespace varlo::plugin::test;

namespace {

// The stub units, and the include file of the fixture when it has one.
bool CopyStubs(const QString& dir, const QString& fixture) {
    const QDir stubs(FixturePath(QStringLiteral("stubs")));
    for (const QString& name : stubs.entryList({QStringLiteral("*.pas")}, QDir::Files)) {
        if (!QFile::copy(stubs.filePath(name), dir + u'/' + name)) {
            return false;
        }
    }
    const QString include = fixture + QStringLiteral(".inc");
    return !QFile::exists(FixturePath(include)) || QFile::copy(FixturePath(include), dir + u'/' + include);
}

// Compiles the unit; returns the compiler's output when it fails, an empty string on success.
QString Compile(const QString& fpc, const QString& dir, const QString& file) {
    QProcess process;
    process.setWorkingDirectory(dir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(
        fpc, {QStringLiteral("-Mdelphi"), QStringLiteral("-FE") + dir, QStringLiteral("-Fu") + dir, file});
    if (!process.waitForFinished(120000)) {
        return QStringLiteral("fpc did not finish");
    }
    const QString output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
               ? QString()
               : QStringLiteral("fpc failed:\n") + output;
}

bool WriteFile(const QString& path, const QString& text) {
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(text.toUtf8()) >= 0;
}

// Each fixture compiles as it is; instrumented in every layout it must compile still. Among them a
// unit, a program and a library, with and without a uses clause, one whose clause is in an
// include file and one whose include file holds none, records, objects and helpers.
TEST(CompileWithFpc, InstrumentedFixturesCompile) {
    const QString fpc = QStandardPaths::findExecutable(QStringLiteral("fpc"));
    if (fpc.isEmpty()) {
        GTEST_SKIP() << "fpc is not installed";
    }
    struct Variant {
        int Level;
        bool BlankLines, Track;
    };
    const Variant variants[] = {{0, false, false}, {3, true, false}, {0, false, true}, {6, true, true}};
    struct Fixture {
        const char* Name;
        bool CompilesAsItIs; // Instrumented.pas names sessions whose unit the instrumenting adds
    };
    // Unicode.pas is left out: fpc accepts only ASCII identifiers.
    const Fixture fixtures[] = {{"Shapes", true},        {"Conditional", true}, {"AsmInline", true},
                                {"Instrumented", false}, {"Values", true},      {"Tool", true},
                                {"Plugin", true},        {"Stubbed", true},     {"IncUses", true},
                                {"IncDefs", true}};
    for (const auto& [fixture, compilesAsItIs] : fixtures) {
        const QString name = QString::fromUtf8(fixture) + QStringLiteral(".pas");
        const QString original = ReadFixture(name);
        if (compilesAsItIs) {
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            ASSERT_TRUE(CopyStubs(dir.path(), QString::fromUtf8(fixture)));
            ASSERT_TRUE(WriteFile(dir.filePath(name), original));
            const QString failure = Compile(fpc, dir.path(), name);
            ASSERT_TRUE(failure.isEmpty()) << fixture << " as it is\n" << failure.toStdString();
        }
        for (const auto& v : variants) {
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            ASSERT_TRUE(CopyStubs(dir.path(), QString::fromUtf8(fixture)));
            TVlPluginOptions o;
            o.FOptionLogLevel = v.Level;
            o.FOptionAddBlankLines = v.BlankLines;
            o.FOptionUseTrackMethod = v.Track;
            TVlInstrumenter instrumenter(o);
            instrumenter.SetIncludeLookup(dir.filePath(name), {});
            QString text = original;
            ASSERT_TRUE(instrumenter.ProcessAllMethods(text, pmInstrument)) << fixture;
            ASSERT_TRUE(WriteFile(dir.filePath(name), text));
            const QString failure = Compile(fpc, dir.path(), name);
            EXPECT_TRUE(failure.isEmpty()) << fixture << " level " << v.Level << " track " << v.Track << "\n"
                                           << failure.toStdString() << "\n"
                                           << text.toStdString();
        }
    }
}

// Units and programs whose clause may stand in one of several includes before the first
// declaration, found as the compiler finds them: they compile as they are, and instrumented still.
TEST(CompileWithFpc, ClausesInIncludedFilesCompile) {
    const QString fpc = QStandardPaths::findExecutable(QStringLiteral("fpc"));
    if (fpc.isEmpty()) {
        GTEST_SKIP() << "fpc is not installed";
    }
    const QString body =
        QStringLiteral("function Twice(A: Integer): Integer;\nbegin\n  Result := A * 2\nend;\n");
    const QString unitText = QStringLiteral("unit U;\ninterface\n%1\nfunction Twice(A: Integer): Integer;\n"
                                            "implementation\n") +
                             body + QStringLiteral("end.\n");
    const QString programText =
        QStringLiteral("program U;\n%1\n") + body + QStringLiteral("begin\n  WriteLn(Twice(2))\nend.\n");
    struct Case {
        QString Text;
        std::vector<std::pair<const char*, const char*>> Files;
    };
    const char* const named = "uses SysUtils, Varlo.VCL.VlAuto, Varlo.VCL;\n";
    const Case cases[] = {
        {unitText.arg(QStringLiteral("{$i defs.inc} {$i uses.inc}")),
         {{"defs.inc", "{$H+}\n"}, {"uses.inc", named}}},
        {unitText.arg(QStringLiteral("{$i defs.inc}\n{$i more.inc}\n{$i uses.inc}")),
         {{"defs.inc", "{$H+}\n"}, {"more.inc", "{$define MORE}\n"}, {"uses.inc", named}}},
        {programText.arg(QStringLiteral("{$i defs.inc}\n{$i uses.inc}")),
         {{"defs.inc", "{$H+}\n"}, {"uses.inc", named}}},
        {unitText.arg(QStringLiteral("{$I a}")), {{"A.INC", "const Size = 4;\n"}}}, // gets a clause
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(CopyStubs(dir.path(), QStringLiteral("none")));
        for (const auto& [file, text] : c.Files) {
            ASSERT_TRUE(WriteFile(dir.filePath(QString::fromUtf8(file)), QString::fromUtf8(text)));
        }
        const QString name = QStringLiteral("U.pas");
        ASSERT_TRUE(WriteFile(dir.filePath(name), c.Text));
        QString failure = Compile(fpc, dir.path(), name);
        ASSERT_TRUE(failure.isEmpty()) << "as it is\n" << failure.toStdString();
        TVlInstrumenter instrumenter;
        instrumenter.SetIncludeLookup(dir.filePath(name), {});
        QString text = c.Text;
        ASSERT_TRUE(instrumenter.ProcessAllMethods(text, pmInstrument));
        EXPECT_TRUE(instrumenter.Notes().isEmpty()) << instrumenter.Notes().join(u'\n').toStdString();
        ASSERT_TRUE(WriteFile(dir.filePath(name), text));
        failure = Compile(fpc, dir.path(), name);
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString() << "\n" << text.toStdString();
    }
}

} // namespace
