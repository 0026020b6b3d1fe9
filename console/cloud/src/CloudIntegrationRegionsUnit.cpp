/*
 * Keeps the named cloud regions and which of them is current; selecting a known name records it
 * and fires the current-region notification.
 */
#include "cloud/CloudIntegrationRegionsUnit.h"

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("CloudIntegrationRegions");

namespace cloud {

QStringList TCloudIntegrationRegions::RegionNames() const {
    VL_METHOD();
    QStringList names;
    for (const auto& [name, region] : FRegions) names << name;
    return names;
}

// A name already present has its region replaced.
void TCloudIntegrationRegions::AddRegion(const QString& name, std::unique_ptr<TCloudIntegrationRegion> region) {
    VL_METHOD();
    FRegions[name] = std::move(region);
}

TCloudIntegrationRegion* TCloudIntegrationRegions::GetRegion(const QString& name) const {
    VL_METHOD();
    const auto it = FRegions.find(name);
    return it == FRegions.end() ? nullptr : it->second.get();
}

void TCloudIntegrationRegions::SelectRegion(const QString& name) {
    VL_METHOD();
    // Unknown names are ignored; selecting the current name again still fires the notification.
    if (!GetRegion(name)) return;
    FCurrentRegionName = name;
    DoOnCurrentRegionChanged();
}

TCloudIntegrationRegion* TCloudIntegrationRegions::GetCurrentRegion() const {
    VL_METHOD();
    // nullptr when nothing is selected or when the selected name is no longer in the set.
    return FCurrentRegionName.isEmpty() ? nullptr : GetRegion(FCurrentRegionName);
}

} // namespace cloud
