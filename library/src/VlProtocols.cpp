#include "varlo/VlProtocols.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "varlo/VlConnections.h"
#include "varlo/VlPackets.h"
#include "varlo/VlUnicode.h"

namespace varlo {

namespace {

constexpr int64_t kQueueItemOverhead = 12;

std::string NormalName(std::string_view name) {
    return AsciiLower(VlTrim(name));
}

constexpr std::string_view kCommonOptions[] = {
    "level",           "caption",        "reconnect",       "reconnect.interval",
    "backlog.enabled", "backlog.queue",  "backlog.flushon", "backlog.keepopen",
    "async.enabled",   "async.throttle", "async.queue",     "async.clearondisconnect",
};

} // namespace

// ---------------------------------------------------------------------------------

EVlProtocolError::EVlProtocolError(const std::string& message, std::string protocolName,
                                   std::string protocolOptions)
    : EVarloError(message), FProtocolName(std::move(protocolName)),
      FProtocolOptions(std::move(protocolOptions)) {}

void TVlProtocolCommand::Release() noexcept {
    if (FRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void TVlProtocolCommand::MarkDone() noexcept {
    {
        std::lock_guard lock(FDoneLock);
        FDone = true;
    }
    FDoneChanged.notify_all();
}

void TVlProtocolCommand::WaitDone() {
    std::unique_lock lock(FDoneLock);
    FDoneChanged.wait(lock, [this] { return FDone; });
}

namespace {
// The scheduler whose thread this is, if any.
thread_local TVlScheduler* tlsScheduler = nullptr;
} // namespace

thread_local TVlDeferredWakes* tlsDeferredWakes = nullptr;

TVlDeferredWakes::TVlDeferredWakes() noexcept {
    if (tlsDeferredWakes)
        return;
    FActive = true;
    tlsDeferredWakes = this;
}

TVlDeferredWakes::~TVlDeferredWakes() {
    if (!FActive)
        return;
    tlsDeferredWakes = nullptr;
    WakeNow();
}

void TVlDeferredWakes::WakeNow() noexcept {
    const size_t count = FCount;
    FCount = 0;
    for (size_t i = 0; i < count; ++i)
        FSchedulers[i]->WakeDeferred();
}

bool VlOnSchedulerThread() noexcept {
    return tlsScheduler != nullptr;
}

uint32_t VlTickCount() noexcept {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// --- backlog -----------------------------------------------------------------------

void TVlPacketQueue::Push(TVlPacket* packet) {
    if (FCount == FItems.size()) {
        std::vector<TItem> larger(FItems.empty() ? 64 : FItems.size() * 2);
        for (size_t i = 0; i < FCount; ++i)
            larger[i] = FItems[(FHead + i) & (FItems.size() - 1)];
        FItems.swap(larger);
        FHead = 0;
    }
    const int64_t size = packet->Size();
    FItems[(FHead + FCount) & (FItems.size() - 1)] = {packet, size};
    ++FCount;
    FSize += size + kQueueItemOverhead;
    Trim();
}

TVlPacket* TVlPacketQueue::Pop() {
    if (FCount == 0)
        return nullptr;
    const TItem item = FItems[FHead];
    FHead = (FHead + 1) & (FItems.size() - 1);
    --FCount;
    FSize -= item.Size + kQueueItemOverhead;
    if (FCount == 0)
        FSize = 0;
    return item.Packet;
}

void TVlPacketQueue::Clear() {
    while (TVlPacket* packet = Pop()) {
        if (FOnDelete)
            FOnDelete(*this, packet);
        else
            packet->Release();
    }
}

void TVlPacketQueue::SetBacklog(int64_t limit) {
    FBacklog = limit;
    Trim();
}

void TVlPacketQueue::Trim() {
    while (FSize > FBacklog && FCount > 0) {
        TVlPacket* packet = Pop();
        if (FOnDelete)
            FOnDelete(*this, packet);
        else
            packet->Release();
    }
}

// --- scheduler -----------------------------------------------------------------------

void TVlCommandRing::push_back(const TVlSchedulerCommand& item) {
    if (FCount == FItems.size()) {
        std::vector<TVlSchedulerCommand> larger(FItems.empty() ? 256 : FItems.size() * 2);
        for (size_t i = 0; i < FCount; ++i)
            larger[i] = (*this)[i];
        FItems.swap(larger);
        FHead = 0;
    }
    FItems[(FHead + FCount) & (FItems.size() - 1)] = item;
    ++FCount;
}

void TVlSchedulerCommand::ReleaseState() noexcept {
    if (FPacket)
        std::exchange(FPacket, nullptr)->Release();
    if (FCommand) {
        TVlProtocolCommand* command = std::exchange(FCommand, nullptr);
        command->MarkDone();
        command->Release();
    }
}

TVlScheduler::TVlScheduler(TVlProtocol& protocol, int64_t threshold, bool throttle)
    : FProtocol(protocol), FThreshold(threshold), FThrottle(throttle) {}

TVlScheduler::~TVlScheduler() {
    Stop();
    // A wake-up this thread still owes is void now; other threads' are a few instructions
    // from done (they hold no lock while they wake).
    if (TVlDeferredWakes* wakes = tlsDeferredWakes) {
        for (size_t i = 0; i < wakes->FCount; ++i) {
            if (wakes->FSchedulers[i] == this) {
                wakes->FSchedulers[i] = wakes->FSchedulers[--wakes->FCount];
                FDeferredWakes.fetch_sub(1, std::memory_order_relaxed);
                break;
            }
        }
    }
    while (FDeferredWakes.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
    std::lock_guard lock(FLock);
    ClearLocked();
}

bool TVlScheduler::DeferWake() noexcept {
    TVlDeferredWakes* wakes = tlsDeferredWakes;
    if (!wakes)
        return false;
    for (size_t i = 0; i < wakes->FCount; ++i)
        if (wakes->FSchedulers[i] == this)
            return true;
    if (wakes->FCount == TVlDeferredWakes::kMax)
        return false;
    wakes->FSchedulers[wakes->FCount++] = this;
    FDeferredWakes.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void TVlScheduler::WakeDeferred() noexcept {
    FNotEmpty.notify_one();
    // The last touch of this scheduler: its destructor waits for the count to reach 0.
    FDeferredWakes.fetch_sub(1, std::memory_order_release);
}

void TVlScheduler::Start() {
    if (FStarted)
        return;
    FStarted = true;
    FThread = std::thread([this] { Execute(); });
}

void TVlScheduler::Stop() {
    if (!FStarted)
        return;
    {
        std::lock_guard lock(FLock);
        FStopped = true;
        FStopping.store(true, std::memory_order_release);
    }
    FNotEmpty.notify_all();
    FNotFull.notify_all();
    if (FThread.joinable())
        FThread.join();
}

bool TVlScheduler::Schedule(TVlSchedulerAction action, TVlPacket* packet, TVlProtocolCommand* command) {
    TVlSchedulerCommand item;
    item.FAction = action;
    item.FPacket = packet;
    item.FCommand = command;
    item.FSize = action == saWritePacket && packet ? packet->Size() : 0;
    const int64_t size = item.FSize;
    if (!FStarted || size > FThreshold)
        return false;

    std::unique_lock lock(FLock);
    if (FStopped)
        return false;
    if (FThrottle && !FProtocol.Failed()) {
        // The scheduler wakes us when it takes commands, and when the protocol fails. A
        // wake-up this thread has deferred must not wait for our room.
        if (FConsumerWaiting && FQueueSize + size > FThreshold)
            FNotEmpty.notify_one();
        ++FWaiting;
        FNotFull.wait(lock,
                      [&] { return FStopped || FProtocol.Failed() || FQueueSize + size <= FThreshold; });
        --FWaiting;
        if (FStopped)
            return false;
    }
    if (FQueueSize + size > FThreshold) {
        // Overflow without throttling (or after a failure): drop the oldest packets.
        int64_t freed = 0;
        FQueue.Filter([&](TVlSchedulerCommand& queued) {
            if (freed >= size || queued.FAction != saWritePacket)
                return true;
            const int64_t itemSize = queued.Size() + kQueueItemOverhead;
            freed += itemSize;
            FQueueSize -= itemSize;
            queued.ReleaseState();
            FDropped.fetch_add(1, std::memory_order_relaxed);
            return false;
        });
        if (FQueue.empty())
            FQueueSize = 0;
    }
    if (packet)
        packet->AddRef();
    if (command)
        command->AddRef();
    FQueue.push_back(item);
    FQueueSize += size + kQueueItemOverhead;
    FQueued.store(FQueue.size(), std::memory_order_release);
    // Only a sleeping scheduler needs the (system-call) wake-up. Anything but a packet
    // may be waited for by this very thread: that wakes the worker at once.
    const bool wake = FConsumerWaiting && !(action == saWritePacket && DeferWake());
    lock.unlock();
    if (wake)
        FNotEmpty.notify_one();
    return true;
}

void TVlScheduler::Clear() {
    {
        std::lock_guard lock(FLock);
        ClearLocked();
    }
    FNotFull.notify_all();
}

void TVlScheduler::ClearLocked() {
    for (size_t i = 0; i < FQueue.size(); ++i)
        FQueue[i].ReleaseState();
    FQueue.clear();
    FQueued.store(0, std::memory_order_relaxed);
    FQueueSize = 0;
}

void TVlScheduler::WakeWriters() {
    // Taking the lock orders the wake-up after a waiter's check of the failed flag.
    { std::lock_guard lock(FLock); }
    FNotFull.notify_all();
}

int64_t TVlScheduler::QueuedBytes() const {
    std::lock_guard lock(FLock);
    return FQueueSize;
}

size_t TVlScheduler::WaitingWriters() const {
    std::lock_guard lock(FLock);
    return FWaiting;
}

size_t TVlScheduler::QueuedCount() const {
    std::lock_guard lock(FLock);
    return FQueue.size();
}

void TVlScheduler::Execute() {
    tlsScheduler = this;
    TVlSchedulerCommand batch[kBatch];
    for (;;) {
        size_t count = 0;
        {
            std::unique_lock lock(FLock);
            if (FQueue.empty() && !FStopped) {
                // A burst of log calls often goes on a moment later: watch the queue for a
                // few microseconds first, so the writers don't pay a wake-up for each
                // packet that finds the worker asleep.
                lock.unlock();
                SpinForWork();
                lock.lock();
            }
            while (FQueue.empty() && !FStopped) {
                FConsumerWaiting = true;
                FNotEmpty.wait(lock);
                FConsumerWaiting = false;
            }
            while (count < kBatch && !FQueue.empty()) {
                batch[count] = FQueue.front();
                FQueue.pop_front();
                FQueueSize -= batch[count].Size() + kQueueItemOverhead;
                ++count;
            }
            if (FQueue.empty())
                FQueueSize = 0;
            FQueued.store(FQueue.size(), std::memory_order_relaxed);
        }
        FNotFull.notify_all();
        if (count == 0)
            return;
        for (size_t i = 0; i < count; ++i) {
            const bool stoppedAtStart = FStopping.load(std::memory_order_acquire);
            RunCommand(batch[i]);
            if (stoppedAtStart && FProtocol.Failed()) {
                // Stopping and the transport is gone: what is left would only fail.
                for (size_t j = i + 1; j < count; ++j)
                    batch[j].ReleaseState();
                Clear();
                return;
            }
        }
    }
}

void TVlScheduler::SpinForWork() noexcept {
    using namespace std::chrono;
    const auto until = steady_clock::now() + microseconds(kSpinMicroseconds);
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (FQueued.load(std::memory_order_acquire) != 0 || FStopping.load(std::memory_order_relaxed))
                return;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        if (steady_clock::now() >= until)
            return;
    }
}

void TVlScheduler::RunCommand(TVlSchedulerCommand& command) {
    try {
        switch (command.FAction) {
        case saConnect:
            FProtocol.ConnectSync();
            break;
        case saWritePacket:
            if (command.FPacket)
                FProtocol.WritePacketSync(*command.FPacket);
            break;
        case saDisconnect:
            FProtocol.DisconnectSync();
            break;
        case saDispatch:
            if (command.FCommand)
                FProtocol.DispatchSync(*command.FCommand);
            break;
        }
    } catch (...) {
        // Failures were reported through the error event; the thread must go on.
    }
    command.ReleaseState();
}

// --- protocol ------------------------------------------------------------------------

TVlProtocol::TVlProtocol() : FOptions(std::make_unique<TVlLookupTable>()) {
    FQueue.SetBacklog(FBacklogQueue);
}

TVlProtocol::~TVlProtocol() {
    // Concrete protocols have shut down already; this only frees what is left without
    // calling a hook, which no longer exists here.
    if (FScheduler) {
        FScheduler->Clear();
        FScheduler->Stop();
        FScheduler.reset();
    }
    ReleaseBacklog();
}

void TVlProtocol::Shutdown() noexcept {
    try {
        {
            std::lock_guard lock(FCriticalSection);
            FOptions->Clear();
        }
        Disconnect();
    } catch (...) {
    }
    ReleaseBacklog();
}

void TVlProtocol::Initialize(std::string_view optionText) {
    std::lock_guard lock(FCriticalSection);
    if (FInitialized)
        return;
    ParseOptions(optionText);
    LoadOptions();
    FInitialized = true;
}

void TVlProtocol::Connect() {
    std::lock_guard connection(FConnectionLock);
    std::lock_guard lock(FCriticalSection);
    if (FAsyncEnabled) {
        if (!FScheduler) {
            FScheduler = std::make_unique<TVlScheduler>(*this, FAsyncQueue, FAsyncThrottle);
            FScheduler->Start();
            FScheduler->Schedule(saConnect, nullptr, nullptr);
        }
    } else {
        ConnectSync();
    }
}

void TVlProtocol::Disconnect() {
    std::lock_guard connection(FConnectionLock);
    std::unique_ptr<TVlScheduler> scheduler;
    {
        std::lock_guard lock(FCriticalSection);
        if (!FAsyncEnabled) {
            DisconnectSync();
            return;
        }
        if (!FScheduler)
            return;
        if (FAsyncClearOnDisconnect)
            FScheduler->Clear();
        FScheduler->Schedule(saDisconnect, nullptr, nullptr);
        scheduler = std::move(FScheduler);
    }
    // Joined without the protocol lock: the thread's error handler may log through this
    // protocol (which drops the packet now that it has no scheduler).
    scheduler->Stop();
}

void TVlProtocol::WritePacket(TVlPacket& packet) {
    if (packet.Level() < FLevel)
        return;
    std::optional<TVlDeferredWakes> wakes; // the worker's wake-up after the protocol lock
    std::lock_guard lock(FCriticalSection);
    if (FAsyncEnabled) {
        wakes.emplace();
        if (FScheduler && !FScheduler->Schedule(saWritePacket, &packet, nullptr) &&
            packet.Size() > FAsyncQueue)
            throw EVlProtocolError("The packet (" + std::to_string(packet.Size()) +
                                       " bytes) is larger than async.queue (" + std::to_string(FAsyncQueue) +
                                       " bytes)",
                                   GetName(), OptionText());
    } else {
        WritePacketSync(packet);
    }
}

void TVlProtocol::Dispatch(TVlProtocolCommand& command) {
    // The command may write into the caller's stream: wait until the scheduler is done
    // with it, outside the protocol lock.
    if (BeginDispatch(command))
        command.WaitDone();
}

bool TVlProtocol::BeginDispatch(TVlProtocolCommand& command) {
    std::lock_guard lock(FCriticalSection);
    if (!FAsyncEnabled) {
        DispatchSync(command);
        return false;
    }
    // The scheduler thread itself can't wait for its own queue.
    return FScheduler && FScheduler->Schedule(saDispatch, nullptr, &command) &&
           !FScheduler->OnSchedulerThread();
}

std::string TVlProtocol::OptionText() {
    TVlConnectionsBuilder builder;
    const std::string name = GetName();
    builder.BeginProtocol(name);
    BuildOptions(builder);
    builder.EndProtocol();
    std::string text = builder.Connections();
    // Only the part between the parentheses.
    if (text.size() >= name.size() + 2)
        text = text.substr(name.size() + 1, text.size() - name.size() - 2);
    return text;
}

TVlProtocolErrorEvent TVlProtocol::OnError() const {
    std::lock_guard lock(FEventLock);
    return FOnError;
}

void TVlProtocol::SetOnError(TVlProtocolErrorEvent handler) {
    std::lock_guard lock(FEventLock);
    FOnError = std::move(handler);
}

void TVlProtocol::SetNames(std::string hostName, std::string appName) {
    std::lock_guard lock(FEventLock);
    FHostName = std::move(hostName);
    FAppName = std::move(appName);
}

std::string TVlProtocol::HostName() const {
    std::lock_guard lock(FEventLock);
    return FHostName;
}

std::string TVlProtocol::AppName() const {
    std::lock_guard lock(FEventLock);
    return FAppName;
}

void TVlProtocol::SetTickSource(TVlTickSource source) {
    std::lock_guard lock(FEventLock);
    FTickSource = std::move(source);
}

uint32_t TVlProtocol::TickCount() const {
    TVlTickSource source;
    {
        std::lock_guard lock(FEventLock);
        source = FTickSource;
    }
    return source ? source() : VlTickCount();
}

// --- options ---------------------------------------------------------------------------

void TVlProtocol::ParseOptions(std::string_view optionText) {
    try {
        TVlOptionsParser parser;
        const std::string protocolName = GetName();
        parser.Parse(
            protocolName, optionText,
            [this](TVlOptionsParser&, const std::string& protocol, const std::string& key,
                   const std::string& value) {
                if (key == "backlog") {
                    FOptions->Put(key, value);
                    const bool enabled = TVlLookupTable::SizeToLong(value, 0) > 0;
                    FOptions->Add("backlog.enabled", enabled ? "true" : "false");
                    FOptions->Add("backlog.queue", enabled ? std::string_view(value) : std::string_view("0"));
                } else if (key == "flushon") {
                    FOptions->Put(key, value);
                    FOptions->Add("backlog.flushon", value);
                } else if (key == "keepopen") {
                    FOptions->Put(key, value);
                    FOptions->Add("backlog.keepopen", value);
                } else if (!IsValidOption(key)) {
                    throw EVarloError("Option \"" + std::string(key) + "\" not available for protocol \"" +
                                      AsciiLower(protocol) + "\"");
                } else {
                    FOptions->Put(key, value);
                }
            });
    } catch (...) {
        FOptions->Clear();
        throw;
    }
}

bool TVlProtocol::IsValidOption(std::string_view key) const {
    return std::find(std::begin(kCommonOptions), std::end(kCommonOptions), key) != std::end(kCommonOptions);
}

void TVlProtocol::LoadOptions() {
    FLevel = GetLevelOption("level", lvDebug);
    FCaption = GetStringOption("caption", GetName());
    FReconnect = GetBooleanOption("reconnect", false);
    FReconnectInterval = GetTimespanOption("reconnect.interval", 0);
    FBacklogEnabled = GetBooleanOption("backlog.enabled", false);
    FBacklogQueue = GetSizeOption("backlog.queue", 2048);
    FBacklogFlushOn = GetLevelOption("backlog.flushon", lvError);
    FBacklogKeepOpen = GetBooleanOption("backlog.keepopen", false);
    FAsyncEnabled = GetBooleanOption("async.enabled", false);
    FAsyncThrottle = GetBooleanOption("async.throttle", true);
    FAsyncQueue = GetSizeOption("async.queue", 2048);
    FAsyncClearOnDisconnect = GetBooleanOption("async.clearondisconnect", false);
    FQueue.SetOnDelete([](TVlPacketQueue&, TVlPacket* packet) { packet->Release(); });
    FQueue.SetBacklog(FBacklogQueue);
    FKeepOpen = !FBacklogEnabled || FBacklogKeepOpen;
}

void TVlProtocol::BuildOptions(TVlConnectionsBuilder& builder) {
    builder.AddOption("async.enabled", FAsyncEnabled);
    builder.AddOption("async.clearondisconnect", FAsyncClearOnDisconnect);
    builder.AddOption("async.queue", static_cast<int64_t>(FAsyncQueue / 1024));
    builder.AddOption("async.throttle", FAsyncThrottle);
    builder.AddOption("backlog.enabled", FBacklogEnabled);
    builder.AddOption("backlog.flushon", FBacklogFlushOn);
    builder.AddOption("backlog.keepopen", FBacklogKeepOpen);
    builder.AddOption("backlog.queue", static_cast<int64_t>(FBacklogQueue / 1024));
    builder.AddOption("level", FLevel);
    builder.AddOption("reconnect", FReconnect);
    builder.AddOption("reconnect.interval", static_cast<int64_t>(FReconnectInterval));
    builder.AddOption("caption", std::string_view(FCaption));
}

bool TVlProtocol::GetBooleanOption(std::string_view key, bool defaultValue) const {
    return FOptions->GetBooleanValue(key, defaultValue);
}
int32_t TVlProtocol::GetIntegerOption(std::string_view key, int32_t defaultValue) const {
    return FOptions->GetIntegerValue(key, defaultValue);
}
int64_t TVlProtocol::GetSizeOption(std::string_view key, int64_t defaultKb) const {
    return FOptions->GetSizeValue(key, defaultKb);
}
uint32_t TVlProtocol::GetTimespanOption(std::string_view key, int64_t defaultSeconds) const {
    return FOptions->GetTimespanValue(key, defaultSeconds);
}
TVlLevel TVlProtocol::GetLevelOption(std::string_view key, TVlLevel defaultValue) const {
    return FOptions->GetLevelValue(key, defaultValue);
}
TVlFileRotate TVlProtocol::GetRotateOption(std::string_view key, TVlFileRotate defaultValue) const {
    return FOptions->GetRotateValue(key, defaultValue);
}
std::string TVlProtocol::GetStringOption(std::string_view key, std::string_view defaultValue) const {
    return FOptions->GetStringValue(key, defaultValue);
}
TVlBytes TVlProtocol::GetBytesOption(std::string_view key, size_t size) const {
    return FOptions->GetBytesValue(key, size);
}
bool TVlProtocol::HasOption(std::string_view key) const {
    return FOptions->Contains(key);
}

// --- the synchronous state machine ---------------------------------------------------

void TVlProtocol::ReleaseBacklog() {
    FQueue.Clear();
}

void TVlProtocol::ResetConnection() {
    ReleaseBacklog();
    FConnected.store(false, std::memory_order_release);
    try {
        InternalDisconnect();
    } catch (...) {
        FReconnectTickCount = TickCount();
        throw;
    }
    FReconnectTickCount = TickCount();
}

void TVlProtocol::ConnectSync() {
    if (FConnected || !FKeepOpen)
        return;
    try {
        InternalConnect();
        FConnected.store(true, std::memory_order_release);
        FFailed.store(false, std::memory_order_release);
    } catch (const std::exception& e) {
        const std::string message = e.what();
        try {
            ResetConnection();
        } catch (...) {
        }
        HandleProtocolException(message);
    }
}

void TVlProtocol::DisconnectSync() {
    if (!FConnected) {
        ReleaseBacklog();
        return;
    }
    try {
        ResetConnection();
    } catch (const std::exception& e) {
        HandleProtocolException(e.what());
    }
}

void TVlProtocol::DispatchSync(TVlProtocolCommand& command) {
    if (!FConnected)
        return;
    try {
        InternalDispatch(command);
    } catch (const std::exception& e) {
        HandleProtocolException(e.what());
    }
}

void TVlProtocol::WritePacketSync(TVlPacket& packet) {
    if (!FConnected && !FReconnect && FKeepOpen)
        return;           // failed before and never retried
    std::string rejected; // reported once the packets after it are written
    try {
        if (FBacklogEnabled) {
            if (packet.Level() < FBacklogFlushOn || packet.Level() == lvControl) {
                packet.AddRef();
                FQueue.Push(&packet);
                return;
            }
            while (TVlPacket* queued = FQueue.Pop()) {
                TVlPacketRef<> hold(queued);
                ForwardPacket(*queued, false, rejected);
            }
        }
        ForwardPacket(packet, !FKeepOpen, rejected);
    } catch (const std::exception& e) {
        const std::string message = e.what();
        try {
            ResetConnection();
        } catch (...) {
        }
        HandleProtocolException(message);
        return;
    }
    if (!rejected.empty())
        ReportProtocolError(rejected);
}

void TVlProtocol::ForwardPacket(TVlPacket& packet, bool disconnect, std::string& rejected) {
    if (!FConnected) {
        if (FKeepOpen) {
            ReconnectIfDue();
        } else {
            InternalConnect();
            FConnected.store(true, std::memory_order_release);
            FFailed.store(false, std::memory_order_release);
        }
    }
    if (!FConnected)
        return;
    try {
        TVlPacketLock lock(packet);
        InternalWritePacket(packet);
    } catch (const EVlPacketRejectedError& e) {
        if (rejected.empty())
            rejected = e.what();
    }
    if (disconnect) {
        FConnected.store(false, std::memory_order_release);
        InternalDisconnect();
    }
}

void TVlProtocol::ReconnectIfDue() {
    if (FReconnectInterval != 0 &&
        static_cast<uint32_t>(TickCount() - FReconnectTickCount) < FReconnectInterval)
        return;
    bool connected = false;
    try {
        connected = InternalReconnect();
    } catch (...) {
        connected = false;
    }
    FConnected.store(connected, std::memory_order_release);
    FFailed.store(!connected, std::memory_order_release);
    if (!connected) {
        try {
            ResetConnection();
        } catch (...) {
        }
    }
}

bool TVlProtocol::InternalReconnect() {
    InternalConnect();
    return true;
}

void TVlProtocol::InternalDispatch(TVlProtocolCommand&) {}

void TVlProtocol::WriteLogHeader() {
    auto header = MakePacket<TVlLogHeader>();
    {
        std::lock_guard lock(FEventLock);
        header->SetHostName(FHostName);
        header->SetAppName(FAppName);
    }
    InternalWritePacket(*header);
}

void TVlProtocol::HandleProtocolException(const std::string& message) {
    FFailed.store(true, std::memory_order_release);
    // Writers blocked on a full queue must not wait for a transport that is gone. This
    // runs on the scheduler thread, whose scheduler Disconnect may have taken already.
    if (FAsyncEnabled && tlsScheduler)
        tlsScheduler->WakeWriters();
    ReportProtocolError(message);
}

void TVlProtocol::ReportProtocolError(const std::string& message) {
    EVlProtocolError error(message, GetName(), OptionText());
    if (!FAsyncEnabled)
        throw error;
    if (TVlProtocolErrorEvent handler = OnError()) {
        try {
            handler(*this, error);
        } catch (...) {
        }
    }
}

// --- registry --------------------------------------------------------------------------

void RegisterBuiltinProtocols(); // VlBuiltinProtocols.cpp

namespace {

struct TRegistry {
    std::mutex Lock;
    std::vector<std::pair<std::string, TVlProtocolFactory::TVlProtocolClass>> Items;
};

TRegistry& Registry() {
    static TRegistry registry;
    return registry;
}

void EnsureBuiltins() {
    static std::once_flag once;
    std::call_once(once, [] { RegisterBuiltinProtocols(); });
}

} // namespace

void TVlProtocolFactory::RegisterProtocol(std::string_view name, TVlProtocolClass protocolClass) {
    const std::string key = NormalName(name);
    if (key.empty() || !protocolClass)
        return;
    TRegistry& registry = Registry();
    std::lock_guard lock(registry.Lock);
    for (auto& item : registry.Items) {
        if (item.first == key) {
            item.second = std::move(protocolClass);
            return;
        }
    }
    registry.Items.emplace_back(key, std::move(protocolClass));
}

bool TVlProtocolFactory::IsRegistered(std::string_view name) {
    EnsureBuiltins();
    const std::string key = NormalName(name);
    TRegistry& registry = Registry();
    std::lock_guard lock(registry.Lock);
    return std::any_of(registry.Items.begin(), registry.Items.end(),
                       [&](const auto& item) { return item.first == key; });
}

std::unique_ptr<TVlProtocol> TVlProtocolFactory::GetProtocol(std::string_view name,
                                                             std::string_view options) {
    EnsureBuiltins();
    const std::string key = NormalName(name);
    TVlProtocolClass creator;
    {
        TRegistry& registry = Registry();
        std::lock_guard lock(registry.Lock);
        for (const auto& item : registry.Items)
            if (item.first == key)
                creator = item.second;
    }
    if (!creator)
        throw EVarloError("Protocol \"" + std::string(name) + "\" not found");
    std::unique_ptr<TVlProtocol> protocol = creator();
    protocol->Initialize(options);
    return protocol;
}

} // namespace varlo
