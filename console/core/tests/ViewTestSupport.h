// Helpers of the views tests: log entries built in one call (their titles kept as those of
// received entries are), a store to feed views from, and rule and marker streams as bytes.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <memory>

#include "TestSupport.h"
#include "console/ByteReaders.h"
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

// An entry with the title as the reader keeps a received one (Latin-1 text with the entry),
// the other fields as a new entry has them.
inline std::unique_ptr<console::TLogEntry> ReceivedEntry(const QString& title) {
    const QByteArray utf8 = title.toUtf8();
    testing_support::Bytes bytes;
    bytes.Packet(4, testing_support::LogEntryBody(100, "", "", utf8.toStdString(), ""));
    console::TMemoryReader reader(bytes.Data().constData(), static_cast<size_t>(bytes.Size()));
    auto entry = std::unique_ptr<console::TLogEntry>(static_cast<console::TLogEntry*>(
        console::TPacketFactory::GetPacketFromStream(reader, true, bytes.Size()).release()));
    entry->SetHeaderPacketType(0);
    entry->SetViewerId(0xFFFFFFFFu);
    entry->SetTime(0);
    return entry;
}

// With utf16 the title is kept as UTF-16, as for an entry made in code.
inline std::unique_ptr<console::TLogEntry> MakeEntry(const TEntryFields& fields, bool utf16 = false) {
    auto entry = utf16 ? std::make_unique<console::TLogEntry>() : ReceivedEntry(fields.Title);
    if (utf16)
        entry->SetTitle(fields.Title);
    entry->SetLogEntryTypeValue(fields.Type);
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
