// Packets: the unit every log call ends as (log entry, control command, watch,
// process-flow entry, and the log header a connection or file starts with).
//
// Contract:
// - Packets are created with `new` holding one reference and freed by the `Release`
//   that drops the count to zero; the destructors are protected so nobody deletes
//   one behind the count's back. `TVlPacketRef` holds one reference RAII-style.
// - Log entries of the sessions come from a pool of the creating thread
//   (`TVlLogEntry::FromPool`): the last `Release`, on whatever thread, hands the entry
//   back to that pool without a lock, and its next use starts from an empty entry.
// - While a packet is thread-safe, writers hold its lock while they serialise. Switch
//   thread safety only while nobody holds or waits for the lock (the core does it once,
//   before a packet is handed to any protocol).
// - Text is UTF-8. `Size` is the packet's accounting size for queues (strings
//   counted in UTF-16 code units, counted once and kept until a string changes), never
//   its size on the wire.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "varlo/VlEnums.h"
#include "varlo/VlStreams.h"
#include "varlo/VlTypes.h"

namespace varlo {

template <class T> class TVlPacketRef;

// A name with its UTF-16 length counted once: sessions and the core give theirs to every
// log entry, whose Size counts strings in UTF-16 code units.
struct TVlCountedName {
    explicit TVlCountedName(std::string_view text);
    std::string Text;
    int64_t Units;
    // Unique in the process: an entry that holds a copy of this name needs no new one.
    uint64_t Serial;
};

// What a name getter returns for a name that was never set.
inline const std::string kVlNoText;

class TVlPacket {
public:
    TVlPacket(const TVlPacket&) = delete;
    TVlPacket& operator=(const TVlPacket&) = delete;

    virtual int64_t Size() const = 0;
    virtual TVlPacketType PacketType() const noexcept = 0;

    void AddRef() noexcept { FRefCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the packet when this drops the last reference.
    void Release() noexcept;
    int32_t RefCount() const noexcept { return FRefCount.load(std::memory_order_acquire); }

    bool ThreadSafe() const noexcept { return FThreadSafe; }
    void SetThreadSafe(bool value) noexcept { FThreadSafe = value; }
    // Do nothing while the packet is not thread-safe.
    void Lock() {
        if (FThreadSafe)
            FCriticalSection.lock();
    }
    void Unlock() {
        if (FThreadSafe)
            FCriticalSection.unlock();
    }

    TVlLevel Level() const noexcept { return FLevel; }
    void SetLevel(TVlLevel level) noexcept { FLevel = level; }

protected:
    TVlPacket() = default;
    virtual ~TVlPacket();
    // Called by the Release that drops the last reference; deletes the packet.
    virtual void Free() noexcept;
    // Back to the state of a new packet, for reuse by a pool (nobody holds a reference).
    void ResetPacket() noexcept {
        FThreadSafe = false;
        FLevel = lvMessage;
        FRefCount.store(1, std::memory_order_relaxed);
    }

private:
    bool FThreadSafe = false;
    TVlLevel FLevel = lvMessage;
    std::atomic<int32_t> FRefCount{1};
    // Recursive like the platform lock it stands for, so a writer that nests never
    // deadlocks on its own packet. Part of the packet: costs nothing until it is taken.
    std::recursive_mutex FCriticalSection;
};

// Holds a packet's lock for a scope (a no-op while the packet is not thread-safe).
class TVlPacketLock {
public:
    explicit TVlPacketLock(TVlPacket& packet) : FPacket(packet) { FPacket.Lock(); }
    ~TVlPacketLock() { FPacket.Unlock(); }
    TVlPacketLock(const TVlPacketLock&) = delete;
    TVlPacketLock& operator=(const TVlPacketLock&) = delete;

private:
    TVlPacket& FPacket;
};

// Base of the packets that carry data (log entries, control commands): an owned
// memory stream created on the first write. Writing appends a copy of the whole given
// stream, read from its start in steps of 1 MiB, and leaves the data's position at 0;
// writing null empties it. Serialising reads the bytes without moving that position.
class TVlDataPacket : public TVlPacket {
public:
    const TVlMemoryStream* Data() const noexcept { return FData.get(); }
    TVlMemoryStream* Data() noexcept { return FData.get(); }
    void SetData(TVlStream* stream);
    // Replaces the data with a copy of the bytes (none: no data), position 0.
    void SetDataBytes(const void* bytes, size_t count);
    // The data stream exists and holds at least one byte.
    bool HasData() const noexcept { return DataSize() > 0; }
    size_t DataSize() const noexcept { return FData ? FData->Bytes().size() : 0; }

protected:
    TVlDataPacket() = default;
    ~TVlDataPacket() override;
    void ResetData() noexcept { FData.reset(); }

private:
    std::unique_ptr<TVlMemoryStream> FData;
};

class TVlLogEntryPool;

class TVlLogEntry : public TVlDataPacket {
public:
    // Every field empty (zero).
    TVlLogEntry() = default;
    // Default colour, the calling thread's id and the process id.
    TVlLogEntry(TVlLogEntryType logEntryType, TVlViewerId viewerId);
    // The same as MakePacket<TVlLogEntry>(logEntryType, viewerId), from the calling
    // thread's pool.
    static TVlPacketRef<TVlLogEntry> FromPool(TVlLogEntryType logEntryType, TVlViewerId viewerId);

