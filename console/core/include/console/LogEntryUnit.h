// The console's log entry, its own log-entry type enumeration with the mapping to
// and from the wire numbers, the running entry numbers and the per-view entry list.
//
// Every entry holds its title, its origin (application, host and session names, process and
// thread id and colour in one shared, immutable record, interned per thread: a log has few
// of them), the type, time and viewer id and, only where one is needed, a record of extras:
// an owned data block, the marker colour each view gave it (a short vector of (view number,
// colour), the view number standing for the view's GUID text, TViewKey), a title that is no
// Latin-1 text, a viewer id beyond 16 bits.
//
// A title of Latin-1 characters (most titles) is kept as one byte a character right behind
// the entry: an entry read from a packet is one block of 40 bytes and its title, in the
// heap or, while a TEntryArenaScope lives, in its thread's arena block. Title() gives the
// title as it is stored (TEntryText); it converts to a QString where a caller needs one.
//
// A reference from Session(), Hostname() or AppName() stays valid until that entry's
// origin is next set or the entry is destroyed; a TEntryText from Title() until the title
// is next set or the entry is destroyed.
#pragma once

#include <QExplicitlySharedDataPointer>
#include <QLatin1StringView>
#include <QSharedData>
#include <QString>
#include <QStringView>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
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

// Where an entry comes from: the names, the process and thread and the session's colour.
// Shared by every entry of the same origin and freed by whichever thread drops the last
// reference, so entries may move between threads.
struct TLogEntryOrigin : QSharedData {
    QString AppName;
    QString Hostname;
    QString Session;
    uint32_t ProcessId = 0;
    uint32_t ThreadId = 0;
    varlo::TVlColor Color = varlo::clDefaultColor;
};
using TLogEntryOriginRef = QExplicitlySharedDataPointer<const TLogEntryOrigin>;

// The calling thread's shared record for this origin; none for empty names, ids 0 and the
// default colour (what an entry starts with).
TLogEntryOriginRef InternLogEntryOrigin(const QString& appName, const QString& hostname,
                                        const QString& session, uint32_t processId = 0, uint32_t threadId = 0,
                                        varlo::TVlColor color = varlo::clDefaultColor);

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

// A text as a log entry stores it: Latin-1 bytes or UTF-16 code units, not owned. Compares
// and converts by characters, whichever the form; to QString implicitly, for callers that
// keep or format a copy.
class TEntryText {
public:
    constexpr TEntryText() = default;
    TEntryText(QLatin1StringView latin1)
        : FData(latin1.data()), FSize(static_cast<int32_t>(latin1.size())), FLatin1(true) {}
    TEntryText(QStringView utf16) : FData(utf16.utf16()), FSize(static_cast<int32_t>(utf16.size())) {}
    // Explicit, so that a QString and a TEntryText meet as QStrings (in ?:, say).
    explicit TEntryText(const QString& utf16) : TEntryText(QStringView(utf16)) {}
    explicit TEntryText(QString&&) = delete; // would outlive its characters

    bool IsLatin1() const { return FLatin1; }
    // The form the text has (the other is empty).
    QLatin1StringView Latin1() const {
        return FLatin1 ? QLatin1StringView(static_cast<const char*>(FData), FSize) : QLatin1StringView();
    }
    QStringView Utf16() const {
        return FLatin1 ? QStringView() : QStringView(static_cast<const char16_t*>(FData), FSize);
    }
    // The text as UTF-16: its own characters, or Latin-1 text widened into scratch (which
    // keeps its room, so a reused scratch allocates only to grow).
    QStringView Utf16(QString& scratch) const;
    // The text copied into scratch, which is returned (for callers that take a QString).
    const QString& CopyTo(QString& scratch) const;
    // Calls f with the QLatin1StringView or the QStringView.
    template <class F> decltype(auto) Visit(F&& f) const { return FLatin1 ? f(Latin1()) : f(Utf16()); }

    qsizetype size() const { return FSize; }
    bool isEmpty() const { return FSize == 0; }
    QString ToString() const { return FLatin1 ? QString(Latin1()) : Utf16().toString(); }
    operator QString() const { return ToString(); }
    // The text's UTF-8 bytes and their count, without a UTF-16 copy on the way.
    QByteArray ToUtf8() const;
    qsizetype Utf8Size() const;

    friend bool operator==(const TEntryText& a, const TEntryText& b);
    friend bool operator==(const TEntryText& a, const QString& b) { return a == TEntryText(b); }
    friend bool operator==(const TEntryText& a, QStringView b) { return a == TEntryText(b); }
    friend bool operator==(const TEntryText& a, QLatin1StringView b) { return a == TEntryText(b); }
    // As UTF-8, as QString compares with a char pointer.
    friend bool operator==(const TEntryText& a, const char* utf8) { return a == QString::fromUtf8(utf8); }

private:
    const void* FData = nullptr;
    int32_t FSize = 0;
    bool FLatin1 = false;
};

class TLogEntry final : public TPacket {
public:
    TLogEntry();
    ~TLogEntry() override;

    // A log entry of the body (the factory's reading of header types 0 and 4): one block for
    // the entry and its Latin-1 title, from this thread's arena while a scope lives.
    static std::unique_ptr<TLogEntry> ReadBody(TPacketBody& body);
    // Entries made in an arena or with their title in the same block go back where they came
    // from.
    void operator delete(TLogEntry* entry, std::destroying_delete_t);

    static QString TypeToString(TLogEntryType type);
    // CSV field: quotes doubled, wrapped in quotes when it held a quote or a comma.
    static QString EscapeString(const QString& text);

