// The console's log entry, its own log-entry type enumeration with the mapping to
// and from the wire numbers, the running entry numbers and the per-view entry list.
//
// Every entry holds its title (interned on the reading thread), its origin (application,
// host and session names in one shared, immutable record, interned per thread), the
// numbers as sent, an owned data block and, once a view marks it, the marker colour each
// view gave it: a short vector of (view number, colour), the view number standing for the
// view's GUID text (TViewKey).
//
// A reference from Session(), Hostname() or AppName() stays valid until that entry's
// origin is next set or the entry is destroyed.
#pragma once

#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "console/PacketUnit.h"
#include "varlo/VlTypes.h"

class QIODevice;

namespace console {

enum TLogEntryType : uint8_t {
    ltUnknown,
    ltSeparator,
    ltEnterMethod,
    ltLeaveMethod,
    ltMessage,
    ltWarning,
    ltError,
    ltInternalError,
    ltComment,
    ltVariableValue,
    ltCheckpoint,
    ltText,
    ltBinary,
    ltGraphic,
    ltSource,
    ltObject,
    ltWebContent,
    ltSystem,
    ltMemoryStatistic,
    ltDatabaseResult,
    ltDatabaseStructure,
    ltResetCallstack,
    ltDebug,
    ltVerbose,
    ltFatal,
    ltConditional,
    ltAssert,
    ltAdjacentVirtualFileReference,
    ltCloudProtocolError,
    ltInactiveAdjacentVirtualFileReference,
    ltVirtualFileSummary,
};
inline constexpr int kLogEntryTypeCount = ltVirtualFileSummary + 1;

// Wire number to the console's type: any number not in the table is ltUnknown.
TLogEntryType LogEntryTypeFromWire(uint32_t wire);
// The console's type to the wire: ltUnknown and types never sent give -1.
int32_t LogEntryTypeToWire(TLogEntryType type);

// Raised by the log-file loader for a file that is not a log.
class ENotALogFile : public EConsoleError {
public:
    using EConsoleError::EConsoleError;
};

class TLogEntryIDManager {
public:
    // Atomically the next number; the first is 1.
    static int32_t GetNext();
    static void Reset();

private:
    static std::atomic<int32_t> FCounter;
};

// While one lives, entries made on this thread take no number (ID 0): the loader's
// decoding threads, whose entries are numbered in file order as they are appended.
class TDeferredLogEntryIDs {
public:
    TDeferredLogEntryIDs();
    ~TDeferredLogEntryIDs();
    TDeferredLogEntryIDs(const TDeferredLogEntryIDs&) = delete;
    TDeferredLogEntryIDs& operator=(const TDeferredLogEntryIDs&) = delete;
    static bool Active();
};

// The origin names of an entry. Shared by every entry of the same origin and freed by
// whichever thread drops the last reference, so entries may move between threads.
struct TLogEntryOrigin : QSharedData {
    QString AppName;
    QString Hostname;
    QString Session;
};
using TLogEntryOriginRef = QExplicitlySharedDataPointer<const TLogEntryOrigin>;

// The calling thread's shared record for these names; none for three empty names.
TLogEntryOriginRef InternLogEntryOrigin(const QString& appName, const QString& hostname,
                                        const QString& session);

// A view's key for the marker colours it leaves in entries. Visibly the key is the view's
// GUID text; entries store the number the registry gives that text (one per text, never
// reused), so a colour costs eight bytes in an entry and no string compare. Main thread.
class TViewKey {
public:
    explicit TViewKey(const QString& guid) : FGuid(guid), FNumber(NumberOf(guid)) {}
    const QString& Guid() const { return FGuid; }
    uint32_t Number() const { return FNumber; }

    // The number of a GUID text, registered on first use.
    static uint32_t NumberOf(const QString& guid);
    // False for a text never registered.
    static bool TryNumberOf(const QString& guid, uint32_t& number);

private:
    QString FGuid;
    uint32_t FNumber;
};

class TLogEntry final : public TPacket {
public:
    TLogEntry();
    ~TLogEntry() override;

    static QString TypeToString(TLogEntryType type);
    // CSV field: quotes doubled, wrapped in quotes when it held a quote or a comma.
    static QString EscapeString(const QString& text);

    bool MarkedForSelection() const { return FMarkedForSelection; }
    void SetMarkedForSelection(bool value) { FMarkedForSelection = value; }
    bool MarkedForBuildList() const { return FMarkedForBuildList; }
    void SetMarkedForBuildList(bool value) { FMarkedForBuildList = value; }
    bool MarkedForDeletion() const { return FMarkedForDeletion; }
    void SetMarkedForDeletion(bool value) { FMarkedForDeletion = value; }

