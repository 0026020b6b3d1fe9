// Host names as the computer picker takes them: the validity rule for a typed name and the
// picker's history of names, most recent first.
//
// Contract: a valid name is a DNS host name (labels of letters, digits and hyphens, no
// label starting or ending with a hyphen, at most 63 characters per label and 253 in
// total, one trailing dot allowed), an IPv4 address in dotted form, or an IPv6 address
// (hex groups and colons, optionally in brackets). Blanks around the name are ignored.
// The history keeps each name once (ignoring ASCII case), newest first, at most Capacity.
#pragma once

#include <QString>
#include <QStringList>

namespace inhouse {

bool IsValidHostName(const QString& name);

class TOstrelHostHistory {
public:
    explicit TOstrelHostHistory(int capacity = 10) : FCapacity(capacity < 1 ? 1 : capacity) {}

    // Invalid names are not added. The name is stored trimmed.
    void Add(const QString& name);
    const QStringList& Items() const { return FItems; }
    void SetItems(const QStringList& items);
    int Capacity() const { return FCapacity; }

private:
    int FCapacity;
    QStringList FItems;
};

} // namespace inhouse
