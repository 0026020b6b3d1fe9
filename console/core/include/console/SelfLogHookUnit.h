// Where the reception code records into the console's self-log. The self-log itself
// lives elsewhere; until one is attached the records go nowhere. The handler is
// called on the recording thread and must be thread-safe.
#pragma once

#include <QString>
#include <functional>

namespace console {

enum TSelfLogKind : uint8_t { skMessage, skWarning, skError };

using TSelfLogHandler = std::function<void(TSelfLogKind kind, const QString& text)>;

// Replaces the process-wide handler (an empty one detaches). Thread-safe.
void SetSelfLogHandler(TSelfLogHandler handler);
void SelfLog(TSelfLogKind kind, const QString& text);

} // namespace console
