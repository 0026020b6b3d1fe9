#include "inhouse/OstrelHelpUnit.h"

#include <QUrl>

#include "inhouse/OstrelProcessUnit.h"

namespace inhouse {

namespace {

THelpOpener& Opener() {
    static THelpOpener opener;
    return opener;
}

} // namespace

QUrl HelpUrl(int context) {
    QUrl url(kOstrelHelpUrl);
    if (context > 0)
        url.setQuery(QStringLiteral("context=%1").arg(context));
    return url;
}

bool ShowHelp(int context) {
    const QUrl url = HelpUrl(context);
    return Opener() ? Opener()(url) : OpenUrlWithDesktop(url);
}

bool OpenDocument(const QString& fileName) {
    const QUrl url = QUrl::fromLocalFile(fileName);
    return Opener() ? Opener()(url) : OpenUrlWithDesktop(url);
}

void SetHelpOpener(THelpOpener opener) {
    Opener() = std::move(opener);
}

} // namespace inhouse
