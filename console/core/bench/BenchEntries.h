// Log entries as the console keeps the ones it receives or loads: an entry built field by
// field, written as its packet and read back by the packet factory, so its strings take the
// form the reader gives them. Benchmarks of what views, searches and exports do with titles
// measure that form.
#pragma once

#include <QByteArray>
#include <memory>

#include "console/ByteReaders.h"
#include "console/LogEntryUnit.h"

namespace bench_entries {

inline std::unique_ptr<console::TLogEntry> AsReceived(const console::TLogEntry& entry) {
    QByteArray bytes;
    entry.SaveToBytes(bytes);
    console::TMemoryReader reader(bytes.constData(), static_cast<size_t>(bytes.size()));
    auto packet = console::TPacketFactory::GetPacketFromStream(reader, true, bytes.size());
    auto* received = static_cast<console::TLogEntry*>(packet.release());
    received->SetLogEntryTypeValue(entry.LogEntryType()); // types never sent stay as they were
    return std::unique_ptr<console::TLogEntry>(received);
}

} // namespace bench_entries