    int64_t Size() const override;
    TVlPacketType PacketType() const noexcept override { return ptLogEntry; }

    TVlDateTime Timestamp() const noexcept { return FTimestamp; }
    void SetTimestamp(TVlDateTime value) noexcept { FTimestamp = value; }
    TVlViewerId ViewerId() const noexcept { return FViewerId; }
    void SetViewerId(TVlViewerId value) noexcept { FViewerId = value; }
    TVlLogEntryType LogEntryType() const noexcept { return FLogEntryType; }
    void SetLogEntryType(TVlLogEntryType value) noexcept { FLogEntryType = value; }
    const std::string& AppName() const noexcept { return Name(knApp); }
    void SetAppName(std::string_view value) { SetName(knApp, value); }
    void SetAppName(const TVlCountedName& name) { SetName(knApp, name); }
    const std::string& HostName() const noexcept { return Name(knHost); }
    void SetHostName(std::string_view value) { SetName(knHost, value); }
    void SetHostName(const TVlCountedName& name) { SetName(knHost, name); }
    const std::string& SessionName() const noexcept { return Name(knSession); }
    void SetSessionName(std::string_view value) { SetName(knSession, value); }
    void SetSessionName(const TVlCountedName& name) { SetName(knSession, name); }
    const std::string& Title() const noexcept { return FTitle; }
    void SetTitle(std::string_view value) { SetText(FTitle, value); }
    // The title to write into in place (a formatter appending to it); only before the
    // entry is handed on.
    std::string& EditTitle() noexcept {
        FTextUnits.store(-1, std::memory_order_relaxed);
        return FTitle;
    }
    TVlColor Color() const noexcept { return FColor; }
    void SetColor(TVlColor value) noexcept { FColor = value; }
    uint32_t ThreadId() const noexcept { return FThreadId; }
    void SetThreadId(uint32_t value) noexcept { FThreadId = value; }
    uint32_t ProcessId() const noexcept { return FProcessId; }
    void SetProcessId(uint32_t value) noexcept { FProcessId = value; }

    // Room for the entry's wire image, which the core lays out before it hands the entry
    // on; kept with the entry (and in its pool), so it is allocated once.
    uint8_t* WireScratch(size_t size);

protected:
    ~TVlLogEntry() override = default;
    void Free() noexcept override;

private:
    friend class TVlLogEntryPool;
    friend void VlWriteLogEntryWire(const TVlLogEntry& entry, uint8_t* out);

