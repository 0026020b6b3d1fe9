// Counts the stored log entries per distinct session, application, host, process id
// and thread id, for the pick lists of the rule editors. A value is listed exactly
// while at least one stored log entry carries it; empty values are not counted.
#pragma once

#include <QStringList>
#include <algorithm>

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
    int32_t ProcessIdCount(const QString& id) { return std::max(0, FProcessIds.Get(id)); }
    int32_t ThreadIdCount(const QString& id) { return std::max(0, FThreadIds.Get(id)); }

private:
    static void Fill(inhouse::TOstrelIntegerHash& hash, QStringList& list, bool numeric);

    inhouse::TOstrelIntegerHash FSessions;
    inhouse::TOstrelIntegerHash FAppNames;
    inhouse::TOstrelIntegerHash FHostnames;
    inhouse::TOstrelIntegerHash FProcessIds;
    inhouse::TOstrelIntegerHash FThreadIds;
};

} // namespace console
