// The products' help: one web page per help context (there is no help file viewer here),
// and the documents shipped with a program (its licence).
//
// Contract: HelpUrl is the help page with "?context=N" for a context above 0. ShowHelp opens
// it through the desktop, or through the opener a test installed, and answers whether that
// worked; OpenDocument does the same for a local file. The builder uses this directly; the
// console's TUiUtils::HelpUrl and ShowHelp forward here, and its SetUrlOpener installs the
// help opener too.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace inhouse {

inline const QString kOstrelHelpUrl = QStringLiteral("https://maltrey.example/varlo/help/");

QUrl HelpUrl(int context);
bool ShowHelp(int context);
bool OpenDocument(const QString& fileName);

using THelpOpener = std::function<bool(const QUrl& url)>;
// Empty restores the desktop's (QDesktopServices::openUrl).
void SetHelpOpener(THelpOpener opener);

} // namespace inhouse
