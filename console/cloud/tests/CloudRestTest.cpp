/*
 * Tests TCloudIntegrationRestDataModule, the HTTPS client for the regions list, the application
 * ids and pages of virtual files, against fake services that answer HTTP over TLS. Http records
 * each request line and header in THttpSeen and answers with the bytes built by Response. The
 * fixture prepares the test certificates, and Root builds the https base URL for a port. Requests
 * are asynchronous with success and error callbacks, so each test pumps the event loop until one
 * of them fires. The cases cover the query string order and encoding, key headers, error texts,
 * unreadable answers, redirects and certificate checks.
 */
#include <gtest/gtest.h>

#include <QSslCertificate>
#include <QSslConfiguration>

#include "CloudTestSupport.h"
#include "cloud/CloudIntegrationRestUnit.h"

using namespace cloud;
using namespace cloud_test;

namespace {

struct TRestFixture : ::testing::Test {
    void SetUp() override {
        EnsureApplication();
        TTestPki::Get(); // trusted through SSL_CERT_FILE
    }
    QString Root(uint16_t port, const char* host = "localhost") { return QStringLiteral("https://%1:%2").arg(host).arg(port); }
    TCloudIntegrationRestDataModule rest;
    // Set by the error callbacks and reset before each new request, so a stale error cannot end
    // the next wait.
    std::optional<QString> error;
};

} // namespace

// The expected order is fixed: page, size, app-id, max-timestamp, then the chip parameters as
// given, then one "order" pair per entry.
TEST(CloudRestQuery, ParametersGoOutInTheirOrder) {
    TVirtualFilesQuery query;
    query.Page = 2;
    query.Size = 8;
    query.AppId = "app1";
    query.MaxTimestamp = 1710021600;
    query.ChipParameters = {{"env", "prod"}, {"id", "f1"}};
    query.Orders = {"DESC", "ASC"};
    const TQueryParameters expected{{"page", "2"},   {"size", "8"},  {"app-id", "app1"},  {"max-timestamp", "1710021600"},
                                    {"env", "prod"}, {"id", "f1"},   {"order", "DESC"},   {"order", "ASC"}};
    EXPECT_EQ(VirtualFilesParameters(query), expected);
    // A default query sends only page 1 and size 15; the unset app id and timestamp are left out.
    EXPECT_EQ(VirtualFilesParameters(TVirtualFilesQuery{}), (TQueryParameters{{"page", "1"}, {"size", "15"}}));
}

TEST_F(TRestFixture, AVirtualFilesPageWithKeysAndEncodedParameters) {
    THttpSeen seen;
    TFakePacketSender service("localhost", Http(seen, [](const std::string&) {
        return Response("200 OK", R"({"total_page_count":3,"total_item_count":17,"page":2,"items":[{"id":"a"}]})");
    }));
    TVirtualFilesQuery query;
    query.Page = 2;
    query.Size = 8;
    // Both name and value carry characters that must be percent-encoded.
    query.ChipParameters = {{"a&b", "c=d e"}};
    std::optional<TVirtualFilesPage> page;
    // The root ends in a slash, yet the request line shows a single slash before virtual-files.
    rest.RequestVirtualFiles(Root(service.Port()) + "/api/", "W", "R", query,
                             [&](TVirtualFilesPage p) { page = p; }, [&](const QString& e) { error = e; });
    ASSERT_TRUE(PumpUntil([&] { return page || error; }));
    ASSERT_TRUE(page) << error->toStdString();
    EXPECT_EQ(page->TotalPageCount, 3);
    EXPECT_EQ(page->TotalItemCount, 17);
    EXPECT_EQ(page->Page, 2);
    EXPECT_EQ(page->Items.size(), 1);
    // '&' becomes %26, '=' becomes %3D and a space becomes %20 rather than '+'.
    EXPECT_EQ(seen.RequestLines[0], "GET /api/virtual-files?page=2&size=8&a%26b=c%3Dd%20e HTTP/1.1");
    const auto has = [&](const char* header) {
        return std::find(seen.Headers.begin(), seen.Headers.end(), header) != seen.Headers.end();
    };
    EXPECT_TRUE(has("Varlo-Write-Key: W"));
    EXPECT_TRUE(has("Varlo-Read-Key: R"));
    // The Accept header must match exactly, including its trailing comma.
    EXPECT_TRUE(has("Accept: application/json, text/plain; q=0.9, text/html;q=0.8,"));
}

