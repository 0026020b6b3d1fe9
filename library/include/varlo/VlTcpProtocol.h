// The "tcp" protocol: packets to a console over TCP, each answered by two bytes.
//
// Handshake: read the console's banner line (at most 4 KiB, content ignored), send
// the client banner line and a log header. Every packet, the log header included, is
// then sent in the wire format and waits for the console's two-byte answer. Connect,
// sends and reads are each bounded by the `timeout` option (milliseconds; 0 waits
// without limit), so a console that hangs fails the write instead of blocking the
// application; a console that went away is an error, never SIGPIPE.
//
// Options after the common ones: `host` ("127.0.0.1"), `port` (4228), `timeout` (30000).
#pragma once

#include <cstdint>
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

// The line both live protocols send after the console's banner ("$VLVERSION" is sent as is).
inline constexpr const char* kVlClientBanner = "Varlo Pellan Library v$VLVERSION";

// A TCP client connection. Every failure is an EVarloError.
class IVlTcpClient {
public:
    virtual ~IVlTcpClient() = default;
    // Connects within the client's timeout (the argument is kept for callers and
    // ignored). Fails with "Connection already established" when connected.
    virtual void Connect(int32_t timeout) = 0;
    virtual void Disconnect() = 0;
    // One line without CR and LF.
    virtual std::string ReceiveLn() = 0;
    // Waits for at least one byte; 0 means the console closed the connection.
    virtual size_t Receive(void* buffer, size_t length) = 0;
    // Sends all bytes and returns length.
    virtual size_t Send(const void* buffer, size_t length) = 0;
    virtual void SendLn(const std::string& line) = 0;
    virtual int32_t Timeout() const = 0;
    virtual void SetTimeout(int32_t timeout) = 0;
    virtual bool Connected() const = 0;
};

class TVlTcpClient final : public IVlTcpClient {
public:
    TVlTcpClient(std::string host, uint16_t port, int32_t timeout = 30000);
    ~TVlTcpClient() override;

    void Connect(int32_t timeout) override;
    void Disconnect() override;
    std::string ReceiveLn() override;
    size_t Receive(void* buffer, size_t length) override;
    size_t Send(const void* buffer, size_t length) override;
    void SendLn(const std::string& line) override;
    int32_t Timeout() const override { return FTimeout; }
    void SetTimeout(int32_t timeout) override;
    bool Connected() const override { return FConnected; }

    const std::string& Host() const { return FHost; }
    uint16_t Port() const { return FPort; }

private:
    void CheckConnected() const;
    [[noreturn]] void Fail(const std::exception& error);

    bool FConnected = false;
    std::unique_ptr<platform::Socket> FSocket; // never null
    int32_t FTimeout;
    std::string FHost;
    uint16_t FPort;
};

// A stream over a client (which it keeps alive); seeking is not supported (-1).
class TVlTcpClientStream final : public TVlStream {
public:
    explicit TVlTcpClientStream(std::shared_ptr<IVlTcpClient> client) : FTcpClient(std::move(client)) {}
    size_t Read(void* buffer, size_t count) override { return FTcpClient->Receive(buffer, count); }
    size_t Write(const void* buffer, size_t count) override { return FTcpClient->Send(buffer, count); }
    int64_t Seek(int64_t, TVlSeekOrigin) override { return -1; }
    std::string ReadLn() { return FTcpClient->ReceiveLn(); }
    void WriteLn(const std::string& line) { FTcpClient->SendLn(line); }

private:
    std::shared_ptr<IVlTcpClient> FTcpClient;
};

class TVlTcpProtocol : public TVlProtocol {
public:
    TVlTcpProtocol();
    ~TVlTcpProtocol() override;

    const std::string& Host() const { return FHost; }
    uint16_t Port() const { return FPort; }
    int32_t Timeout() const { return FTimeout; }

protected:
    std::string GetName() const override { return "tcp"; }
    void BuildOptions(TVlConnectionsBuilder& builder) override;
    void LoadOptions() override;
    bool IsValidOption(std::string_view key) const override;
    void InternalConnect() override;
    void InternalDisconnect() override;
    void InternalWritePacket(TVlPacket& packet) override;
    bool AcceptsWire() const override { return true; }
    void InternalWriteWire(const TVlPacketItem& item) override;

private:
    // Waits for the console's answer to a packet.
    void ReadAnswer();

    TVlBinaryFormatter FFormatter;
    std::string FHost = "127.0.0.1";
    uint16_t FPort = 4228;
    int32_t FTimeout = 30000;
    std::unique_ptr<TVlTcpClientStream> FStream;
    std::unique_ptr<TVlBufferedStream> FBuffer;
    std::shared_ptr<IVlTcpClient> FTcpClient;
};

} // namespace varlo
