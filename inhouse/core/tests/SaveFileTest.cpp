// The one file writer: a save that doesn't fit (a file-size limit stands in for a full disk)
// raises with the file and the system's reason and leaves the old file and no temporary.
#include "inhouse/OstrelSaveFileUnit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>
#include <cerrno>
#include <stdexcept>

#include "FileSizeLimit.h"
#include "platform/ErrnoText.h"

using namespace inhouse;

namespace {

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class SaveFile : public ::testing::Test {
protected:
    void SetUp() override {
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
    static QString TooLarge() { return QString::fromLocal8Bit(platform::ErrnoText(EFBIG).c_str()); }

    QTemporaryDir FDir;
    const QString FTarget = FDir.filePath(QStringLiteral("tools.vlt"));
};

// Small saves end in the writer's buffer, large ones are written on the way: each gets the
// reason, not a short count.
TEST_F(SaveFile, ASaveThatDoesNotFitRaisesWithTheFileAndTheReason) {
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
TEST_F(SaveFile, AWriterGivingUpAfterAFailedWriteStillGetsTheReason) {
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

TEST_F(SaveFile, ACancelKeepsTheOldFileAndACompleteSaveReplacesIt) {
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
TEST_F(SaveFile, ATargetThatIsNoRegularFileIsLeftAlone) {
    const QString fifo = FDir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_THROW(SaveFileAtomically(fifo, [](QIODevice& file) { return file.write("x") == 1; }),
                 EOstrelSaveFileError);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

} // namespace
