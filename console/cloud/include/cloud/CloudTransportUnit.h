// What the cloud browser's two ways to the service share: the live packet stream (OpenSSL)
// and the REST queries (Qt's network access) trust the same certificates and give up on
// a peer that stays silent after the same time.
//
// The trust rule: the system's certificate store, plus the certificates of the file that
// SSL_CERT_FILE names when it is set (a missing or unreadable file adds nothing).
// SSL_CERT_DIR is not read by either.
#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>

typedef struct ssl_ctx_st SSL_CTX;

namespace cloud {

// A read, a write or an answer that moves no byte for this long fails.
inline constexpr int kCloudStallTimeoutMs = 5000;

// The file SSL_CERT_FILE names; empty when it is unset.
QString CloudExtraTrustFile();

// The stream's context gets the trust rule's certificates; false when the context can't
// take them.
bool ApplyCloudTrust(SSL_CTX* context);

// The REST client's certificate list under the same rule.
QList<QSslCertificate> CloudTrustedCertificates();

} // namespace cloud
