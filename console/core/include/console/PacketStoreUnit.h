// The project's packet store: every stored packet (log entries, watches,
// process-flow entries) in arrival order, owned. Invariant: each packet's Index is
// its position. Deleting many packets at once costs one pass over the store. The store
// is a list of pointers in blocks of 2 MiB from the system, so adding never moves what it
// holds (no pause at millions) nor allocates from the heap.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "console/LargeBlockArray.h"
#include "console/PacketUnit.h"

namespace console {

class TPacketManager {
public:
    using TPacketEvent = std::function<void(TPacket& packet)>;
    // Below this many packets DeleteList removes them one by one.
    static constexpr size_t kDeleteListCutOver = 12;

    ~TPacketManager() { Clear(); }

    void Add(std::unique_ptr<TPacket> packet);
    // The caller reindexes the packets after it.
    void Insert(int32_t index, std::unique_ptr<TPacket> packet);
    void Delete(int32_t index);
    void Clear();
    void ClearLogEntries() { ClearPacketType(ptLogEntry); }
    void ClearWatches() { ClearPacketType(ptWatch); }
    void ClearProcessFlow() { ClearPacketType(ptProcessFlow); }
    void ClearPacketType(TPacketType kind);
    // Deletes the listed stored packets (each at most once).
    void DeleteList(std::vector<TPacket*> list);
    void ReIndex(int32_t start);
    // Orders the store by time (log entries' Time, watches' Timestamp, process-flow
    // entries' Time; exactly, as the dates and clocks read) and reindexes it. A packet
    // without a time (within 0.1 day of 0, or not finite) keeps its place behind the packet
    // before it; equal times keep store order. A stable sort on one total key, so the
    // order is always defined.
    void Sort();

    int32_t Count() const { return static_cast<int32_t>(FPackets.size()); }
    // Throws std::out_of_range for an index outside the store.
    TPacket* Packets(int32_t index) const { return FPackets[Checked(index)]; }

    void SetOnAdd(TPacketEvent handler) { FOnAdd = std::move(handler); }
    void SetOnDelete(TPacketEvent handler) { FOnDelete = std::move(handler); }
    const TPacketEvent& OnDelete() const { return FOnDelete; }

private:
    size_t Checked(int32_t index) const;
    // Owned.
    TLargeBlockArray<TPacket*> FPackets;
    TPacketEvent FOnAdd;
    TPacketEvent FOnDelete;
};

} // namespace console
