// Instruments fixture units and compiles them with the Free Pascal compiler against stub units of
// the logging names, to show that the inserted code is valid Pascal. Skipped without fpc.
#include "PluginTestUtil.h"

#include "VlInstrument.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace varlo::plugin;
using namespace varlo::plugin::test;

namespace {

bool CopyStubs(const QString& dir) {
    const QDir stubs(FixturePath(QStringLiteral("stubs")));
    for (const QString& name : stubs.entryList({QStringLiteral("*.pas")}, QDir::Files)) {
        if (!QFile::copy(stubs.filePath(name), dir + u'/' + name)) {
            return false;
        }
    }
    return true;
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
    // Unicode.pas is left out: fpc accepts only ASCII identifiers.
    for (const char* fixture : {"Shapes", "Conditional", "AsmInline", "Instrumented"}) {
        for (const auto& v : variants) {
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            ASSERT_TRUE(CopyStubs(dir.path()));
            TVlPluginOptions o;
            o.FOptionLogLevel = v.Level;
            o.FOptionAddBlankLines = v.BlankLines;
            o.FOptionUseTrackMethod = v.Track;
            TVlInstrumenter instrumenter(o);
            const QString name = QString::fromUtf8(fixture) + QStringLiteral(".pas");
            QString text = ReadFixture(name);
            ASSERT_TRUE(instrumenter.ProcessAllMethods(text, pmInstrument)) << fixture;
            QFile out(dir.filePath(name));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(text.toUtf8());
            out.close();
            const QString failure = Compile(fpc, dir.path(), name);
            EXPECT_TRUE(failure.isEmpty()) << fixture << " level " << v.Level << " track " << v.Track << "\n"
                                           << failure.toStdString() << "\n"
                                           << text.toStdString();
        }
    }
}

} // namespace
