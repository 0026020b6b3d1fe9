// The console's control command: clear the log, the watches, the auto views, the
// process flow or everything. Its data block is read and discarded.
#pragma once

#include <cstdint>

#include "console/PacketUnit.h"
#include "varlo/VlEnums.h"

namespace console {

// The library's enumeration: the same values and wire numbers.
using TControlCommandType = varlo::TVlControlCommandType;
using enum varlo::TVlControlCommandType;

class TControlCommand final : public TPacket {
public:
    TControlCommand() : TPacket(ptControlCommand) {}

    TControlCommandType CommandType() const { return FCommandType; }
    void SetCommandType(TControlCommandType value) { FCommandType = value; }

    void SaveBodyToStream(QByteArray& bytes) const override;
    int32_t GetBodySize() const override { return 8; }
    // Raises EPacketReadError "Unknown control command" for a command outside 0..4.
    void LoadBody(TPacketBody& body) override;

private:
    TControlCommandType FCommandType = ccClearLog;
};

} // namespace console
