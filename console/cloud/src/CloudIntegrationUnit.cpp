/*
 * Streams one cloud virtual file at a time and turns its state into status text. TCloudIntegration
 * keeps one current listener. Each request stops the previous listener and starts a new thread. On
 * that thread the listener connects over TLS, sends the banner, reads one reply line and sends the
 * request line. It then reads packets in a loop, answering "OK" after each, and hands them to the
 * packet scheduler. Listener events run on the listener thread and queue their follow-up work to
 * FContext. A finished listener is joined and deleted on FPool, and the destructor waits until
 * FLiveListeners falls to zero.
 */
#include "cloud/CloudIntegrationUnit.h"

#include <QDateTime>
#include <QMetaObject>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "console/ChunkUnit.h"
#include "console/SelfLogHookUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "inhouse/OstrelStringPoolUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("CloudIntegration");

namespace cloud {

using console::TLogEntry;

namespace {

// Source of each listener's FWorkerIndex; the pre-increment means the first listener gets 1.
// Queued calls compare this index with FCurrentWorkerIndex to tell the current listener from a
// replaced one.
std::atomic<int32_t> gListenerSerial{0};
// Counts listener objects across all integrations: raised in the listener constructor, lowered in
// its destructor.
std::atomic<int32_t> gLiveListeners{0};

// A value that cannot change the request line's shape.
bool IsRequestSafe(const QString& text) {
    for (const QChar c : text) {
        // Any control or whitespace character, '&' or '=' refuses the value; for example
        // "ab&index=0" is refused, while "ab-01" passes.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.isSpace() || c.category() == QChar::Other_Control ||
            c == QLatin1Char('&') || c == QLatin1Char('='))
            return false;
    }
    return true;
}

} // namespace

// A write key gives code 0 and a short label; without one, code 1 and a longer text naming the
// reason.
TCloudStatus CloudKeysStatus(bool hasWriteKey) {
    VL_METHOD();
    if (hasWriteKey)
        return {0, QStringLiteral("Cloud enabled"), QString(), QString()};
    return {1, QStringLiteral("Cloud disabled"), QStringLiteral("Cloud disabled (no cloud keys are set)"), QString()};
}

TCloudStatus CloudRequestErrorStatus(const QString& message) {
    VL_METHOD();
    const QString label = QStringLiteral("Cloud disabled");
    // For example "timeout" gives "Cloud disabled (timeout)", while an empty message gives just
    // the label.
    return {1, label, message.isEmpty() ? label : label + QStringLiteral(" (") + message + QLatin1Char(')'), QString()};
}

TCloudStatus CloudLoadingStatus(const TVirtualFileLoadingState& state) {
    VL_METHOD();
    const QString label = QStringLiteral("Cloud enabled");
    // vflskComplete breaks out to the final return, as does any Kind value the switch does not
    // list.
    switch (state.Kind) {
    case vflskLoading: {
        const QString percent = QString::number(state.LoadedPercent) + QLatin1Char('%');
        return {0, label, QStringLiteral("Cloud enabled (loading file - ") + percent + QLatin1Char(')'),
                QStringLiteral("Loading virtual file - ") + percent};
    }
    case vflskLivePolling:
        return {0, label, QStringLiteral("Cloud enabled (waiting for packets)"),
                QStringLiteral("Loading complete, waiting for new packets...")};
    case vflskComplete:
        break;
    }
    return {0, label, QString(), QStringLiteral("Loading complete, no more packets expected")};
}

// Decodes the payload as UTF-8 and strips a leading BOM. It returns the text after the first '='
// on the first line whose key matches name, ignoring case; an entry with "CreateTimestamp=17" and
// name "createtimestamp" gives "17". No data or no matching line gives an empty string.
QString CloudEntryField(const TLogEntry& entry, const QString& name) {
    VL_METHOD();
    if (entry.DataSize() <= 0) return {};
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(entry.DataPointer()), entry.DataSize());
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    // Built once; \r\n is tried first, so a CRLF pair is one break rather than two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    for (const QString& line : text.split(lineBreak)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0) return line.mid(eq + 1);
    }
    return {};
}

