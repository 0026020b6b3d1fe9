// Where the console's units record into the self-log, each through its own session
// (named after the unit's role: "TcpListener", "Project", "Main", ...). The self-log
// itself lives elsewhere; until one is attached the records go nowhere. The handler is
// called on the recording thread and must be thread-safe.
#pragma once

#include <QString>
#include <functional>
#include <string_view>

namespace console {

enum TSelfLogKind : uint8_t { skMessage, skWarning, skError };

using TSelfLogHandler = std::function<void(std::string_view session, TSelfLogKind kind, const QString& text)>;

// Replaces the process-wide handler (an empty one detaches). Thread-safe.
void SetSelfLogHandler(TSelfLogHandler handler);
void SelfLog(std::string_view session, TSelfLogKind kind, const QString& text);

} // namespace console
