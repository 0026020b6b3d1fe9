#include "console/CategoryHistoryUnit.h"

#include "console/ConfigUnit.h"
#include "console/UtilsUnit.h"

namespace console {

TCategoryHistory::TCategoryHistory(TConfigFile& config) : FConfig(config) {
    FConfig.LoadUtf8Strings(kSection, FItems);
}

QString TCategoryHistory::Check(const QString& name) {
    if (name.trimmed().isEmpty())
        return QStringLiteral("The name of a view category cannot be empty.");
    return {};
}

void TCategoryHistory::Accept(const QString& name) {
    TUtils::AddToHistory(FItems, name, kMaximum);
    FConfig.SaveUtf8Strings(kSection, FItems);
}

} // namespace console