int64_t TAdjacentVirtualFileReferenceHelper::GetCreateTimestamp(const TLogEntry& entry) {
    VL_METHOD();
    bool ok = false;
    const qint64 value = CloudEntryField(entry, QStringLiteral("createtimestamp")).toLongLong(&ok);
    // A missing or non-numeric field gives 0, which is below any stored manual request time, so
    // DoOnReferenceToTheNextFile then only schedules the reference.
    return ok ? value : 0;
}

int32_t TVirtualFileSummaryHelper::GetPacketCount(const TLogEntry& entry) {
    VL_METHOD();
    bool ok = false;
    const qint64 value = CloudEntryField(entry, QStringLiteral("packet") + QChar(0x0441) + QStringLiteral("ount"))
                             .toLongLong(&ok);
    // Falls back to 0 when the field is missing or not a number; a total of 0 turns off progress
    // reporting in UpdateProgress.
    return ok ? static_cast<int32_t>(value) : 0;
}

void TCloudTiming::Sleep(uint32_t ms) {
    VL_METHOD();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// ---- listener -------------------------------------------------------------------

TCloudIntegrationListener::TCloudIntegrationListener(QString readKey, QString virtualFileId, int32_t packetIndex,
                                                     int32_t delayMs, QString host, int32_t port,
                                                     console::TPacketDispatcher& dispatcher,
                                                     std::shared_ptr<TCloudTiming> timing)
    : FReadKey(std::move(readKey)), FVirtualFileId(std::move(virtualFileId)), FPacketIndex(packetIndex),
      FDelayMs(delayMs), FWorkerIndex(++gListenerSerial), FHost(std::move(host)), FPort(port),
      FPacketDispatcher(dispatcher), FTiming(timing ? std::move(timing) : std::make_shared<TCloudTiming>()) {
    VL_METHOD();
    // Paired with the decrement at the end of the destructor.
    ++gLiveListeners;
}

// Terminate first so the loops stop. DisconnectTcpClient then interrupts a blocking read, so the
// join in WaitFor cannot hang on a quiet server.
TCloudIntegrationListener::~TCloudIntegrationListener() {
    VL_METHOD();
    Terminate();
    DisconnectTcpClient();
    WaitFor();
    --gLiveListeners;
}

void TCloudIntegrationListener::Start() {
    VL_METHOD();
    // The thread captures this; the destructor joins before the object goes away.
    FThread = std::thread([this] { Execute(); });
}

void TCloudIntegrationListener::WaitFor() {
    VL_METHOD();
    // Joining from the listener's own thread would throw, so that case is skipped.
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

void TCloudIntegrationListener::DisconnectTcpClient() {
    VL_METHOD();
    // FConnection points at a stack object inside Execute only while it lives; the lock keeps
    // Interrupt from reaching a destroyed connection.
    std::lock_guard guard(FConnectionLock);
    if (FConnection) FConnection->Interrupt();
}

std::string TCloudIntegrationListener::RequestLine(const QString& readKey, const QString& virtualFileId,
                                                   int32_t index) {
    VL_METHOD();
    // A refused key or id gives an empty string, which Execute turns into an error.
    if (!IsRequestSafe(readKey) || !IsRequestSafe(virtualFileId)) return {};
    // For key "k1", id "f9" and index 3 this gives "readkey=k1&virtualfileid=f9&index=3\r\n".
    return "readkey=" + readKey.toStdString() + "&virtualfileid=" + virtualFileId.toStdString() +
           "&index=" + std::to_string(index) + "\r\n";
}

void TCloudIntegrationListener::Execute() {
    VL_METHOD();
    // The strings of received packets are interned without locking.
    inhouse::TOstrelStringPool::Initialize(262144);
    // Raised before the try and lowered after the catch, so every path leaves the count balanced.
    FPacketDispatcher.IncrementClientCount();
    try {
        // The delay is spent in slices so that Terminate takes effect within one slice; the last
        // slice is shortened so the total equals FDelayMs.
        for (uint32_t slept = 0; FDelayMs > 0 && slept < static_cast<uint32_t>(FDelayMs) && !Terminated();
             slept += kDelaySliceMs)
            FTiming->Sleep(std::min(kDelaySliceMs, static_cast<uint32_t>(FDelayMs) - slept));
        if (!Terminated()) {
            const std::string request = RequestLine(FReadKey, FVirtualFileId, FPacketIndex);
            if (request.empty())
                throw ECloudTlsError("The virtual file request was refused: the file id or the read key holds "
                                     "characters that are not allowed");
            // Connects and handshakes in the constructor; a failure throws into HandleException.
            TCloudTlsConnection connection(FHost.toStdString(), static_cast<uint16_t>(FPort), kConnectTimeoutMs,
                                           FStallTimeoutMs);
            {
                std::lock_guard guard(FConnectionLock);
                // Published before the Terminated check, so a Terminate that came after the delay
                // loop still interrupts this connection.
                FConnection = &connection;
                if (Terminated()) connection.Interrupt();
            }
            // Declared after connection, so it is destroyed first: FConnection is cleared on every
            // exit, exceptions included, before the connection dies.
            struct TUnregister {
                TCloudIntegrationListener& L;
                ~TUnregister() {
                    std::lock_guard guard(L.FConnectionLock);
                    L.FConnection = nullptr;
                }
            } unregister{*this};
            // Fires only after the TLS handshake succeeded; the integration resets its reconnect
            // back-off here.
            if (FOnConnectedEvent) FOnConnectedEvent(*this);
            connection.WriteText(kBanner);
            // The reply to the banner is read and discarded before the request is sent.
            connection.ReadLine();
            connection.WriteText(request);
            MainLoop(connection);
            // Reached only when MainLoop returns normally, that is after a next-file reference or
            // Terminate; exceptions skip it.
            if (FOnLoadProgress) FOnLoadProgress(*this, TVirtualFileLoadingState::Complete(FVirtualFileId));
        }
    } catch (const std::exception& error) {
        HandleException(error);
    }
    FPacketDispatcher.DecrementClientCount();
    // FOnFinished comes last. Its handler gives this object to a pool thread that joins this
    // thread before deleting it.
    inhouse::TOstrelStringPool::Shutdown();
    if (FOnFinished) FOnFinished(*this);
}

// Reads one packet per pass and acknowledges each read with "OK". It ends after a next-file
// reference or on Terminate. Read errors propagate to Execute.
void TCloudIntegrationListener::MainLoop(TCloudTlsConnection& connection) {
    VL_METHOD();
    TCloudTlsReader reader(connection);
    console::TPacketScheduler scheduler(FPacketDispatcher);
    // Reports 0% as soon as the reader exists.
    if (FOnLoadProgress) FOnLoadProgress(*this, TVirtualFileLoadingState::InProgress(FVirtualFileId, 0));
    do {
        // Between packets the service may stay quiet as long as it likes (live polling, or a
        // file not started yet): only a packet that has begun must come on within the stall time.
        if (!reader.Buffered(1)) connection.WaitForData();
        std::unique_ptr<console::TPacket> packet = console::TPacketFactory::GetPacketFromSocket(reader, false, 0, true);
        // Counted for every read, null results included. It is the index a seamless re-request
        // resumes from, and the basis of the progress percentage.
        ++FPacketIndex;
        if (packet) {
            // A chunk is unpacked and its inner packets are scheduled one by one.
            if (auto* chunk = dynamic_cast<console::TChunk*>(packet.get())) {
                for (auto& inner : chunk->TakePackets()) scheduler.Schedule(std::move(inner));
            } else if (auto* entry = dynamic_cast<TLogEntry*>(packet.get())) {
                switch (entry->LogEntryType()) {
                case console::ltVirtualFileSummary:
                    FTotalPacketCount = TVirtualFileSummaryHelper::GetPacketCount(*entry);
                    break;
                case console::ltCloudProtocolError:
                    // entry aliases packet, so ownership is released first; then the object is
                    // either handed to the handler or deleted, never owned twice.
                    packet.release();
                    if (FOnCloudProtocolError) FOnCloudProtocolError(*this, std::unique_ptr<TLogEntry>(entry));
                    else delete entry;
                    break;
                case console::ltAdjacentVirtualFileReference:
                    // Set before the handler runs, so the loop ends after this packet and
                    // HandleException no longer reports a peer close.
                    FVirtualFileIsOver = true;
                    packet.release();
                    if (FOnReferenceToTheNextFileEvent)
                        FOnReferenceToTheNextFileEvent(*this, std::unique_ptr<TLogEntry>(entry));
                    else delete entry;
                    break;
                default: scheduler.Schedule(std::move(packet));
                }
            } else {
                scheduler.Schedule(std::move(packet));
            }
            UpdateProgress();
        }
        // Sent even when no packet was built, so the service always gets one acknowledgement per
        // read.
        connection.WriteText("OK");
    } while (!FVirtualFileIsOver && !Terminated());
}

// Takes n as FPacketIndex minus one. With a total of 200 and FPacketIndex 51, n is 50, giving 25%,
// reported only if it differs from the last value. When n equals 200, live polling is reported.
// When n is above 200, or there is no total, nothing is reported.
void TCloudIntegrationListener::UpdateProgress() {
    VL_METHOD();
    const int32_t count = FTotalPacketCount;
    const int64_t n = static_cast<int64_t>(FPacketIndex) - 1;
    if (count <= 0 || n > count) return;
    if (n == count) {
        if (FOnLoadProgress) FOnLoadProgress(*this, TVirtualFileLoadingState::LivePollingStarted(FVirtualFileId));
        return;
    }
    const int32_t percent = std::min<int32_t>(100, static_cast<int32_t>(n * 100 / count));
    if (percent != FLoadProgressPercent) {
        FLoadProgressPercent = percent;
        if (FOnLoadProgress) FOnLoadProgress(*this, TVirtualFileLoadingState::InProgress(FVirtualFileId, percent));
    }
}

void TCloudIntegrationListener::HandleException(const std::exception& error) {
    VL_METHOD();
    // The messages name hosts and files, never the key or the request line.
    console::SelfLog("CloudIntegrationListener", console::skError,
                     QStringLiteral("CloudIntegrationListener #%1 - %2")
                         .arg(FWorkerIndex)
                         .arg(QString::fromUtf8(error.what())));
    // Replaced or shutting-down listeners are set to swallow, so after logging they trigger
    // neither a re-request nor an error event.
    if (SwallowExceptions()) return;
    // A clean close from the peer is reported as an error only while the file is not yet over.
    if (dynamic_cast<const ECloudPeerClosed*>(&error)) {
        if (!FVirtualFileIsOver && FOnExceptionEvent) FOnExceptionEvent(*this, error);
        return;
    }
    // A lost connection after at least one read asks the integration to resume the same file from
    // FPacketIndex instead of reporting an error.
    if (dynamic_cast<const console::ESocketError*>(&error) && FPacketIndex > 0) {
        if (FOnSeamlessVirtualFileRequestEvent) FOnSeamlessVirtualFileRequestEvent(*this, FVirtualFileId, FPacketIndex);
        return;
    }
    if (FOnExceptionEvent) FOnExceptionEvent(*this, error);
}

// ---- reader ---------------------------------------------------------------------

TCloudIntegration::TCloudIntegration(console::TPacketDispatcher& dispatcher, std::shared_ptr<TCloudTiming> timing)
    : FDispatcher(dispatcher), FPacketScheduler(dispatcher),
      FTiming(timing ? std::move(timing) : std::make_shared<TCloudTiming>()) {
    VL_METHOD();
}

// Stops the current listener unless its finish is already being handled. It then waits on
// FAllFreed, releasing FLock, until every pool task has deleted its listener, and finally drains
// the pool.
TCloudIntegration::~TCloudIntegration() {
    VL_METHOD();
    {
        std::unique_lock lock(FLock);
        if (FLastListener && !FIsLastListenerBeingDestroyed) {
            FLastListener->SetSwallowExceptions(true);
            FLastListener->Terminate();
            FLastListener->DisconnectTcpClient();
        }
        FAllFreed.wait(lock, [this] { return FLiveListeners == 0; });
    }
    FPool.waitForDone();
}

void TCloudIntegration::RequestFile(const QString& virtualFileId) {
    VL_METHOD();
    // Seconds since the epoch; next-file references created before this time do not cause a
    // switch.
    FVirtualFileManualRequestTimestamp.store(QDateTime::currentSecsSinceEpoch());
    RequestFileInternal(virtualFileId, 0);
}

void TCloudIntegration::RequestFileInternal(const QString& virtualFileId, int32_t packetIndex) {
    VL_METHOD();
    if (virtualFileId.isEmpty()) return;
    const int32_t attempts = FReconnectFailedAttemptCount.load();
    // Linear back-off capped at 10 seconds: 0 attempts give 0 ms, 3 give 3000 ms, 15 give 10000
    // ms.
    const int32_t delay = attempts == 0 ? 0 : std::min(1000 * attempts, 10000);
    {
        std::lock_guard guard(FLock);
        // The old listener swallows exceptions so that its forced disconnect raises no dialog and
        // no re-request; its finish still leads to its deletion.
        if (FLastListener && !FIsLastListenerBeingDestroyed) {
            FLastListener->SetSwallowExceptions(true);
            FLastListener->Terminate();
            FLastListener->DisconnectTcpClient();
        }
    }
    if (!FRegions) {
        console::SelfLog("CloudIntegration", console::skWarning,
                         QStringLiteral("CloudIntegration - FRegions is null, field was not initialized"));
        return;
    }
    if (!FRegions->GetCurrentRegion()) {
        console::SelfLog(
            "CloudIntegration", console::skWarning,
            QStringLiteral(
                "CloudIntegration - FRegions.GetCurrentRegion is null, this should not happen normally"));
        return;
    }
    const TCloudIntegrationRegion& region = *FRegions->GetCurrentRegion();
    // Owned from here on by the pool task in DoOnListenerFinished, which deletes it.
    auto* listener = new TCloudIntegrationListener(FReadKey, virtualFileId, packetIndex, delay,
                                                   region.PacketSenderHost(), region.PacketSenderPort(), FDispatcher,
                                                   FTiming);
    listener->SetStallTimeoutMs(FStallTimeoutMs);
    FLastDelayMs.store(delay);
    listener->SetOnConnectedEvent([this](TCloudIntegrationListener&) { FReconnectFailedAttemptCount.store(0); });
    // Queued, then the failure count rises before the resume, so each consecutive lost connection
    // lengthens the next delay.
    listener->SetOnSeamlessVirtualFileRequestEvent([this](TCloudIntegrationListener&, const QString& id, int32_t index) {
        // Queued, not waited for: the main thread may be waiting for this listener to end.
        QMetaObject::invokeMethod(&FContext, [this, id, index] {
            if (index > 0) ++FReconnectFailedAttemptCount;
            RequestFileInternal(id, index);
        }, Qt::QueuedConnection);
    });
    listener->SetOnExceptionEvent([this](TCloudIntegrationListener& sender, const std::exception& error) {
        ShowMessage(QString::fromUtf8(error.what()));
        // The worker index is copied because the sender may be deleted before the queued call
        // runs; failures of a replaced listener are ignored.
        const int32_t worker = sender.WorkerIndex();
        QMetaObject::invokeMethod(
            &FContext,
            [this, worker, id = sender.VirtualFileId()] {
                if (worker == FCurrentWorkerIndex.load() && FOnRequestFailed)
                    FOnRequestFailed(id);
            },
            Qt::QueuedConnection);
    });
    listener->SetOnCloudProtocolError([this](TCloudIntegrationListener&, std::unique_ptr<TLogEntry> entry) {
        // The entry is only shown as a message and is freed when the handler returns.
        ShowMessage(entry->Title());
    });
    listener->SetOnReferenceToTheNextFileEvent([this](TCloudIntegrationListener& sender, std::unique_ptr<TLogEntry> e) {
        DoOnReferenceToTheNextFile(sender, std::move(e));
    });
    listener->SetOnLoadProgress([this](TCloudIntegrationListener& sender, TVirtualFileLoadingState state) {
        DoOnLoadProgress(sender, std::move(state));
    });
    listener->SetOnFinished([this](TCloudIntegrationListener& sender) { DoOnListenerFinished(sender); });
    {
        std::lock_guard guard(FLock);
        // Set under the lock before Start, so the finish handler can recognise the listener and
        // the counter covers it until its pool task runs.
        FLastListener = listener;
        FIsLastListenerBeingDestroyed = false;
        ++FLiveListeners;
    }
    // Updated before Start, so no queued call from this listener can see an older index.
    FCurrentWorkerIndex.store(listener->WorkerIndex());
    listener->Start();
}

void TCloudIntegration::ShowMessage(const QString& text) {
    VL_METHOD();
    QMetaObject::invokeMethod(&FContext, [text] { inhouse::Dialogs().ShowMessageBox(inhouse::mtInformation, text, 0); },
                              Qt::QueuedConnection);
}

// Runs on the listener thread, and only "NEXT" references are acted on. One created before the
// last manual request is scheduled as an ordinary entry: with a request at 1000, a reference
// created at 900 is only shown. Otherwise, for example one created at 1100, it is marked inactive,
// scheduled, and the next file is requested from index 0 on FContext's thread.
void TCloudIntegration::DoOnReferenceToTheNextFile(TCloudIntegrationListener&, std::unique_ptr<TLogEntry> entry) {
    VL_METHOD();
    const QString side = TAdjacentVirtualFileReferenceHelper::GetSide(*entry);
    if (side != QLatin1String("NEXT")) {
        console::SelfLog(
            "CloudIntegration", console::skWarning,
            QStringLiteral("CloudIntegration - Unexpected adjacent virtual file reference side - ") + side);
        return; // dropped
    }
    // Read before the entry is moved into the scheduler.
    const QString id = TAdjacentVirtualFileReferenceHelper::GetId(*entry);
    if (TAdjacentVirtualFileReferenceHelper::GetCreateTimestamp(*entry) < FVirtualFileManualRequestTimestamp.load()) {
        FPacketScheduler.Schedule(std::move(entry));
        return;
    }
    entry->SetLogEntryTypeValue(console::ltInactiveAdjacentVirtualFileReference);
    FPacketScheduler.Schedule(std::move(entry));
    QMetaObject::invokeMethod(&FContext, [this, id] { RequestFileInternal(id, 0); }, Qt::QueuedConnection);
}

void TCloudIntegration::DoOnLoadProgress(TCloudIntegrationListener& sender, TVirtualFileLoadingState state) {
    VL_METHOD();
    {
        std::lock_guard guard(FLock);
        // States from any listener other than the current one are dropped here, before queuing.
        if (&sender != FLastListener) return;
    }
    TCloudIntegrationListener* senderPointer = &sender; // identity only; it may be freed by then
    const int32_t worker = sender.WorkerIndex();
    QMetaObject::invokeMethod(&FContext, [this, senderPointer, worker, state] {
        // Replaced while the call was queued (the seamless switch queues the next file's
        // request before the first file's last state): dropped as well.
        if (worker != FCurrentWorkerIndex.load()) return;
        if (FOnLoadingStateChanged) FOnLoadingStateChanged(senderPointer, state);
    }, Qt::QueuedConnection);
}

// Runs on the listener thread as Execute ends. Marking the listener as being destroyed keeps
// RequestFileInternal and the destructor from stopping it again. The pool task joins from another
// thread, clears FLastListener if it still points here, deletes the listener and wakes the
// destructor.
void TCloudIntegration::DoOnListenerFinished(TCloudIntegrationListener& sender) {
    VL_METHOD();
    {
        std::lock_guard guard(FLock);
        if (&sender == FLastListener) FIsLastListenerBeingDestroyed = true;
    }
    TCloudIntegrationListener* listener = &sender;
    FPool.start([this, listener] {
        listener->SetSwallowExceptions(true);
        listener->Terminate();
        listener->DisconnectTcpClient();
        listener->WaitFor();
        std::lock_guard guard(FLock);
        if (listener == FLastListener) {
            FLastListener = nullptr;
            FIsLastListenerBeingDestroyed = false;
        }
        delete listener;
        --FLiveListeners;
        FAllFreed.notify_all();
    });
}

} // namespace cloud
