#include "cloud/CloudTransportUnit.h"

#include <QFileInfo>
#include <QSslConfiguration>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("CloudTransport");

namespace cloud {

QString CloudExtraTrustFile() {
    VL_METHOD();
    return qEnvironmentVariable("SSL_CERT_FILE");
}

bool ApplyCloudTrust(SSL_CTX* context) {
    VL_METHOD();
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    if (!store)
        return false;
    // The system's store where OpenSSL was built to find it, whatever the environment says.
    X509_LOOKUP* directory = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir());
    if (!directory)
        return false;
    X509_LOOKUP_add_dir(directory, X509_get_default_cert_dir(), X509_FILETYPE_PEM);
    if (QFileInfo::exists(QString::fromLocal8Bit(X509_get_default_cert_file())))
        X509_STORE_load_file(store, X509_get_default_cert_file());
    const QString extra = CloudExtraTrustFile();
    if (!extra.isEmpty() && QFileInfo(extra).isFile())
        X509_STORE_load_file(store, extra.toLocal8Bit().constData());
    // A file that was not there or not readable leaves only its error behind.
    ERR_clear_error();
    return true;
}

QList<QSslCertificate> CloudTrustedCertificates() {
    VL_METHOD();
    // Reading the system's store takes a while; it does not change while the console runs.
    static const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    QList<QSslCertificate> certificates = system;
    const QString extra = CloudExtraTrustFile();
    if (!extra.isEmpty() && QFileInfo(extra).isFile())
        certificates += QSslCertificate::fromPath(extra);
    return certificates;
}

} // namespace cloud
