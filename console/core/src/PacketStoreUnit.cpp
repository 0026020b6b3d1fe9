#include "console/PacketStoreUnit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "console/LogEntryUnit.h"
#include "console/ProcessFlowUnit.h"
#include "console/WatchesUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("PacketStore");

namespace console {

void TPacketManager::Add(std::unique_ptr<TPacket> packet) {
    packet->SetIndex(Count());
    FPackets.push_back(std::move(packet));
    if (FOnAdd)
        FOnAdd(*FPackets.back());
}

void TPacketManager::Insert(int32_t index, std::unique_ptr<TPacket> packet) {
    VL_METHOD();
    packet->SetIndex(index);
    TPacket& inserted = *packet;
    FPackets.insert(FPackets.begin() + index, std::move(packet));
    if (FOnAdd)
        FOnAdd(inserted);
}

void TPacketManager::Delete(int32_t index) {
    VL_METHOD();
    TPacket& packet = *FPackets.at(static_cast<size_t>(index));
    if (FOnDelete)
        FOnDelete(packet);
    FPackets.erase(FPackets.begin() + index);
}

void TPacketManager::Clear() {
    VL_METHOD();
    for (int32_t i = Count() - 1; i >= 0; --i)
        Delete(i);
}

void TPacketManager::ClearPacketType(TPacketType kind) {
    VL_METHOD();
    std::vector<TPacket*> list;
    for (const auto& packet : FPackets)
        if (packet->PacketType() == kind)
            list.push_back(packet.get());
    DeleteList(std::move(list));
}

void TPacketManager::DeleteList(std::vector<TPacket*> list) {
    VL_METHOD();
    std::sort(list.begin(), list.end(), [](TPacket* a, TPacket* b) { return a->Index() < b->Index(); });
    list.erase(std::unique(list.begin(), list.end()), list.end());
    if (list.size() < kDeleteListCutOver) {
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            Delete((*it)->Index());
        ReIndex(0);
        return;
    }
    std::deque<std::unique_ptr<TPacket>> kept;
    size_t cursor = 0;
    for (auto& packet : FPackets) {
        if (cursor < list.size() && packet.get() == list[cursor]) {
            ++cursor;
            if (FOnDelete)
                FOnDelete(*packet);
            packet.reset();
            continue;
        }
        packet->SetIndex(static_cast<int32_t>(kept.size()));
        kept.push_back(std::move(packet));
    }
    FPackets = std::move(kept);
}

void TPacketManager::ReIndex(int32_t start) {
    VL_METHOD();
    for (size_t i = static_cast<size_t>(std::max(0, start)); i < FPackets.size(); ++i)
        FPackets[i]->SetIndex(static_cast<int32_t>(i));
}

namespace {

double TimestampOf(const TPacket& packet) {
    VL_METHOD();
    switch (packet.PacketType()) {
    case ptLogEntry: return static_cast<const TLogEntry&>(packet).Time();
    case ptWatch: return static_cast<const TWatch&>(packet).Timestamp();
    case ptProcessFlow: return static_cast<const TProcessFlowEntry&>(packet).Time();
    default: return 0;
    }
}

} // namespace

void TPacketManager::Sort() {
    VL_METHOD();
    // The key: the time in whole nanoseconds (so times that close compare equal), and for
    // a packet without a time the key of the packet before it. Sorting pairs of (key,
    // position) is a stable sort on that key.
    constexpr double kNanosecondsPerDay = 86400.0 * 1e9;
    constexpr double kLimit = static_cast<double>(std::numeric_limits<int64_t>::max() / 2);
    std::vector<std::pair<int64_t, uint32_t>> keys(FPackets.size());
    int64_t previous = std::numeric_limits<int64_t>::min();
    // Packets live apart on the heap: fetching ahead hides most of the misses.
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < FPackets.size(); ++i) {
        if (i + kAhead < FPackets.size())
            __builtin_prefetch(FPackets[i + kAhead].get());
        const double time = TimestampOf(*FPackets[i]);
        if (std::isfinite(time) && std::fabs(time) > 0.1) {
            const double scaled = std::round(time * kNanosecondsPerDay);
            previous = static_cast<int64_t>(std::clamp(scaled, -kLimit, kLimit));
        }
        keys[i] = {previous, static_cast<uint32_t>(i)};
    }
    std::sort(keys.begin(), keys.end());
    std::deque<std::unique_ptr<TPacket>> sorted;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i + kAhead < keys.size())
            __builtin_prefetch(FPackets[keys[i + kAhead].second].get(), 1);
        sorted.push_back(std::move(FPackets[keys[i].second]));
        sorted.back()->SetIndex(static_cast<int32_t>(i));
    }
    FPackets = std::move(sorted);
}

} // namespace console
