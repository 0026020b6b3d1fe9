// Helpers of the views tests: log entries built in one call, a store to feed views from,
// and rule and marker streams as bytes.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <memory>

#include "console/LogEntryUnit.h"
#include "console/PacketStoreUnit.h"
#include "console/ViewStreamUnit.h"

namespace views_test {

struct TEntryFields {
    console::TLogEntryType Type = console::ltMessage;
    QString Title = QStringLiteral("title");
    QString Session = QStringLiteral("Main");
    QString App = QStringLiteral("app");
    QString Host = QStringLiteral("host");
    uint32_t ProcessId = 10;
    uint32_t ThreadId = 20;
    uint32_t Color = 0xFF000005u;
};

inline std::unique_ptr<console::TLogEntry> MakeEntry(const TEntryFields& fields) {
    auto entry = std::make_unique<console::TLogEntry>();
    entry->SetLogEntryTypeValue(fields.Type);
    entry->SetTitle(fields.Title);
    entry->SetOrigin(fields.App, fields.Host, fields.Session);
    entry->SetProcessId(fields.ProcessId);
    entry->SetThreadId(fields.ThreadId);
    entry->SetColorValue(fields.Color);
    return entry;
}

inline std::unique_ptr<console::TLogEntry> MakeEntry(console::TLogEntryType type, const QString& title,
                                                     uint32_t threadId = 20) {
    TEntryFields fields;
    fields.Type = type;
    fields.Title = title;
    fields.ThreadId = threadId;
    return MakeEntry(fields);
}

// Adds to the store and returns the stored entry.
inline console::TLogEntry& Store(console::TPacketManager& packets, std::unique_ptr<console::TLogEntry> entry) {
    console::TLogEntry& stored = *entry;
    packets.Add(std::move(entry));
    return stored;
}

// Writes with the saver into bytes.
template <class F> QByteArray Saved(F&& save) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    console::TViewStreamWriter writer(buffer);
    save(writer);
    return bytes;
}

} // namespace views_test
