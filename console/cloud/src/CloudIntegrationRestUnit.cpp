/*
 * Sends the cloud service's GET requests and turns their answers into regions, App ID lists and
 * pages of virtual files. Get is the common path: it accepts only https addresses, verifies the
 * peer against CloudTrustedCertificates over TLS 1.2 or later, ends stalled transfers after
 * FTransferTimeoutMs and follows redirects only to the same https origin. It hands each result to
 * its callback as status, reason, body and a transport flag. The three requests check for status
 * 200 and JSON of the expected kind before calling done; other outcomes go to their error handler,
 * except transport failures of the applications query.
 */
#include "cloud/CloudIntegrationRestUnit.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QUrlQuery>

#include "cloud/CloudHelpersUnit.h"
#include "cloud/CloudTransportUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("CloudIntegrationRest");

namespace cloud {

namespace {

bool SameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(443) == b.port(443);
}

// Trailing slashes of root are dropped so that the join has exactly one: a root ending in "/api//"
// with "applications" gives ".../api/applications".
QUrl Resource(const QString& root, const QString& resource) {
    QString base = root;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return QUrl(base + QLatin1Char('/') + resource);
}

// The JSON of a 200 answer, when it is JSON of the expected kind.
std::optional<QJsonDocument> ReadAnswer(const QByteArray& body, bool array) {
    QJsonParseError parseError{};
    QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || (array ? !document.isArray() : !document.isObject()))
        return std::nullopt;
    return document;
}

// Property set on a reply that was aborted over a refused redirect, so the finished handler
// doesn't take that cancel for a time-out.
constexpr const char* kRefusedRedirect = "varloRefusedRedirect";

// Both key headers always go out, empty without keys (a null value would drop the header).
QList<QPair<QByteArray, QByteArray>> KeyHeaders(const QString& writeKey, const QString& readKey) {
    const auto value = [](const QString& key) { return key.isEmpty() ? QByteArray("") : key.toUtf8(); };
    return {{"Varlo-Write-Key", value(writeKey)}, {"Varlo-Read-Key", value(readKey)}};
}

} // namespace

// Milliseconds are shown as seconds with up to three significant digits: 30000 gives "... for 30
// s" and 2500 gives "... for 2.5 s".
QString StallText(int timeoutMs) {
    VL_METHOD();
    return FormatWithValues(QStringLiteral("The cloud service sent nothing for %s s"),
                            {QString::number(timeoutMs / 1000.0, 'g', 3)});
}

// page and size always go first. app-id follows only when non-empty and the timestamps only when
// set, then the chip parameters as given and one "order" entry per sort order, so names may
// repeat.
TQueryParameters VirtualFilesParameters(const TVirtualFilesQuery& query) {
    VL_METHOD();
    TQueryParameters parameters{{QStringLiteral("page"), QString::number(query.Page)},
                                {QStringLiteral("size"), QString::number(query.Size)}};
    if (!query.AppId.isEmpty()) parameters.append({QStringLiteral("app-id"), query.AppId});
    if (query.MinTimestamp) parameters.append({QStringLiteral("min-timestamp"), QString::number(*query.MinTimestamp)});
    if (query.MaxTimestamp) parameters.append({QStringLiteral("max-timestamp"), QString::number(*query.MaxTimestamp)});
    parameters.append(query.ChipParameters);
    for (const QString& order : query.Orders) parameters.append({QStringLiteral("order"), order});
    return parameters;
}

// A JSON object body with a string "message" wins over text; any other body, JSON or not, leaves
// text as it is.
QString RestErrorText(const QString& text, const QByteArray& body) {
    VL_METHOD();
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue message = document.object().value(QLatin1String("message"));
    return message.isString() ? message.toString() : text;
}

TCloudIntegrationRestDataModule::TCloudIntegrationRestDataModule() {
    VL_METHOD();
    // Each redirect then waits for the redirected handler in Get to allow it.
    FManager.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

void TCloudIntegrationRestDataModule::Get(
    const QUrl& url, const QByteArray& accept, const QByteArray& acceptCharset,
    const QList<QPair<QByteArray, QByteArray>>& headers,
    std::function<void(int, const QString&, const QByteArray&, bool)> finished) {
    VL_METHOD();
    // A rejected address calls finished at once, before Get returns, with status 0 and the
    // transport flag set.
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        finished(0, QStringLiteral("Only https addresses of the cloud service are used"), {}, true);
        return;
    }
    QNetworkRequest request(url);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    ssl.setProtocol(QSsl::TlsV1_2OrLater);
    ssl.setCaCertificates(CloudTrustedCertificates());
    request.setSslConfiguration(ssl);
    // A service that stops sending ends the request, as the stream does.
    request.setTransferTimeout(FTransferTimeoutMs);
    request.setRawHeader("Accept", accept);
    request.setRawHeader("Accept-Charset", acceptCharset);
    // Caller headers are set after Accept and Accept-Charset, so a caller header of the same name
    // replaces them.
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    QNetworkReply* reply = FManager.get(request);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, url](const QUrl& target) {
        // Keys never follow a redirect to another origin or to plain http.
        if (target.scheme() == QLatin1String("https") && SameOrigin(target, url)) {
            Q_EMIT reply->redirectAllowed();
        } else {
            reply->setProperty(kRefusedRedirect, true);
            reply->abort();
        }
    });
    const int timeoutMs = FTransferTimeoutMs;
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, finished, timeoutMs] {
        // deleteLater lets the rest of this handler still read the reply.
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        // An aborted reply (time-out, refused redirect) is closed: nothing to read.
        const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
        // No HTTP status means no answer arrived: the transport flag is set, and the text is the
        // stall text for a time-out or Qt's error string otherwise.
        if (!status.isValid()) {
            // Qt reports its own transfer time-out as a cancelled operation.
            const bool timedOut = reply->error() == QNetworkReply::TimeoutError ||
                                  (reply->error() == QNetworkReply::OperationCanceledError &&
                                   !reply->property(kRefusedRedirect).toBool());
            finished(0, timedOut ? StallText(timeoutMs) : reply->errorString(), body, true);
            return;
        }
        // Every HTTP answer, 200 or not, reaches finished with its status and reason; the callers
        // judge the status.
        finished(status.toInt(), reason, body, false);
    });
}

