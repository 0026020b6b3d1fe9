// The console's watch: a named value as text, with its type and, in the newer form,
// the time it was taken.
#pragma once

#include <QString>
#include <cstdint>

#include "console/PacketUnit.h"
#include "varlo/VlEnums.h"
#include "varlo/VlTypes.h"

namespace console {

// The library's enumeration: the same values and wire numbers.
using TWatchType = varlo::TVlWatchType;
using enum varlo::TVlWatchType;

class TWatchSeries;

class TWatch final : public TPacket {
public:
    TWatch() : TPacket(ptWatch) {}

    static QString TypeToString(TWatchType type);

    const QString& Name() const { return FName; }
    void SetName(const QString& value) { FName = value; }
    const QString& Value() const { return FValue; }
    void SetValue(const QString& value) { FValue = value; }
    TWatchType WatchType() const { return FWatchType; }
    void SetWatchType(TWatchType value) { FWatchType = value; }
    varlo::TVlDateTime Timestamp() const { return FTimestamp; }
    void SetTimestamp(varlo::TVlDateTime value) { FTimestamp = value; }
    // True only for the form with a timestamp (header type 5).
    bool HasTime() const { return FHasTime; }
    void SetHasTime(bool value) { FHasTime = value; }
    // Set by the watch store; not owned.
    TWatchSeries* Series() const { return FSeries; }
    void SetSeries(TWatchSeries* value) { FSeries = value; }

    void SaveBodyToStream(QByteArray& bytes) const override;
    int32_t GetBodySize() const override;
    void LoadBody(TPacketBody& body) override;

private:
    TWatchType FWatchType = wtChar;
    bool FHasTime = false;
    varlo::TVlDateTime FTimestamp = 0;
    QString FName;
    QString FValue;
    TWatchSeries* FSeries = nullptr;
};

} // namespace console
