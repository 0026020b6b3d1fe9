/*
 * Holds the choices of a multi-value field, each with a checked flag and no two equal ignoring
 * case. Insert keeps the list ordered: with FIntegerOnly, numbers in numeric order ahead of other
 * texts; otherwise texts alphabetically. Add inserts and checks a value, SetText parses a text
 * into checked values, and Values joins the checked texts back, each escaped.
 */
#include "console/MultiValueListUnit.h"

#include <algorithm>

#include "console/LogEntryUnit.h"
#include "console/ViewRulesUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("MultiValue");

namespace console {

namespace {

// The whole text must parse, so "12a" fails and number holds no useful value.
bool ReadNumber(const QString& text, qlonglong& number) {
    bool ok = false;
    number = text.toLongLong(&ok);
    return ok;
}

// Alphabetical, ignoring case; equal texts in other cases by their code units.
bool SortsBefore(const QString& a, const QString& b) {
    const int folded = a.compare(b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
}

} // namespace

void TMultiValueList::AddChoices(const QStringList& choices) {
    VL_METHOD();
    for (const QString& choice : choices)
        Insert(choice.trimmed());
}

// Every parsed value ends up checked, including values already in the list.
void TMultiValueList::SetText(const QString& text) {
    VL_METHOD();
    for (const QString& value : TMultiValueParser::Parse(text.trimmed()))
        Add(value);
}

int TMultiValueList::Add(const QString& value) {
    const int index = Insert(value.trimmed());
    if (index >= 0)
        FItems[static_cast<size_t>(index)].Checked = true;
    return index;
}

int TMultiValueList::IndexOf(const QString& text) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Text.compare(text, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

// Returns the index of the new or existing item, or -1 for an empty value. With FIntegerOnly, a
// number is stored in canonical form, so "007" becomes "7" and finds an existing "7".
int TMultiValueList::Insert(const QString& value) {
    if (value.isEmpty())
        return -1;
    qlonglong number = 0;
    const bool isNumber = FIntegerOnly && ReadNumber(value, number);
    const QString text = isNumber ? QString::number(number) : value;
    if (const int index = IndexOf(text); index >= 0)
        return index;
    auto at = FItems.end();
    if (isNumber) {
        // Kept texts stay behind the numbers.
        at = std::find_if(FItems.begin(), FItems.end(), [number](const TItem& item) {
            qlonglong listed = 0;
            return !ReadNumber(item.Text, listed) || listed > number;
        });
    } else if (!FIntegerOnly) {
        at = std::find_if(FItems.begin(), FItems.end(),
                          [&text](const TItem& item) { return SortsBefore(text, item.Text); });
    }
    const auto index = at - FItems.begin(); // before the insert moves the items
    FItems.insert(at, TItem{text, false});
    return static_cast<int>(index);
}

void TMultiValueList::SetChecked(int index, bool checked) {
    if (index >= 0 && index < Count())
        FItems[static_cast<size_t>(index)].Checked = checked;
}

void TMultiValueList::CheckAll(bool checked) {
    VL_METHOD();
    for (TItem& item : FItems)
        item.Checked = checked;
}

// Example: checked "a" and "b" give "a, b", each text escaped by TLogEntry::EscapeString.
QString TMultiValueList::Values() const {
    VL_METHOD();
    QStringList values;
    for (const TItem& item : FItems)
        if (item.Checked)
            values << TLogEntry::EscapeString(item.Text);
    return values.join(QStringLiteral(", "));
}

} // namespace console
