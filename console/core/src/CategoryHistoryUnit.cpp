/*
 * Keeps the recently used category names in a config section stored as UTF-8 strings. Check
 * rejects blank names. Accept moves a name into the history, keeps at most kMaximum entries, and
 * saves the list at once.
 */
#include "console/CategoryHistoryUnit.h"

#include "console/ConfigUnit.h"
#include "console/UtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("CategoryHistory");

namespace console {

TCategoryHistory::TCategoryHistory(TConfigFile& config) : FConfig(config) {
    VL_METHOD();
    FConfig.LoadUtf8Strings(kSection, FItems);
}

QString TCategoryHistory::Check(const QString& name) {
    VL_METHOD();
    if (name.trimmed().isEmpty())
        return QStringLiteral("The name of a view category cannot be empty.");
    // An empty result means the name is accepted.
    return {};
}

void TCategoryHistory::Accept(const QString& name) {
    VL_METHOD();
    TUtils::AddToHistory(FItems, name, kMaximum);
    FConfig.SaveUtf8Strings(kSection, FItems);
}

} // namespace console
