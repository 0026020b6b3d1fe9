// The contents of a tool bar as the console's bar manager keeps them: a row of items, each
// the object name of a command of the main window's action list (or of a control the bar
// shows, such as the project combo box) or a separator. The window gives the built-in
// order; the user adds, removes and moves items and can go back to the built-in order.
//
// Contract: a name other than the separator is on the bar at most once. Save writes the
// row into its Config.ini section ("Count" and the keys "0", "1", ...); the built-in row is
// stored as no section, so a later version's built-in order applies to users who never
// changed theirs. Load reads it back and skips names the window does not know any more
// (and the separators that would then stand doubled or at an end). No widgets; main thread.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace console {

class TConfigFile;

class TBarLayout {
public:
    static inline const QString kSeparator = QStringLiteral("-");
    // The categories of the action list in the order the Customize dialog lists them.
    static inline const QStringList kCategories = {QStringLiteral("File"),     QStringLiteral("Edit"),
                                                   QStringLiteral("Navigate"), QStringLiteral("View"),
                                                   QStringLiteral("Tools"),    QStringLiteral("Help")};

    // section: where Save and Load keep the row.
    TBarLayout(QString section, QStringList builtIn);

    const QString& Section() const { return FSection; }
    const QStringList& Items() const { return FItems; }
    const QStringList& BuiltIn() const { return FBuiltIn; }
    int Count() const { return static_cast<int>(FItems.size()); }
    bool IsBuiltIn() const { return FItems == FBuiltIn; }
    static bool IsSeparator(const QString& name) { return name == kSeparator; }
    // Whether the command is on the bar (never true for the separator).
    bool Contains(const QString& name) const;

    // Puts the item in front of index (clamped to the row); false, nothing changed, for an
    // empty name or one already on the bar.
    bool Insert(int index, const QString& name);
    // False when index is outside the row.
    bool Remove(int index);
    // Takes the item at from out and puts it at to; false when either is outside the row.
    bool Move(int from, int to);
    void Reset() { FItems = FBuiltIn; }
    // Replaces the row (as a dialog hands back its edited copy); names the bar holds
    // already and empty ones are left out.
    void SetItems(const QStringList& items);

    // Reads the saved row; known answers for each name whether the window still has it.
    // Without a saved row, the built-in one. True when a saved row was read.
    bool Load(const TConfigFile& config, const std::function<bool(const QString&)>& known);
    void Save(TConfigFile& config) const;

private:
    QString FSection;
    QStringList FBuiltIn;
    QStringList FItems;
};

} // namespace console