TEST_F(TRestFixture, FailedAnswersGiveTheStatusOrTheServicesMessage) {
    struct Case {
        const char* status;
        QByteArray body;
        const char* text;
    } cases[] = {
        {"503 Service Unavailable", "", "StatusCode: 503, Text: Service Unavailable"},
        {"503 Service Unavailable", "<html>down</html>", "StatusCode: 503, Text: Service Unavailable"},
        {"401 Unauthorized", R"({"message":"The read key is not valid"})", "The read key is not valid"},
    };
    for (const Case& c : cases) {
        THttpSeen seen;
        const QByteArray response = Response(c.status, c.body);
        TFakePacketSender service("localhost", Http(seen, [response](const std::string&) { return response; }));
        error.reset();
        TCloudIntegrationRegions regions;
        // A preloaded region shows whether the set is emptied on failure.
        regions.AddRegion("old", std::make_unique<TCloudIntegrationRegion>("h", "r", 1));
        rest.RequestRegions(QUrl(Root(service.Port()) + "/regions"), regions, [] {},
                            [&](const QString& e) { error = e; });
        ASSERT_TRUE(PumpUntil([&] { return error.has_value(); }));
        EXPECT_EQ(*error, c.text);
        // Even on failure the preloaded region is gone.
        EXPECT_EQ(regions.Size(), 0) << "the set is cleared when asked";
    }
    THttpSeen seen;
    TFakePacketSender service("localhost", Http(seen, [](const std::string&) { return Response("500 Oops", ""); }));
    error.reset();
    rest.RequestApplicationIds(Root(service.Port()), "W", "R", [](QStringList) {}, [&](const QString& e) { error = e; });
    ASSERT_TRUE(PumpUntil([&] { return error.has_value(); }));
    // The application-id query reports only the status code, not the reason phrase.
    EXPECT_EQ(*error, "REST API error : status code 500");
}

// A 200 answer that is not the JSON asked for is an error, never an empty answer.
TEST_F(TRestFixture, AnUnreadableAnswerIsReportedAsSuch) {
    // In turn an HTML page, truncated JSON, an empty body and a bare number, each under 200 OK.
    for (const QByteArray& body : {QByteArray("<html>maintenance</html>"), QByteArray(R"({"items":[)"),
                                   QByteArray(""), QByteArray("42")}) {
        SCOPED_TRACE(body.toStdString());
        THttpSeen seen;
        const QByteArray response = Response("200 OK", body);
        TFakePacketSender service("localhost", Http(seen, [response](const std::string&) { return response; }));
        error.reset();
        TCloudIntegrationRegions regions;
        bool regionsDone = false;
        rest.RequestRegions(QUrl(Root(service.Port()) + "/regions"), regions, [&] { regionsDone = true; },
                            [&](const QString& e) { error = e; });
        // Either callback ends the wait. Only the error callback with kUnreadableAnswerText
        // passes, so an empty success would fail.
        ASSERT_TRUE(PumpUntil([&] { return regionsDone || error.has_value(); }));
        EXPECT_EQ(error.value_or("<none>"), kUnreadableAnswerText);

        error.reset();
        std::optional<TVirtualFilesPage> page;
        // The same service answers all three queries with the same body.
        rest.RequestVirtualFiles(Root(service.Port()), "W", "R", {}, [&](TVirtualFilesPage p) { page = p; },
                                 [&](const QString& e) { error = e; });
        ASSERT_TRUE(PumpUntil([&] { return page || error.has_value(); }));
        EXPECT_FALSE(page);
        EXPECT_EQ(error.value_or("<none>"), kUnreadableAnswerText);

        error.reset();
        std::optional<QStringList> ids;
        rest.RequestApplicationIds(Root(service.Port()), "W", "R", [&](QStringList list) { ids = list; },
                                   [&](const QString& e) { error = e; });
        ASSERT_TRUE(PumpUntil([&] { return ids || error.has_value(); }));
        EXPECT_EQ(error.value_or("<none>"), kUnreadableAnswerText);
    }
}

TEST_F(TRestFixture, RegionsAndApplications) {
    THttpSeen seen;
    TFakePacketSender service("localhost", Http(seen, [](const std::string& line) {
        if (line.find("/applications") != std::string::npos)
            return Response("200 OK", R"([{"appId":"one"},{"appId":"two"}])");
        // The "broken" entry has no port and no rest-api object, so only "eu" is added.
        return Response("200 OK", R"([{"name":"eu","packet-sender":{"host":"p.eu","port":4338},"rest-api":{"root-url":"https://r.eu"}},
                                       {"name":"broken","packet-sender":{"host":"p"}}])");
    }));
    TCloudIntegrationRegions regions;
    bool done = false;
    rest.RequestRegions(QUrl(Root(service.Port()) + "/regions"), regions, [&] { done = true; },
                        [&](const QString& e) { error = e; });
    ASSERT_TRUE(PumpUntil([&] { return done || error; }));
    ASSERT_EQ(regions.Size(), 1);
    EXPECT_EQ(regions.GetRegion("eu")->PacketSenderPort(), 4338);
    EXPECT_EQ(regions.GetRegion("eu")->RestApiRootUrl(), "https://r.eu");
    // Key headers are counted by prefix, and the regions request must carry none.
    EXPECT_EQ(std::count_if(seen.Headers.begin(), seen.Headers.end(),
                            [](const std::string& h) { return h.rfind("Varlo-", 0) == 0; }),
              0) << "no keys with the regions document";
    QStringList ids;
    rest.RequestApplicationIds(Root(service.Port()), "W", "R", [&](QStringList list) { ids = list; },
                               [&](const QString& e) { error = e; });
    ASSERT_TRUE(PumpUntil([&] { return !ids.isEmpty() || error; }));
    EXPECT_EQ(ids, (QStringList{"one", "two"}));
}

