#include "varlo/VlMemoryProtocol.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "varlo/VlConnections.h"
#include "varlo/VlPackets.h"
#include "varlo/VlStreams.h"

namespace varlo {

namespace {
constexpr unsigned char kUtf8Bom[] = {0xEF, 0xBB, 0xBF};
constexpr char kBinaryMagic[] = {'V', 'L', 'G', 'F'};
} // namespace

// --- history ---------------------------------------------------------------------------

namespace {
// A record: the packet's Size (u32), its level (u8), then its image.
constexpr size_t kRecordHeader = 5;
constexpr size_t kMinHistoryBuffer = 4096;
constexpr size_t kMaxPreparedHistory = size_t{64} * 1024 * 1024;
constexpr size_t kTouchedHistory = size_t{4} * 1024 * 1024;
constexpr int64_t kItemOverhead = 12;
constexpr size_t kCopyStep = size_t{1024} * 1024;
} // namespace

void TVlPacketHistory::Prepare(size_t capacity) {
    if (FCount == 0 && capacity > FCapacity) {
        FBuffer = std::make_unique_for_overwrite<uint8_t[]>(capacity);
        FCapacity = capacity;
        // Its pages are made now, so filling the history takes no page faults under the
        // caller's locks; beyond a few megabytes they come as the history fills, so a
        // large limit takes no memory before it is used.
        std::memset(FBuffer.get(), 0, std::min(capacity, kTouchedHistory));
        Clear();
    }
}

void TVlPacketHistory::SetLimit(int64_t limit) {
    FLimit = limit;
    while (FCount > 0 && FSize > FLimit)
        PopFront();
}

void TVlPacketHistory::Add(const TVlPacketItem& item) {
    const size_t wireSize = item.HasWire() ? item.WireSize() : VlWireSize(item.Packet());
    if (wireSize > kVlMaxWireSize)
        throw EVlPacketRejectedError("Packet too large: " + std::to_string(wireSize - kVlWireHeaderSize) +
                                     " bytes");
    const int64_t size = item.Size();
    while (FCount > 0 && FSize + size + kItemOverhead > FLimit)
        PopFront();
    if (size + kItemOverhead > FLimit)
        return; // alone beyond the limit: it would go at once
    uint8_t* r = Reserve(kRecordHeader + wireSize);
    PutU32(r, static_cast<uint32_t>(size));
    r[4] = static_cast<uint8_t>(item.Level());
    if (item.HasWire())
        std::memcpy(r + kRecordHeader, item.Wire(), wireSize);
    else
        VlWriteWire(item.Packet(), r + kRecordHeader);
    ++FCount;
    FSize += size + kItemOverhead;
}

TVlPacketHistory::TRecord TVlPacketHistory::Front() const noexcept {
    const uint8_t* r = FBuffer.get() + FHead;
    return {r + kRecordHeader, VlImageSize(r + kRecordHeader), static_cast<TVlLevel>(r[4]),
            static_cast<int64_t>(GetU32(r))};
}

void TVlPacketHistory::PopFront() noexcept {
    const uint8_t* r = FBuffer.get() + FHead;
    FSize -= static_cast<int64_t>(GetU32(r)) + kItemOverhead;
    FHead += kRecordHeader + VlImageSize(r + kRecordHeader);
    --FCount;
    if (FWrapped && FHead == FWrapEnd) {
        FHead = 0;
        FWrapped = false;
    }
    if (FCount == 0)
        Clear();
}

void TVlPacketHistory::Clear() noexcept {
    FHead = FTail = 0;
    FWrapped = false;
    FCount = 0;
    FSize = 0;
}

size_t TVlPacketHistory::Used() const noexcept {
    return FWrapped ? FWrapEnd - FHead + FTail : FTail - FHead;
}

uint8_t* TVlPacketHistory::Reserve(size_t length) {
    // Records lie in [FHead, FTail), or while wrapped in [FHead, FWrapEnd) and [0, FTail)
    // with FTail <= FHead.
    if (!FWrapped) {
        if (FCapacity - FTail >= length) {
            FTail += length;
            return FBuffer.get() + FTail - length;
        }
        if (FHead >= length) {
            FWrapEnd = FTail;
            FWrapped = true;
            FTail = length;
            return FBuffer.get();
        }
    } else if (FHead - FTail >= length) {
        FTail += length;
        return FBuffer.get() + FTail - length;
    }
    Grow(length);
    FTail += length;
    return FBuffer.get() + FTail - length;
}

void TVlPacketHistory::Grow(size_t length) {
    const size_t used = Used();
    size_t capacity = std::max(FCapacity * 2, kMinHistoryBuffer);
    while (capacity < used + length)
        capacity *= 2;
    auto buffer = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    if (FWrapped) {
        const size_t upper = FWrapEnd - FHead;
        std::memcpy(buffer.get(), FBuffer.get() + FHead, upper);
        std::memcpy(buffer.get() + upper, FBuffer.get(), FTail);
    } else if (used > 0) {
        std::memcpy(buffer.get(), FBuffer.get() + FHead, used);
    }
    FBuffer = std::move(buffer);
    FCapacity = capacity;
    FHead = 0;
    FTail = used;
    FWrapped = false;
}

// --- protocol --------------------------------------------------------------------------

TVlMemoryProtocol::TVlMemoryProtocol() {
    TVlMemoryProtocol::LoadOptions();
}

TVlMemoryProtocol::~TVlMemoryProtocol() {
    Shutdown();
}

bool TVlMemoryProtocol::IsValidOption(std::string_view key) const {
    static constexpr std::string_view kKeys[] = {"maxsize", "astext", "pattern", "indent"};
    return std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys) ||
           TVlProtocol::IsValidOption(key);
}

