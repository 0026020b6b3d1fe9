/*
 * Supports the transfer dialogs with a recent-entries list kept in a config section and validation
 * rules for the selection, export and forward wizards. Each check returns a TWizardCheck whose
 * empty value means the input passes; otherwise it carries the message and a code naming the field
 * at fault, such as wcPort.
 */
#include "console/TransferDialogsUnit.h"

#include <QDir>

#include "console/UtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("TransferDialogs");

namespace console {

// Without a config the list lives only in memory. utf8Hex picks the UTF-8 load and save methods,
// and Accept saves with the same choice.
TRecentList::TRecentList(TConfigFile* config, QString section, bool utf8Hex)
    : FConfig(config), FSection(std::move(section)), FUtf8Hex(utf8Hex) {
    VL_METHOD();
    if (!FConfig)
        return;
    if (FUtf8Hex)
        FConfig->LoadUtf8Strings(FSection, FItems);
    else
        FConfig->LoadStrings(FSection, FItems);
}

// AddToHistory trims the entry, puts it first, drops case-insensitive duplicates and keeps at most
// kMaximum; the whole section is then rewritten on every accept.
void TRecentList::Accept(const QString& entry) {
    VL_METHOD();
    TUtils::AddToHistory(FItems, entry, kMaximum);
    if (!FConfig)
        return;
    if (FUtf8Hex)
        FConfig->SaveUtf8Strings(FSection, FItems);
    else
        FConfig->SaveStrings(FSection, FItems);
}

TWizardCheck CheckSelection(const TPacketListChoice& choice, const QString& verb) {
    VL_METHOD();
    if (choice.HasDetail())
        return {};
    return {QStringLiteral("You need to select at least one detail type to %1.").arg(verb), wcSelection};
}

// Which optional rows the export page shows per format: ftCsv gives true for the second and third,
// ftHtml only for the first.
TExportRows TExportWizardRules::Rows(int format) {
    VL_METHOD();
    return {format == ftHtml, format == ftXml || format == ftCsv, format == ftCsv};
}

QString TExportWizardRules::Filter(int format) {
    VL_METHOD();
    return format == ftXml ? QStringLiteral("XML Files (*.xml);;All Files (*)")
                           : QStringLiteral("CSV Files (*.txt);;All Files (*)");
}

// The range check relies on ftHtml to ftCsv being one contiguous run of values. Validating an HTML
// export creates the trimmed directory, and a failure to create it fails the check. Other formats
// only need a non-blank file name.
TWizardCheck TExportWizardRules::CheckExport(int format, const QString& fileName, const QString& directory) {
    VL_METHOD();
    if (format < ftHtml || format > ftCsv)
        return {QStringLiteral("You need to select an export format."), wcFormat};
    if (format == ftHtml) {
        const QString folder = directory.trimmed();
        if (folder.isEmpty())
            return {QStringLiteral("You need to enter a directory for the resulting HTML file and images."),
                    wcDirectory};
        if (!QDir().mkpath(folder))
            return {QStringLiteral("Cannot create the directory %1.").arg(folder), wcDirectory};
        return {};
    }
    if (fileName.trimmed().isEmpty())
        return {QStringLiteral("You need to enter a filename."), wcFileName};
    return {};
}

// The port is parsed as a 64-bit number after trimming, so a huge value fails the range test
// rather than wrapping; 0, 70000 and 80x are all rejected.
TWizardCheck TForwardWizardRules::CheckForward(const QString& hostName, const QString& port) {
    VL_METHOD();
    if (hostName.trimmed().isEmpty())
        return {QStringLiteral("You need to enter the hostname of the receiving Console."), wcHostName};
    const QString text = port.trimmed();
    if (text.isEmpty())
        return {QStringLiteral("You need to enter the TCP port of the receiving Console."), wcPort};
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok);
    if (!ok || number < 1 || number > 65535)
        return {QStringLiteral("The TCP port must be in range 1-65535."), wcPort};
    return {};
}

} // namespace console
