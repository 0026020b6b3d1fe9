#include "cloud/CloudIntegrationRegionsUnit.h"

namespace cloud {

QStringList TCloudIntegrationRegions::RegionNames() const {
    QStringList names;
    for (const auto& [name, region] : FRegions) names << name;
    return names;
}

void TCloudIntegrationRegions::AddRegion(const QString& name, std::unique_ptr<TCloudIntegrationRegion> region) {
    FRegions[name] = std::move(region);
}

TCloudIntegrationRegion* TCloudIntegrationRegions::GetRegion(const QString& name) const {
    const auto it = FRegions.find(name);
    return it == FRegions.end() ? nullptr : it->second.get();
}

void TCloudIntegrationRegions::SelectRegion(const QString& name) {
    if (!GetRegion(name)) return;
    FCurrentRegionName = name;
    DoOnCurrentRegionChanged();
}

TCloudIntegrationRegion* TCloudIntegrationRegions::GetCurrentRegion() const {
    return FCurrentRegionName.isEmpty() ? nullptr : GetRegion(FCurrentRegionName);
}

} // namespace cloud
