#include <gtest/gtest.h>

#include <stdlib.h>

#include <QStringList>
#include <mutex>
#include <optional>

#include "CloudTestSupport.h"
#include "cloud/CloudIntegrationRestUnit.h"
#include "cloud/CloudTlsUnit.h"
#include "cloud/CloudTransportUnit.h"

using namespace cloud;
using namespace cloud_test;

namespace {

// SSL_CERT_FILE as a case needs it, restored afterwards.
class TCertFileSetting {
public:
    explicit TCertFileSetting(const std::string* value) {
        if (const char* old = getenv("SSL_CERT_FILE"))
            FOld = old;
        if (value)
            setenv("SSL_CERT_FILE", value->c_str(), 1);
        else
            unsetenv("SSL_CERT_FILE");
    }
    ~TCertFileSetting() {
        if (FOld)
            setenv("SSL_CERT_FILE", FOld->c_str(), 1);
        else
            unsetenv("SSL_CERT_FILE");
    }

private:
    std::optional<std::string> FOld;
};

bool StreamConnects(uint16_t port) {
    try {
        TCloudTlsConnection connection("localhost", port, 5000, 5000);
        return connection.ReadLine() == "banner";
    } catch (const ECloudCertificateError&) {
        return false;
    }
}

bool RestAnswers(uint16_t port) {
    TCloudIntegrationRestDataModule rest;
    TCloudIntegrationRegions regions;
    std::optional<bool> answered;
    rest.RequestRegions(
        QUrl(QStringLiteral("https://localhost:%1/regions").arg(port)), regions, [&] { answered = true; },
        [&](const QString&) { answered = false; });
    EXPECT_TRUE(PumpUntil([&] { return answered.has_value(); }));
    return answered.value_or(false);
}

} // namespace

// The test authority is known only through SSL_CERT_FILE: the stream and the REST client
// both trust what it signed while it is set, and neither once it is not.
TEST(CloudTrust, StreamAndRestFollowTheSameRule) {
    EnsureApplication();
    const std::string authority = TTestPki::Get().Pem("ca");
    const std::string unrelated = TTestPki::Get().Pem("selfsigned");
    const struct {
        const char* Name;
        const std::string* CertFile;
        bool Trusted;
    } cases[] = {{"SSL_CERT_FILE names the authority", &authority, true},
                 {"SSL_CERT_FILE unset", nullptr, false},
                 {"SSL_CERT_FILE names another certificate", &unrelated, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TCertFileSetting setting(c.CertFile);
        TFakePacketSender sender("localhost", [](TSenderSide& side, int) {
            side.Write("banner\r\n");
            while (!side.Read(1).empty()) {
            } // until the client leaves
        });
        THttpSeen seen;
        TFakePacketSender service("localhost",
                                  Http(seen, [](const std::string&) { return Response("200 OK", "[]"); }));
        EXPECT_EQ(StreamConnects(sender.Port()), c.Trusted);
        EXPECT_EQ(RestAnswers(service.Port()), c.Trusted);
        EXPECT_EQ(seen.Count(), c.Trusted ? 1u : 0u);
    }
}

// A service that takes the request and then sends nothing ends it with an error after the
// stall time-out, as the stream does; the time-out is shrunk here.
TEST(CloudRestTimeout, ASilentServiceEndsTheRequest) {
    EnsureApplication();
    THttpSeen seen;
    TFakePacketSender silent("localhost", [&seen](TSenderSide& side, int) {
        {
            std::lock_guard guard(seen.Lock);
            seen.RequestLines.push_back(side.ReadLine());
        }
        while (!side.Read(1).empty()) {
        } // nothing is sent until the client gives up
    });
    TCloudIntegrationRestDataModule rest;
    rest.SetTransferTimeoutMs(300);
    // What Qt warns meanwhile: the aborted reply must not be read.
    static std::mutex lock; // Qt's network thread may warn too
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            std::lock_guard guard(lock);
            warnings << text;
        });
    std::optional<QString> error;
    std::optional<TVirtualFilesPage> page;
    rest.RequestVirtualFiles(
        QStringLiteral("https://localhost:%1").arg(silent.Port()), "W", "R", {},
        [&](TVirtualFilesPage p) { page = p; }, [&](const QString& e) { error = e; });
    const bool ended = PumpUntil([&] { return page || error; });
    qInstallMessageHandler(previous);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(page);
    EXPECT_EQ(error.value_or(""), "StatusCode: 0, Text: The cloud service sent nothing for 0.3 s");
    std::lock_guard guard(lock);
    EXPECT_TRUE(warnings.filter("not open").isEmpty()) << warnings.join('\n').toStdString();
    EXPECT_EQ(seen.Count(), 1u);
    EXPECT_EQ(kCloudStallTimeoutMs, 5000) << "the stream's stall time-out is the default";
}
