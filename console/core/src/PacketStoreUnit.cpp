#include "console/PacketStoreUnit.h"

#include <algorithm>

namespace console {

void TPacketManager::Add(std::unique_ptr<TPacket> packet) {
    packet->SetIndex(Count());
    FPackets.push_back(std::move(packet));
    if (FOnAdd)
        FOnAdd(*FPackets.back());
}

void TPacketManager::Insert(int32_t index, std::unique_ptr<TPacket> packet) {
    packet->SetIndex(index);
    TPacket& inserted = *packet;
    FPackets.insert(FPackets.begin() + index, std::move(packet));
    if (FOnAdd)
        FOnAdd(inserted);
}

void TPacketManager::Delete(int32_t index) {
    TPacket& packet = *FPackets.at(static_cast<size_t>(index));
    if (FOnDelete)
        FOnDelete(packet);
    FPackets.erase(FPackets.begin() + index);
}

void TPacketManager::Clear() {
    for (int32_t i = Count() - 1; i >= 0; --i)
        Delete(i);
}

void TPacketManager::ClearPacketType(TPacketType kind) {
    std::vector<TPacket*> list;
    for (const auto& packet : FPackets)
        if (packet->PacketType() == kind)
            list.push_back(packet.get());
    DeleteList(std::move(list));
}

void TPacketManager::DeleteList(std::vector<TPacket*> list) {
    std::sort(list.begin(), list.end(), [](TPacket* a, TPacket* b) { return a->Index() < b->Index(); });
    list.erase(std::unique(list.begin(), list.end()), list.end());
    if (list.size() < kDeleteListCutOver) {
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            Delete((*it)->Index());
        ReIndex(0);
        return;
    }
    std::vector<std::unique_ptr<TPacket>> kept;
    kept.reserve(FPackets.size() - std::min(FPackets.size(), list.size()));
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
    for (size_t i = static_cast<size_t>(std::max(0, start)); i < FPackets.size(); ++i)
        FPackets[i]->SetIndex(static_cast<int32_t>(i));
}

} // namespace console
