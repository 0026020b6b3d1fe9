/*
 * Runs TLS over the platform socket through a custom OpenSSL BIO whose read and write callbacks
 * call the owning connection's socket. The constructor connects with a timeout, turns on
 * keep-alive, sets the stall timeout and performs a verified handshake. Read and Write turn
 * OpenSSL failures, and socket exceptions stored by the BIO callbacks, into typed exceptions: peer
 * closed, connection lost, certificate refused or TLS error.
 */
#include "cloud/CloudTlsUnit.h"

#include "cloud/CloudTransportUnit.h"
#include "varlo/VlMethodScope.h"

#include <cerrno>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

VL_UNIT_SESSION("CloudTls");

namespace cloud {

namespace {

TCloudTlsConnection* Owner(BIO* bio) {
    return static_cast<TCloudTlsConnection*>(BIO_get_data(bio));
}

// Socket exceptions must not cross OpenSSL's C frames: they are kept and rethrown.
int BioWrite(BIO* bio, const char* data, int size) {
    try {
        // SendAll sends everything or throws, so success reports the whole buffer.
        Owner(bio)->Socket().SendAll(data, static_cast<size_t>(size));
        return size;
    } catch (...) {
        // Kept for RaiseFailure, which rethrows it once OpenSSL has returned.
        Owner(bio)->FSocketFailure = std::current_exception();
        return -1;
    }
}

int BioRead(BIO* bio, char* buffer, int size) {
    try {
        const size_t got = Owner(bio)->Socket().ReceiveSome(buffer, static_cast<size_t>(size));
        // Zero bytes means the peer closed the socket; the EOF flag marks it as end of stream
        // rather than a retry.
        if (got == 0) BIO_set_flags(bio, BIO_FLAGS_IN_EOF);
        return static_cast<int>(got);
    } catch (...) {
        Owner(bio)->FSocketFailure = std::current_exception();
        return -1;
    }
}

long BioCtrl(BIO*, int cmd, long, void*) {
    // Writes go straight to the socket, so only flush reports success; every other command answers
    // 0.
    return cmd == BIO_CTRL_FLUSH ? 1 : 0;
}

BIO_METHOD* SocketBioMethod() {
    // Built once on first use and never freed; the create callback only marks the BIO initialised
    // because it holds no state of its own.
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "varlo platform socket");
        BIO_meth_set_write(m, BioWrite);
        BIO_meth_set_read(m, BioRead);
        BIO_meth_set_ctrl(m, BioCtrl);
        BIO_meth_set_create(m, [](BIO* bio) {
            BIO_set_init(bio, 1);
            return 1;
        });
        return m;
    }();
    return method;
}

std::string SslErrorText() {
    std::string text;
    // Drains the whole error queue and joins the entries with "; ".
    while (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        if (!text.empty()) text += "; ";
        text += buffer;
    }
    return text.empty() ? std::string("unknown TLS error") : text;
}

console::ESocketError FromPlatform(const platform::SocketError& error) {
    return console::ESocketError(error.what());
}

} // namespace