void TVlMemoryProtocol::LoadOptions() {
    TVlProtocol::LoadOptions();
    FMaxSize = GetSizeOption("maxsize", 2048);
    FAsText = GetBooleanOption("astext", false);
    FPattern = GetStringOption("pattern", kVlDefaultTextPattern);
    FIndent = GetBooleanOption("indent", false);
    if (FAsText) {
        FTextFormatter = std::make_unique<TVlTextFormatter>();
        FTextFormatter->SetPattern(FPattern);
        FTextFormatter->SetIndent(FIndent);
    } else {
        FTextFormatter.reset();
    }
    if (FHistory)
        FHistory->SetLimit(FMaxSize);
}

void TVlMemoryProtocol::BuildOptions(TVlConnectionsBuilder& builder) {
    TVlProtocol::BuildOptions(builder);
    builder.AddOption("maxsize", static_cast<int64_t>(FMaxSize / 1024));
    builder.AddOption("astext", FAsText);
    builder.AddOption("indent", FIndent);
    builder.AddOption("pattern", std::string_view(FPattern));
}

void TVlMemoryProtocol::SetFormatSettings(TVlFormatSettings settings) {
    if (FTextFormatter)
        FTextFormatter->SetFormatSettings(std::move(settings));
}

void TVlMemoryProtocol::InternalConnect() {
    auto history = std::make_unique<TVlPacketHistory>(FMaxSize);
    // ASCII records take a little less than they count (their Size plus 12), so this
    // holds a full history of them and the room a record skips at the end; the ring
    // runs through all of it, so no more is made now.
    const auto wanted = static_cast<size_t>(std::max<int64_t>(FMaxSize + FMaxSize / 8, 0));
    history->Prepare(std::clamp(wanted, kMinHistoryBuffer, kMaxPreparedHistory));
    FHistory = std::move(history);
}

void TVlMemoryProtocol::InternalDisconnect() {
    FHistory.reset();
}

void TVlMemoryProtocol::InternalWritePacket(TVlPacket& packet) {
    if (FHistory)
        FHistory->Add(TVlPacketItem(packet));
}

void TVlMemoryProtocol::InternalWriteWire(const TVlPacketItem& item) {
    if (FHistory)
        FHistory->Add(item);
}

void TVlMemoryProtocol::InternalDispatch(TVlProtocolCommand& command) {
    const auto* target = static_cast<const TVlMemoryDumpTarget*>(command.State());
    if (!target || !FHistory)
        return;
    if (TVlStream* stream = target->Stream())
        DumpToStream(*stream);
    else if (TVlProtocol* protocol = target->Protocol())
        DumpToProtocol(*protocol);
}

void TVlMemoryProtocol::DumpToStream(TVlStream& stream) {
    if (FAsText)
        stream.WriteBuffer(kUtf8Bom, sizeof kUtf8Bom);
    else
        stream.WriteBuffer(kBinaryMagic, sizeof kBinaryMagic);
    // One packet at a time: the one a failing stream did not take stays first, with the
    // rest behind it.
    while (!FHistory->Empty()) {
        const TVlPacketHistory::TRecord record = FHistory->Front();
        if (!FAsText) {
            for (size_t done = 0; done < record.WireSize;) {
                const size_t step = std::min(record.WireSize - done, kCopyStep);
                stream.WriteBuffer(record.Wire + done, step);
                done += step;
            }
        } else if (TVlPacketType type; VlWirePacketType(record.Wire, type) && type == ptLogEntry) {
            // A text log has lines for log entries only.
            FTextFormatter->Compile(FDecoder.Decode(record.Wire, record.WireSize, record.Level));
            FTextFormatter->Write(stream);
        }
        FHistory->PopFront();
    }
}

void TVlMemoryProtocol::DumpToProtocol(TVlProtocol& protocol) {
    // Into itself: writing each packet would put it back (an endless loop, or a
    // scheduler thread waiting for its own queue); the history simply stays.
    if (&protocol == this)
        return;
    while (!FHistory->Empty()) {
        // Taken out first (a failing protocol loses only this one), and copied: a write
        // that logs through this protocol again adds to the history meanwhile.
        const TVlPacketHistory::TRecord record = FHistory->Front();
        FDumpScratch.assign(record.Wire, record.Wire + record.WireSize);
        const TVlLevel level = record.Level;
        const int64_t size = record.Size;
        FHistory->PopFront();
        protocol.WriteItem(TVlPacketItem(FDumpScratch.data(), FDumpScratch.size(), level, size, FDecoder));
    }
    if (FDumpScratch.capacity() > kCopyStep)
        std::vector<uint8_t>().swap(FDumpScratch);
}

} // namespace varlo
