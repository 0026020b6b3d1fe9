/*
 * Builds the widget-free tree behind routine selection from a list of routine choices, then keeps
 * parent check states in step with their routines until Apply copies them back. The constructor
 * groups each choice under either a single lazily created "Functions" node or a class node, sorts
 * the tree and derives the parents' states. SetState changes one node and re-derives every parent
 * state across the whole tree. Nodes point at the TVlFunction objects and the tree holds the
 * choices vector by reference, so both must outlive the tree.
 */
#include "VlRoutineTree.h"

#include <QRegularExpression>

#include <algorithm>

namespace varlo::plugin {

namespace {

// Follows FParent up to the routine with no parent, so a nested routine is grouped with the class
// of the routine that encloses it.
const TVlFunction& Outermost(const TVlFunction& f) {
    const TVlFunction* p = &f;
    while (p->FParent != nullptr)
        p = p->FParent;
    return *p;
}

TVlNodeContainer& AddChild(TVlNodeContainer& parent, TVlContainerType type, const QString& identifier) {
    auto node = std::make_unique<TVlNodeContainer>();
    node->FContainerType = type;
    node->FIdentifier = identifier;
    parent.FChildren.push_back(std::move(node));
    return *parent.FChildren.back();
}

} // namespace

QString TVlNodeContainer::Text() const {
    return FContainerType == ctFunction && FFunctionObject != nullptr ? FFunctionObject->FName : FIdentifier;
}

QString EsacapeCellText(const QString& text) {
    static const QRegularExpression runs(QStringLiteral("[ \\r\\n]+"));
    QString result = text;
    return result.replace(runs, QStringLiteral(" "));
}

TVlRoutineTree::TVlRoutineTree(const QString& moduleName, std::vector<TVlRoutineChoice>& choices)
    : FRoot(std::make_unique<TVlNodeContainer>()), FChoices(choices) {
    FRoot->FContainerType = ctRoot;
    FRoot->FIdentifier = moduleName;
    TVlNodeContainer* functions = nullptr;
    for (TVlRoutineChoice& choice : FChoices) {
        TVlFunction& f = *choice.Function;
        const TVlFunction& outer = Outermost(f);
        TVlNodeContainer* parent = nullptr;
        // A normal routine, or one whose outermost routine names no class, goes under the one
        // "Functions" node, which is created only when the first such routine appears.
        if (outer.FFunctionType == ftNormal || outer.FMemberOfClass.isEmpty()) {
            if (functions == nullptr)
                functions = &AddChild(*FRoot, ctFunctions, QStringLiteral("Functions"));
            parent = functions;
        } else {
            // Class names match without regard to case, so "TFoo.Zeta" and "tfoo.Alpha" share one
            // node, and the node keeps the spelling that was seen first.
            for (auto& child : FRoot->FChildren) {
                if (child->FContainerType == ctClass &&
                    child->FIdentifier.compare(outer.FMemberOfClass, Qt::CaseInsensitive) == 0)
                    parent = child.get();
            }
            if (parent == nullptr)
                parent = &AddChild(*FRoot, ctClass, outer.FMemberOfClass);
        }
        TVlNodeContainer& node = AddChild(*parent, ctFunction, QString());
        node.FFunctionObject = &f;
        node.FParameters = EsacapeCellText(f.FParamaters);
        node.FOldState = choice.OldState;
        // The starting new state copies the old state when it is 1 or 2; any other value becomes
        // 0.
        node.FNewState = choice.OldState == 1 ? 1 : choice.OldState == 2 ? 2 : 0;
    }
    // Sorting comes first. Refresh then derives each parent's state bottom-up from the routines'
    // starting states.
    Sort(*FRoot, true);
    Refresh(*FRoot);
}

void TVlRoutineTree::Sort(TVlNodeContainer& node, bool underRoot) {
    // Only directly under the root does the "Functions" node come before the class nodes.
    // Everywhere else, and among the classes, siblings are ordered by text without regard to case,
    // and stable_sort keeps equal names in insertion order.
    std::stable_sort(node.FChildren.begin(), node.FChildren.end(), [underRoot](const auto& a, const auto& b) {
        if (underRoot && a->FContainerType != b->FContainerType)
            return a->FContainerType == ctFunctions;
        return a->Text().compare(b->Text(), Qt::CaseInsensitive) < 0;
    });
    for (auto& child : node.FChildren)
        Sort(*child, false);
}

int32_t TVlRoutineTree::DerivedState(const TVlNodeContainer& node) {
    if (node.FChildren.empty())
        return node.FNewState;
    bool all = true;
    bool none = true;
    for (const auto& child : node.FChildren) {
        const int32_t s = DerivedState(*child);
        all = all && s == 1;
        none = none && s == 0;
    }
    // Example: children 1,1 give 1 and children 0,0 give 0. Children 1,0 give 2, and so does any
    // child in state 2, because such a child breaks both "all" and "none".
    return all ? 1 : none ? 0 : 2;
}

void TVlRoutineTree::Refresh(TVlNodeContainer& node) {
    for (auto& child : node.FChildren)
        Refresh(*child);
    if (!node.FChildren.empty())
        node.FNewState = DerivedState(node);
}

void TVlRoutineTree::SetState(TVlNodeContainer& node, int32_t state) {
    node.FNewState = state;
    // State 2 is not pushed down to the children. Because Refresh recomputes every node that has
    // children, a parent set to 2 ends up with the state its children derive, and only a leaf
    // keeps a 2.
    if (state != 2) {
        for (auto& child : node.FChildren)
            SetState(*child, state);
    }
    Refresh(*FRoot);
}

void TVlRoutineTree::Apply() {
    const auto visit = [this](const auto& self, const TVlNodeContainer& node) -> void {
        if (node.FContainerType == ctFunction) {
            // Each routine node updates every choice that points to the same TVlFunction. Choices
            // that have no node in the tree keep their NewState.
            for (TVlRoutineChoice& choice : FChoices) {
                if (choice.Function == node.FFunctionObject)
                    choice.NewState = node.FNewState;
            }
        }
        for (const auto& child : node.FChildren)
            self(self, *child);
    };
    visit(visit, *FRoot);
}

} // namespace varlo::plugin
