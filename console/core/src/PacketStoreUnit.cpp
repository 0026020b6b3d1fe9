#include "console/PacketStoreUnit.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "console/LogEntryUnit.h"
#include "console/ProcessFlowUnit.h"
#include "console/WatchesUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("PacketStore");

namespace console {

size_t TPacketManager::Checked(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= FPackets.size())
        throw std::out_of_range("TPacketManager: index out of range");
    return static_cast<size_t>(index);
}

void TPacketManager::Add(std::unique_ptr<TPacket> packet) {
    packet->SetIndex(Count());
    FPackets.push_back(packet.get());
    TPacket& added = *packet.release();
    if (FOnAdd)
        FOnAdd(added);
}

void TPacketManager::Insert(int32_t index, std::unique_ptr<TPacket> packet) {
    VL_METHOD();
    if (index < 0 || index > Count())
        throw std::out_of_range("TPacketManager: index out of range");
    packet->SetIndex(index);
    FPackets.push_back(nullptr);
    for (size_t i = FPackets.size() - 1; i > static_cast<size_t>(index); --i)
        FPackets[i] = FPackets[i - 1];
    TPacket& inserted = *packet.release();
    FPackets[static_cast<size_t>(index)] = &inserted;
    if (FOnAdd)
        FOnAdd(inserted);
}

void TPacketManager::Delete(int32_t index) {
    TPacket* packet = FPackets[Checked(index)];
    if (FOnDelete)
        FOnDelete(*packet);
    for (size_t i = static_cast<size_t>(index) + 1; i < FPackets.size(); ++i)
        FPackets[i - 1] = FPackets[i];
    FPackets.pop_back();
    delete packet;
}

void TPacketManager::Clear() {
    VL_METHOD();
    for (int32_t i = Count() - 1; i >= 0; --i)
        Delete(i);
    FPackets.clear();
}

void TPacketManager::ClearPacketType(TPacketType kind) {
    VL_METHOD();
    std::vector<TPacket*> list;
    for (size_t i = 0; i < FPackets.size(); ++i)
        if (FPackets[i]->PacketType() == kind)
            list.push_back(FPackets[i]);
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
    // Kept packets move to the front in place; the deleted ones go as they are passed.
    size_t kept = 0;
    size_t cursor = 0;
    for (size_t i = 0; i < FPackets.size(); ++i) {
        TPacket* packet = FPackets[i];
        if (cursor < list.size() && packet == list[cursor]) {
            ++cursor;
            if (FOnDelete)
                FOnDelete(*packet);
            // Out of the store before it is freed, as Delete does.
            FPackets[i] = nullptr;
            delete packet;
            continue;
        }
        packet->SetIndex(static_cast<int32_t>(kept));
        FPackets[kept++] = packet;
    }
    while (FPackets.size() > kept)
        FPackets.pop_back();
}

void TPacketManager::ReIndex(int32_t start) {
    for (size_t i = static_cast<size_t>(std::max(0, start)); i < FPackets.size(); ++i)
        FPackets[i]->SetIndex(static_cast<int32_t>(i));
}

namespace {

double TimestampOf(const TPacket& packet) {
    switch (packet.PacketType()) {
    case ptLogEntry:
        return static_cast<const TLogEntry&>(packet).Time();
    case ptWatch:
        return static_cast<const TWatch&>(packet).Timestamp();
    case ptProcessFlow:
        return static_cast<const TProcessFlowEntry&>(packet).Time();
    default:
        return 0;
    }
}

} // namespace

void TPacketManager::Sort() {
    VL_METHOD();
    // The key: the time in whole nanoseconds (so times that close compare equal), and for
    // a packet without a time the key of the packet before it. Sorting pairs of (key,
    // position) is a stable sort on that key. Years 1 to 9999 hold some 10^20 nanoseconds,
    // more than 64 bits count: the count stays a double (where it no longer tells
    // nanoseconds apart, the times don't either), and its bits, turned so that they compare
    // as integers in its order, are the key: integers sort faster.
    constexpr double kNanosecondsPerDay = 86400.0 * 1e9;
    std::vector<std::pair<int64_t, uint32_t>> keys(FPackets.size());
    int64_t previous = std::numeric_limits<int64_t>::min();
    // Packets live apart on the heap: fetching ahead hides most of the misses.
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < FPackets.size(); ++i) {
        if (i + kAhead < FPackets.size())
            __builtin_prefetch(FPackets[i + kAhead]);
        const double time = TimestampOf(*FPackets[i]);
        if (std::isfinite(time) && std::fabs(time) > 0.1) {
            // Before 1899-12-30 the days count down but their fraction forward from
            // midnight: on a straight time line a time is its day plus that fraction.
            const double day = std::trunc(time);
            const auto bits =
                std::bit_cast<int64_t>(std::round((day + std::fabs(time - day)) * kNanosecondsPerDay));
            // A negative double's bits grow as it falls: all but the sign turned over.
            previous = bits < 0 ? bits ^ std::numeric_limits<int64_t>::max() : bits;
        }
        keys[i] = {previous, static_cast<uint32_t>(i)};
    }
    std::sort(keys.begin(), keys.end());
    TLargeBlockArray<TPacket*> sorted;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i + kAhead < keys.size())
            __builtin_prefetch(FPackets[keys[i + kAhead].second], 1);
        sorted.push_back(FPackets[keys[i].second]);
        sorted.back()->SetIndex(static_cast<int32_t>(i));
    }
    FPackets = std::move(sorted);
}

} // namespace console
