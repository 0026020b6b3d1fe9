// The project's process-flow store: every stored process-flow entry in order, and
// the tree of processes, their threads and nested method calls built from them.
// It finds the process and thread a log entry belongs to. Entries are not owned;
// the tree elements are owned by their lists. Main thread only.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "console/ProcessFlowUnit.h"

namespace console {

// Only named here: the manager's matching methods take a log entry by reference.
class TLogEntry;
class TPfBase;

using TPfNewElementEvent = std::function<void(TPfBase& element)>;

// The common part of processes, threads and methods: identity, title, enter time, and a leave time
// that stays 0 until the element is finished.
class TPfBase {
public:
    virtual ~TPfBase() = default;

    void* Data() const { return FData; }
    void SetData(void* value) { FData = value; }
    bool IsClosed() const { return FIsClosed; }
    uint32_t ProcessId() const { return FProcessId; }
    const QString& HostName() const { return FHostName; }
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& value) { FTitle = value; }
    varlo::TVlDateTime EnterTime() const { return FEnterTime; }
    varlo::TVlDateTime LeaveTime() const { return FLeaveTime; }

    // Closes with that time, then everything below; a closed element stays as it is.
    void Finish(varlo::TVlDateTime time);

protected:
    TPfBase(const QString& title, uint32_t processId, varlo::TVlDateTime enterTime, const QString& hostName)
        : FProcessId(processId), FHostName(hostName), FTitle(title), FEnterTime(enterTime) {}
    // Each subclass passes the finish on to its own child list: threads for a process, methods for
    // a thread or a method.
    virtual void FinishChildren(varlo::TVlDateTime time) = 0;
    // Protected in every subclass; TPfList reaches it through a TPfBase cast, which the friend
    // declaration below allows.
    virtual void SetOnNewElement(const TPfNewElementEvent& handler) = 0;
    template <class> friend class TPfList;

    // Not owned and never read here; the process-flow tree keeps each element's node in it.
    void* FData = nullptr;
    bool FIsClosed = false;
    uint32_t FProcessId;
    QString FHostName;
    QString FTitle;
    varlo::TVlDateTime FEnterTime;
    varlo::TVlDateTime FLeaveTime = 0;
};

// An owning list of tree elements that announces each new one.
template <class T> class TPfList {
public:
    // The element gets the list's handler before it is stored, so its own lists announce later
    // children too. The reference taken first stays valid after the move because the object lives
    // on the heap.
    void Add(std::unique_ptr<T> element) {
        T& added = *element;
        static_cast<TPfBase&>(added).SetOnNewElement(FOnNewElement);
        FItems.push_back(std::move(element));
        if (FOnNewElement)
            FOnNewElement(added);
    }
    void Delete(int32_t index) { FItems.erase(FItems.begin() + index); }
    // Frees the elements from the last to the first, each with its whole subtree.
    void Clear() {
        while (!FItems.empty())
            FItems.pop_back();
    }
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    // at() throws std::out_of_range for an index outside 0..Count()-1.
    T* operator[](int32_t index) const { return FItems.at(static_cast<size_t>(index)).get(); }
    // Stores the handler and passes it down through every existing element, so an element added
    // later at any depth reports to the same handler.
    void SetOnNewElement(const TPfNewElementEvent& handler) {
        FOnNewElement = handler;
        for (auto& item : FItems)
            static_cast<TPfBase&>(*item).SetOnNewElement(handler);
    }
    // Each element's Finish closes it and its children at time.
    void SetFinished(varlo::TVlDateTime time) {
        for (auto& item : FItems)
            item->Finish(time);
    }

protected:
    std::vector<std::unique_ptr<T>> FItems;
    TPfNewElementEvent FOnNewElement;
};

class TPfMethod;
class TPfProcess;
class TPfThread;

// Adds nothing; it names the list type that methods and threads keep their calls in.
class TPfMethodList final : public TPfList<TPfMethod> {};

class TPfMethod final : public TPfBase {
public:
    // The entry gives the title, process, host, thread and the enter time; parent is kept as
    // given.
    TPfMethod(const TProcessFlowEntry& entry, TPfMethod* parent)
        : TPfBase(entry.Title(), entry.ProcessId(), entry.Time(), entry.HostName()), FParent(parent),
          FThreadId(entry.ThreadId()) {}

    TPfMethodList& Methods() { return FMethods; }
    TPfMethod* Parent() const { return FParent; }
    uint32_t ThreadId() const { return FThreadId; }

protected:
    void FinishChildren(varlo::TVlDateTime time) override { FMethods.SetFinished(time); }
    void SetOnNewElement(const TPfNewElementEvent& handler) override { FMethods.SetOnNewElement(handler); }

private:
    TPfMethodList FMethods;
    TPfMethod* FParent;
    uint32_t FThreadId;
};

class TPfThread final : public TPfBase {
public:
    TPfThread(const QString& title, const TProcessFlowEntry& entry)
        : TPfBase(title, entry.ProcessId(), entry.Time(), entry.HostName()), FThreadId(entry.ThreadId()) {}

