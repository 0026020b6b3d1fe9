// The regions of the cloud service: per region name the packet sender's host and
// port and the root address of its REST interface.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

namespace cloud {

class TCloudIntegrationRegion {
public:
    TCloudIntegrationRegion(QString packetSenderHost, QString restApiRootUrl, int32_t packetSenderPort)
        : FPacketSenderHost(std::move(packetSenderHost)), FPacketSenderPort(packetSenderPort),
          FRestApiRootUrl(std::move(restApiRootUrl)) {}
    const QString& PacketSenderHost() const { return FPacketSenderHost; }
    int32_t PacketSenderPort() const { return FPacketSenderPort; }
    const QString& RestApiRootUrl() const { return FRestApiRootUrl; }

private:
    QString FPacketSenderHost;
    int32_t FPacketSenderPort;
    QString FRestApiRootUrl;
};

// Used on the main thread only; the cloud reader refers to the same instance.
class TCloudIntegrationRegions {
public:
    int Size() const { return static_cast<int>(FRegions.size()); }
    QStringList RegionNames() const;
    // A repeated name replaces the earlier region.
    void AddRegion(const QString& name, std::unique_ptr<TCloudIntegrationRegion> region);
    TCloudIntegrationRegion* GetRegion(const QString& name) const;
    void Clear() { FRegions.clear(); }
    // Only a known name becomes current; the event fires also when it already was.
    void SelectRegion(const QString& name);
    TCloudIntegrationRegion* GetCurrentRegion() const;
    const QString& CurrentRegionName() const { return FCurrentRegionName; }
    void SetOnCurrentRegionChanged(std::function<void()> handler) { FOnCurrentRegionChanged = std::move(handler); }
    void DoOnCurrentRegionChanged() {
        if (FOnCurrentRegionChanged) FOnCurrentRegionChanged();
    }

private:
    std::map<QString, std::unique_ptr<TCloudIntegrationRegion>> FRegions;
    QString FCurrentRegionName;
    std::function<void()> FOnCurrentRegionChanged;
};

} // namespace cloud
