/*
 * Sends packets to a console over a Unix local socket named by the "pipename" option. Connecting
 * opens the socket, checks the socket directory and that the peer runs as the same user, then
 * handshakes. The handshake reads the console's banner line, sends the client banner, wraps the
 * stream in an 8 KB buffer and writes the log header. Every packet is flushed right after it is
 * written. Socket errors are rethrown as EVarloError.
 */
#include "varlo/VlPipeProtocol.h"

#include <cerrno>

#include "platform/LocalSocket.h"
#include "platform/Socket.h"
#include "varlo/VlConnections.h"
#include "varlo/VlPackets.h"
#include "varlo/VlTcpProtocol.h"

namespace varlo {

namespace {

constexpr size_t kBufferSize = 8192;
constexpr const char* kUnexpectedlyClosed = "Pipe connection has been unexpectedly closed";

// ENOENT means there is no socket file, and ECONNREFUSED means nobody accepts on it; only these
// two are kept quiet.
bool NoConsoleListens(int error) {
    return error == ENOENT || error == ECONNREFUSED;
}

} // namespace

size_t TVlPipeStream::Read(void* buffer, size_t count) {
    try {
        // This may return fewer bytes than requested.
        return FSocket.ReceiveSome(buffer, count);
    } catch (const platform::SocketError& e) {
        throw EVarloError(e.what());
    }
}

size_t TVlPipeStream::Write(const void* buffer, size_t count) {
    try {
        // SendAll sends everything or throws, so the full count is returned.
        FSocket.SendAll(buffer, count);
        return count;
    } catch (const platform::SocketError& e) {
        throw EVarloError(e.what());
    }
}

TVlPipeProtocol::TVlPipeProtocol() : FHandle(std::make_unique<platform::Socket>()) {}

TVlPipeProtocol::~TVlPipeProtocol() {
    Shutdown();
}

bool TVlPipeProtocol::IsValidOption(std::string_view key) const {
    return TVlProtocol::IsValidOption(key) || key == "pipename";
}

void TVlPipeProtocol::LoadOptions() {
    TVlProtocol::LoadOptions();
    std::string name = GetStringOption("pipename", "varlo");
    // The name becomes a file name: anything that could make it a path is refused.
    if (!platform::IsValidPipeName(name))
        throw EVarloError("Invalid pipe name \"" + name +
                          "\": only letters, digits, '.', '_' and '-' are allowed");
    // FPipeName is assigned only after validation, so a refused name leaves the previous one in
    // place.
    FPipeName = std::move(name);
}

void TVlPipeProtocol::BuildOptions(TVlConnectionsBuilder& builder) {
    TVlProtocol::BuildOptions(builder);
    builder.AddOption("pipename", std::string_view(FPipeName));
}

std::string TVlPipeProtocol::SocketPath() const {
    try {
        return platform::LocalSocketPath(FPipeName);
    } catch (const platform::LocalSocketError& e) {
        throw EVarloError(e.what());
    }
}

bool TVlPipeProtocol::Open(bool quiet) {
    const std::string path = SocketPath();
    try {
        *FHandle = platform::Socket::ConnectUnix(path, kPipeTimeoutMs);
    } catch (const platform::SocketError& e) {
        // Reconnect passes quiet=true, so a console that is simply absent yields false rather than
        // an error.
        if (quiet && NoConsoleListens(e.Error()))
            return false;
        throw EVarloError(e.what());
    }
    // Nothing is sent before we know who listens: a socket planted by another user
    // would otherwise receive our logs.
    try {
        platform::CheckLocalSocketDirectory(platform::LocalSocketDirectory());
    } catch (const platform::LocalSocketError& e) {
        // The socket is closed before each throw, so a failed check leaves no connection open.
        FHandle->Close();
        throw EVarloError(e.what());
    }
    if (!platform::IsTrustedPeer(FHandle->Handle())) {
        FHandle->Close();
        throw EVarloError("The process listening at \"" + path + "\" runs as another user");
    }
    return true;
}

void TVlPipeProtocol::Handshake() {
    FStream = std::make_unique<TVlPipeStream>(*FHandle);
    try {
        // This blocks until the console sends a line; skClosed means the console hung up first.
        FHandle->ReceiveLine(); // the console's banner; its content doesn't matter
    } catch (const platform::SocketError& e) {
        if (e.Kind() == platform::SocketError::skClosed)
            throw EVarloError(kUnexpectedlyClosed);
        throw EVarloError(e.what());
    }
    std::string banner = std::string(kVlClientBanner) + "\n";
    FStream->WriteBuffer(banner.data(), banner.size());
    // The buffer is created only after the banner, so the banner goes straight to the socket.
    FBuffer = std::make_unique<TVlBufferedStream>(*FStream, kBufferSize);
    WriteLogHeader();
}

void TVlPipeProtocol::InternalConnect() {
    Open(false);
    Handshake();
}

bool TVlPipeProtocol::InternalReconnect() {
    if (!Open(true))
        return false;
    Handshake();
    return true;
}

void TVlPipeProtocol::InternalDisconnect() {
    FBuffer.reset(); // flushes what is held; errors are swallowed there
    // The buffer flushes into FStream, which wraps FHandle, so the order buffer, stream, socket
    // must hold.
    FStream.reset();
    FHandle->Close();
}

void TVlPipeProtocol::InternalWritePacket(TVlPacket& packet) {
    FFormatter.Compile(packet);
    // The flush after each packet sends it at once instead of holding it in the 8 KB buffer.
    FFormatter.Write(*FBuffer);
    FBuffer->Flush();
}

void TVlPipeProtocol::InternalWriteWire(const TVlPacketItem& item) {
    // An already-encoded wire image skips the formatter.
    FBuffer->WriteBuffer(item.Wire(), item.WireSize());
    FBuffer->Flush();
}

} // namespace varlo
