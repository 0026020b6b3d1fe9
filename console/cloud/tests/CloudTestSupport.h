// Test doubles of the cloud service: a certificate authority made at test time and
// trusted for this process only, and a TLS packet sender on 127.0.0.1.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>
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

// What an HTTPS fake of the REST service was asked.
struct THttpSeen {
    std::mutex Lock;
    std::vector<std::string> RequestLines; // "GET /path?query HTTP/1.1"
    std::vector<std::string> Headers;      // all header lines of all requests
    size_t Count() {
        std::lock_guard guard(Lock);
        return RequestLines.size();
    }
    std::vector<std::string> Lines() {
        std::lock_guard guard(Lock);
        return RequestLines;
    }
};
// An HTTPS service (one request per connection) that answers with the response the
// answer function gives for the request line.
TFakePacketSender::TScript Http(THttpSeen& seen, std::function<QByteArray(const std::string&)> answer);
QByteArray Response(const char* status, const QByteArray& body, const QByteArray& extra = {});

// A fake of the whole REST side of the cloud service on one HTTPS port: "/regions" (one
// region "eu" whose REST root is this service and whose packet sender is the given
// port), "/applications" and "/virtual-files". Answers can be changed between requests.
class TFakeCloudService {
public:
    explicit TFakeCloudService(uint16_t packetSenderPort = 4338);
    QUrl RegionsUrl() const;
    QString RestRoot() const;
    // The whole HTTP response of the regions document (default: the one region).
    void SetRegionsResponse(const QByteArray& response);
    void SetApplicationsResponse(const QByteArray& response);
    // The files the service holds (default 20): pages are cut from them by "page" and "size".
    void SetFiles(const QJsonArray& files);
    // Replaces the answer to virtual-files requests.
    void SetFilesResponse(std::function<QByteArray(const QUrlQuery&)> answer);
    // The queries of the virtual-files requests so far, in order.
    std::vector<QUrlQuery> FileQueries();
    size_t ApplicationRequests();
    THttpSeen& Seen() { return FSeen; }
    // A virtual-files answer cut from the files.
    static QByteArray FilesPage(const QJsonArray& files, const QUrlQuery& query);
    // Twenty files "file-1" .. "file-20" of two apps with labels env and team.
    static QJsonArray SampleFiles(int count = 20);

private:
    QByteArray Answer(const std::string& requestLine);
    std::mutex FLock;
    uint16_t FPacketSenderPort;
    QByteArray FRegionsResponse, FApplicationsResponse;
    QJsonArray FFiles;
    std::function<QByteArray(const QUrlQuery&)> FFilesResponse;
    std::vector<QUrlQuery> FFileQueries;
    size_t FApplicationRequests = 0;
    THttpSeen FSeen;
    TFakePacketSender FServer;
};

// Wire bytes of a log entry of the given wire type, title and data text.
QByteArray EntryBytes(uint32_t wireType, const QString& title, const QByteArray& data = {});
// A chunk holding the given packets' bytes.
QByteArray ChunkBytes(const std::vector<QByteArray>& packets);

// One item of a virtual-files answer, without labels.
QJsonObject FileItem(const char* id, int64_t timestamp = 1710000000);

} // namespace cloud_test