TCloudTlsConnection::TCloudTlsConnection(const std::string& host, uint16_t port, int connectTimeoutMs,
                                         int stallTimeoutMs)
    : FHost(host) {
    VL_METHOD();
    try {
        FSocket = platform::Socket::ConnectTcp(host, port, connectTimeoutMs);
    } catch (const platform::SocketError& error) {
        // Connect failures reach callers as the console's socket error type.
        throw FromPlatform(error);
    }
    const int on = 1;
    setsockopt(FSocket.Handle(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    // Bounds each socket wait by the stall time, not the whole session.
    FSocket.SetTimeout(stallTimeoutMs);

    try {
        Handshake(host);
    } catch (...) {
        // The destructor does not run when the constructor throws, so partial OpenSSL state is
        // freed here.
        Release();
        throw;
    }
}

void TCloudTlsConnection::Release() {
    VL_METHOD();
    if (FSsl) SSL_free(FSsl);
    if (FContext) SSL_CTX_free(FContext);
    // Nulled so that the later call from the destructor frees nothing twice.
    FSsl = nullptr;
    FContext = nullptr;
}

void TCloudTlsConnection::Handshake(const std::string& host) {
    VL_METHOD();
    // Clears older errors so the failure text describes only this attempt.
    ERR_clear_error();
    FContext = SSL_CTX_new(TLS_client_method());
    if (!FContext || SSL_CTX_set_min_proto_version(FContext, TLS1_2_VERSION) != 1 ||
        !ApplyCloudTrust(FContext))
        throw ECloudTlsError("TLS set-up failed: " + SslErrorText());
    SSL_CTX_set_verify(FContext, SSL_VERIFY_PEER, nullptr);
    FSsl = SSL_new(FContext);
    if (!FSsl) throw ECloudTlsError("TLS set-up failed: " + SslErrorText());
    BIO* bio = BIO_new(SocketBioMethod());
    BIO_set_data(bio, this);
    // One BIO serves both directions; SSL_free later frees it together with FSsl.
    SSL_set_bio(FSsl, bio, bio);
    SSL_set_tlsext_host_name(FSsl, host.c_str());
    // Sets the name sent for SNI and the name the certificate must match, without partial
    // wildcards.
    SSL_set_hostflags(FSsl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (SSL_set1_host(FSsl, host.c_str()) != 1) throw ECloudTlsError("TLS set-up failed: " + SslErrorText());
    const int result = SSL_connect(FSsl);
    if (result != 1) {
        const long verify = SSL_get_verify_result(FSsl);
        // A refused certificate is reported as such; any other handshake failure goes through
        // RaiseFailure.
        if (verify != X509_V_OK)
            throw ECloudCertificateError("The certificate of " + host + " was refused: " +
                                         X509_verify_cert_error_string(verify));
        RaiseFailure(result, "TLS handshake");
    }
}

TCloudTlsConnection::~TCloudTlsConnection() {
    VL_METHOD();
    Release();
}

void TCloudTlsConnection::RaiseFailure(int sslResult, const char* what) {
    VL_METHOD();
    const int error = SSL_get_error(FSsl, sslResult);
    // A socket failure stored by the BIO wins. Only platform::SocketError is converted; other
    // stored exception types propagate unchanged.
    if (FSocketFailure) {
        std::exception_ptr failure = std::exchange(FSocketFailure, nullptr);
        try {
            std::rethrow_exception(failure);
        } catch (const platform::SocketError& socketError) {
            throw FromPlatform(socketError);
        }
    }
    // A clean TLS close gives ECloudPeerClosed, which HandleException never turns into a
    // re-request.
    if (error == SSL_ERROR_ZERO_RETURN) throw ECloudPeerClosed("The peer closed the connection");
    // An abrupt end gives ESocketError, which lets the listener resume the file from its packet
    // index.
    if (error == SSL_ERROR_SYSCALL || (error == SSL_ERROR_SSL && (ERR_peek_error() == 0 ||
                                       ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING)))
        throw console::ESocketError((std::string(what) + ": the connection was lost").c_str());
    throw ECloudTlsError(std::string(what) + " failed: " + SslErrorText());
}

void TCloudTlsConnection::Write(const void* data, size_t size) {
    VL_METHOD();
    size_t written = 0;
    ERR_clear_error();
    if (size == 0) return;
    const int result = SSL_write_ex(FSsl, data, size, &written);
    if (result != 1) RaiseFailure(result, "TLS write");
}

// Returns at least one byte on success; every failure throws through RaiseFailure.
size_t TCloudTlsConnection::ReadSome(uint8_t* buffer, size_t capacity) {
    VL_METHOD();
    size_t got = 0;
    ERR_clear_error();
    const int result = SSL_read_ex(FSsl, buffer, capacity, &got);
    if (result != 1) RaiseFailure(result, "TLS read");
    return got;
}

void TCloudTlsConnection::WaitForData() {
    VL_METHOD();
    // Data already decrypted would not wake poll, so it returns at once; a closed handle also
    // returns.
    if (SSL_has_pending(FSsl) == 1 || FSocket.Handle() < 0) return;
    pollfd wait{FSocket.Handle(), POLLIN, 0};
    // Blocks with no timeout, retrying only after a signal; Interrupt on the socket ends the wait.
    while (!FSocket.Interrupted() && poll(&wait, 1, -1) < 0 && errno == EINTR) {
    }
}

std::string TCloudTlsConnection::ReadLine(size_t maxLength) {
    VL_METHOD();
    std::string line;
    uint8_t byte = 0;
    while (true) {
        // Reads one byte at a time, so nothing after the newline is taken away from the packet
        // reader.
        ReadSome(&byte, 1);
        if (byte == '\n') break;
        if (line.size() >= maxLength) throw ECloudTlsError("The server's banner line is too long");
        line.push_back(static_cast<char>(byte));
    }
    // A trailing CR is dropped, so "HI\r\n" gives "HI".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

} // namespace cloud
