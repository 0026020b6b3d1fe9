/*
 * Turns the viewer's filter and sort controls into query parameters and time ranges.
 * TimeRangeForIndex maps a time selector index to epoch-second bounds. Filter chips copy the
 * clicked item and map its field to request parameters, and the chip list collects those
 * parameters in chip order. SortHeaderItems picks each column's sortable header items, and
 * OrderParameters turns their directions into ASC or DESC.
 */
#include "cloud/VirtualFileFiltersUnit.h"

#include <QTimeZone>

#include "console/ConsoleError.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("VirtualFileFilters");

namespace cloud {

const QStringList& TimeSelectorEntries() {
    VL_METHOD();
    // The order matches the indexes TimeRangeForIndex expects, with 0 meaning no time limit.
    static const QStringList entries{QStringLiteral("All"), QStringLiteral("Today"), QStringLiteral("Yesterday"),
                                     QStringLiteral("This week"), QStringLiteral("This month")};
    return entries;
}

TTimeRange TimeRangeForIndex(int index, const QDateTime& now) {
    VL_METHOD();
    // Bounds are computed in now's time zone and returned as epoch seconds, so the end of today
    // truncates to 23:59:59.
    const QTimeZone zone = now.timeZone();
    const QDate today = now.date();
    const auto startOf = [&zone](QDate day) { return QDateTime(day, QTime(0, 0), zone).toSecsSinceEpoch(); };
    const int64_t endOfToday = QDateTime(today, QTime(23, 59, 59, 999), zone).toSecsSinceEpoch();
    switch (index) {
    case 1: return {startOf(today), endOfToday};
    // Yesterday's end equals today's start.
    case 2: return {startOf(today.addDays(-1)), startOf(today)};
    // dayOfWeek is 1 for Monday, so the week starts on Monday; on a Wednesday this steps back 2
    // days.
    case 3: return {startOf(today.addDays(1 - today.dayOfWeek())), endOfToday};
    case 4: return {startOf(QDate(today.year(), today.month(), 1)), endOfToday};
    // Index 0 and any unknown index give the default range.
    default: return {};
    }
}

QString TVirtualFileFilterChip::FieldValue(const QString& fieldName) const {
    VL_METHOD();
    // Only label items carry field values, and keys match case-insensitively.
    if (!Item || Item->ItemType != vfitLabel) return {};
    const QHash<QString, QString> values = ChipFieldValues(Item->Formula, Text);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (it.key().compare(fieldName, Qt::CaseInsensitive) == 0) return it.value();
    return {};
}

TQueryParameters TVirtualFileFilterChip::Parameters(const QLocale& locale) const {
    VL_METHOD();
    const QString field = Item ? Item->FieldName() : QString();
    const auto is = [&field](const char* name) { return field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (is("Id")) return {{QStringLiteral("id"), Text}};
    if (is("AppId")) return {{QStringLiteral("app-id"), Text}};
    if (is("Timestamp")) {
        // A timestamp chip filters to a single second: the parsed local time becomes both min and
        // max. Unparseable text throws an EConsoleError naming the text.
        const QDateTime local = ParseUserDateTime(Text, locale);
        if (!local.isValid())
            throw console::EConsoleError(QStringLiteral("'%1' is not a valid date and time").arg(Text));
        const QString seconds = DateTimeToUnixText(local.toUTC());
        return {{QStringLiteral("min-timestamp"), seconds}, {QStringLiteral("max-timestamp"), seconds}};
    }
    if (field.startsWith(QLatin1String("Label"), Qt::CaseInsensitive)) {
        // The first 6 characters name the slot, e.g. Label3.Value gives Label3. The parameter's
        // name and value come from that slot's Name and Value in the chip.
        const QString slot = field.left(6);
        return {{FieldValue(slot + QStringLiteral(".Name")), FieldValue(slot + QStringLiteral(".Value"))}};
    }
    return {};
}

bool TVirtualFileFilterChips::Add(TVirtualFileItem& clicked, const QString& text, const QString& truncatedText,
                                  int32_t height) {
    VL_METHOD();
    // A chip whose text is already present is refused, and the clicked item is left untouched.
    for (const TVirtualFileFilterChip& chip : FChips)
        if (chip.Text == text) return false;
    // These settings are applied to the clicked item itself before it is copied into the chip.
    clicked.AutoSize = true;
    clicked.Alignment = 0;
    TVirtualFileFilterChip chip;
    chip.Item = clicked.DetachedCopy();
    chip.Text = text;
    chip.TruncatedText = truncatedText;
    // Heights are rounded up to an even number, e.g. 15 becomes 16.
    chip.Height = height + (height & 1);
    FChips.push_back(std::move(chip));
    return true;
}

void TVirtualFileFilterChips::Remove(int index) {
    VL_METHOD();
    // Out-of-range indices are ignored.
    if (index >= 0 && index < Count()) FChips.erase(FChips.begin() + index);
}

TQueryParameters TVirtualFileFilterChips::Parameters(const QLocale& locale) const {
    VL_METHOD();
    TQueryParameters parameters;
    for (const TVirtualFileFilterChip& chip : FChips) parameters.append(chip.Parameters(locale));
    return parameters;
}

bool ResetChangesFilters(int appIdIndex, int timeIndex, int chipCount) {
    VL_METHOD();
    return appIdIndex > 0 || timeIndex > 0 || chipCount > 0;
}

TSortDirection NextSortDirection(TSortDirection direction) {
    VL_METHOD();
    // Anything other than ascending, including undefined, becomes ascending.
    return direction == sdAsc ? sdDesc : sdAsc;
}

std::vector<TVirtualFileItem*> SortHeaderItems(const TVirtualFileColumn& column) {
    VL_METHOD();
    std::vector<TVirtualFileItem*> items;
    const TVirtualFileRow* first = column.GetRow(0);
    for (int i = 0; first && i < first->ItemCount(); ++i) {
        TVirtualFileItem* item = first->GetItem(i);
        // Only the first row's items with a sort direction and a field name count as sort headers.
        if (item->SortDirection != sdUndefined && !item->FieldName().isEmpty()) items.push_back(item);
    }
    return items;
}

QStringList OrderParameters(const TVirtualFileViewer& root, bool headersExist) {
    VL_METHOD();
    QStringList orders;
    for (int c = 0; c < root.ColumnCount(); ++c) {
        // Without headers, each column contributes a single DESC. With them, each sortable item
        // adds ASC or DESC, and other directions add nothing.
        if (!headersExist) {
            orders << QStringLiteral("DESC");
            continue;
        }
        for (const TVirtualFileItem* item : SortHeaderItems(*root.GetColumn(c))) {
            if (item->SortDirection == sdAsc) orders << QStringLiteral("ASC");
            else if (item->SortDirection == sdDesc) orders << QStringLiteral("DESC");
        }
    }
    return orders;
}

} // namespace cloud
