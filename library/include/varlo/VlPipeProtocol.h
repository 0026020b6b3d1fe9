// The "pipe" protocol: packets to a console on this machine over a local socket.
//
// The pipe name (option `pipename`, default "varlo") is the file name of a Unix-domain
// socket in the user's private socket directory (platform/LocalSocket.h); a name with
// anything but [A-Za-z0-9._-] is refused when the options load. Before anything is
// sent the peer must prove to run as this user or as root, since logs may hold
// secrets. Handshake: read the console's banner line (at most 4 KiB, content
// ignored), send the client banner line and a log header; then each packet in the
// wire format, with nothing read back. Waiting for a console that hangs is bounded
// (kPipeTimeoutMs per read or send); a console that went away is an error, never
// SIGPIPE. While no console listens, a reconnect attempt returns false quietly.
#pragma once

#include <memory>
#include <string>

#include "varlo/VlBufferedStream.h"
#include "varlo/VlFormatter.h"
#include "varlo/VlProtocols.h"
#include "varlo/VlStreams.h"

namespace platform {
class Socket;
} // namespace platform

namespace varlo {

// The pipe has no timeout option; a console that stops reading fails the write after this.
inline constexpr int kPipeTimeoutMs = 30000;

// A stream over a connected local socket; failures are EVarloError.
class TVlPipeStream final : public TVlStream {
public:
    explicit TVlPipeStream(platform::Socket& socket) : FSocket(socket) {}
    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t, TVlSeekOrigin) override { return -1; }

private:
    platform::Socket& FSocket;
};

class TVlPipeProtocol : public TVlProtocol {
public:
    TVlPipeProtocol();
    ~TVlPipeProtocol() override;

    const std::string& PipeName() const { return FPipeName; }
    // The socket path the protocol connects to, under this process's socket directory;
    // EVarloError when the name makes it too long for a socket address.
    std::string SocketPath() const;

protected:
    std::string GetName() const override { return "pipe"; }
    void BuildOptions(TVlConnectionsBuilder& builder) override;
    void LoadOptions() override;
    bool IsValidOption(std::string_view key) const override;
    void InternalConnect() override;
    bool InternalReconnect() override;
    void InternalDisconnect() override;
    void InternalWritePacket(TVlPacket& packet) override;
    bool AcceptsWire() const override { return true; }
    void InternalWriteWire(const TVlPacketItem& item) override;

private:
    // Opens the socket; false (with nothing open) when no console listens and quiet is set.
    bool Open(bool quiet);
    void Handshake();

    TVlBinaryFormatter FFormatter;
    std::unique_ptr<platform::Socket> FHandle; // never null
    std::unique_ptr<TVlPipeStream> FStream;
    std::unique_ptr<TVlBufferedStream> FBuffer;
    std::string FPipeName = "varlo";
};

} // namespace varlo
