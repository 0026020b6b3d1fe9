/*
 * Keeps a list of connection log entries and reports each new one to a single handler on the
 * thread that owns FContext. SynchronizedAdd appends under FCriticalSection and then either calls
 * the handler directly with a copy, when already on that thread, or queues a copy in FPosted and
 * calls FContext->Post(), after which FirePosted drains the queue. The handler is held through a
 * shared_ptr, so a call already under way keeps its own reference when SetOnNewLogEntry replaces
 * or clears it.
 */
#include "console/ConnectionLogUnit.h"

#include <QDateTime>
#include <QThread>

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("ConnectionLog");

namespace console {

varlo::TVlDateTime ConnectionLogNow() {
    VL_METHOD();
    QDateTime now = QDateTime::currentDateTime();
    // The local date and time are relabelled as UTC, so no zone offset shifts the count below.
    QDateTime local(now.date(), now.time(), Qt::UTC); // the wall-clock reading
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    // Fractional days since 1899-12-30 00:00, e.g. 1899-12-31 12:00 gives 1.5 (129600000 ms /
    // 86400000).
    return static_cast<double>(epoch.msecsTo(local)) / 86400000.0;
}

TConnectionLogList::TConnectionLogList()
    : FContext(std::make_unique<TMainThreadCall>([this] { FirePosted(); })) {
    VL_METHOD();
}

TConnectionLogList::~TConnectionLogList() = default;

TConnectionLogEntry& TConnectionLogList::Add() {
    VL_METHOD();
    FItems.push_back(std::make_unique<TConnectionLogEntry>());
    return *FItems.back();
}

void TConnectionLogList::Delete(int32_t index) {
    VL_METHOD();
    // at() throws on a bad index before anything is removed.
    TConnectionLogEntry* entry = FItems.at(static_cast<size_t>(index)).get();
    // Cleared first so FNewLogEntry never points at a destroyed entry.
    if (entry == FNewLogEntry)
        FNewLogEntry = nullptr;
    FItems.erase(FItems.begin() + index);
}

void TConnectionLogList::Clear() {
    VL_METHOD();
    // Deleting from the end keeps every remaining index valid.
    for (int32_t i = Count() - 1; i >= 0; --i)
        Delete(i);
}

void TConnectionLogList::SetOnNewLogEntry(std::function<void(const TConnectionLogEntry&)> handler) {
    VL_METHOD();
    std::lock_guard guard(FCriticalSection);
    FOnNewLogEntry =
        handler ? std::make_shared<std::function<void(const TConnectionLogEntry&)>>(std::move(handler))
                : nullptr;
}

void TConnectionLogList::SynchronizedAdd(const QString& message, TConnectionLogType type,
                                         const QString& client) {
    VL_METHOD();
    // Decided before locking, and it picks between a direct call and a posted one.
    const bool onMain = QThread::currentThread() == FContext->thread();
    TConnectionLogEntry copy;
    std::shared_ptr<std::function<void(const TConnectionLogEntry&)>> handler;
    {
        std::lock_guard guard(FCriticalSection);
        TConnectionLogEntry& entry = Add();
        entry.Title = message;
        entry.Date = ConnectionLogNow();
        entry.LogType = type;
        entry.Client = client;
        FNewLogEntry = &entry;
        handler = FOnNewLogEntry;
        // Without a handler the entry is still added, but nothing is queued or posted.
        if (!handler)
            return;
        if (!onMain)
            FPosted.push_back(entry);
        else
            copy = entry;
    }
    // The handler runs after the lock is released, on a copy taken while locked.
    if (onMain)
        (*handler)(copy);
    else
        FContext->Post();
}

void TConnectionLogList::FirePosted() {
    VL_METHOD();
    std::deque<TConnectionLogEntry> posted;
    std::shared_ptr<std::function<void(const TConnectionLogEntry&)>> current;
    {
        std::lock_guard guard(FCriticalSection);
        // Takes every queued entry at once, leaving FPosted empty for new posts.
        posted.swap(FPosted);
        current = FOnNewLogEntry;
    }
    // Detached since they were posted: the window is gone.
    if (!current)
        return;
    for (const TConnectionLogEntry& entry : posted)
        (*current)(entry);
}

} // namespace console
