#include "console/InstanceCounterUnit.h"

#include <algorithm>

#include "console/LogEntryUnit.h"

namespace console {

namespace {
template <class F> void ForEachValue(const TLogEntry& entry, F&& apply) {
    apply(0, entry.Session());
    apply(1, entry.AppName());
    apply(2, entry.Hostname());
    apply(3, QString::number(entry.ProcessId()));
    apply(4, QString::number(entry.ThreadId()));
}
} // namespace

void TInstanceCounter::PacketAdd(const TPacket& packet) {
    if (packet.PacketType() != ptLogEntry)
        return;
    inhouse::TOstrelIntegerHash* hashes[] = {&FSessions, &FAppNames, &FHostnames, &FProcessIds, &FThreadIds};
    ForEachValue(static_cast<const TLogEntry&>(packet), [&](int i, const QString& value) {
        if (!value.isEmpty())
            hashes[i]->Inc(value);
    });
}

void TInstanceCounter::PacketDelete(const TPacket& packet) {
    if (packet.PacketType() != ptLogEntry)
        return;
    inhouse::TOstrelIntegerHash* hashes[] = {&FSessions, &FAppNames, &FHostnames, &FProcessIds, &FThreadIds};
    ForEachValue(static_cast<const TLogEntry&>(packet), [&](int i, const QString& value) {
        if (!value.isEmpty())
            hashes[i]->Dec(value);
    });
}

void TInstanceCounter::Clear() {
    for (inhouse::TOstrelIntegerHash* hash : {&FSessions, &FAppNames, &FHostnames, &FProcessIds, &FThreadIds})
        hash->Clear();
}

void TInstanceCounter::Fill(inhouse::TOstrelIntegerHash& hash, QStringList& list, bool numeric) {
    list.clear();
    hash.Restart();
    while (hash.Next())
        list.append(hash.CurrentKey());
    if (numeric)
        std::sort(list.begin(), list.end(),
                  [](const QString& a, const QString& b) { return a.toLongLong() < b.toLongLong(); });
    else
        list.sort(Qt::CaseInsensitive);
}

} // namespace console