    uint32_t ThreadId() const { return FThreadId; }
    TPfMethodList& Methods() { return FMethods; }
    // Not owned; nullptr until a method is recorded for this thread.
    TPfMethod* LastMethod() const { return FLastMethod; }
    // The process whose thread list holds this thread; set when it is added there.
    TPfProcess* Owner() const { return FOwner; }
    void SetOwner(TPfProcess* owner) { FOwner = owner; }
    void EnterMethod(const TProcessFlowEntry& entry);
    void LeaveMethod(const TProcessFlowEntry& entry);

protected:
    void FinishChildren(varlo::TVlDateTime time) override { FMethods.SetFinished(time); }
    void SetOnNewElement(const TPfNewElementEvent& handler) override { FMethods.SetOnNewElement(handler); }

private:
    uint32_t FThreadId;
    TPfMethodList FMethods;
    TPfMethod* FLastMethod = nullptr;
    TPfProcess* FOwner = nullptr;
};

class TPfProcess;

// Keeps a reference to the process that owns it, so the list can reach its process.
class TPfThreadList final : public TPfList<TPfThread> {
public:
    explicit TPfThreadList(TPfProcess& owner) : FOwner(owner) {}

    TPfThread* FindOpenThread(const TProcessFlowEntry& entry) const;
    void EnterThread(const TProcessFlowEntry& entry);
    void LeaveThread(const TProcessFlowEntry& entry);
    TPfThread& GetThreadOrCreateUnknown(const TProcessFlowEntry& entry);
    // A count kept by the list itself, apart from Count(), which also includes closed threads.
    int32_t OpenThreadCount() const { return FOpenThreadCount; }

private:
    void AddOpen(std::unique_ptr<TPfThread> thread);

    TPfProcess& FOwner;
    int32_t FOpenThreadCount = 0;
};

class TPfProcess final : public TPfBase {
public:
    // *this is passed while the process is still being constructed; the thread list's constructor
    // only stores the reference.
    TPfProcess(const QString& title, const TProcessFlowEntry& entry)
        : TPfBase(title, entry.ProcessId(), entry.Time(), entry.HostName()), FThreads(*this) {}

    TPfThreadList& Threads() { return FThreads; }
    // Every thread closed: the process closes at that time.
    void AllThreadsClosed(varlo::TVlDateTime time) { Finish(time); }

protected:
    // Passing the handler and the finish to the thread list carries both down to every thread and
    // its methods.
    void FinishChildren(varlo::TVlDateTime time) override { FThreads.SetFinished(time); }
    void SetOnNewElement(const TPfNewElementEvent& handler) override { FThreads.SetOnNewElement(handler); }

private:
    TPfThreadList FThreads;
};

class TPfProcessList final : public TPfList<TPfProcess> {
public:
    TPfProcess* FindOpenProcess(const TProcessFlowEntry& entry) const;
    void EnterProcess(const TProcessFlowEntry& entry);
    void LeaveProcess(const TProcessFlowEntry& entry);
    TPfProcess& GetProcessOrCreateUnknown(const TProcessFlowEntry& entry);
};

class TProcessFlowManager {
public:
    // One shared title string.
    static inline const QString kUnknownTitle = QStringLiteral("[Unknown]");

    void Add(TProcessFlowEntry* entry);
    void Clear();
    // Removes the entry from the list; the tree stays.
    void Delete(int32_t index) { FEntries.erase(FEntries.begin() + index); }
    int32_t Count() const { return static_cast<int32_t>(FEntries.size()); }
    // at() throws std::out_of_range for a bad index.
    TProcessFlowEntry* Entries(int32_t index) const { return FEntries.at(static_cast<size_t>(index)); }
    // Replaces only the pointer in the list; the tree built from the old entry is left unchanged.
    void SetEntries(int32_t index, TProcessFlowEntry* entry) {
        FEntries.at(static_cast<size_t>(index)) = entry;
    }
    TPfProcessList& Processes() { return FProcesses; }

    // None when no process qualifies (recorded in the self-log).
    TPfProcess* GetMatchingProcess(const TLogEntry& entry);
    TPfThread* GetMatchingThread(const TLogEntry& entry);

    // Also handed down the whole existing tree.
    void SetOnNewElement(TPfNewElementEvent handler) { FProcesses.SetOnNewElement(handler); }
    // Stored here and passed to no other object.
    void SetOnChange(std::function<void()> handler) { FOnChange = std::move(handler); }
    void SetOnClear(std::function<void()> handler) { FOnClear = std::move(handler); }

private:
    // Not owned: the entries stay owned by whoever stored them, and the order is the order of Add.
    std::vector<TProcessFlowEntry*> FEntries;
    // Owns the whole tree; Clear and the destructor free every process, thread and method in it.
    TPfProcessList FProcesses;
    std::function<void()> FOnChange;
    std::function<void()> FOnClear;
};

} // namespace console
