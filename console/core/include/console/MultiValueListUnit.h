// The value picker's list: a filter text of comma-separated values (the value-list rules of
// the view filters) turned into a list of checked values and back.
//
// Text values are kept sorted ignoring case and listed once ignoring case, as the filters
// compare them. In numbers-only mode each value is read as a 64-bit whole number, listed
// by its decimal text, and inserted before the first listed number that is greater. A
// value that is not a whole number there (a "re:" pattern, say, which the filters accept
// for ids) is kept as it stands at the end of the list, so that nothing of the text is
// lost on OK. Values() escapes each value for the value-list parser.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace console {

class TMultiValueList {
public:
    struct TItem {
        QString Text;
        bool Checked = false;
        bool operator==(const TItem&) const = default;
    };

    explicit TMultiValueList(bool integerOnly = false) : FIntegerOnly(integerOnly) {}

    bool IntegerOnly() const { return FIntegerOnly; }
    // The filter's pick list, unchecked.
    void AddChoices(const QStringList& choices);
    // Splits the trimmed text and checks each value, adding it first when missing.
    void SetText(const QString& text);
    // Adds the trimmed value when it is not listed yet and checks it; returns its index,
    // or -1 for an empty value.
    int Add(const QString& value);

    const std::vector<TItem>& Items() const { return FItems; }
    int Count() const { return static_cast<int>(FItems.size()); }
    void SetChecked(int index, bool checked);
    void CheckAll(bool checked);
    // The checked values in list order, escaped, joined by ", ".
    QString Values() const;

private:
    // Inserts when missing; the item's index either way.
    int Insert(const QString& value);
    int IndexOf(const QString& text) const;

    bool FIntegerOnly;
    std::vector<TItem> FItems;
};

} // namespace console
