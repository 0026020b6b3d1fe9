/*
 * Lets a second console process pass a list of file names to one that is already running, over a
 * local socket. EncodeFileList and DecodeFileList define the message: each name as UTF-8 followed
 * by a line break, then an empty line to end the list, all within kMaxHandOverSize. A sender calls
 * HandOver, which connects, writes the list and waits for an "OK\n" reply. A receiver calls Listen
 * once; then Accept and Read collect each connection's bytes until a whole list has arrived, pass
 * it to FOnFiles and answer. Both sides use FPath, and when it is empty both calls return false.
 */
#include "ui/SingleInstanceUnit.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QStringDecoder>
#include <QVariant>
#include <stdexcept>

#include "console/SelfLogHookUnit.h"
#include "platform/LocalSocket.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Main");

namespace ui {

// Empty names are refused too, since an empty line marks the end of the list. Example: {"a", "bc"}
// encodes as "a\nbc\n\n", which is 6 bytes, and an empty list encodes as just "\n".
std::optional<QByteArray> EncodeFileList(const QStringList& files) {
    VL_METHOD();
    QByteArray data;
    for (const QString& file : files) {
        // A line break inside a name would split it into two files.
        if (file.contains(QLatin1Char('\n')) || file.isEmpty())
            return std::nullopt;
        data += file.toUtf8();
        data += '\n';
    }
    data += '\n';
    // The limit counts the terminating line breaks too, so DecodeFileList on the receiving side
    // applies the same total.
    if (data.size() > kMaxHandOverSize)
        return std::nullopt;
    return data;
}

std::optional<QStringList> DecodeFileList(const QByteArray& data) {
    VL_METHOD();
    // A leading line break is the empty list, ending at 0; otherwise the first "\n\n" ends it. For
    // "a\nb\n\n" the end is 3 and the text is "a\nb".
    const qsizetype end = data.startsWith('\n') ? 0 : data.indexOf("\n\n");
    // The size is checked even before the terminator has arrived, so an unfinished buffer that is
    // already over the limit throws instead of growing further. A finished list counts its two
    // closing bytes.
    if ((end < 0 ? data.size() : end + 2) > kMaxHandOverSize)
        throw std::runtime_error("Hand-over message too long");
    // nullopt means "not complete yet, wait for more bytes", which is different from the errors
    // thrown above.
    if (end < 0)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(data.left(end));
    if (decoder.hasError())
        throw std::runtime_error("Hand-over message is not UTF-8");
    // SkipEmptyParts turns the empty text of "\n" into an empty list rather than one empty name.
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// An empty path asks for the default socket path. If that fails, the error is only logged and
// FPath stays empty.
TSingleInstance::TSingleInstance(QString path, QObject* parent) : QObject(parent), FPath(std::move(path)) {
    VL_METHOD();
    if (FPath.isEmpty()) {
        try {
            platform::EnsureLocalSocketDirectory();
            FPath = QString::fromStdString(platform::LocalSocketPath(kSingleInstanceName));
        } catch (const std::exception& error) {
            console::SelfLog("Main", console::skWarning,
                             QStringLiteral("Single instance: %1").arg(error.what()));
        }
    }
}

TSingleInstance::~TSingleInstance() = default;

// Returns true only when a running instance confirmed with "OK\n"; false tells the caller to open
// the files itself. Each wait uses the full timeout, so the whole call can take several timeouts.
bool TSingleInstance::HandOver(const QStringList& files, int timeoutMs) const {
    VL_METHOD();
    if (FPath.isEmpty())
        return false;
    const std::optional<QByteArray> message = EncodeFileList(files);
    QLocalSocket socket;
    socket.connectToServer(FPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    if (!message)
        return false; // someone answers, but the list does not fit: open the files here
    socket.write(*message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray answer;
    // Reading stops at a line break or after 16 bytes, so a reply without a line break cannot keep
    // the loop going.
    while (!answer.contains('\n') && answer.size() < 16) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
        answer += socket.readAll();
    }
    return answer.startsWith("OK\n");
}

bool TSingleInstance::Listen() {
    VL_METHOD();
    if (FPath.isEmpty())
        return false;
    // Listening with access options renames over any file there, so ask first
    // whether a console answers on it; only a dead socket is replaced.
    {
        QLocalSocket probe;
        probe.connectToServer(FPath);
        if (probe.waitForConnected(1000))
            return false;
    }
    // Reached only when nobody answered, so this removes a leftover socket file and not a live
    // server.
    QLocalServer::removeServer(FPath);
    FServer = new QLocalServer(this);
    // Limits who may connect to the current user.
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(FPath))
        return false;
    connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::Accept);
    return true;
}

bool TSingleInstance::Listening() const {
    VL_METHOD();
    return FServer && FServer->isListening();
}

// Drains every pending connection. Each socket deletes itself on disconnect, and a peer that fails
// IsTrustedPeer is aborted before any of its bytes are read.
void TSingleInstance::Accept() {
    VL_METHOD();
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!platform::IsTrustedPeer(static_cast<int>(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
        // Reads at once, for bytes that may have arrived before readyRead was connected.
        Read(socket);
    }
}

void TSingleInstance::Read(QLocalSocket* socket) {
    VL_METHOD();
    // The bytes gather in a dynamic property on the socket, so each connection keeps its own
    // buffer until the list is complete.
    socket->setProperty("handOver", socket->property("handOver").toByteArray() + socket->readAll());
    std::optional<QStringList> files;
    try {
        files = DecodeFileList(socket->property("handOver").toByteArray());
    } catch (const std::exception& error) {
        console::SelfLog("Main", console::skWarning, QStringLiteral("Single instance: %1").arg(error.what()));
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (!files)
        return;
    // Once a list has been delivered, later bytes on this socket are ignored, so the same
    // connection cannot deliver twice.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    if (FOnFiles)
        FOnFiles(*files);
    // The reply is sent even when no FOnFiles callback is set.
    socket->write("OK\n");
    socket->disconnectFromServer();
}

} // namespace ui