void TCloudIntegrationRestDataModule::RequestRegions(const QUrl& regionsUrl, TCloudIntegrationRegions& regions,
                                                     std::function<void()> done, TErrorHandler error) {
    VL_METHOD();
    // The set is emptied before the request, so it stays empty while the answer is awaited and
    // after a failure; regions is held by reference until the answer arrives.
    regions.Clear();
    Get(regionsUrl, "application/json", "utf-8, *;q=0.8", {},
        [&regions, done, error](int status, const QString& reason, const QByteArray& body, bool transport) {
            if (transport || status != 200) {
                // A transport failure reads as "StatusCode: 0, Text: " plus Qt's error text,
                // unless the body carries a message.
                error(RestErrorText(FormatWithValues(QStringLiteral("StatusCode: %s, Text: %s"),
                                                     {QString::number(status), reason}),
                                    body));
                return;
            }
            const std::optional<QJsonDocument> answer = ReadAnswer(body, true);
            if (!answer) {
                error(kUnreadableAnswerText);
                return;
            }
            for (const QJsonValue& element : answer->array()) {
                const QJsonObject region = element.toObject();
                const QJsonValue name = region.value(QLatin1String("name"));
                const QJsonValue host = region.value(QLatin1String("packet-sender")).toObject().value(QLatin1String("host"));
                const QJsonValue port = region.value(QLatin1String("packet-sender")).toObject().value(QLatin1String("port"));
                const QJsonValue root = region.value(QLatin1String("rest-api")).toObject().value(QLatin1String("root-url"));
                // Entries lacking a string name, host or root URL, or a numeric port, are skipped.
                // A repeated name replaces the earlier region, and done runs even when no entry
                // was usable.
                if (!name.isString() || !host.isString() || !port.isDouble() || !root.isString()) continue;
                regions.AddRegion(name.toString(), std::make_unique<TCloudIntegrationRegion>(
                                                       host.toString(), root.toString(), port.toInt()));
            }
            done();
        });
}

void TCloudIntegrationRestDataModule::RequestApplicationIds(const QString& restApiRootUrl, const QString& writeKey,
                                                            const QString& readKey,
                                                            std::function<void(QStringList)> done,
                                                            TErrorHandler error) {
    VL_METHOD();
    Get(Resource(restApiRootUrl, QStringLiteral("applications")), "application/json", "utf-8, *;q=0.8",
        KeyHeaders(writeKey, readKey),
        [done, error](int status, const QString&, const QByteArray& body, bool transport) {
            if (transport)
                return; // not reported
            // Unlike the other two requests, the error text here gives only the status code and
            // not the body's message.
            if (status != 200) {
                error(FormatWithValues(QStringLiteral("REST API error : status code %s"), {QString::number(status)}));
                return;
            }
            const std::optional<QJsonDocument> answer = ReadAnswer(body, true);
            if (!answer) {
                error(kUnreadableAnswerText);
                return;
            }
            QStringList ids;
            for (const QJsonValue& element : answer->array())
                ids << element.toObject().value(QLatin1String("appId")).toString();
            done(ids);
        });
}

void TCloudIntegrationRestDataModule::RequestVirtualFiles(const QString& restApiRootUrl, const QString& writeKey,
                                                          const QString& readKey, const TVirtualFilesQuery& query,
                                                          std::function<void(TVirtualFilesPage)> done,
                                                          TErrorHandler error) {
    VL_METHOD();
    QUrl url = Resource(restApiRootUrl, QStringLiteral("virtual-files"));
    QUrlQuery urlQuery;
    // Names and values are percent-encoded here, before QUrlQuery takes them, so the reserved
    // characters of a chip value go out in %XX form.
    for (const auto& [name, value] : VirtualFilesParameters(query))
        urlQuery.addQueryItem(QString::fromUtf8(QUrl::toPercentEncoding(name)),
                              QString::fromUtf8(QUrl::toPercentEncoding(value)));
    url.setQuery(urlQuery);
    Get(url, "application/json, text/plain; q=0.9, text/html;q=0.8,", "UTF-8, *;q=0.8",
        KeyHeaders(writeKey, readKey),
        [done, error](int status, const QString& reason, const QByteArray& body, bool transport) {
            if (transport || status != 200) {
                error(RestErrorText(FormatWithValues(QStringLiteral("StatusCode: %s, Text: %s"),
                                                     {QString::number(status), reason}),
                                    body));
                return;
            }
            const std::optional<QJsonDocument> answer = ReadAnswer(body, false);
            if (!answer) {
                error(kUnreadableAnswerText);
                return;
            }
            const QJsonObject object = answer->object();
            TVirtualFilesPage page;
            // Missing or non-numeric fields read as 0 and a missing items array as empty; the page
            // is passed on without further checks.
            page.TotalPageCount = object.value(QLatin1String("total_page_count")).toInt();
            page.TotalItemCount = object.value(QLatin1String("total_item_count")).toInt();
            page.Page = object.value(QLatin1String("page")).toInt();
            page.Items = object.value(QLatin1String("items")).toArray();
            done(page);
        });
}

} // namespace cloud
