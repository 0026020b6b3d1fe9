/*
 * Tests the hand-over of file lists from a second console to a running one over a local socket. It
 * covers the encode and decode pair for the message, then TSingleInstance in both roles: the
 * listening console and a second instance that hands files over. Each fixture test puts its socket
 * path in its own temporary directory, so tests never share a server. HandOver blocks until it
 * gets an answer, so the client runs on a worker thread while the main thread processes Qt events
 * for the listener. Listen must succeed before a hand-over can reach the files callback.
 */
#include "ui/SingleInstanceUnit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "WidgetTestApp.h"

namespace {

using namespace ui;

TEST(SingleInstanceMessage, FileListsSurviveTheRoundTrip) {
    // The lists cover an empty list, a single name, and names with non-ASCII letters, spaces and a
    // relative path; each must decode to exactly the list that was encoded.
    const QStringList lists[] = {{}, {"/logs/a.vlog"}, {"/home/ü ser/ä b.vlog", "relative/c.vlog", "  spaced  "}};
    for (const QStringList& files : lists) {
        const std::optional<QByteArray> message = EncodeFileList(files);
        ASSERT_TRUE(message);
        EXPECT_EQ(DecodeFileList(*message), files);
    }
}

// A message that is only incomplete gives nullopt so the reader can wait for more bytes, while an
// overlong or broken one throws.
TEST(SingleInstanceMessage, IncompleteOverlongAndBrokenMessages) {
    EXPECT_EQ(DecodeFileList("/a.vlog\n"), std::nullopt); // the end line is still to come
    EXPECT_EQ(DecodeFileList(""), std::nullopt);
    // One byte past kMaxHandOverSize throws instead of returning nullopt, so a reader stops
    // buffering at the size limit.
    EXPECT_THROW(DecodeFileList(QByteArray(kMaxHandOverSize + 1, 'x')), std::runtime_error);
    EXPECT_THROW(DecodeFileList("\xff\xfe.vlog\n\n"), std::runtime_error);
    // A list that does not fit, or a name with a line break, is not sent.
    EXPECT_EQ(EncodeFileList({QString(kMaxHandOverSize, QLatin1Char('x'))}), std::nullopt);
    EXPECT_EQ(EncodeFileList({"a\nb"}), std::nullopt);
}

class SingleInstance : public ::testing::Test {
protected:
    // The test stops when the temporary directory could not be created, because every socket path
    // is made inside it.
    void SetUp() override {
        WidgetTestApp();
        ASSERT_TRUE(FDir.isValid());
    }
    QString Path() const { return FDir.filePath(QStringLiteral("instance")); }

    // The client side blocks, so it runs on its own thread while the main thread
    // serves the running console's events.
    bool HandOverFromThread(const TSingleInstance& client, const QStringList& files) {
        // done is atomic because the worker writes it while the main loop polls it; result can
        // stay plain because it is read only after join, which orders the worker's write before
        // the read.
        std::atomic<bool> done{false};
        bool result = false;
        std::thread sender([&] {
            result = client.HandOver(files, 5000);
            done.store(true);
        });
        // Events are processed in slices of at most 10 ms until the worker finishes, so the
        // listening instance on this thread can accept and answer; a bare join would leave
        // HandOver without an answer until its 5000 ms limit.
        while (!done.load())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        sender.join();
        return result;
    }

    QTemporaryDir FDir;
};

TEST_F(SingleInstance, RunningConsoleReceivesTheFilesAndAnswers) {
    TSingleInstance running(Path());
    QList<QStringList> received;
    running.SetOnFiles([&](const QStringList& files) { received << files; });
    ASSERT_TRUE(running.Listen());
    TSingleInstance second(Path());
    EXPECT_TRUE(HandOverFromThread(second, {"/logs/ä.vlog", "/logs/b.vlog"}));
    // An empty list is still delivered, as a callback call with an empty list rather than no call.
    EXPECT_TRUE(HandOverFromThread(second, {}));
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0], QStringList({"/logs/ä.vlog", "/logs/b.vlog"}));
    EXPECT_TRUE(received[1].isEmpty());
}

TEST_F(SingleInstance, NobodyListeningMeansNoHandOver) {
    TSingleInstance second(Path());
    EXPECT_FALSE(second.HandOver({"/a.vlog"}, 2000));
}

TEST_F(SingleInstance, StaleSocketIsReplacedButALiveOneIsKept) {
    // A socket file left by a console that died.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    // Binding and closing without listening leaves a socket file at Path that no process accepts
    // on.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = Path().toLocal8Bit();
    // Only the path bytes are copied; the zero-initialised sockaddr_un supplies the terminating
    // NUL after them.
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);

    TSingleInstance running(Path());
    int calls = 0;
    running.SetOnFiles([&](const QStringList&) { ++calls; });
    ASSERT_TRUE(running.Listen());
    TSingleInstance other(Path());
    EXPECT_FALSE(other.Listen()); // a console answers: its socket stays
    // The callback running exactly once shows that the socket now belongs to running and that the
    // refused Listen did not take it over.
    EXPECT_TRUE(HandOverFromThread(TSingleInstance(Path()), {"/a.vlog"}));
    EXPECT_EQ(calls, 1);
}

TEST_F(SingleInstance, OverlongMessageIsDroppedUnhandled) {
    TSingleInstance running(Path());
    int calls = 0;
    running.SetOnFiles([&](const QStringList&) { ++calls; });
    ASSERT_TRUE(running.Listen());
    std::atomic<bool> done{false};
    bool closedByPeer = false;
    std::thread sender([&] {
        QLocalSocket socket;
        socket.connectToServer(Path());
        if (socket.waitForConnected(5000)) {
            // This sends 4096 bytes more than the limit and no end line, so the listener can only
            // drop the message on its size.
            socket.write(QByteArray(kMaxHandOverSize + 4096, 'x'));
            socket.waitForBytesWritten(5000);
            // waitForDisconnected succeeding means the running console closed the connection;
            // calls staying zero means nothing was passed to the callback.
            closedByPeer = socket.waitForDisconnected(5000);
        }
        done.store(true);
    });
    while (!done.load())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    sender.join();
    EXPECT_TRUE(closedByPeer);
    EXPECT_EQ(calls, 0);
}

} // namespace
