// TLS 1.2 or newer over the platform socket layer, for the cloud packet stream.
//
// The peer's chain is verified against the cloud browser's trust rule (the system's
// store plus SSL_CERT_FILE, CloudTransportUnit.h) and must be issued for the host name,
// which also goes out as SNI. A failed check ends the attempt with ECloudCertificateError.
// TCP keepalive is on; a read or write that stalls longer than the stall time-out fails
// with console::ESocketError, as do socket errors and Interrupt(); WaitForData waits for
// the next bytes without it (a live stream may stay quiet for hours). An orderly close by
// the peer raises ECloudPeerClosed.
#pragma once

#include <exception>
#include <memory>
#include <string>

#include "console/ByteReaders.h"
#include "platform/Socket.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace cloud {

class ECloudTlsError : public console::EConsoleError {
public:
    using EConsoleError::EConsoleError;
    explicit ECloudTlsError(const std::string& message) : EConsoleError(message.c_str()) {}
};
class ECloudCertificateError : public ECloudTlsError {
public:
    using ECloudTlsError::ECloudTlsError;
    explicit ECloudCertificateError(const std::string& message) : ECloudTlsError(message) {}
};
class ECloudPeerClosed : public console::ESocketError {
public:
    using ESocketError::ESocketError;
};

class TCloudTlsConnection {
public:
    // Connects within connectTimeoutMs and completes the handshake; throws as above
    // (connect time-outs and refusals as console::ESocketError).
    TCloudTlsConnection(const std::string& host, uint16_t port, int connectTimeoutMs, int stallTimeoutMs);
    ~TCloudTlsConnection();
    TCloudTlsConnection(const TCloudTlsConnection&) = delete;
    TCloudTlsConnection& operator=(const TCloudTlsConnection&) = delete;

    void Write(const void* data, size_t size);
    void WriteText(const std::string& text) { Write(text.data(), text.size()); }
    // At least one byte, at most capacity.
    size_t ReadSome(uint8_t* buffer, size_t capacity);
    // Returns once bytes can be read, the peer closed or Interrupt() was called, however
    // long that takes; the read that follows reports which.
    void WaitForData();
    // Up to LF, a trailing CR dropped; at most maxLength bytes.
    std::string ReadLine(size_t maxLength = platform::Socket::kMaxLineLength);
    // Makes a blocked call fail; safe from any thread.
    void Interrupt() { FSocket.Interrupt(); }

    // For the BIO callbacks.
    platform::Socket& Socket() { return FSocket; }
    std::exception_ptr FSocketFailure;

private:
    [[noreturn]] void RaiseFailure(int sslResult, const char* what);
    void Handshake(const std::string& host);
    void Release();

    platform::Socket FSocket;
    SSL_CTX* FContext = nullptr;
    SSL* FSsl = nullptr;
    std::string FHost;
};

// The packet reader's input over a TLS connection: bytes are taken as they arrive.
class TCloudTlsReader final : public console::TByteReader {
public:
    explicit TCloudTlsReader(TCloudTlsConnection& connection, size_t bufferSize = 65536)
        : TByteReader(bufferSize), FConnection(connection) {}

protected:
    size_t Fill(uint8_t* buffer, size_t capacity) override { return FConnection.ReadSome(buffer, capacity); }

private:
    TCloudTlsConnection& FConnection;
};

} // namespace cloud
