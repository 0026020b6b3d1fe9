// Bodies of the watch, process-flow, control-command and chunk packets.
#include <stdexcept>
#include <utility>

#include "console/ChunkUnit.h"
#include "console/ControlCommandUnit.h"
#include "console/ProcessFlowUnit.h"
#include "console/WatchesUnit.h"
#include "varlo/VlMethodScope.h"
#include "varlo/VlStreams.h"

VL_UNIT_SESSION("PacketKinds");

namespace console {

// The names follow the enum order of the 8 watch types; any value past wtObject prints "Unknown".
QString TWatch::TypeToString(TWatchType type) {
    static const char* const kNames[] = {"Char",    "String",  "Integer",   "Float",
                                         "Boolean", "Address", "Timestamp", "Object"};
    return QString::fromLatin1(type <= wtObject ? kNames[type] : "Unknown");
}

int32_t TWatch::GetBodySize() const {
    // The 20 fixed bytes are three u32 fields and one f64, followed by the UTF-8 name and value.
    return static_cast<int32_t>(20 + FName.toUtf8().size() + FValue.toUtf8().size());
}

void TWatch::SaveBodyToStream(QByteArray& bytes) const {
    const QByteArray name = FName.toUtf8();
    const QByteArray value = FValue.toUtf8();
    AppendU32(bytes, static_cast<uint32_t>(name.size()));
    AppendU32(bytes, static_cast<uint32_t>(value.size()));
    AppendU32(bytes, FWatchType);
    // A watch without a time still writes the 8-byte timestamp, as 0.
    AppendF64(bytes, FHasTime ? FTimestamp : 0.0);
    bytes.append(name).append(value);
}

void TWatch::LoadBody(TPacketBody& body) {
    // Only header packet type 5 carries the 8-byte timestamp; any other type reads a 12-byte fixed
    // part.
    bool withTime = FHeaderPacketType == 5;
    const uint8_t* fixed = body.Fixed(withTime ? 20 : 12);
    uint32_t nameLength = varlo::GetU32(fixed);
    uint32_t valueLength = varlo::GetU32(fixed + 4);
    uint32_t type = varlo::GetU32(fixed + 8);
    FTimestamp = withTime ? varlo::GetF64(fixed + 12) : 0.0;
    FHasTime = withTime;
    // An unknown watch type is read as wtChar instead of failing.
    FWatchType = type <= wtObject ? static_cast<TWatchType>(type) : wtChar;
    // The strings are read in the order they were saved: name, then value.
    FName = body.String(nameLength);
    FValue = body.String(valueLength);
}

// For a type past pfLeaveProcess, result is left unchanged, so the overload below returns an empty
// string.
void TProcessFlowEntry::TypeToString(TProcessFlowType type, QString& result) {
    static const char* const kNames[] = {"Enter Method", "Leave Method",  "Enter Thread",
                                         "Leave Thread", "Enter Process", "Leave Process"};
    if (type <= pfLeaveProcess) {
        result = QString::fromLatin1(kNames[type]);
    }
}

QString TProcessFlowEntry::TypeToString(TProcessFlowType type) {
    QString result;
    TypeToString(type, result);
    return result;
}

int32_t TProcessFlowEntry::GetBodySize() const {
    // The 28 fixed bytes are five u32 fields and one f64.
    return static_cast<int32_t>(28 + FTitle.toUtf8().size() + FHostName.toUtf8().size());
}

void TProcessFlowEntry::SaveBodyToStream(QByteArray& bytes) const {
    const QByteArray title = FTitle.toUtf8();
    const QByteArray host = FHostName.toUtf8();
    AppendU32(bytes, FProcessFlowType);
    AppendU32(bytes, static_cast<uint32_t>(title.size()));
    AppendU32(bytes, static_cast<uint32_t>(host.size()));
    AppendU32(bytes, FProcessId);
    AppendU32(bytes, FThreadId);
    AppendF64(bytes, FTime);
    bytes.append(title).append(host);
}

void TProcessFlowEntry::LoadBody(TPacketBody& body) {
    const uint8_t* fixed = body.Fixed(28);
    uint32_t type = varlo::GetU32(fixed);
    uint32_t titleLength = varlo::GetU32(fixed + 4);
    uint32_t hostLength = varlo::GetU32(fixed + 8);
    FProcessId = varlo::GetU32(fixed + 12);
    FThreadId = varlo::GetU32(fixed + 16);
    FTime = varlo::GetF64(fixed + 20);
    // An unknown flow type falls back to pfEnterMethod.
    FProcessFlowType = type <= pfLeaveProcess ? static_cast<TProcessFlowType>(type) : pfEnterMethod;
    FTitle = body.String(titleLength);
    FHostName = body.String(hostLength);
}

void TControlCommand::SaveBodyToStream(QByteArray& bytes) const {
    AppendU32(bytes, FCommandType);
    // The data length is always written as 0, while LoadBody skips whatever length it finds.
    AppendU32(bytes, 0);
}

void TControlCommand::LoadBody(TPacketBody& body) {
    const uint8_t* fixed = body.Fixed(8);
    uint32_t command = varlo::GetU32(fixed);
    uint32_t dataLength = varlo::GetU32(fixed + 4);
    // Unlike watch and flow types, an unknown command is a read error.
    if (command > ccClearProcessFlow) {
        throw EPacketReadError("Unknown control command");
    }
    FCommandType = static_cast<TControlCommandType>(command);
    body.Discard(dataLength);
}

TPacket* TChunk::Packets(int32_t index) const {
    if (index < 0 || index >= PacketCount()) {
        throw std::out_of_range("TChunk: packet index out of range");
    }
    return FPackets[static_cast<size_t>(index)].get();
}

std::vector<std::unique_ptr<TPacket>> TChunk::TakePackets() {
    // Moves ownership of the packets to the caller and leaves the chunk empty.
    return std::exchange(FPackets, {});
}

} // namespace console
