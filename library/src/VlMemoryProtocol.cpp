#include "varlo/VlMemoryProtocol.h"

#include <algorithm>
#include <deque>
#include <exception>

#include "varlo/VlConnections.h"
#include "varlo/VlPackets.h"

namespace varlo {

namespace {
constexpr unsigned char kUtf8Bom[] = {0xEF, 0xBB, 0xBF};
constexpr char kBinaryMagic[] = {'V', 'L', 'G', 'F'};
} // namespace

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
        auto formatter = std::make_unique<TVlTextFormatter>();
        formatter->SetPattern(FPattern);
        formatter->SetIndent(FIndent);
        FFormatter = std::move(formatter);
    } else {
        FFormatter = std::make_unique<TVlBinaryFormatter>();
    }
    if (FQueue)
        FQueue->SetBacklog(FMaxSize);
}

void TVlMemoryProtocol::BuildOptions(TVlConnectionsBuilder& builder) {
    TVlProtocol::BuildOptions(builder);
    builder.AddOption("maxsize", static_cast<int64_t>(FMaxSize / 1024));
    builder.AddOption("astext", FAsText);
    builder.AddOption("indent", FIndent);
    builder.AddOption("pattern", std::string_view(FPattern));
}

void TVlMemoryProtocol::SetFormatSettings(TVlFormatSettings settings) {
    if (auto* text = dynamic_cast<TVlTextFormatter*>(FFormatter.get()))
        text->SetFormatSettings(std::move(settings));
}

void TVlMemoryProtocol::InternalConnect() {
    auto queue = std::make_unique<TVlPacketQueue>();
    queue->SetOnDelete([](TVlPacketQueue&, TVlPacket* packet) { packet->Release(); });
    queue->SetBacklog(FMaxSize);
    FQueue = std::move(queue);
}

void TVlMemoryProtocol::InternalDisconnect() {
    if (FQueue) {
        FQueue->Clear();
        FQueue.reset();
    }
}

void TVlMemoryProtocol::InternalWritePacket(TVlPacket& packet) {
    if (!FQueue)
        return;
    packet.AddRef();
    FQueue->Push(&packet);
}

void TVlMemoryProtocol::InternalDispatch(TVlProtocolCommand& command) {
    const auto* target = static_cast<const TVlMemoryDumpTarget*>(command.State());
    if (!target || !FQueue)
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
    // One packet at a time: a failing stream leaves the rest in memory.
    while (FQueue->Count() > 0) {
        TVlPacket* front = FQueue->Pop();
        TVlPacketRef<> packet(front);
        {
            TVlPacketLock lock(*front);
            FFormatter->Compile(*front);
        }
        try {
            FFormatter->Write(stream);
        } catch (...) {
            // The packet that failed is not known to be written: it stays, first.
            std::deque<TVlPacket*> rest;
            while (TVlPacket* next = FQueue->Pop())
                rest.push_back(next);
            FQueue->Push(packet.Detach());
            for (TVlPacket* next : rest)
                FQueue->Push(next);
            throw;
        }
    }
}

void TVlMemoryProtocol::DumpToProtocol(TVlProtocol& protocol) {
    // Into itself: writing each packet would put it back (an endless loop, or a
    // scheduler thread waiting for its own queue); the history simply stays.
    if (&protocol == this)
        return;
    while (FQueue->Count() > 0) {
        TVlPacketRef<> packet(FQueue->Pop());
        protocol.WritePacket(*packet);
    }
}

} // namespace varlo
