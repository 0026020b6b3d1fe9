// Log files as applications write them: through the library's file protocol.
#pragma once

#include <QString>
#include <QStringList>
#include <string>

#include "varlo/VlPackets.h"
#include "varlo/VlProtocols.h"

namespace test_support {

// Writes the titles as log entries ("!clear" as a clear-all command, "!header" as a log
// header, "!enter NAME" and "!leave NAME" as method entries, "!separator" as a separator)
// with the file protocol's options (e.g. encryption, rotation) added.
inline void WriteLibraryLog(const QString& file, const QStringList& titles, const std::string& options = {}) {
    std::string all = "filename=\"" + file.toStdString() + "\"";
    if (!options.empty())
        all += ", " + options;
    auto protocol = varlo::TVlProtocolFactory::GetProtocol("file", all);
    protocol->Connect();
    for (const QString& title : titles) {
        if (title == "!clear") {
            auto command = varlo::MakePacket<varlo::TVlControlCommand>(varlo::ccClearAll);
            protocol->WritePacket(*command);
        } else if (title == "!header") {
            auto header = varlo::MakePacket<varlo::TVlLogHeader>();
            header->SetAppName("app");
            protocol->WritePacket(*header);
        } else {
            varlo::TVlLogEntryType type = varlo::ltMessage;
            QString text = title;
            if (title.startsWith("!enter ")) {
                type = varlo::ltEnterMethod;
                text = title.mid(7);
            } else if (title.startsWith("!leave ")) {
                type = varlo::ltLeaveMethod;
                text = title.mid(7);
            } else if (title == "!separator") {
                type = varlo::ltSeparator;
                text.clear();
            }
            auto entry = varlo::MakePacket<varlo::TVlLogEntry>(type, varlo::viTitle);
            entry->SetTitle(text.toStdString());
            protocol->WritePacket(*entry);
        }
    }
    protocol->Disconnect();
}

} // namespace test_support