TEST_F(TRestFixture, KeysGoOnlyOverHttpsToTheServiceAndItsOwnRedirects) {
    THttpSeen seen;
    // Atomic because the script reads it on the service's side while the test stores it after
    // construction.
    std::atomic<uint16_t> port{0};
    TFakePacketSender service("localhost", Http(seen, [&port](const std::string& line) {
        if (line.find("/same") != std::string::npos)
            return Response("302 Found", "", "Location: https://localhost:" + QByteArray::number(port.load()) + "/after/\r\n");
        if (line.find("/elsewhere") != std::string::npos)
            return Response("302 Found", "", "Location: https://127.0.0.1:" + QByteArray::number(port.load()) + "/x/\r\n");
        if (line.find("/plain") != std::string::npos)
            return Response("302 Found", "", "Location: http://localhost:" + QByteArray::number(port.load()) + "/x/\r\n");
        return Response("200 OK", R"({"total_page_count":1,"total_item_count":1,"page":1,"items":[]})");
    }));
    // The port is known only once the service runs; the Location headers are built from it.
    port = service.Port();
    struct Case {
        QString root;
        bool ok;
        size_t requests;
    } cases[] = {
        {"http://localhost:" + QString::number(port) + "/api", false, 0},
        {Root(port) + "/same", true, 2},
        {Root(port) + "/elsewhere", false, 1},
        {Root(port) + "/plain", false, 1},
    };
    size_t before = 0;
    for (const Case& c : cases) {
        error.reset();
        std::optional<TVirtualFilesPage> page;
        rest.RequestVirtualFiles(c.root, "W", "SECRET", {}, [&](TVirtualFilesPage p) { page = p; },
                                 [&](const QString& e) { error = e; });
        ASSERT_TRUE(PumpUntil([&] { return page || error; })) << c.root.toStdString();
        EXPECT_EQ(page.has_value(), c.ok) << c.root.toStdString();
        // Counts only this case's requests, by difference from the running total.
        EXPECT_EQ(seen.Count() - before, c.requests) << c.root.toStdString();
        before = seen.Count();
    }
    // 0 + 2 + 1 + 1 = 4 requests; the second line is the followed redirect.
    ASSERT_EQ(seen.RequestLines.size(), 4u);
    EXPECT_EQ(seen.RequestLines[1], "GET /after/ HTTP/1.1");
}

TEST_F(TRestFixture, AnUnprovenServiceIsRefused) {
    THttpSeen seen;
    TFakePacketSender service("selfsigned", Http(seen, [](const std::string&) { return Response("200 OK", "[]"); }));
    bool done = false;
    TCloudIntegrationRegions regions;
    rest.RequestRegions(QUrl(Root(service.Port()) + "/regions"), regions, [&] { done = true; },
                        [&](const QString& e) { error = e; });
    ASSERT_TRUE(PumpUntil([&] { return done || error; }));
    EXPECT_FALSE(done);
    // The TLS handshake fails, so no request line is ever seen.
    EXPECT_EQ(seen.Count(), 0u);
}

// Without keys the service still gets both key headers, empty, on both keyed queries.
TEST_F(TRestFixture, WithoutKeysBothKeyHeadersGoOutEmpty) {
    THttpSeen seen;
    TFakePacketSender service(
        "localhost", Http(seen, [](const std::string& line) {
            if (line.find("/applications") != std::string::npos)
                return Response("200 OK", "[]");
            return Response("200 OK", R"({"total_page_count":0,"total_item_count":0,"page":0,"items":[]})");
        }));
    // Both keyed queries in one table, each signalling completion through done.
    const std::function<void(std::function<void()>)> queries[] = {
        [&](std::function<void()> done) {
            rest.RequestApplicationIds(
                Root(service.Port()), QString(), QString(), [done](QStringList) { done(); },
                [&](const QString& e) { error = e; });
        },
        [&](std::function<void()> done) {
            rest.RequestVirtualFiles(
                Root(service.Port()), QString(), "", {}, [done](TVirtualFilesPage) { done(); },
                [&](const QString& e) { error = e; });
        },
    };
    for (const auto& query : queries) {
        {
            std::lock_guard guard(seen.Lock);
            // Cleared per query, so the check sees only one request's headers.
            seen.Headers.clear();
        }
        bool done = false;
        query([&] { done = true; });
        ASSERT_TRUE(PumpUntil([&] { return done || error; }));
        ASSERT_FALSE(error) << error->toStdString();
        std::vector<std::string> keys;
        for (const std::string& header : seen.Headers)
            if (header.rfind("Varlo-", 0) == 0)
                keys.push_back(header.substr(0, header.find_last_not_of(' ') + 1));
        EXPECT_EQ(keys, (std::vector<std::string>{"Varlo-Write-Key:", "Varlo-Read-Key:"}));
    }
}
