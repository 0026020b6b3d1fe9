// Counts the stored log entries per distinct session, application, host, process id
// and thread id, for the pick lists of the rule editors. A value is listed exactly
// while at least one stored log entry carries it; empty values are not counted.
//
// Entries come from few origins at a time (a log file holds millions of them): the entries
// of the last few distinct origins and ids are counted in runs and put into the tables
// when the counts are read or a new origin needs room, so an entry costs a few compares
// instead of five table updates.
#pragma once

#include <QStringList>
#include <algorithm>
#include <array>

#include "inhouse/OstrelHashesUnit.h"

namespace console {

class TPacket;

class TInstanceCounter {
public:
    void PacketAdd(const TPacket& packet);
    void PacketDelete(const TPacket& packet);
    void Clear();

    // Sorted ignoring case.
    void FillSessions(QStringList& list) { Fill(FSessions, list, false); }
    void FillAppNames(QStringList& list) { Fill(FAppNames, list, false); }
    void FillHostnames(QStringList& list) { Fill(FHostnames, list, false); }
    // Sorted numerically.
    void FillProcessIds(QStringList& list) { Fill(FProcessIds, list, true); }
    void FillThreadIds(QStringList& list) { Fill(FThreadIds, list, true); }

    // How many stored log entries carry the id (0 when none).
    int32_t ProcessIdCount(const QString& id) {
        Flush();
        return std::max(0, FProcessIds.Get(id));
    }
    int32_t ThreadIdCount(const QString& id) {
        Flush();
        return std::max(0, FThreadIds.Get(id));
    }

private:
    // Entries added with the same names (the very same string storage, which the run
    // holds, so it can't be reused for other text) and ids, not yet in the tables.
    struct TRun {
        QString Session, AppName, Hostname;
        uint32_t ProcessId = 0;
        uint32_t ThreadId = 0;
        int32_t Count = 0;
    };

    void Fill(inhouse::TOstrelIntegerHash& hash, QStringList& list, bool numeric);
    void Flush();

    std::array<TRun, 8> FRuns;
    size_t FRunCount = 0;
    inhouse::TOstrelIntegerHash FSessions;
    inhouse::TOstrelIntegerHash FAppNames;
    inhouse::TOstrelIntegerHash FHostnames;
    inhouse::TOstrelIntegerHash FProcessIds;
    inhouse::TOstrelIntegerHash FThreadIds;
};

} // namespace console