    enum TNameIndex : uint8_t { knApp, knHost, knSession };
    // A name keeps its text when a pool hands the entry out again (it reads as empty
    // then): set again from the same counted name, nothing is copied.
    struct TName {
        std::string Text;
        uint64_t From = 0;  // the Serial of the counted name Text copies, else 0
        int64_t Units = -1; // Text's UTF-16 length when known
        bool Set = false;
    };
    void SetText(std::string& field, std::string_view value) {
        field = value;
        FTextUnits.store(-1, std::memory_order_relaxed);
    }
    const std::string& Name(TNameIndex which) const noexcept {
        return FNames[which].Set ? FNames[which].Text : kVlNoText;
    }
    void SetName(TNameIndex which, std::string_view value) {
        TName& name = FNames[which];
        name.Text = value;
        name.From = 0;
        name.Units = -1;
        name.Set = true;
        FTextUnits.store(-1, std::memory_order_relaxed);
    }
    void SetName(TNameIndex which, const TVlCountedName& counted) {
        TName& name = FNames[which];
        if (name.From != counted.Serial) {
            name.Text = counted.Text;
            name.From = counted.Serial;
        }
        name.Units = counted.Units;
        name.Set = true;
        FTextUnits.store(-1, std::memory_order_relaxed);
    }
    // As the constructor leaves it, keeping the strings' memory.
    void Reuse(TVlLogEntryType logEntryType, TVlViewerId viewerId) noexcept;

    TVlDateTime FTimestamp = 0;
    TVlViewerId FViewerId = viNone;
    TVlLogEntryType FLogEntryType = ltSeparator;
    TName FNames[3];
    std::string FTitle;
    TVlColor FColor = 0;
    uint32_t FThreadId = 0;
    uint32_t FProcessId = 0;
    // The strings' UTF-16 length, -1 until counted; protocols on several threads may
    // count at once (and store the same number).
    mutable std::atomic<int64_t> FTextUnits{-1};
    std::unique_ptr<uint8_t[]> FWire;
    size_t FWireCapacity = 0;
    TVlLogEntryPool* FPool = nullptr; // where Free hands the entry back
    TVlLogEntry* FNextFree = nullptr; // link of the pool's lists
};

class TVlControlCommand : public TVlDataPacket {
public:
    TVlControlCommand() = default;
    // Control commands travel at level lvControl.
    explicit TVlControlCommand(TVlControlCommandType controlCommandType);

    int64_t Size() const override;
    TVlPacketType PacketType() const noexcept override { return ptControlCommand; }

    TVlControlCommandType ControlCommandType() const noexcept { return FControlCommandType; }
    void SetControlCommandType(TVlControlCommandType value) noexcept { FControlCommandType = value; }

protected:
    ~TVlControlCommand() override = default;

private:
    TVlControlCommandType FControlCommandType = ccClearLog;
};

class TVlWatch : public TVlPacket {
public:
    TVlWatch() = default;

    int64_t Size() const override;
    TVlPacketType PacketType() const noexcept override { return ptWatch; }

    TVlWatchType WatchType() const noexcept { return FWatchType; }
    void SetWatchType(TVlWatchType value) noexcept { FWatchType = value; }
    // The watched value as text.
    const std::string& Value() const noexcept { return FValue; }
    void SetValue(std::string_view value) { FValue = value; }
    const std::string& Name() const noexcept { return FName; }
    void SetName(std::string_view value) { FName = value; }
    TVlDateTime Timestamp() const noexcept { return FTimestamp; }
    void SetTimestamp(TVlDateTime value) noexcept { FTimestamp = value; }

protected:
    ~TVlWatch() override = default;

private:
    TVlWatchType FWatchType = wtChar;
    std::string FValue;
    std::string FName;
    TVlDateTime FTimestamp = 0;
};

class TVlProcessFlow : public TVlPacket {
public:
    TVlProcessFlow() = default;
    // Fills the calling thread's id and the process id.
    explicit TVlProcessFlow(TVlProcessFlowType processFlowType);

