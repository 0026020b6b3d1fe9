// The console's process-flow entry: a method, thread or process entered or left.
#pragma once

#include <QString>
#include <cstdint>

#include "console/PacketUnit.h"
#include "varlo/VlEnums.h"
#include "varlo/VlTypes.h"

namespace console {

// The library's enumeration: the same values and wire numbers.
using TProcessFlowType = varlo::TVlProcessFlowType;
using enum varlo::TVlProcessFlowType;

class TProcessFlowEntry final : public TPacket {
public:
    TProcessFlowEntry() : TPacket(ptProcessFlow) {}

    // The display text; a type outside the enumeration leaves result unchanged.
    static void TypeToString(TProcessFlowType type, QString& result);
    static QString TypeToString(TProcessFlowType type);

    const QString& HostName() const { return FHostName; }
    void SetHostName(const QString& value) { FHostName = value; }
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& value) { FTitle = value; }
    uint32_t ProcessId() const { return FProcessId; }
    void SetProcessId(uint32_t value) { FProcessId = value; }
    uint32_t ThreadId() const { return FThreadId; }
    void SetThreadId(uint32_t value) { FThreadId = value; }
    varlo::TVlDateTime Time() const { return FTime; }
    void SetTime(varlo::TVlDateTime value) { FTime = value; }
    TProcessFlowType ProcessFlowType() const { return FProcessFlowType; }
    void SetProcessFlowType(TProcessFlowType value) { FProcessFlowType = value; }

    void SaveBodyToStream(QByteArray& bytes) const override;
    int32_t GetBodySize() const override;
    void LoadBody(TPacketBody& body) override;

private:
    TProcessFlowType FProcessFlowType = pfEnterMethod;
    uint32_t FProcessId = 0;
    uint32_t FThreadId = 0;
    varlo::TVlDateTime FTime = 0;
    QString FHostName;
    QString FTitle;
};

} // namespace console
