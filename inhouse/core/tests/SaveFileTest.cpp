// The one file writer: a save that doesn't fit (a file-size limit stands in for a full disk)
// raises with the file and the system's reason and leaves the old file and no temporary.
// Each test runs with the unnamed new file and with the named form of file systems without.
#include "inhouse/OstrelSaveFileUnit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <stdexcept>

#include "FileSizeLimit.h"
#include "platform/ErrnoText.h"

using namespace inhouse;

namespace {

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class SaveFile : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        AllowUnnamedTemporaryFiles(GetParam());
        QFile old(FTarget);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // The old file is there as it was, and nothing else (no temporary, hidden or not).
    void ExpectOldFileAlone() const {
        EXPECT_EQ(FileBytes(FTarget), "old");
        EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{"tools.vlt"});
    }
    void TearDown() override { AllowUnnamedTemporaryFiles(true); }
    static QString TooLarge() { return QString::fromLocal8Bit(platform::ErrnoText(EFBIG).c_str()); }
    QStringList Entries() const {
        return QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    QTemporaryDir FDir;
    const QString FTarget = FDir.filePath(QStringLiteral("tools.vlt"));
};

// Small saves end in the writer's buffer, large ones are written on the way: each gets the
// reason, not a short count.
TEST_P(SaveFile, ASaveThatDoesNotFitRaisesWithTheFileAndTheReason) {
    for (qsizetype size : {qsizetype(100), qsizetype(5000), qsizetype(200000)}) {
        SCOPED_TRACE(size);
        const QByteArray bytes(size, 'x');
        try {
            const FileSizeLimit limit(64);
            SaveFileAtomically(FTarget, [&](QIODevice& file) { return file.write(bytes) == bytes.size(); });
            ADD_FAILURE() << "no error";
        } catch (const EOstrelSaveFileError& e) {
            EXPECT_EQ(e.FileName(), FTarget);
            EXPECT_EQ(e.Reason(), TooLarge());
            EXPECT_EQ(QString::fromStdString(e.what()),
                      QStringLiteral("Cannot write %1: %2").arg(FTarget, TooLarge()));
        }
        ExpectOldFileAlone();
    }
}

// A writer that stops with its own complaint, or by returning false, after the device
// failed: still the failure with its reason, never a cancel.
TEST_P(SaveFile, AWriterGivingUpAfterAFailedWriteStillGetsTheReason) {
    const QByteArray bytes(200000, 'x');
    const std::function<bool(QIODevice&)> writers[] = {
        [&](QIODevice& file) -> bool {
            if (file.write(bytes) != bytes.size())
                throw std::runtime_error("Export write error: Unknown error");
            return true;
        },
        [&](QIODevice& file) { return file.write(bytes) == bytes.size(); },
        [&](QIODevice& file) {
            file.write(bytes);
            EXPECT_EQ(file.write("more"), -1); // every later write fails too
            return false;
        },
    };
    for (const auto& write : writers) {
        try {
            const FileSizeLimit limit(64);
            SaveFileAtomically(FTarget, write);
            ADD_FAILURE() << "no error";
        } catch (const EOstrelSaveFileError& e) {
            EXPECT_EQ(e.Reason(), TooLarge());
        }
        ExpectOldFileAlone();
    }
}

TEST_P(SaveFile, ACancelKeepsTheOldFileAndACompleteSaveReplacesIt) {
    EXPECT_FALSE(SaveFileAtomically(FTarget, [](QIODevice& file) {
        file.write("new");
        return false;
    }));
    ExpectOldFileAlone();
    const QByteArray bytes(200000, 'y');
    EXPECT_TRUE(SaveFileAtomically(FTarget, [&](QIODevice& file) {
        for (qsizetype at = 0; at < bytes.size(); at += 1000)
            file.write(bytes.mid(at, 1000)); // a streamed export's many small writes
        return true;
    }));
    EXPECT_EQ(FileBytes(FTarget), bytes);
}

