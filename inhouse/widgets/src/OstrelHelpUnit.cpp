/*
 * Turns a help context into a URL on kOstrelHelpUrl and opens it, or a local file, through one
 * process-wide opener that SetHelpOpener replaces; while that opener tests false, URLs go to
 * OpenUrlWithDesktop instead.
 */
#include "inhouse/OstrelHelpUnit.h"

#include <QUrl>

#include "inhouse/OstrelProcessUnit.h"

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Help");

namespace inhouse {

namespace {

THelpOpener& Opener() {
    static THelpOpener opener;
    return opener;
}

} // namespace

QUrl HelpUrl(int context) {
    VL_METHOD();
    // A context of 0 or below leaves the base URL bare; 42 appends the query context=42.
    QUrl url(kOstrelHelpUrl);
    if (context > 0)
        url.setQuery(QStringLiteral("context=%1").arg(context));
    return url;
}

bool ShowHelp(int context) {
    VL_METHOD();
    const QUrl url = HelpUrl(context);
    return Opener() ? Opener()(url) : OpenUrlWithDesktop(url);
}

bool OpenDocument(const QString& fileName) {
    VL_METHOD();
    const QUrl url = QUrl::fromLocalFile(fileName);
    return Opener() ? Opener()(url) : OpenUrlWithDesktop(url);
}

void SetHelpOpener(THelpOpener opener) {
    VL_METHOD();
    Opener() = std::move(opener);
}

} // namespace inhouse