    int64_t Size() const override;
    TVlPacketType PacketType() const noexcept override { return ptProcessFlow; }

    const std::string& HostName() const noexcept { return FHostName; }
    void SetHostName(std::string_view value) { FHostName = value; }
    TVlProcessFlowType ProcessFlowType() const noexcept { return FProcessFlowType; }
    void SetProcessFlowType(TVlProcessFlowType value) noexcept { FProcessFlowType = value; }
    const std::string& Title() const noexcept { return FTitle; }
    void SetTitle(std::string_view value) { FTitle = value; }
    TVlDateTime Timestamp() const noexcept { return FTimestamp; }
    void SetTimestamp(TVlDateTime value) noexcept { FTimestamp = value; }
    uint32_t ThreadId() const noexcept { return FThreadId; }
    void SetThreadId(uint32_t value) noexcept { FThreadId = value; }
    uint32_t ProcessId() const noexcept { return FProcessId; }
    void SetProcessId(uint32_t value) noexcept { FProcessId = value; }

protected:
    ~TVlProcessFlow() override = default;

private:
    std::string FHostName;
    TVlProcessFlowType FProcessFlowType = pfEnterMethod;
    std::string FTitle;
    TVlDateTime FTimestamp = 0;
    uint32_t FThreadId = 0;
    uint32_t FProcessId = 0;
};

class TVlLogHeader : public TVlPacket {
public:
    TVlLogHeader() = default;

    int64_t Size() const override;
    TVlPacketType PacketType() const noexcept override { return ptLogHeader; }

    const std::string& HostName() const noexcept { return FHostName; }
    void SetHostName(std::string_view value) { FHostName = value; }
    const std::string& AppName() const noexcept { return FAppName; }
    void SetAppName(std::string_view value) { FAppName = value; }
    // "hostname=<host>\r\nappname=<application>\r\n"
    std::string Content() const;

protected:
    ~TVlLogHeader() override = default;

private:
    std::string FHostName;
    std::string FAppName;
};

// One reference to a packet, released on destruction. Move-only; converts to a
// holder of a base class.
template <class T = TVlPacket> class TVlPacketRef {
public:
    TVlPacketRef() noexcept = default;
    // Adopts the reference the caller holds (e.g. the one `new` created).
    explicit TVlPacketRef(T* packet) noexcept : FPacket(packet) {}
    ~TVlPacketRef() { Reset(); }

    TVlPacketRef(TVlPacketRef&& other) noexcept : FPacket(other.Detach()) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> TVlPacketRef(TVlPacketRef<U>&& other)
    noexcept : FPacket(other.Detach()) {}
    TVlPacketRef& operator=(TVlPacketRef&& other) noexcept {
        if (this != &other)
            Reset(other.Detach());
        return *this;
    }
    TVlPacketRef(const TVlPacketRef&) = delete;
    TVlPacketRef& operator=(const TVlPacketRef&) = delete;

    // Takes a new reference to a packet someone else keeps holding.
    static TVlPacketRef Share(T* packet) noexcept {
        if (packet)
            packet->AddRef();
        return TVlPacketRef(packet);
    }

    T* Get() const noexcept { return FPacket; }
    T* operator->() const noexcept { return FPacket; }
    T& operator*() const noexcept { return *FPacket; }
    explicit operator bool() const noexcept { return FPacket != nullptr; }

    // Hands the reference to the caller, who must release it.
    T* Detach() noexcept { return std::exchange(FPacket, nullptr); }
    void Reset(T* packet = nullptr) noexcept {
        if (T* old = std::exchange(FPacket, packet))
            old->Release();
    }

private:
    T* FPacket = nullptr;
};

template <class T, class... Args> TVlPacketRef<T> MakePacket(Args&&... args) {
    return TVlPacketRef<T>(new T(std::forward<Args>(args)...));
}

} // namespace varlo
