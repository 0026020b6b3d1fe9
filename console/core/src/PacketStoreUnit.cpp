#include "console/PacketStoreUnit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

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

// Days less than 2^31 from 1899-12-30 (millions of years each way) pack a time into one
// integer of 112 bits that sorts fast: the day, the clock in whole nanoseconds and the
// position, which keeps equal times in store order.
__extension__ typedef unsigned __int128 TPackedKey;
constexpr double kPackedDays = 2147483648.0;
constexpr int64_t kNanosecondsPerDay = 86400000000000;

// Packets live apart on the heap: fetching ahead hides most of the misses.
constexpr size_t kAhead = 16;

// The packets in the order of the sorted keys, each told its new index.
template <typename TKey, typename TPosition>
TLargeBlockArray<TPacket*> InOrderOf(const TLargeBlockArray<TPacket*>& packets, const std::vector<TKey>& keys,
                                     TPosition position) {
    TLargeBlockArray<TPacket*> sorted;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i + kAhead < keys.size())
            __builtin_prefetch(packets[position(keys[i + kAhead])], 1);
        sorted.push_back(packets[position(keys[i])]);
        sorted.back()->SetIndex(static_cast<int32_t>(i));
    }
    return sorted;
}

} // namespace

void TPacketManager::Sort() {
    VL_METHOD();
    // A time's place on the time line is its day and the clock within that day, compared
    // as a pair: before 1899-12-30 the days count down but the clock reads forward from the
    // day's midnight (-1.25 is 29.12.1899 06:00). Both parts are exact doubles (-0.5 and 0.5
    // are the same noon). Times in the same nanosecond count as equal: the clock is rounded
    // to whole ones, which keeps the order of any two that are further apart. Times within
    // 0.1 of 0 and those not finite have none.
    const auto timed = [](double time) { return std::isfinite(time) && std::fabs(time) > 0.1; };
    const auto dayAndClock = [](double time) {
        double day = std::trunc(time);
        auto nanoseconds = std::llround(std::fabs(time - day) * static_cast<double>(kNanosecondsPerDay));
        if (nanoseconds == kNanosecondsPerDay) { // the next midnight
            day += 1;
            nanoseconds = 0;
        }
        return std::pair{day, static_cast<int64_t>(nanoseconds)};
    };
    // The key of a packet without a time is that of the packet before it, so it stays
    // behind it; the position breaks ties, which makes this a stable sort on the time.
    std::vector<TPackedKey> packed(FPackets.size());
    TPackedKey previous = 0;
    bool farOut = false;
    for (size_t i = 0; i < FPackets.size(); ++i) {
        if (i + kAhead < FPackets.size())
            __builtin_prefetch(FPackets[i + kAhead]);
        const double time = TimestampOf(*FPackets[i]);
        if (timed(time)) {
            if (std::fabs(time) >= kPackedDays) {
                farOut = true;
                break;
            }
            const auto [day, nanoseconds] = dayAndClock(time);
            const auto days = static_cast<uint64_t>(static_cast<int64_t>(day) + (int64_t{1} << 31));
            previous = TPackedKey{days} << 80 | TPackedKey{static_cast<uint64_t>(nanoseconds)} << 32;
        }
        packed[i] = previous | static_cast<uint32_t>(i);
    }
    if (!farOut) {
        std::sort(packed.begin(), packed.end());
        FPackets = InOrderOf(FPackets, packed, [](TPackedKey key) { return static_cast<uint32_t>(key); });
        return;
    }
    // A time no date shows, too far out to pack: the pair itself is the key.
    packed = {};
    using TPairKey = std::tuple<double, int64_t, uint32_t>;
    std::vector<TPairKey> keys(FPackets.size());
    std::pair<double, int64_t> last{-std::numeric_limits<double>::infinity(), 0};
    for (size_t i = 0; i < FPackets.size(); ++i) {
        const double time = TimestampOf(*FPackets[i]);
        if (timed(time))
            last = dayAndClock(time);
        keys[i] = {last.first, last.second, static_cast<uint32_t>(i)};
    }
    std::sort(keys.begin(), keys.end());
    FPackets = InOrderOf(FPackets, keys, [](const TPairKey& key) { return std::get<2>(key); });
}

} // namespace console
