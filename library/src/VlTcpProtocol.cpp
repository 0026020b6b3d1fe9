/*
 * A TCP transport that sends log packets to a console. TVlTcpClient owns a platform socket, turns
 * its errors into EVarloError and closes the connection whenever a transfer fails. TVlTcpProtocol
 * reads host, port and timeout options and makes a client from them. On connect it exchanges
 * banners with the console and then wraps the connection in an 8 KiB buffered stream. Each packet
 * is formatted, flushed and held until the console's two-byte answer arrives, so packets go
 * strictly one at a time.
 */
#include "varlo/VlTcpProtocol.h"

#include "platform/Socket.h"
#include "varlo/VlConnections.h"
#include "varlo/VlPackets.h"

namespace varlo {

namespace {

constexpr size_t kBufferSize = 8192;
constexpr const char* kNotConnected = "No socket connection established";
constexpr const char* kUnexpectedlyClosed = "Socket connection has been unexpectedly closed";

} // namespace

// --- client -------------------------------------------------------------------------

TVlTcpClient::TVlTcpClient(std::string host, uint16_t port, int32_t timeout)
    : FSocket(std::make_unique<platform::Socket>()), FTimeout(timeout), FHost(std::move(host)), FPort(port) {}

TVlTcpClient::~TVlTcpClient() = default;

// The argument is ignored; the timeout given at construction applies. FConnected becomes true only
// after the socket connects, so a failed attempt can be retried.
void TVlTcpClient::Connect(int32_t) {
    if (FConnected)
        throw EVarloError("Connection already established");
    try {
        *FSocket = platform::Socket::ConnectTcp(FHost, FPort, FTimeout);
    } catch (const platform::SocketError& e) {
        // The socket is closed so that a half-made connection does not linger behind the thrown
        // error.
        FSocket->Close();
        throw EVarloError(e.what());
    }
    FConnected = true;
}

void TVlTcpClient::Disconnect() {
    FSocket->Close();
    FConnected = false;
}

void TVlTcpClient::CheckConnected() const {
    if (!FConnected)
        throw EVarloError(kNotConnected);
}

// A broken connection is closed at once so that nothing half-read is used again.
void TVlTcpClient::Fail(const std::exception& error) {
    Disconnect();
    throw EVarloError(error.what());
}

std::string TVlTcpClient::ReceiveLn() {
    CheckConnected();
    try {
        return FSocket->ReceiveLine();
    } catch (const platform::SocketError& e) {
        // An orderly close by the peer gets a fixed message, while other socket errors keep their
        // own text. Fail always throws, so nothing after it runs.
        if (e.Kind() == platform::SocketError::skClosed)
            Fail(EVarloError(kUnexpectedlyClosed));
        Fail(e);
    }
}

size_t TVlTcpClient::Receive(void* buffer, size_t length) {
    CheckConnected();
    try {
        // Returns whatever has arrived so far, which may be less than length.
        return FSocket->ReceiveSome(buffer, length);
    } catch (const platform::SocketError& e) {
        Fail(e);
    }
}

size_t TVlTcpClient::Send(const void* buffer, size_t length) {
    CheckConnected();
    try {
        // SendAll either sends everything or throws, so the full length is reported.
        FSocket->SendAll(buffer, length);
        return length;
    } catch (const platform::SocketError& e) {
        Fail(e);
    }
}

void TVlTcpClient::SendLn(const std::string& line) {
    CheckConnected();
    try {
        FSocket->SendLine(line);
    } catch (const platform::SocketError& e) {
        Fail(e);
    }
}

void TVlTcpClient::SetTimeout(int32_t timeout) {
    if (!FSocket->IsOpen())
        throw EVarloError("Invalid socket handle");
    // The socket call is skipped when the value has not changed.
    if (timeout == FTimeout)
        return;
    try {
        FSocket->SetTimeout(timeout);
    } catch (const platform::SocketError& e) {
        throw EVarloError(e.what());
    }
    FTimeout = timeout;
}

// --- protocol -----------------------------------------------------------------------

TVlTcpProtocol::TVlTcpProtocol() : FTcpClient(std::make_shared<TVlTcpClient>(FHost, FPort, FTimeout)) {}

TVlTcpProtocol::~TVlTcpProtocol() {
    Shutdown();
}

bool TVlTcpProtocol::IsValidOption(std::string_view key) const {
    // The base options plus the three that only tcp accepts.
    return TVlProtocol::IsValidOption(key) || key == "host" || key == "port" || key == "timeout";
}

void TVlTcpProtocol::LoadOptions() {
    TVlProtocol::LoadOptions();
    std::string host = GetStringOption("host", "127.0.0.1");
    // Used as the port when the "port" option is empty or missing.
    int32_t port = 4228;
    int32_t timeout = GetIntegerOption("timeout", 30000);
    // Cut to 16 bits, a port like 70000 would quietly reach another service; one that
    // isn't a number ("4228x", "-1") would quietly mean the default.
    const std::string portText(VlTrim(GetStringOption("port", "")));
    if (!portText.empty() && (!TVlLookupTable::ParseInteger(portText, port) || port > 65535))
        throw EVarloError("Invalid port " + portText + " for protocol \"tcp\"");
    FHost = std::move(host);
    FPort = static_cast<uint16_t>(port);
    FTimeout = timeout;
    // The client copies host, port and timeout when it is made, so a new one is needed for the
    // loaded values to take effect.
    FTcpClient = std::make_shared<TVlTcpClient>(FHost, FPort, FTimeout);
}

void TVlTcpProtocol::BuildOptions(TVlConnectionsBuilder& builder) {
    TVlProtocol::BuildOptions(builder);
    builder.AddOption("host", std::string_view(FHost));
    builder.AddOption("port", static_cast<int32_t>(FPort));
    builder.AddOption("timeout", FTimeout);
}

void TVlTcpProtocol::InternalConnect() {
    // The order is fixed: the console speaks first, its banner is read before the client's is
    // sent, and the log header goes through the buffer only after both.
    FTcpClient->Connect(FTimeout);
    FTcpClient->SetTimeout(FTimeout);
    FStream = std::make_unique<TVlTcpClientStream>(FTcpClient);
    FStream->ReadLn(); // the console's banner; its content doesn't matter
    FStream->WriteLn(kVlClientBanner);
    FBuffer = std::make_unique<TVlBufferedStream>(*FStream, kBufferSize);
    WriteLogHeader();
}

void TVlTcpProtocol::InternalDisconnect() {
    FTcpClient->Disconnect();
    FBuffer.reset(); // nothing is held: every write flushed (or dropped on failure)
    FStream.reset();
}

void TVlTcpProtocol::InternalWritePacket(TVlPacket& packet) {
    // Compile formats into the formatter's own line, Write copies it to the buffer, and the flush
    // sends it before the answer is awaited.
    FFormatter.Compile(packet);
    FFormatter.Write(*FBuffer);
    FBuffer->Flush();
    ReadAnswer();
}

void TVlTcpProtocol::InternalWriteWire(const TVlPacketItem& item) {
    // The item's bytes are already encoded and are sent as they are.
    FBuffer->WriteBuffer(item.Wire(), item.WireSize());
    FBuffer->Flush();
    ReadAnswer();
}

void TVlTcpProtocol::ReadAnswer() {
    // The console answers every packet with two bytes ("OK"), which may come apart.
    uint8_t answer[2];
    size_t received = 0;
    while (received < sizeof answer) {
        size_t n = 0;
        try {
            // A read error counts as a lost connection, like a zero read; either way the client is
            // disconnected before throwing.
            n = FStream->Read(answer + received, sizeof answer - received);
        } catch (const EVarloError&) {
            n = 0;
        }
        if (n == 0) {
            FTcpClient->Disconnect();
            throw EVarloError(kUnexpectedlyClosed);
        }
        received += n;
    }
}

} // namespace varlo
