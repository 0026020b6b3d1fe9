// Test doubles of the cloud service: a certificate authority made at test time and
// trusted for this process only, and a TLS packet sender on 127.0.0.1.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Socket.h"

typedef struct ssl_st SSL;

namespace cloud_test {

// Certificates under one temporary folder: ca.pem (trusted through SSL_CERT_FILE),
// localhost.{pem,key} issued by it, other.{pem,key} issued by it for another host,
// selfsigned.{pem,key} for localhost but issued by no one trusted.
struct TTestPki {
    static const TTestPki& Get();
    std::string Folder;
    std::string Pem(const char* name) const { return Folder + "/" + name + ".pem"; }
    std::string Key(const char* name) const { return Folder + "/" + name + ".key"; }
};

void EnsureApplication();
// Runs the event loop until done() holds (bounded, so a fault fails instead of hanging).
bool PumpUntil(const std::function<bool()>& done, int maxMs = 20000);

// One side of a TLS connection as the packet sender sees it.
class TSenderSide {
public:
    explicit TSenderSide(SSL* ssl) : FSsl(ssl) {}
    std::string ReadLine();
    // The next n bytes; empty when the peer closed first.
    std::string Read(size_t n);
    void Write(const QByteArray& bytes);
    void CloseNotify();
    SSL* Ssl() const { return FSsl; }

private:
    SSL* FSsl;
};

// Accepts connections one after another and runs the script on each.
class TFakePacketSender {
public:
    using TScript = std::function<void(TSenderSide&, int connectionIndex)>;
    TFakePacketSender(const char* certificateName, TScript script, uint16_t port = 0);
    ~TFakePacketSender();
    uint16_t Port() const { return FListen.Port(); }
    int Connections() const { return FConnections.load(); }
    // Bounded wait until the script has ended on count connections (the reader may finish
    // before the sender has counted the last answer).
    bool WaitForScripts(int count);

private:
    void Run();
    platform::ListeningSocket FListen;
    std::string FCertificate, FKey;
    TScript FScript;
    std::atomic<int> FConnections{0};
    std::atomic<bool> FStop{false};
    std::mutex FLock;
    std::condition_variable FScriptEnded;
    int FScriptsDone = 0;
    std::thread FThread;
};

// Wire bytes of a log entry of the given wire type, title and data text.
QByteArray EntryBytes(uint32_t wireType, const QString& title, const QByteArray& data = {});
// A chunk holding the given packets' bytes.
QByteArray ChunkBytes(const std::vector<QByteArray>& packets);

// One item of a virtual-files answer, without labels.
QJsonObject FileItem(const char* id, int64_t timestamp = 1710000000);

} // namespace cloud_test
