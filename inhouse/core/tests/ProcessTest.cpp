// The desktop's opener is started like every child: with SIGPIPE and SIGXFSZ at their
// defaults though the programs ignore both.
#include "inhouse/OstrelProcessUnit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <csignal>

using namespace inhouse;

namespace {

class DesktopOpener : public ::testing::Test {
protected:
    void SetUp() override {
        // The old handlers are kept so TearDown can restore them for later tests.
        FOldPipe = std::signal(SIGPIPE, SIG_IGN);
        FOldFileSize = std::signal(SIGXFSZ, SIG_IGN);
        // An opener that writes its arguments and its ignored signals beside itself.
        QFile opener(FDir.filePath("xdg-open"));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        // The script writes to a temporary file and renames it, so Opened never reads a
        // half-written file.
        opener.write("#!/bin/sh\ncd \"$(dirname \"$0\")\"\n"
                     "{ printf '%s\\n' \"$@\"; grep '^SigIgn' /proc/self/status; } > opened.tmp\n"
                     "mv opened.tmp opened.txt\n");
        opener.close();
        opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        FOldPath = qgetenv("PATH");
        // Prepends the temporary folder to PATH so this script is found before any installed
        // opener of that name.
        qputenv("PATH", QFile::encodeName(FDir.path()) + ":" + FOldPath);
    }
    void TearDown() override {
        qputenv("PATH", FOldPath);
        std::signal(SIGPIPE, FOldPipe);
        std::signal(SIGXFSZ, FOldFileSize);
    }
    QStringList Opened() {
        const QString file = FDir.filePath("opened.txt");
        // Waits up to 20 seconds because the opener runs detached; a missing file gives a one-line
        // marker that the size check reports.
        if (!QTest::qWaitFor([&] { return QFile::exists(file); }, 20000))
            return {"not started"};
        QFile in(file);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(in.readAll()).split('\n');
        // Drops the empty string after the final newline.
        lines.removeLast();
        return lines;
    }

    QTemporaryDir FDir;
    QByteArray FOldPath;
    void (*FOldPipe)(int) = nullptr;
    void (*FOldFileSize)(int) = nullptr;
};

TEST_F(DesktopOpener, GetsTheEncodedUrlAndTheDefaultSignals) {
    ASSERT_TRUE(OpenUrlWithDesktop(QUrl(QStringLiteral("https://example.invalid/a page?q=1&r=\u00e9"))));
    const QStringList opened = Opened();
    ASSERT_EQ(opened.size(), 2) << opened.join('|').toStdString();
    // The space and the non-ASCII letter arrive percent-encoded.
    EXPECT_EQ(opened[0], QStringLiteral("https://example.invalid/a%20page?q=1&r=%C3%A9"));
    ASSERT_TRUE(opened[1].startsWith(QStringLiteral("SigIgn:")));
    // SigIgn is a hexadecimal mask in which bit n-1 stands for signal n; both bits must be clear.
    const qulonglong ignored = opened[1].mid(7).trimmed().toULongLong(nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
    EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u);
    // An empty URL is refused.
    EXPECT_FALSE(OpenUrlWithDesktop(QUrl()));
}

TEST_F(DesktopOpener, AProgramThatCannotRunGivesTheReason) {
    QString error;
    // The error text joins the program path with the system's message for a missing file.
    EXPECT_FALSE(StartDetachedProcess(FDir.filePath("missing"), {}, QString(), nullptr, &error));
    EXPECT_EQ(error,
              QStringLiteral("Cannot run %1: No such file or directory").arg(FDir.filePath("missing")));
}

} // namespace
