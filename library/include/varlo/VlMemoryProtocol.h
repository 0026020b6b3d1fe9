// The memory protocol ("mem"): keeps the most recent packets in memory, bounded in
// bytes (each packet counts its Size plus 12; the oldest go first), and writes them
// out only when asked through a protocol command (TVarloCore::Dispatch). A dump empties
// the memory; later packets start a new history. Disconnecting loses the history.
//
// The command's state is a TVlMemoryDumpTarget (or null); its action number is not
// looked at:
// - a stream: the magic "VLGF" and the packets in the binary format, or, with
//   `astext` on, the UTF-8 byte-order mark and one line per log entry (a complete
//   binary or text log);
// - a protocol: every packet, oldest first, through that protocol's WritePacket (its
//   level, backlog and asynchronous handling apply). Dumping into the memory protocol
//   itself changes nothing: the history stays as it is;
// - an empty target or no state: nothing.
// When a write fails, the packets not yet written stay in the memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "varlo/VlFormatter.h"
#include "varlo/VlProtocols.h"
#include "varlo/VlStreams.h"
#include "varlo/VlTextFormatter.h"

namespace varlo {

// Where a memory protocol's dump goes: pass its address as the command's state.
class TVlMemoryDumpTarget {
public:
    TVlMemoryDumpTarget() noexcept = default;
    explicit TVlMemoryDumpTarget(TVlStream& stream) noexcept : FStream(&stream) {}
    explicit TVlMemoryDumpTarget(TVlProtocol& protocol) noexcept : FProtocol(&protocol) {}

    TVlStream* Stream() const noexcept { return FStream; }
    TVlProtocol* Protocol() const noexcept { return FProtocol; }

private:
    TVlStream* FStream = nullptr;
    TVlProtocol* FProtocol = nullptr;
};

class TVlMemoryProtocol : public TVlProtocol {
public:
    TVlMemoryProtocol();
    ~TVlMemoryProtocol() override;

    int64_t MaxSize() const noexcept { return FMaxSize; }
    bool AsText() const noexcept { return FAsText; }
    bool Indent() const noexcept { return FIndent; }
    const std::string& Pattern() const noexcept { return FPattern; }
    // The format settings of text dumps (the creating thread's locale by default).
    void SetFormatSettings(TVlFormatSettings settings);

protected:
    std::string GetName() const override { return "mem"; }
    void BuildOptions(TVlConnectionsBuilder& builder) override;
    void LoadOptions() override;
    bool IsValidOption(std::string_view key) const override;
    void InternalConnect() override;
    void InternalDisconnect() override;
    void InternalWritePacket(TVlPacket& packet) override;
    void InternalDispatch(TVlProtocolCommand& command) override;

private:
    void DumpToStream(TVlStream& stream);
    void DumpToProtocol(TVlProtocol& protocol);

    std::unique_ptr<TVlFormatter> FFormatter;
    bool FAsText = false;
    bool FIndent = false;
    std::string FPattern{kVlDefaultTextPattern};
    int64_t FMaxSize = 2048 * 1024;
    std::unique_ptr<TVlPacketQueue> FQueue; // exists only while connected
};

} // namespace varlo
