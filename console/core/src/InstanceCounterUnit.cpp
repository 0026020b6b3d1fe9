/*
 * Counts how many log entries carry each distinct session, application name, hostname, process id
 * and thread id, in five hash tables keyed by text. PacketAdd batches entries into a small array
 * of runs, and Flush adds the runs' counts to the tables. PacketDelete and Fill flush first, so
 * the tables include all pending runs. The index k passed to the apply callbacks selects the table
 * at position k of the hashes arrays, so both must keep the same order.
 */
#include "console/InstanceCounterUnit.h"

#include <algorithm>
#include <climits>

#include "console/LogEntryUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("InstanceCounter");

namespace console {

namespace {
template <class Run, class F> void ForEachRunValue(const Run& entry, F&& apply) {
    apply(0, entry.Session);
    apply(1, entry.AppName);
    apply(2, entry.Hostname);
    apply(3, QString::number(entry.ProcessId));
    apply(4, QString::number(entry.ThreadId));
}

template <class F> void ForEachValue(const TLogEntry& entry, F&& apply) {
    apply(0, entry.Session());
    apply(1, entry.AppName());
    apply(2, entry.Hostname());
    apply(3, QString::number(entry.ProcessId()));
    apply(4, QString::number(entry.ThreadId()));
}

// True only when both strings share the same storage. Equal text in separate storage fails, which
// only starts a new run and is still counted correctly at Flush.
bool SameStorage(const QString& a, const QString& b) {
    return a.constData() == b.constData() && a.size() == b.size();
}
} // namespace

void TInstanceCounter::PacketAdd(const TPacket& packet) {
    if (packet.PacketType() != ptLogEntry)
        return;
    const auto& entry = static_cast<const TLogEntry&>(packet);
    // Example: two entries whose session, app and host strings share storage and whose ids match
    // fall into one run with count 2, which Flush adds as 2.
    for (size_t i = 0; i < FRunCount; ++i) {
        TRun& run = FRuns[i];
        if (entry.ProcessId() == run.ProcessId && entry.ThreadId() == run.ThreadId &&
            SameStorage(entry.Session(), run.Session) && SameStorage(entry.AppName(), run.AppName) &&
            SameStorage(entry.Hostname(), run.Hostname) && run.Count < INT32_MAX) {
            ++run.Count;
            return;
        }
    }
    if (FRunCount == FRuns.size())
        Flush();
    TRun& run = FRuns[FRunCount++];
    run.Session = entry.Session();
    run.AppName = entry.AppName();
    run.Hostname = entry.Hostname();
    run.ProcessId = entry.ProcessId();
    run.ThreadId = entry.ThreadId();
    run.Count = 1;
}

void TInstanceCounter::Flush() {
    inhouse::TOstrelIntegerHash* hashes[] = {&FSessions, &FAppNames, &FHostnames, &FProcessIds, &FThreadIds};
    // In the order the runs began, so values enter the tables in the order they came.
    for (size_t i = 0; i < FRunCount; ++i) {
        const TRun& run = FRuns[i];
        ForEachRunValue(run, [&](int k, const QString& value) {
            if (!value.isEmpty())
                hashes[k]->Put(value, std::max(0, hashes[k]->Get(value)) + run.Count);
        });
        FRuns[i] = TRun();
    }
    FRunCount = 0;
}

void TInstanceCounter::PacketDelete(const TPacket& packet) {
    if (packet.PacketType() != ptLogEntry)
        return;
    // Pending runs go into the tables first, so the decrement applies to counts that include them.
    Flush();
    inhouse::TOstrelIntegerHash* hashes[] = {&FSessions, &FAppNames, &FHostnames, &FProcessIds, &FThreadIds};
    ForEachValue(static_cast<const TLogEntry&>(packet), [&](int i, const QString& value) {
        if (!value.isEmpty())
            hashes[i]->Dec(value);
    });
}

void TInstanceCounter::Clear() {
    VL_METHOD();
    for (size_t i = 0; i < FRunCount; ++i)
        FRuns[i] = TRun();
    FRunCount = 0;
    for (inhouse::TOstrelIntegerHash* hash : {&FSessions, &FAppNames, &FHostnames, &FProcessIds, &FThreadIds})
        hash->Clear();
}

void TInstanceCounter::Fill(inhouse::TOstrelIntegerHash& hash, QStringList& list, bool numeric) {
    VL_METHOD();
    Flush();
    list.clear();
    hash.Restart();
    while (hash.Next())
        list.append(hash.CurrentKey());
    // Numeric lists sort by value, so "10" follows "9"; text lists sort case-insensitively.
    if (numeric)
        std::sort(list.begin(), list.end(),
                  [](const QString& a, const QString& b) { return a.toLongLong() < b.toLongLong(); });
    else
        list.sort(Qt::CaseInsensitive);
}

} // namespace console
