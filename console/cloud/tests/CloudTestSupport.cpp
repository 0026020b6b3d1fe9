/*
 * Builds the test doubles the cloud tests use: a throwaway certificate authority made with the
 * openssl command line, a TLS listener that runs a script on each accepted connection on its own
 * thread, an HTTPS fake of the REST service built on that listener, and byte builders for log
 * entries and chunks. TFakeCloudService sends each request line to Answer, which holds FLock while
 * it reads settings the test thread may change between requests. The first call to TTestPki::Get
 * also points SSL_CERT_FILE at the new authority, and every TFakePacketSender makes that call as
 * it is built.
 */
#include "CloudTestSupport.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <algorithm>
#include <stdexcept>

#include "console/LogEntryUnit.h"
#include "console/PacketUnit.h"

namespace cloud_test {

namespace {

// Throws with the command text when the exit status is not zero, so a failed openssl step stops
// certificate setup at once.
void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

} // namespace

const TTestPki& TTestPki::Get() {
    // Built once, on the first call. The directory object is static so its files outlive this
    // lambda, since a local QTemporaryDir would remove them when it left scope.
    static const TTestPki pki = [] {
        static QTemporaryDir dir;
        TTestPki made;
        made.Folder = dir.path().toStdString();
        const std::string d = made.Folder;
        // Every key is a fresh P-256 EC key with no passphrase. Certificates last two days, so
        // each run makes its own.
        const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        Run("cd " + d + " && openssl req -x509 " + key +
            " -keyout ca.key -out ca.pem -days 2 -subj /CN=VarloTestCA"
            " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign 2>/dev/null");
        // Both leaves are signed by ca.pem and get a subjectAltName from an extension file.
        // "other" names other.example, so a client that dials localhost sees a name mismatch on a
        // chain it does trust.
        for (const auto& [name, host] : {std::pair{"localhost", "localhost"}, std::pair{"other", "other.example"}}) {
            Run("cd " + d + " && printf 'subjectAltName=DNS:" + host + "\\n' > " + name + ".ext && openssl req " + key +
                " -keyout " + name + ".key -out " + name + ".csr -subj /CN=" + host + " 2>/dev/null && openssl x509 -req"
                " -in " + name + ".csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile " + name +
                ".ext -out " + name + ".pem 2>/dev/null");
        }
        // Same host name as localhost.pem but signed by itself, so only the chain differs between
        // the two.
        Run("cd " + d + " && openssl req -x509 " + key +
            " -keyout selfsigned.key -out selfsigned.pem -days 2 -subj /CN=localhost"
            " -addext subjectAltName=DNS:localhost 2>/dev/null");
        // Trusted for this process only, by the stream and the REST client alike.
        setenv("SSL_CERT_FILE", made.Pem("ca").c_str(), 1);
        return made;
    }();
    return pki;
}

void EnsureApplication() {
    if (!QCoreApplication::instance()) {
        // argc and argv are static because QCoreApplication keeps referring to them while it
        // lives. The application is made once and stays for the rest of the process.
        static int argc = 1;
        static char name[] = "console_cloud_tests";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

bool PumpUntil(const std::function<bool()>& done, int maxMs) {
    QElapsedTimer timer;
    timer.start();
    // done is checked before the clock, so a condition that already holds returns true even with
    // maxMs 0. Each round handles events for up to 10 ms, then sleeps 2 ms.
    while (!done()) {
        if (timer.elapsed() > maxMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::string TSenderSide::ReadLine() {
    std::string line;
    char c = 0;
    // Reads one byte per SSL_read so nothing past the newline is consumed, which leaves those
    // bytes for Read. The '\n' is dropped but a '\r' before it stays. A close or failure ends the
    // loop with whatever was read.
    while (SSL_read(FSsl, &c, 1) == 1) {
        if (c == '\n') break;
        line.push_back(c);
    }
    return line;
}

std::string TSenderSide::Read(size_t n) {
    std::string bytes(n, '\0');
    size_t got = 0;
    // SSL_read may return fewer bytes than asked, hence the loop. Any failure drops the partial
    // bytes and returns empty.
    while (got < n) {
        const int r = SSL_read(FSsl, bytes.data() + got, static_cast<int>(n - got));
        if (r <= 0) return {};
        got += static_cast<size_t>(r);
    }
    return bytes;
}

void TSenderSide::Write(const QByteArray& bytes) {
    if (!bytes.isEmpty()) SSL_write(FSsl, bytes.constData(), static_cast<int>(bytes.size()));
}

void TSenderSide::CloseNotify() { SSL_shutdown(FSsl); }

TFakePacketSender::TFakePacketSender(const char* certificateName, TScript script, uint16_t port)
    : FCertificate(TTestPki::Get().Pem(certificateName)), FKey(TTestPki::Get().Key(certificateName)),
      FScript(std::move(script)) {
    // Listening starts before the thread, so Port() is known as soon as the constructor returns.
    FListen.ListenTcpLoopback(port);
    FThread = std::thread([this] { Run(); });
}

TFakePacketSender::~TFakePacketSender() {
    // FStop is set before Interrupt so that, once the pending Accept returns, the loop sees it and
    // ends. join must finish before the members the thread reads are destroyed.
    FStop.store(true);
    FListen.Interrupt();
    FThread.join();
}

bool TFakePacketSender::WaitForScripts(int count) {
    std::unique_lock lock(FLock);
    // The predicate is tested first, so a count already reached returns true at once. After ten
    // seconds the call returns false.
    return FScriptEnded.wait_for(lock, std::chrono::seconds(10), [&] { return FScriptsDone >= count; });
}

void TFakePacketSender::Run() {
    // OpenSSL writes to the fd without MSG_NOSIGNAL: a client that went away must be an
    // error of this thread's write, not a SIGPIPE that ends the test program.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(context, FCertificate.c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(context, FKey.c_str(), SSL_FILETYPE_PEM);
    while (!FStop.load()) {
        platform::Socket client;
        try {
            // A socket error ends the thread. A result that is not open loops back to check FStop.
            client = FListen.Accept(0);
        } catch (const platform::SocketError&) {
            break;
        }
        if (!client.IsOpen()) continue;
        // Indexes count accepted sockets from 0, including those whose handshake then fails.
        const int index = FConnections++;
        SSL* ssl = SSL_new(context);
        SSL_set_fd(ssl, client.Handle());
        // The script runs only after a completed handshake, yet FScriptsDone grows for every
        // accepted socket, so WaitForScripts also counts clients that refused the certificate.
        if (SSL_accept(ssl) == 1) {
            TSenderSide side(ssl);
            FScript(side, index);
        }
        {
            std::lock_guard guard(FLock);
            ++FScriptsDone;
        }
        FScriptEnded.notify_all();
        SSL_free(ssl);
        // Empties this thread's OpenSSL error queue so a failed handshake leaves nothing behind
        // for the next connection.
        ERR_clear_error();
    }
    SSL_CTX_free(context);
}

TFakePacketSender::TScript Http(THttpSeen& seen, std::function<QByteArray(const std::string&)> answer) {
    // seen is captured by reference and must outlive the sender that runs this script.
    return [&seen, answer](TSenderSide& side, int) {
        const std::string line = side.ReadLine();
        {
            std::lock_guard guard(seen.Lock);
            // Cuts the '\r' left from "\r\n". An empty line stays empty, because size()-1 wraps
            // and substr then takes the rest.
            seen.RequestLines.push_back(line.substr(0, line.size() - 1));
        }
        // Headers end at the blank line, which ReadLine returns as "\r", or at an empty read when
        // the peer closed. A request body is never read.
        for (std::string header = side.ReadLine(); header != "\r" && !header.empty(); header = side.ReadLine()) {
            std::lock_guard guard(seen.Lock);
            seen.Headers.push_back(header.substr(0, header.size() - 1));
        }
        // close_notify follows the answer, so each connection carries one request, matching the
        // Connection: close header that Response writes.
        side.Write(answer(line));
        side.CloseNotify();
    };
}

QByteArray Response(const char* status, const QByteArray& body, const QByteArray& extra) {
    // extra is pasted in as is, so each header in it must end in "\r\n". For body "[]" the length
    // line is "Content-Length: 2".
    return QByteArray("HTTP/1.1 ") + status + "\r\nContent-Type: application/json\r\nConnection: close\r\n" + extra +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// FServer is the last member, so its thread starts after the lock, settings and FSeen it uses
// exist. It is also destroyed first, joining that thread before they go.
TFakeCloudService::TFakeCloudService(uint16_t packetSenderPort)
    : FPacketSenderPort(packetSenderPort), FFiles(SampleFiles()),
      FServer("localhost", Http(FSeen, [this](const std::string& line) { return Answer(line); })) {}

QUrl TFakeCloudService::RegionsUrl() const { return QUrl(RestRoot() + QStringLiteral("/regions")); }
QString TFakeCloudService::RestRoot() const { return QStringLiteral("https://localhost:%1").arg(FServer.Port()); }

// Each setter takes FLock because Answer reads these fields on the sender thread.
void TFakeCloudService::SetRegionsResponse(const QByteArray& response) {
    std::lock_guard guard(FLock);
    FRegionsResponse = response;
}
void TFakeCloudService::SetApplicationsResponse(const QByteArray& response) {
    std::lock_guard guard(FLock);
    FApplicationsResponse = response;
}
void TFakeCloudService::SetFiles(const QJsonArray& files) {
    std::lock_guard guard(FLock);
    FFiles = files;
}
void TFakeCloudService::SetFilesResponse(std::function<QByteArray(const QUrlQuery&)> answer) {
    std::lock_guard guard(FLock);
    FFilesResponse = std::move(answer);
}
std::vector<QUrlQuery> TFakeCloudService::FileQueries() {
    std::lock_guard guard(FLock);
    return FFileQueries;
}
size_t TFakeCloudService::ApplicationRequests() {
    std::lock_guard guard(FLock);
    return FApplicationRequests;
}

QJsonArray TFakeCloudService::SampleFiles(int count) {
    QJsonArray files;
    // For i 3: the timestamp is the fixed base plus 10800 s, appId is orders (odd i), env is test
    // (i divisible by 3), and the expiry falls four days after now. Even i give billing.
    for (int i = 1; i <= count; ++i) {
        QJsonObject item = FileItem(QStringLiteral("file-%1").arg(i).toUtf8().constData(), 1710000000 + 3600 * i);
        item.insert("appId", i % 2 ? "orders" : "billing");
        item.insert("expirationTimestamp", static_cast<qint64>(QDateTime::currentSecsSinceEpoch() + 86400 * (i + 1)));
        QJsonArray labels;
        labels.append(QJsonObject{{"name", "env"}, {"value", i % 3 ? "prod" : "test"}});
        labels.append(QJsonObject{{"name", "team"}, {"value", "core"}});
        item.insert("labels", labels);
        files.append(item);
    }
    return files;
}

QByteArray TFakeCloudService::FilesPage(const QJsonArray& files, const QUrlQuery& query) {
    // A missing or zero size becomes 1, and page is clamped into 1..pages. With 20 files and size
    // 6, pages is 4 and page 4 holds items 18 and 19. Page 9 is clamped to 4.
    const int size = std::max(1, query.queryItemValue("size").toInt());
    const int total = static_cast<int>(files.size());
    const int pages = (total + size - 1) / size;
    const int page = std::clamp(query.queryItemValue("page").toInt(), 1, std::max(pages, 1));
    QJsonArray items;
    for (int i = (page - 1) * size; i < std::min(total, page * size); ++i) items.append(files[i]);
    const QJsonObject body{{"total_page_count", pages}, {"total_item_count", total}, {"page", page}, {"items", items}};
    return Response("200 OK", QJsonDocument(body).toJson(QJsonDocument::Compact));
}

QByteArray TFakeCloudService::Answer(const std::string& requestLine) {
    // "GET /path?query HTTP/1.1"
    const QString target = QString::fromStdString(requestLine).section(QLatin1Char(' '), 1, 1);
    // A path-only target parses as a relative URL, so path() and the query come straight from it.
    const QUrl url(target);
    std::unique_lock guard(FLock);
    if (url.path() == QLatin1String("/regions")) {
        if (!FRegionsResponse.isEmpty()) return FRegionsResponse;
        // One region whose packet sender is the port given at construction and whose REST root
        // points back at this same server.
        const QJsonArray regions{QJsonObject{
            {"name", "eu"},
            {"packet-sender", QJsonObject{{"host", "localhost"}, {"port", FPacketSenderPort}}},
            {"rest-api", QJsonObject{{"root-url", QStringLiteral("https://localhost:%1").arg(FServer.Port())}}}}};
        return Response("200 OK", QJsonDocument(regions).toJson(QJsonDocument::Compact));
    }
    if (url.path() == QLatin1String("/applications")) {
        // Counted even when an override answer is set.
        ++FApplicationRequests;
        if (!FApplicationsResponse.isEmpty()) return FApplicationsResponse;
        return Response("200 OK", R"([{"appId":"orders"},{"appId":"billing"}])");
    }
    if (url.path() == QLatin1String("/virtual-files")) {
        const QUrlQuery query(url);
        // Recorded under the lock before any custom answer runs, so FileQueries already shows it
        // while that answer waits.
        FFileQueries.push_back(query);
        if (!FFilesResponse)
            return FilesPage(FFiles, query);
        // A slow answer may wait for the test, which meanwhile reads what was asked.
        const auto answer = FFilesResponse;
        // The function was copied first, so a SetFilesResponse made while it runs cannot destroy
        // it.
        guard.unlock();
        return answer(query);
    }
    return Response("404 Not Found", R"({"message":"no such resource"})");
}

QByteArray EntryBytes(uint32_t wireType, const QString& title, const QByteArray& data) {
    console::TLogEntry entry;
    entry.SetLogEntryType(wireType);
    entry.SetTitle(title);
    if (!data.isEmpty()) entry.AssignData(data.constData(), static_cast<int32_t>(data.size()));
    QByteArray bytes;
    entry.SaveToBytes(bytes);
    return bytes;
}

// Layout: the bytes 8 and 0, a 32-bit body length, then the body, which is a 32-bit zero, the
// packet count, another 32-bit zero and the packets back to back. Two 10-byte packets give a
// 32-byte body.
QByteArray ChunkBytes(const std::vector<QByteArray>& packets) {
    QByteArray body;
    console::AppendU32(body, 0);
    console::AppendU32(body, static_cast<uint32_t>(packets.size()));
    console::AppendU32(body, 0);
    for (const QByteArray& p : packets) body.append(p);
    QByteArray bytes;
    bytes.append(char(8)).append(char(0));
    console::AppendU32(bytes, static_cast<uint32_t>(body.size()));
    bytes.append(body);
    return bytes;
}

// SampleFiles overwrites appId and expirationTimestamp with its own values.
QJsonObject FileItem(const char* id, int64_t timestamp) {
    QJsonObject item;
    item.insert("id", id);
    item.insert("appId", "app");
    item.insert("timestamp", static_cast<qint64>(timestamp));
    item.insert("expirationTimestamp", 1);
    return item;
}

} // namespace cloud_test
