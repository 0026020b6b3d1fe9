/*
 * Checks whether text names a host, as a DNS name, a dotted IPv4 address or an IPv6 address, and
 * keeps a most-recent-first history of such names without case-insensitive duplicates, capped at
 * FCapacity.
 */
#include "inhouse/OstrelHostNamesUnit.h"

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("HostNames");

namespace inhouse {

namespace {

bool IsAsciiAlnum(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

bool IsHex(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

bool IsDnsName(QStringView name) {
    // One trailing dot is accepted, as in "example.com.".
    if (name.endsWith(u'.'))
        name.chop(1);
    if (name.isEmpty() || name.size() > 253)
        return false;
    bool allNumeric = true;
    // Each label must hold 1 to 63 ASCII letters, digits or hyphens, and may not start or end with
    // a hyphen.
    for (QStringView label : name.split(u'.')) {
        if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-')
            return false;
        for (QChar c : label) {
            if (!IsAsciiAlnum(c) && c != u'-')
                return false;
            if (!c.isDigit())
                allNumeric = false;
        }
    }
    // All-numeric names are addresses and must be valid as such.
    if (allNumeric) {
        const auto parts = name.split(u'.');
        if (parts.size() != 4)
            return false;
        for (QStringView part : parts) {
            bool ok = false;
            if (part.size() > 3 || part.toInt(&ok) > 255 || !ok)
                return false;
        }
    }
    return true;
}

bool IsIPv6(QStringView name) {
    if (name.startsWith(u'[') && name.endsWith(u']'))
        name = name.sliced(1, name.size() - 2);
    if (name.count(u':') < 2 || name.size() > 45)
        return false;
    if (name.count(QStringLiteral("::")) > 1)
        return false;
    const auto groups = name.split(u':');
    if (groups.size() > 8)
        return false;
    for (QStringView group : groups) {
        if (group.size() > 4)
            return false;
        for (QChar c : group)
            if (!IsHex(c))
                return false;
    }
    // Without "::" all eight groups are needed; with it fewer will do, so "::1", split into "", ""
    // and "1", passes.
    return groups.size() == 8 || name.contains(QStringLiteral("::"));
}

} // namespace

bool IsValidHostName(const QString& name) {
    VL_METHOD();
    const QString trimmed = name.trimmed();
    return IsDnsName(trimmed) || IsIPv6(trimmed);
}

void TOstrelHostHistory::Add(const QString& name) {
    VL_METHOD();
    const QString trimmed = name.trimmed();
    if (!IsValidHostName(trimmed))
        return;
    FItems.removeIf([&](const QString& item) { return item.compare(trimmed, Qt::CaseInsensitive) == 0; });
    FItems.prepend(trimmed);
    while (FItems.size() > FCapacity)
        FItems.removeLast();
}

void TOstrelHostHistory::SetItems(const QStringList& items) {
    VL_METHOD();
    FItems.clear();
    // Adding from the last item forward leaves the list in its given order; among duplicates the
    // first occurrence survives, and over capacity the first FCapacity valid names are kept.
    for (auto it = items.crbegin(); it != items.crend(); ++it)
        Add(*it);
}

} // namespace inhouse
