// The tree of the "Instrument Unit" dialog without widgets: root, the "Functions" node, one node
// per class and the routines under them, with their check states (0 unchecked, 1 checked,
// 2 mixed) and the parents' states derived from their children.
#pragma once

#include "VlInstrument.h"

#include <QString>

#include <memory>
#include <vector>

namespace varlo::plugin {

enum TVlContainerType : uint8_t { ctRoot, ctClass, ctFunctions, ctFunction };

struct TVlNodeContainer {
    TVlContainerType FContainerType = ctRoot;
    int32_t FOldState = 0;
    int32_t FNewState = 0;
    TVlFunction* FFunctionObject = nullptr; // not owned
    QString FIdentifier;                    // root, class and "Functions" text
    QString FParameters;                    // the routine's parameters on one line
    std::vector<std::unique_ptr<TVlNodeContainer>> FChildren;

    QString Text() const;
};

// Every run of blanks, carriage returns and line feeds as one blank.
QString EsacapeCellText(const QString& text);

class TVlRoutineTree {
public:
    // choices: the routines in the order the command offers them (kept by index).
    TVlRoutineTree(const QString& moduleName, std::vector<TVlRoutineChoice>& choices);

    TVlNodeContainer& Root() { return *FRoot; }
    // Sets a node's state (children follow a parent) and derives the parents' states.
    void SetState(TVlNodeContainer& node, int32_t state);
    // A parent's state from its routines: 1 all checked, 0 none, 2 otherwise.
    static int32_t DerivedState(const TVlNodeContainer& node);
    // Writes the routines' states into the choices.
    void Apply();

private:
    void Sort(TVlNodeContainer& node, bool underRoot);
    void Refresh(TVlNodeContainer& node);

    std::unique_ptr<TVlNodeContainer> FRoot;
    std::vector<TVlRoutineChoice>& FChoices;
};

} // namespace varlo::plugin
