// The cloud reader: one listener thread at a time streams a virtual file over TLS from
// the region's packet sender and feeds its packets to the console like a TCP client.
#pragma once

#include <QObject>
#include <QThreadPool>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "cloud/CloudIntegrationRegionsUnit.h"
#include "cloud/CloudTlsUnit.h"
#include "cloud/CloudTransportUnit.h"
#include "console/LogEntryUnit.h"
#include "console/PacketSchedulerUnit.h"

namespace cloud {

enum TVirtualFileLoadingStateKind : uint8_t { vflskLoading, vflskLivePolling, vflskComplete };

struct TVirtualFileLoadingState {
    TVirtualFileLoadingStateKind Kind = vflskLoading;
    QString Id;
    int32_t LoadedPercent = 0;
    static TVirtualFileLoadingState InProgress(const QString& id, int32_t percent) { return {vflskLoading, id, percent}; }
    static TVirtualFileLoadingState LivePollingStarted(const QString& id) { return {vflskLivePolling, id, 100}; }
    static TVirtualFileLoadingState Complete(const QString& id) { return {vflskComplete, id, 100}; }
    bool operator==(const TVirtualFileLoadingState&) const = default;
};

// What the main window's cloud panel shows (image 0: cloud on, 1: off), and the caption the
// cloud browser takes while a file loads.
struct TCloudStatus {
    int ImageIndex = 1;
    QString Label;
    QString Hint;
    QString Caption;
};
// At the first show and after the keys changed: on only with a write key.
TCloudStatus CloudKeysStatus(bool hasWriteKey);
// A failed cloud request.
TCloudStatus CloudRequestErrorStatus(const QString& message);
TCloudStatus CloudLoadingStatus(const TVirtualFileLoadingState& state);

// Fields of the summary and reference entries: "name=value" lines of the data block.
QString CloudEntryField(const console::TLogEntry& entry, const QString& name);
struct TAdjacentVirtualFileReferenceHelper {
    static QString GetId(const console::TLogEntry& entry) { return CloudEntryField(entry, QStringLiteral("id")); }
    static int64_t GetCreateTimestamp(const console::TLogEntry& entry);
    static QString GetSide(const console::TLogEntry& entry) { return CloudEntryField(entry, QStringLiteral("side")); }
};
struct TVirtualFileSummaryHelper {
    // The field name's seventh letter is U+0441, as the service sends it.
    static int32_t GetPacketCount(const console::TLogEntry& entry);
};

// Sleeping, so tests can shrink the time unit.
class TCloudTiming {
public:
    virtual ~TCloudTiming() = default;
    virtual void Sleep(uint32_t ms);
};

class TCloudIntegrationListener {
public:
    static constexpr int kConnectTimeoutMs = 5000;
    static constexpr uint32_t kDelaySliceMs = 50;

    using TEvent = std::function<void(TCloudIntegrationListener&)>;
    using TVirtualFileRequestEvent = std::function<void(TCloudIntegrationListener&, const QString&, int32_t)>;
    using TExceptionEvent = std::function<void(TCloudIntegrationListener&, const std::exception&)>;
    using TLogEntryEvent = std::function<void(TCloudIntegrationListener&, std::unique_ptr<console::TLogEntry>)>;
    using TLoadingStateChangeEvent = std::function<void(TCloudIntegrationListener&, TVirtualFileLoadingState)>;

    // Created suspended; Start runs Execute on its own thread.
    TCloudIntegrationListener(QString readKey, QString virtualFileId, int32_t packetIndex, int32_t delayMs,
                              QString host, int32_t port, console::TPacketDispatcher& dispatcher,
                              std::shared_ptr<TCloudTiming> timing);
    ~TCloudIntegrationListener(); // waits for the thread
    TCloudIntegrationListener(const TCloudIntegrationListener&) = delete;
    TCloudIntegrationListener& operator=(const TCloudIntegrationListener&) = delete;

    void Start();
    void Terminate() { FTerminated.store(true); }
    bool Terminated() const { return FTerminated.load(); }
    void WaitFor();
    // Ends the connection from another thread; a blocked read then fails.
    void DisconnectTcpClient();

    int32_t WorkerIndex() const { return FWorkerIndex; }
    const QString& VirtualFileId() const { return FVirtualFileId; }
    int32_t PacketIndex() const { return FPacketIndex; }
    bool SwallowExceptions() const { return FSwallowExceptions.load(); }
    void SetSwallowExceptions(bool value) { FSwallowExceptions.store(value); }
    // A read inside a packet (or the handshake) that waits longer than this ends the
    // stream like a socket error; the wait for the next packet has no limit.
    void SetStallTimeoutMs(int value) { FStallTimeoutMs = value; }

    void SetOnConnectedEvent(TEvent e) { FOnConnectedEvent = std::move(e); }
    void SetOnSeamlessVirtualFileRequestEvent(TVirtualFileRequestEvent e) { FOnSeamlessVirtualFileRequestEvent = std::move(e); }
    void SetOnExceptionEvent(TExceptionEvent e) { FOnExceptionEvent = std::move(e); }
    void SetOnReferenceToTheNextFileEvent(TLogEntryEvent e) { FOnReferenceToTheNextFileEvent = std::move(e); }
    void SetOnCloudProtocolError(TLogEntryEvent e) { FOnCloudProtocolError = std::move(e); }
    void SetOnFinished(TEvent e) { FOnFinished = std::move(e); }
    void SetOnLoadProgress(TLoadingStateChangeEvent e) { FOnLoadProgress = std::move(e); }