    bool MarkedForSelection() const { return FFlags & kMarkedForSelection; }
    void SetMarkedForSelection(bool value) { SetFlag(kMarkedForSelection, value); }
    bool MarkedForBuildList() const { return FFlags & kMarkedForBuildList; }
    void SetMarkedForBuildList(bool value) { SetFlag(kMarkedForBuildList, value); }
    bool MarkedForDeletion() const { return FFlags & kMarkedForDeletion; }
    void SetMarkedForDeletion(bool value) { SetFlag(kMarkedForDeletion, value); }

    TLogEntryType LogEntryType() const { return FLogEntryType; }
    void SetLogEntryTypeValue(TLogEntryType value) { FLogEntryType = value; }
    // From and to the wire number.
    void SetLogEntryType(uint32_t wire) { FLogEntryType = LogEntryTypeFromWire(wire); }
    int32_t GetLogEntryType() const { return LogEntryTypeToWire(FLogEntryType); }

    TEntryText Title() const;
    void SetTitle(const QString& value);
    const QString& Session() const { return Origin() ? Origin()->Session : EmptyName(); }
    void SetSession(const QString& value) { SetOrigin(AppName(), Hostname(), value); }
    const QString& Hostname() const { return Origin() ? Origin()->Hostname : EmptyName(); }
    void SetHostname(const QString& value) { SetOrigin(AppName(), value, Session()); }
    const QString& AppName() const { return Origin() ? Origin()->AppName : EmptyName(); }
    void SetAppName(const QString& value) { SetOrigin(value, Hostname(), Session()); }
    // The names; the ids and the colour stay.
    void SetOrigin(const QString& appName, const QString& hostname, const QString& session);

    // The viewer id as sent; 0xFFFFFFFF (-1) means no viewer.
    uint32_t ViewerId() const;
    void SetViewerId(uint32_t value);
    uint32_t ProcessId() const { return Origin() ? Origin()->ProcessId : 0; }
    void SetProcessId(uint32_t value);
    uint32_t ThreadId() const { return Origin() ? Origin()->ThreadId : 0; }
    void SetThreadId(uint32_t value);
    varlo::TVlColor Color() const { return Origin() ? Origin()->Color : varlo::clDefaultColor; }
    void SetColorValue(varlo::TVlColor value);
    varlo::TVlDateTime Time() const { return FTime; }
    void SetTime(varlo::TVlDateTime value) { FTime = value; }
    int32_t ID() const { return FID; }
    // The next running number, for an entry made while IDs were deferred.
    void AssignNextID() { FID = TLogEntryIDManager::GetNext(); }

    // The owned data block (none when DataSize is 0).
    int32_t DataSize() const;
    const uint8_t* DataPointer() const;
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

    // What few entries need: made on first use, so most entries stay one block.
    struct TExtras;
    struct TFields;

    static constexpr uint8_t kMarkedForSelection = 1;
    static constexpr uint8_t kMarkedForBuildList = 2;
    static constexpr uint8_t kMarkedForDeletion = 4;
    static constexpr uint8_t kInArena = 8;    // the block is an arena's
    static constexpr uint8_t kHasExtras = 16; // FShared points to TExtras
    static constexpr uint8_t kTitleInExtras = 32;
    // Viewer ids as 16 bits: these two stand for no viewer and for an id in the extras.
    static constexpr uint16_t kNoViewer = 0xFFFF;
    static constexpr uint16_t kViewerInExtras = 0xFFFE;

    void SetFlag(uint8_t flag, bool value) { FFlags = value ? FFlags | flag : FFlags & ~flag; }
    const TLogEntryOrigin* Origin() const;
    TExtras* Extras() const;
    TExtras& MakeExtras();
    // The title bytes kept right behind the entry (FTitleLength of them).
    const char* InlineTitle() const { return reinterpret_cast<const char*>(this + 1); }
    // The data block after the strings, and the numbers.
    void LoadRest(const TFields& fields, TPacketBody& body);
    void AdoptOrigin(TLogEntryOriginRef origin);
    // The origin with other ids or colour.
    void SetIds(uint32_t processId, uint32_t threadId, varlo::TVlColor color);

    // Small fields first: they fill the base's tail. 40 bytes in all.
    uint8_t FFlags = 0;
    TLogEntryType FLogEntryType = ltUnknown;
    uint16_t FViewerId = kNoViewer;
    uint16_t FTitleLength = 0;
    int32_t FID;
    varlo::TVlDateTime FTime = 0;
    // The origin record (one reference held), or the extras (kHasExtras), which hold it.
    uintptr_t FShared = 0;
};

struct TLogEntry::TExtras {
    TLogEntryOriginRef Origin;
    QString Title;                   // with kTitleInExtras
    uint32_t ViewerId = 0xFFFFFFFFu; // with kViewerInExtras
    int32_t DataSize = 0;
    std::unique_ptr<uint8_t[]> DataPointer;
    QIODevice* Data = nullptr;
    // (view number, colour); an entry is in few views, so a scan beats any map.
    std::vector<std::pair<uint32_t, int32_t>> Colors;
};

inline const TLogEntryOrigin* TLogEntry::Origin() const {
    return FFlags & kHasExtras ? Extras()->Origin.data() : reinterpret_cast<const TLogEntryOrigin*>(FShared);
}

inline TLogEntry::TExtras* TLogEntry::Extras() const {
    return FFlags & kHasExtras ? reinterpret_cast<TExtras*>(FShared) : nullptr;
}

inline TEntryText TLogEntry::Title() const {
    if (FFlags & kTitleInExtras)
        return TEntryText(QStringView(Extras()->Title));
    return TEntryText(QLatin1StringView(InlineTitle(), FTitleLength));
}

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