    TLogEntryType LogEntryType() const { return FLogEntryType; }
    void SetLogEntryTypeValue(TLogEntryType value) { FLogEntryType = value; }
    // From and to the wire number.
    void SetLogEntryType(uint32_t wire) { FLogEntryType = LogEntryTypeFromWire(wire); }
    int32_t GetLogEntryType() const { return LogEntryTypeToWire(FLogEntryType); }

    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& value) { FTitle = value; }
    const QString& Session() const { return FOrigin ? FOrigin->Session : EmptyName(); }
    void SetSession(const QString& value) { SetOrigin(AppName(), Hostname(), value); }
    const QString& Hostname() const { return FOrigin ? FOrigin->Hostname : EmptyName(); }
    void SetHostname(const QString& value) { SetOrigin(AppName(), value, Session()); }
    const QString& AppName() const { return FOrigin ? FOrigin->AppName : EmptyName(); }
    void SetAppName(const QString& value) { SetOrigin(value, Hostname(), Session()); }
    void SetOrigin(const QString& appName, const QString& hostname, const QString& session);

    // The viewer id as sent; 0xFFFFFFFF (-1) means no viewer.
    uint32_t ViewerId() const { return FViewerId; }
    void SetViewerId(uint32_t value) { FViewerId = value; }
    uint32_t ProcessId() const { return FProcessId; }
    void SetProcessId(uint32_t value) { FProcessId = value; }
    uint32_t ThreadId() const { return FThreadId; }
    void SetThreadId(uint32_t value) { FThreadId = value; }
    varlo::TVlColor Color() const { return FColor; }
    void SetColorValue(varlo::TVlColor value) { FColor = value; }
    varlo::TVlDateTime Time() const { return FTime; }
    void SetTime(varlo::TVlDateTime value) { FTime = value; }
    int32_t ID() const { return FID; }
    // The next running number, for an entry made while IDs were deferred.
    void AssignNextID() { FID = TLogEntryIDManager::GetNext(); }

    // The owned data block (none when DataSize is 0).
    int32_t DataSize() const { return FDataSize; }
    const uint8_t* DataPointer() const { return FDataPointer.get(); }
    void SetDataBlock(std::unique_ptr<uint8_t[]> block, int32_t size);
    // Copies size bytes into a new block (none for size 0).
    void AssignData(const void* bytes, int32_t size);
    // The transient stream a viewer reads while it loads the entry; not owned.
    QIODevice* Data() const;
    void SetData(QIODevice* value);

    // Marker colours by view key (the number of a TViewKey, or its GUID text).
    void SetColor(uint32_t viewNumber, int32_t color);
    void ClearColor(uint32_t viewNumber);
    bool TryGetColor(uint32_t viewNumber, int32_t& color) const;
    void SetColor(const TViewKey& key, int32_t color) { SetColor(key.Number(), color); }
    void ClearColor(const TViewKey& key) { ClearColor(key.Number()); }
    bool TryGetColor(const TViewKey& key, int32_t& color) const { return TryGetColor(key.Number(), color); }
    void SetColor(const QString& viewKey, int32_t color) { SetColor(TViewKey::NumberOf(viewKey), color); }
    void ClearColor(const QString& viewKey);
    bool TryGetColor(const QString& viewKey, int32_t& color) const;
    // How many views hold a colour here.
    int ColorCount() const;

    void SaveBodyToStream(QByteArray& bytes) const override;
    int32_t GetBodySize() const override;
    void LoadBody(TPacketBody& body) override;

private:
    static const QString& EmptyName();

    // What views attach to an entry: made on first use, so unviewed entries stay small.
    struct TViewState;

    // Small fields first: they fill the base's tail.
    bool FMarkedForSelection = false;
    bool FMarkedForBuildList = false;
    bool FMarkedForDeletion = false;
    TLogEntryType FLogEntryType = ltUnknown;
    uint32_t FViewerId = 0xFFFFFFFFu;
    uint32_t FProcessId = 0;
    uint32_t FThreadId = 0;
    varlo::TVlColor FColor = varlo::clDefaultColor;
    int32_t FDataSize = 0;
    int32_t FID;
    varlo::TVlDateTime FTime = 0;
    QString FTitle;
    TLogEntryOriginRef FOrigin;
    std::unique_ptr<uint8_t[]> FDataPointer;
    std::unique_ptr<TViewState> FViewState;
};

// An ordered list of log entries it does not own (one per view).
class TLogEntryManager {
public:
    void Add(TLogEntry* entry) { FLogEntries.push_back(entry); }
    // Throws std::out_of_range for an index outside the list.
    void Delete(int32_t index);
    void Clear() { FLogEntries.clear(); }
    int32_t Count() const { return static_cast<int32_t>(FLogEntries.size()); }
    TLogEntry* LogEntries(int32_t index) const;
    void SetLogEntries(int32_t index, TLogEntry* entry);

private:
    std::vector<TLogEntry*> FLogEntries;
};

} // namespace console
