/*
 * Keeps the ordered list of command names and separators for one toolbar, starting from the
 * built-in list. A command appears at most once, while separators may repeat. The list is stored
 * in a config section as Count plus keys "0", "1" and so on. Load drops unknown or duplicate names
 * and tidies the separators around them. Save erases the section and writes nothing more while
 * IsBuiltIn() holds, so the next Load finds no Count, calls Reset and returns false.
 */
#include "console/BarLayoutUnit.h"

#include <algorithm>

#include "console/ConfigUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("BarLayout");

namespace console {

namespace {

const QString kCountKey = QStringLiteral("Count");

} // namespace

TBarLayout::TBarLayout(QString section, QStringList builtIn)
    : FSection(std::move(section)), FBuiltIn(std::move(builtIn)), FItems(FBuiltIn) {
    VL_METHOD();
}

// Separators never count as contained, so Insert accepts any number of them.
bool TBarLayout::Contains(const QString& name) const {
    VL_METHOD();
    return !IsSeparator(name) && FItems.contains(name);
}

// Empty names and commands already present are refused. The index is clamped, so -5 inserts at the
// front and a position past the end appends.
bool TBarLayout::Insert(int index, const QString& name) {
    VL_METHOD();
    if (name.isEmpty() || Contains(name))
        return false;
    FItems.insert(std::clamp(index, 0, Count()), name);
    return true;
}

bool TBarLayout::Remove(int index) {
    VL_METHOD();
    if (index < 0 || index >= Count())
        return false;
    FItems.removeAt(index);
    return true;
}

// Both positions must be existing ones; to is where the item ends up.
bool TBarLayout::Move(int from, int to) {
    VL_METHOD();
    if (from < 0 || from >= Count() || to < 0 || to >= Count())
        return false;
    FItems.move(from, to);
    return true;
}

// Goes through Insert, so empty names and duplicates are dropped: {"A", "A", "", separator}
// becomes {"A", separator}.
void TBarLayout::SetItems(const QStringList& items) {
    VL_METHOD();
    FItems.clear();
    for (const QString& name : items)
        Insert(Count(), name);
}

bool TBarLayout::Load(const TConfigFile& config, const std::function<bool(const QString&)>& known) {
    VL_METHOD();
    // -1 marks a missing Count key.
    const int count = config.GetIntegerOption(FSection, kCountKey, -1);
    if (count < 0) {
        Reset();
        return false;
    }
    // The row ends at the first missing key, whatever Count claims (no value of an INI
    // line holds a line break).
    const QString missing = QStringLiteral("\n");
    QStringList kept;
    bool skipped = false; // a name was left out since the last item kept
    for (int i = 0; i < count; ++i) {
        const QString value = config.GetStringOption(FSection, QString::number(i), missing);
        if (value == missing)
            break;
        const QString name = value.trimmed();
        // Example: saved [A, sep, X, sep, B] with X unknown: X is skipped, and the second
        // separator follows a kept separator, so it is dropped too, giving [A, sep, B].
        if (IsSeparator(name)) {
            // A left-out command leaves no doubled separator and none at the start.
            if (skipped && (kept.isEmpty() || IsSeparator(kept.last()))) {
                skipped = false;
                continue;
            }
            kept << name;
            skipped = false;
        } else if (!name.isEmpty() && !kept.contains(name) && known(name)) {
            kept << name;
            skipped = false;
        } else {
            skipped = true;
        }
    }
    // A trailing separator left by skipped names at the end is removed: [A, sep, X] with X unknown
    // gives [A].
    if (skipped && !kept.isEmpty() && IsSeparator(kept.last()))
        kept.removeLast();
    FItems = kept;
    return true;
}

void TBarLayout::Save(TConfigFile& config) const {
    VL_METHOD();
    // The section is erased first so keys from a longer earlier layout do not remain.
    config.Image().EraseSection(FSection);
    if (IsBuiltIn())
        return;
    config.SetIntegerOption(FSection, kCountKey, Count());
    for (int i = 0; i < Count(); ++i)
        config.SetStringOption(FSection, QString::number(i), FItems[i]);
}

} // namespace console
