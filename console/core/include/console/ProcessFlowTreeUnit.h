// What the process-flow toolbox shows: the processes of a process-flow store as top-level
// rows with their threads below (methods are not shown), built from the store's events.
//
// Contract: each element keeps its node in its Data, so a new thread finds its process's
// node without a search. The tree subscribes to the store's new-element, change and clear
// events while it is attached; Detach (also the destructor) unsubscribes and forgets every
// node, so it must run while the store still lives. Rows are only ever appended; the
// store's clear empties the tree before the elements are freed. Main thread.
#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <vector>

#include "console/ProcessFlowStoreUnit.h"

namespace console {

class TProcessFlowTree {
public:
    static constexpr int kColumnCount = 5;
    struct TNode {
        TPfBase* Element;
        TNode* Parent; // none for a process
        int32_t Row;   // among its parent's children, or among the processes
        std::vector<TNode*> Children;
        bool Expanded = false;
        bool IsProcess() const { return Parent == nullptr; }
    };
    using TTimeFormatter = std::function<QString(varlo::TVlDateTime)>;
    using TSpanFormatter = std::function<QString(double)>;

    TProcessFlowTree();
    ~TProcessFlowTree() { Detach(); }
    TProcessFlowTree(const TProcessFlowTree&) = delete;
    TProcessFlowTree& operator=(const TProcessFlowTree&) = delete;

    // Shows the store (its existing processes and threads too) and follows its events.
    void SetProcessFlowManager(TProcessFlowManager* manager);
    void Detach();
    TProcessFlowManager* ProcessFlowManager() const { return FManager; }

    void NewElement(TPfBase& element);
    void Clear();
    void BeginUpdate() { ++FUpdateCount; }
    // True when the last row should be scrolled into view: auto scroll is on and rows were
    // added since the last update ended.
    bool EndUpdate();
    bool AutoScroll() const { return FAutoScroll; }
    void SetAutoScroll(bool value) { FAutoScroll = value; }

    int ProcessCount() const { return static_cast<int>(FProcesses.size()); }
    TNode* Process(int row) const { return FProcesses.at(static_cast<size_t>(row)); }
    // The node of an element, or none when it has no row.
    static TNode* NodeOf(const TPfBase& element) { return static_cast<TNode*>(element.Data()); }
    // The last row in sight: the last process, or its last thread when expanded.
    TNode* LastVisible() const;

    QString Text(const TNode& node, int column) const;
    static QString ColumnCaption(int column);
    // The process of a process row or of a thread row's parent; none for none.
    static TPfProcess* ActiveProcess(const TNode* focused);
    static TPfThread* ActiveThread(const TNode* focused);
    // Title, host, id, start time and duration, TAB-separated.
    QString CopyText(const TNode& node) const;

    void SetFormatters(TTimeFormatter time, TSpanFormatter span);
    // Before and after a row is added under parent (none: a process) at row.
    void SetOnBeforeInsert(std::function<void(TNode* parent, int row)> h) { FOnBeforeInsert = std::move(h); }
    void SetOnAfterInsert(std::function<void(TNode& node)> h) { FOnAfterInsert = std::move(h); }
    void SetOnBeforeClear(std::function<void()> h) { FOnBeforeClear = std::move(h); }
    void SetOnAfterClear(std::function<void()> h) { FOnAfterClear = std::move(h); }
    // Durations and states changed without new rows.
    void SetOnChange(std::function<void()> h) { FOnChange = std::move(h); }

private:
    TNode& AddNode(TPfBase& element, TNode* parent);

    TProcessFlowManager* FManager = nullptr;
    std::deque<TNode> FNodes;
    std::vector<TNode*> FProcesses;
    int FUpdateCount = 0;
    bool FAutoScroll = false;
    bool FScrollToBottom = false;
    TTimeFormatter FFormatTime;
    TSpanFormatter FFormatSpan;
    std::function<void(TNode*, int)> FOnBeforeInsert;
    std::function<void(TNode&)> FOnAfterInsert;
    std::function<void()> FOnBeforeClear;
    std::function<void()> FOnAfterClear;
    std::function<void()> FOnChange;
};

} // namespace console
