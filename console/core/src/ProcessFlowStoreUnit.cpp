/*
 * Builds a tree of processes, threads and nested method calls from process-flow entries.
 * TProcessFlowManager::Add keeps each entry and routes it by type. Process entries open or close a
 * process; thread and method entries find the open process and thread with matching host and ids,
 * and create placeholders with the unknown title when none is open. Each thread tracks its
 * innermost open method, so enters and leaves nest. The matching lookups then find the process or
 * thread that was live at an ordinary log entry's time.
 */
#include "console/ProcessFlowStoreUnit.h"

#include "console/LogEntryUnit.h"
#include "console/SelfLogHookUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("ProcessFlow");

namespace console {

// Closing happens once: a second Finish keeps the first leave time. Children are finished with the
// same time.
void TPfBase::Finish(varlo::TVlDateTime time) {
    if (FIsClosed)
        return;
    FIsClosed = true;
    FLeaveTime = time;
    FinishChildren(time);
}

// The new method becomes a child of the innermost open method, or a top-level method of the
// thread, and then becomes the innermost one itself.
void TPfThread::EnterMethod(const TProcessFlowEntry& entry) {
    auto method = std::make_unique<TPfMethod>(entry, FLastMethod);
    TPfMethod* added = method.get();
    (FLastMethod ? FLastMethod->Methods() : FMethods).Add(std::move(method));
    FLastMethod = added;
}

// A leave with no open method is ignored. No name is compared, so leaves pair with enters purely
// by order.
void TPfThread::LeaveMethod(const TProcessFlowEntry& entry) {
    if (!FLastMethod)
        return;
    FLastMethod->Finish(entry.Time());
    FLastMethod = FLastMethod->Parent();
}

namespace {
// Only open elements count; host names are compared case-sensitively here, unlike in Matches.
template <class T> bool SameOpen(const T& element, const TProcessFlowEntry& entry) {
    return !element.IsClosed() && element.ProcessId() == entry.ProcessId() &&
           element.HostName() == entry.HostName();
}
} // namespace

TPfThread* TPfThreadList::FindOpenThread(const TProcessFlowEntry& entry) const {
    for (const auto& thread : FItems)
        if (SameOpen(*thread, entry) && thread->ThreadId() == entry.ThreadId())
            return thread.get();
    return nullptr;
}

// Every added thread counts as open until LeaveThread closes it.
void TPfThreadList::AddOpen(std::unique_ptr<TPfThread> thread) {
    ++FOpenThreadCount;
    thread->SetOwner(&FOwner);
    Add(std::move(thread));
}

void TPfThreadList::EnterThread(const TProcessFlowEntry& entry) {
    if (TPfThread* thread = FindOpenThread(entry)) {
        thread->SetTitle(entry.Title());
        return;
    }
    AddOpen(std::make_unique<TPfThread>(entry.Title(), entry));
}

// A leave for a thread that is not open is dropped and leaves the count unchanged.
void TPfThreadList::LeaveThread(const TProcessFlowEntry& entry) {
    TPfThread* thread = FindOpenThread(entry);
    if (!thread)
        return;
    thread->SetTitle(entry.Title());
    thread->Finish(entry.Time());
    // When the owner's last open thread closes, the owner is told, with this entry's time.
    if (--FOpenThreadCount == 0)
        FOwner.AllThreadsClosed(entry.Time());
}

// A method entry with no open thread gets a placeholder thread, so the method still has a place in
// the tree.
TPfThread& TPfThreadList::GetThreadOrCreateUnknown(const TProcessFlowEntry& entry) {
    if (TPfThread* thread = FindOpenThread(entry))
        return *thread;
    auto thread = std::make_unique<TPfThread>(TProcessFlowManager::kUnknownTitle, entry);
    TPfThread& added = *thread;
    AddOpen(std::move(thread));
    return added;
}

TPfProcess* TPfProcessList::FindOpenProcess(const TProcessFlowEntry& entry) const {
    for (const auto& process : FItems)
        if (SameOpen(*process, entry))
            return process.get();
    return nullptr;
}

// A repeated enter for an open process with the same host and id only retitles it.
void TPfProcessList::EnterProcess(const TProcessFlowEntry& entry) {
    if (TPfProcess* process = FindOpenProcess(entry)) {
        process->SetTitle(entry.Title());
        return;
    }
    Add(std::make_unique<TPfProcess>(entry.Title(), entry));
}

void TPfProcessList::LeaveProcess(const TProcessFlowEntry& entry) {
    if (TPfProcess* process = FindOpenProcess(entry)) {
        process->SetTitle(entry.Title());
        process->Finish(entry.Time());
    }
}

TPfProcess& TPfProcessList::GetProcessOrCreateUnknown(const TProcessFlowEntry& entry) {
    if (TPfProcess* process = FindOpenProcess(entry))
        return *process;
    auto process = std::make_unique<TPfProcess>(TProcessFlowManager::kUnknownTitle, entry);
    TPfProcess& added = *process;
    Add(std::move(process));
    return added;
}

// Every entry is stored, including leave entries that close nothing. Thread and method entries
// create a placeholder process when none is open. FOnChange fires after each entry.
void TProcessFlowManager::Add(TProcessFlowEntry* entry) {
    FEntries.push_back(entry);
    switch (entry->ProcessFlowType()) {
    case pfEnterProcess:
        FProcesses.EnterProcess(*entry);
        break;
    case pfLeaveProcess:
        FProcesses.LeaveProcess(*entry);
        break;
    case pfEnterThread:
        FProcesses.GetProcessOrCreateUnknown(*entry).Threads().EnterThread(*entry);
        break;
    case pfLeaveThread:
        FProcesses.GetProcessOrCreateUnknown(*entry).Threads().LeaveThread(*entry);
        break;
    case pfEnterMethod:
        FProcesses.GetProcessOrCreateUnknown(*entry).Threads().GetThreadOrCreateUnknown(*entry).EnterMethod(
            *entry);
        break;
    case pfLeaveMethod:
        FProcesses.GetProcessOrCreateUnknown(*entry).Threads().GetThreadOrCreateUnknown(*entry).LeaveMethod(
            *entry);
        break;
    }
    if (FOnChange)
        FOnChange();
}

void TProcessFlowManager::Clear() {
    VL_METHOD();
    if (FOnClear)
        FOnClear();
    FProcesses.Clear();
    FEntries.clear();
}

namespace {
template <class T>
bool Matches(T& element, uint32_t processId, const QString& host, varlo::TVlDateTime time) {
    return element.ProcessId() == processId && element.HostName().compare(host, Qt::CaseInsensitive) == 0 &&
           element.EnterTime() <= time && (!element.IsClosed() || element.LeaveTime() >= time);
}
} // namespace

// The first match in list order wins. The host is compared ignoring case, and the entry's time
// must fall between enter and leave; an element still open matches any time from its start onward.
TPfProcess* TProcessFlowManager::GetMatchingProcess(const TLogEntry& entry) {
    for (int32_t i = 0; i < FProcesses.Count(); ++i) {
        TPfProcess* process = FProcesses[i];
        if (Matches(*process, entry.ProcessId(), entry.Hostname(), entry.Time()))
            return process;
    }
    SelfLog("ProcessFlow", skMessage, QStringLiteral("Matching process not found"));
    return nullptr;
}

// Threads are searched only in the first matching process, so a thread in a later process with the
// same ids is not found.
TPfThread* TProcessFlowManager::GetMatchingThread(const TLogEntry& entry) {
    TPfProcess* process = GetMatchingProcess(entry);
    if (!process)
        return nullptr;
    TPfThreadList& threads = process->Threads();
    for (int32_t i = 0; i < threads.Count(); ++i) {
        TPfThread* thread = threads[i];
        if (thread->ThreadId() == entry.ThreadId() &&
            Matches(*thread, entry.ProcessId(), entry.Hostname(), entry.Time()))
            return thread;
    }
    return nullptr;
}

} // namespace console
