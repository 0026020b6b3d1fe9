/*
 * Mirrors a TProcessFlowManager's processes and threads as a two-level tree of display nodes with
 * five text columns. SetProcessFlowManager hooks the manager's new-element, change and clear
 * callbacks and replays the existing elements. Nodes live in FNodes, and each element is linked to
 * its node through SetData. The before and after callbacks let a view insert or clear rows in
 * step, and EndUpdate tells the view whether to scroll to the newest node.
 */
#include "console/ProcessFlowTreeUnit.h"

#include "console/DateTimeFormatUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("ProcessFlow");

namespace console {

namespace {

// Order matches the column cases in Text.
const char* const kCaptions[TProcessFlowTree::kColumnCount] = {"Title", "Hostname", "ID", "Start Time",
                                                               "Duration"};

QString DefaultTime(varlo::TVlDateTime time) {
    return FormatTimestamp(QStringLiteral("hh:nn:ss.zzz"), time);
}

} // namespace

TProcessFlowTree::TProcessFlowTree() : FFormatTime(DefaultTime), FFormatSpan(&FormatTimeDiff) {
    VL_METHOD();
}

// An empty formatter restores the default, so neither formatter is ever left empty.
void TProcessFlowTree::SetFormatters(TTimeFormatter time, TSpanFormatter span) {
    VL_METHOD();
    FFormatTime = time ? std::move(time) : DefaultTime;
    FFormatSpan = span ? std::move(span) : TSpanFormatter(&FormatTimeDiff);
}

void TProcessFlowTree::SetProcessFlowManager(TProcessFlowManager* manager) {
    VL_METHOD();
    // Unhooks the previous manager first so its callbacks no longer reach this tree.
    Detach();
    FManager = manager;
    if (!manager)
        return;
    manager->SetOnNewElement([this](TPfBase& element) { NewElement(element); });
    manager->SetOnChange([this] {
        if (FOnChange)
            FOnChange();
    });
    manager->SetOnClear([this] { Clear(); });
    TPfProcessList& processes = manager->Processes();
    // Each process is replayed before its threads, because NewElement drops a thread whose process
    // has no node yet.
    for (int32_t p = 0; p < processes.Count(); ++p) {
        NewElement(*processes[p]);
        TPfThreadList& threads = processes[p]->Threads();
        for (int32_t t = 0; t < threads.Count(); ++t)
            NewElement(*threads[t]);
    }
}

void TProcessFlowTree::Detach() {
    VL_METHOD();
    if (!FManager)
        return;
    FManager->SetOnNewElement(nullptr);
    FManager->SetOnChange(nullptr);
    FManager->SetOnClear(nullptr);
    Clear();
    FManager = nullptr;
}

// row is the node's index among its siblings before the insert; it goes to FOnBeforeInsert with
// the parent, which is nullptr for a top-level process.
TProcessFlowTree::TNode& TProcessFlowTree::AddNode(TPfBase& element, TNode* parent) {
    std::vector<TNode*>& siblings = parent ? parent->Children : FProcesses;
    const int32_t row = static_cast<int32_t>(siblings.size());
    if (FOnBeforeInsert)
        FOnBeforeInsert(parent, row);
    TNode& node = FNodes.emplace_back(TNode{&element, parent, row, {}});
    siblings.push_back(&node);
    element.SetData(&node);
    if (FOnAfterInsert)
        FOnAfterInsert(node);
    return node;
}

void TProcessFlowTree::NewElement(TPfBase& element) {
    if (auto* thread = dynamic_cast<TPfThread*>(&element)) {
        TNode* process = thread->Owner() ? NodeOf(*thread->Owner()) : nullptr;
        if (!process)
            return;
        // Only processes and threads get nodes; other element kinds are ignored.
        FScrollToBottom = true;
        // The first thread opens its process; later ones leave the user's choice.
        if (process->Children.empty())
            process->Expanded = true;
        AddNode(element, process);
    } else if (dynamic_cast<TPfProcess*>(&element)) {
        FScrollToBottom = true;
        AddNode(element, nullptr);
    }
}

// Element back-links are cleared before the nodes are dropped, so no element keeps pointing at a
// removed node.
void TProcessFlowTree::Clear() {
    VL_METHOD();
    if (FOnBeforeClear)
        FOnBeforeClear();
    for (TNode& node : FNodes)
        node.Element->SetData(nullptr);
    FProcesses.clear();
    FNodes.clear();
    if (FOnAfterClear)
        FOnAfterClear();
}

// Reports a scroll only if auto-scroll is on and a node was added since the last call; the flag
// resets either way.
bool TProcessFlowTree::EndUpdate() {
    if (FUpdateCount > 0)
        --FUpdateCount;
    const bool scroll = FAutoScroll && FScrollToBottom;
    FScrollToBottom = false;
    return scroll;
}

// Looks only at the last process: its last thread when the process is expanded and has threads,
// otherwise the process itself.
TProcessFlowTree::TNode* TProcessFlowTree::LastVisible() const {
    if (FProcesses.empty())
        return nullptr;
    TNode* last = FProcesses.back();
    return last->Expanded && !last->Children.empty() ? last->Children.back() : last;
}

QString TProcessFlowTree::ColumnCaption(int column) {
    return column >= 0 && column < kColumnCount ? QString::fromLatin1(kCaptions[column]) : QString();
}

QString TProcessFlowTree::Text(const TNode& node, int column) const {
    const TPfBase& element = *node.Element;
    switch (column) {
    case 0:
        return element.Title();
    case 1:
        return element.HostName();
    case 2:
        return QString::number(node.IsProcess() ? element.ProcessId()
                                                : static_cast<const TPfThread&>(element).ThreadId());
    case 3:
        return FFormatTime(element.EnterTime());
    case 4:
        return element.IsClosed() ? FFormatSpan(element.LeaveTime() - element.EnterTime())
                                  : QStringLiteral("Running");
    default:
        return {};
    }
}

TPfProcess* TProcessFlowTree::ActiveProcess(const TNode* focused) {
    if (!focused)
        return nullptr;
    // A thread node resolves to its parent process node.
    const TNode* process = focused->IsProcess() ? focused : focused->Parent;
    return static_cast<TPfProcess*>(process->Element);
}

TPfThread* TProcessFlowTree::ActiveThread(const TNode* focused) {
    return focused && !focused->IsProcess() ? static_cast<TPfThread*>(focused->Element) : nullptr;
}

// All five columns, tab-separated, in caption order.
QString TProcessFlowTree::CopyText(const TNode& node) const {
    VL_METHOD();
    QStringList fields;
    for (int column = 0; column < kColumnCount; ++column)
        fields << Text(node, column);
    return fields.join(QLatin1Char('\t'));
}

} // namespace console