// Running as root, replacing /dev/null would be a disaster: only regular files are replaced.
TEST_P(SaveFile, ATargetThatIsNoRegularFileIsLeftAlone) {
    const QString fifo = FDir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_THROW(SaveFileAtomically(fifo, [](QIODevice& file) { return file.write("x") == 1; }),
                 EOstrelSaveFileError);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Any legal name saves: the new file's own name does not grow with the target's.
TEST_P(SaveFile, TheLongestLegalNamesSave) {
    const QString names[] = {
        QString(242, QLatin1Char('a')), QString(251, QLatin1Char('b')) + QStringLiteral(".vlt"),
        QString(127, QChar(0xE9)) + QLatin1Char('x'), // 255 bytes in UTF-8
    };
    for (const QString& name : names) {
        ASSERT_LE(QFile::encodeName(name).size(), 255);
        const QString target = FDir.filePath(name);
        for (const QByteArray& bytes : {QByteArray("first"), QByteArray("second")})
            EXPECT_TRUE(SaveFileAtomically(
                target, [&](QIODevice& file) { return file.write(bytes) == bytes.size(); }));
        EXPECT_EQ(FileBytes(target), "second");
    }
    EXPECT_EQ(Entries().size(), 4);
}

// A killed writer's new file (unlocked) goes with the next save in its folder; a live
// writer's (locked), one of another program and the old form's recent ones stay.
TEST_P(SaveFile, ASaveClearsTheNewFilesOfDeadWritersOnly) {
    const QString killed = FDir.filePath(QStringLiteral(".vl-k1LLed.tmp"));
    const QString oldFormKilled = FDir.filePath(QStringLiteral(".tools.vlt.3fa9c2.tmp"));
    const QString oldFormRecent = FDir.filePath(QStringLiteral(".tools.vlt.77.tmp"));
    const QString live = FDir.filePath(QStringLiteral(".vl-aLive9.tmp"));
    const QStringList others = {QStringLiteral(".vl-k1LLed.tmp~"), QStringLiteral(".vl-k1L.tmp"),
                                QStringLiteral(".other.vlt.3fa9c2.tmp"), QStringLiteral("x.tmp")};
    QStringList planted{killed, oldFormKilled, oldFormRecent, live};
    for (const QString& name : others)
        planted << FDir.filePath(name);
    for (const QString& name : planted) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        file.write("left");
    }
    const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-3600);
    {
        QFile file(oldFormKilled);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
    }
    const int liveHandle = ::open(QFile::encodeName(live).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(liveHandle, 0);
    ASSERT_EQ(::flock(liveHandle, LOCK_EX | LOCK_NB), 0);

    const QStringList before = Entries();
    const QString other = FDir.filePath(QStringLiteral("other.vlt"));
    EXPECT_TRUE(SaveFileAtomically(FTarget, [&](QIODevice& file) {
        // While it writes, the new file is unnamed or locked: a save beside it leaves it be.
        const QStringList during = Entries();
        QStringList added;
        for (const QString& name : during)
            if (!before.contains(name))
                added << name;
        if (GetParam()) {
            EXPECT_TRUE(added.isEmpty()) << added.join(' ').toStdString();
        } else {
            EXPECT_EQ(added.size(), 1);
            EXPECT_TRUE(added.value(0).startsWith(QStringLiteral(".vl-")));
        }
        EXPECT_TRUE(SaveFileAtomically(other, [](QIODevice& next) { return next.write("other") == 5; }));
        for (const QString& name : added)
            EXPECT_TRUE(QFile::exists(FDir.filePath(name))) << name.toStdString();
        return file.write("new") == 3;
    }));
    ::close(liveHandle);

    EXPECT_EQ(FileBytes(FTarget), "new");
    EXPECT_EQ(FileBytes(other), "other");
    QStringList expected = QStringList{QStringLiteral("tools.vlt"), QStringLiteral("other.vlt"),
                                       QFileInfo(oldFormRecent).fileName(), QFileInfo(live).fileName()} +
                           others;
    expected.sort();
    QStringList left = Entries();
    left.sort();
    EXPECT_EQ(left, expected);
}

// kill -9 in the middle of a save: the unnamed new file goes with the process, a named one
// goes with the next save there; the old file stays as it was all along.
TEST_P(SaveFile, AKilledWritersNewFileGoesAtTheLatestWithTheNextSave) {
    EXPECT_EXIT(SaveFileAtomically(FTarget,
                                   [](QIODevice& file) {
                                       file.write(QByteArray(200000, 'x'));
                                       ::kill(::getpid(), SIGKILL);
                                       return true;
                                   }),
                ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(FileBytes(FTarget), "old");
    EXPECT_EQ(Entries().size(), GetParam() ? 1 : 2) << Entries().join(' ').toStdString();
    EXPECT_TRUE(SaveFileAtomically(FDir.filePath(QStringLiteral("other.vlt")),
                                   [](QIODevice& file) { return file.write("x") == 1; }));
    EXPECT_EQ(Entries(), QStringList({"other.vlt", "tools.vlt"}));
}

// The target keeps its mode; a new file gets 0666 less the umask, or 0600 when it is the owner's only.
TEST_P(SaveFile, TheModeIsTheTargetsOrTheUmasksOrTheOwnersOnly) {
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        return st.st_mode & 07777;
    };
    const auto save = [](const QString& path, bool ownerOnly) {
        return SaveFileAtomically(
            path, [](QIODevice& file) { return file.write("x") == 1; }, ownerOnly);
    };
    ASSERT_EQ(::chmod(QFile::encodeName(FTarget).constData(), 0640), 0);
    EXPECT_TRUE(save(FTarget, false));
    EXPECT_EQ(modeOf(FTarget), 0640u);
    const mode_t mask = ::umask(022);
    EXPECT_TRUE(save(FDir.filePath(QStringLiteral("new.vlt")), false));
    EXPECT_TRUE(save(FDir.filePath(QStringLiteral("private.vlt")), true));
    ::umask(mask);
    EXPECT_EQ(modeOf(FDir.filePath(QStringLiteral("new.vlt"))), 0644u);
    EXPECT_EQ(modeOf(FDir.filePath(QStringLiteral("private.vlt"))), 0600u);
}

INSTANTIATE_TEST_SUITE_P(NewFile, SaveFile, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& unnamed) {
                             return unnamed.param ? "Unnamed" : "Named";
                         });

} // namespace