    static constexpr const char* kBanner = "Varlo Console v4.0.0.236\r\n";
    // The request line, or empty when an id or key holds a byte that could change it
    // (control characters, blanks, "&", "=").
    static std::string RequestLine(const QString& readKey, const QString& virtualFileId, int32_t index);

private:
    void Execute();
    void MainLoop(TCloudTlsConnection& connection);
    void UpdateProgress();
    void HandleException(const std::exception& error);

    QString FReadKey, FVirtualFileId;
    int32_t FPacketIndex;
    int32_t FDelayMs;
    int32_t FWorkerIndex;
    QString FHost;
    int32_t FPort;
    int FStallTimeoutMs = kCloudStallTimeoutMs;
    console::TPacketDispatcher& FPacketDispatcher;
    std::shared_ptr<TCloudTiming> FTiming;
    std::mutex FConnectionLock;
    TCloudTlsConnection* FConnection = nullptr;
    bool FVirtualFileIsOver = false;
    std::atomic<bool> FSwallowExceptions{false};
    std::atomic<bool> FTerminated{false};
    int32_t FTotalPacketCount = 0;
    int32_t FLoadProgressPercent = 0;
    std::thread FThread;

    TEvent FOnConnectedEvent;
    TVirtualFileRequestEvent FOnSeamlessVirtualFileRequestEvent;
    TExceptionEvent FOnExceptionEvent;
    TLogEntryEvent FOnReferenceToTheNextFileEvent;
    TLogEntryEvent FOnCloudProtocolError;
    TEvent FOnFinished;
    TLoadingStateChangeEvent FOnLoadProgress;
};

// Created on the main thread; events and dialogs come back to that thread.
class TCloudIntegration {
public:
    using TLoadingStateChangeEvent = std::function<void(TCloudIntegrationListener*, TVirtualFileLoadingState)>;

    explicit TCloudIntegration(console::TPacketDispatcher& dispatcher = console::TPacketDispatcher::GetSingleton(),
                               std::shared_ptr<TCloudTiming> timing = nullptr);
    // Stops the current listener and waits until every listener is freed.
    ~TCloudIntegration();
    TCloudIntegration(const TCloudIntegration&) = delete;
    TCloudIntegration& operator=(const TCloudIntegration&) = delete;

    TCloudIntegrationRegions* Regions() const { return FRegions; }
    void SetRegions(TCloudIntegrationRegions* value) { FRegions = value; }
    const QString& WriteKey() const { return FWriteKey; }
    void SetWriteKey(const QString& value) { FWriteKey = value; }
    const QString& ReadKey() const { return FReadKey; }
    void SetReadKey(const QString& value) { FReadKey = value; }
    void SetOnLoadingStateChanged(TLoadingStateChangeEvent e) { FOnLoadingStateChanged = std::move(e); }
    // Main thread: the current request ended with an error shown to the user, so nothing
    // streams any more (errors of replaced listeners are not told).
    using TRequestFailedEvent = std::function<void(const QString& virtualFileId)>;
    void SetOnRequestFailed(TRequestFailedEvent e) { FOnRequestFailed = std::move(e); }

    void RequestFile(const QString& virtualFileId);
    void RequestFileInternal(const QString& virtualFileId, int32_t packetIndex);

    int32_t ReconnectFailedAttemptCount() const { return FReconnectFailedAttemptCount.load(); }
    int64_t VirtualFileManualRequestTimestamp() const { return FVirtualFileManualRequestTimestamp.load(); }
    void SetVirtualFileManualRequestTimestamp(int64_t value) { FVirtualFileManualRequestTimestamp.store(value); }
    // For tests: the stall time-out given to new listeners.
    void SetStallTimeoutMs(int value) { FStallTimeoutMs = value; }
    // For diagnostics and tests: the delay the next listener was created with.
    int32_t LastDelayMs() const { return FLastDelayMs.load(); }

private:
    void DoOnListenerFinished(TCloudIntegrationListener& sender);
    void DoOnReferenceToTheNextFile(TCloudIntegrationListener& sender, std::unique_ptr<console::TLogEntry> entry);
    void DoOnLoadProgress(TCloudIntegrationListener& sender, TVirtualFileLoadingState state);
    void ShowMessage(const QString& text);

    console::TPacketDispatcher& FDispatcher;
    console::TPacketScheduler FPacketScheduler;
    std::shared_ptr<TCloudTiming> FTiming;
    TCloudIntegrationRegions* FRegions = nullptr;
    QString FWriteKey, FReadKey;
    std::atomic<int64_t> FVirtualFileManualRequestTimestamp{0};
    std::atomic<int32_t> FReconnectFailedAttemptCount{0};
    std::atomic<int32_t> FLastDelayMs{0};
    int FStallTimeoutMs = kCloudStallTimeoutMs;
    std::mutex FLock;
    std::condition_variable FAllFreed;
    int FLiveListeners = 0;
    TCloudIntegrationListener* FLastListener = nullptr;
    // The worker index of the listener started last; kept after it is freed, so that its
    // queued states still arrive while those of replaced listeners don't.
    std::atomic<int32_t> FCurrentWorkerIndex{0};
    bool FIsLastListenerBeingDestroyed = false;
    TLoadingStateChangeEvent FOnLoadingStateChanged;
    TRequestFailedEvent FOnRequestFailed;
    QObject FContext; // main-thread target of queued calls
    QThreadPool FPool; // finishes listeners
};

} // namespace cloud
