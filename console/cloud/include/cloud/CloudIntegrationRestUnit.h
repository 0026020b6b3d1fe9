// The REST queries of the cloud browser: the regions document, the applications list
// and pages of virtual files. Asynchronous; callbacks run on the creating thread.
//
// Keys travel only over https and only to the configured service: a request whose
// address is not https is refused, and a redirect is followed only to the same origin
// over https. The peer is verified by the cloud browser's trust rule (TLS 1.2 or newer),
// and a request whose answer moves no byte for the stall time-out fails
// (CloudTransportUnit.h).
#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "cloud/CloudIntegrationRegionsUnit.h"
#include "cloud/CloudTransportUnit.h"

namespace cloud {

using TQueryParameters = QList<QPair<QString, QString>>;

// What a virtual-files page is asked with, in the order the parameters go out.
struct TVirtualFilesQuery {
    int32_t Page = 1;
    int32_t Size = 15;
    QString AppId;                       // empty: "All app IDs"
    std::optional<int64_t> MinTimestamp; // Unix seconds
    std::optional<int64_t> MaxTimestamp;
    TQueryParameters ChipParameters;     // one per filter chip, in chip order
    QStringList Orders;                  // "ASC" / "DESC", in header order
};
TQueryParameters VirtualFilesParameters(const TVirtualFilesQuery& query);

// The text of a failed answer: the body's JSON "message" when it has one, else the
// given text.
QString RestErrorText(const QString& text, const QByteArray& body);

// The error of a request that got no byte for timeoutMs.
QString StallText(int timeoutMs);

// The error of a 200 answer that is not JSON of the kind the request expects.
inline const QString kUnreadableAnswerText = QStringLiteral("The answer of the cloud service could not be read.");

struct TVirtualFilesPage {
    int32_t TotalPageCount = 0, TotalItemCount = 0, Page = 0;
    QJsonArray Items;
};

class TCloudIntegrationRestDataModule {
public:
    using TErrorHandler = std::function<void(const QString&)>;

    TCloudIntegrationRestDataModule();

    // 200: the regions (all four fields required per element) are added to regions.
    void RequestRegions(const QUrl& regionsUrl, TCloudIntegrationRegions& regions, std::function<void()> done,
                        TErrorHandler error);
    void RequestApplicationIds(const QString& restApiRootUrl, const QString& writeKey, const QString& readKey,
                               std::function<void(QStringList)> done, TErrorHandler error);
    void RequestVirtualFiles(const QString& restApiRootUrl, const QString& writeKey, const QString& readKey,
                             const TVirtualFilesQuery& query, std::function<void(TVirtualFilesPage)> done,
                             TErrorHandler error);

    QNetworkAccessManager& Manager() { return FManager; }
    // Tests shrink the stall time-out.
    void SetTransferTimeoutMs(int value) { FTransferTimeoutMs = value; }

private:
    // Refused (error called, nothing sent) unless url is https.
    void Get(const QUrl& url, const QByteArray& accept, const QByteArray& acceptCharset,
             const QList<QPair<QByteArray, QByteArray>>& headers,
             std::function<void(int status, const QString& reason, const QByteArray& body, bool transport)> finished);

    QNetworkAccessManager FManager;
    int FTransferTimeoutMs = kCloudStallTimeoutMs;
};

} // namespace cloud
