/*
 * Turns a JSON array of items into an in-memory table of field values and gives cursor-style
 * access to it. RefreshDataSet builds a fresh record list in the fixed field layout of FieldNames,
 * positions on the first record and keeps a cursor copy. The cursor methods move FCurrent over the
 * records and read fields by index or name. FCurrent is -1 when no record is current, and the
 * readers then return no value.
 */
#include "cloud/VirtualFileDataSetUnit.h"

#include <QJsonObject>
#include <stdexcept>

#include "cloud/CloudHelpersUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("VirtualFileDataSet");

namespace cloud {

namespace {

constexpr int kLabelCount = 5;
constexpr int kFirstLabelField = 5;
constexpr int kTimestampField = 3;

// A missing or non-string field throws with the JSON key as the message, which ends the refresh
// loop.
QString RequiredString(const QJsonObject& item, const char* name) {
    const QJsonValue value = item.value(QLatin1String(name));
    if (!value.isString()) throw std::runtime_error(name);
    return value.toString();
}

// Accepts an integral number or text that UnixTextToDateTime parses. A value such as 1.5, or any
// other JSON type, throws.
int64_t RequiredUnixSeconds(const QJsonObject& item, const char* name) {
    const QJsonValue value = item.value(QLatin1String(name));
    if (value.isDouble()) {
        const double seconds = value.toDouble();
        if (seconds != static_cast<double>(static_cast<int64_t>(seconds))) throw std::runtime_error(name);
        return static_cast<int64_t>(seconds);
    }
    if (value.isString()) return UnixTextToDateTime(value.toString()).toSecsSinceEpoch();
    throw std::runtime_error(name);
}

} // namespace

const QStringList& TVirtualFileCursor::FieldNames() {
    VL_METHOD();
    // Built once: five fixed fields followed by Name and Value for labels 1 to 5, 15 names in all,
    // so label k (0-based) sits at 5 + 2k.
    static const QStringList names = [] {
        QStringList list{QStringLiteral("RowId"), QStringLiteral("Id"), QStringLiteral("AppId"),
                         QStringLiteral("Timestamp"), QStringLiteral("ExpiresAt")};
        for (int k = 1; k <= kLabelCount; ++k) {
            list << FormatWithValues(QStringLiteral("Label%s.Name"), {QString::number(k)})
                 << FormatWithValues(QStringLiteral("Label%s.Value"), {QString::number(k)});
        }
        return list;
    }();
    return names;
}

void TVirtualFileDataSet::RefreshDataSet(const QJsonArray& items, int32_t firstRowNumber, const QDateTime& nowUtc) {
    VL_METHOD();
    // FPopulating stays true while the records are rebuilt.
    FPopulating = true;
    auto records = std::make_shared<std::vector<TRecord>>();
    // The old records are replaced before parsing, so a refresh that fails on its first item
    // leaves an empty set.
    FRecords = records;
    FCurrent = -1;
    int64_t rowNumber = firstRowNumber;
    try {
        for (const QJsonValue& element : items) {
            // Reading stops at the first non-object element and keeps the earlier records.
            if (!element.isObject()) break;
            const QJsonObject item = element.toObject();
            // Every field starts as an empty string, so absent labels read as empty text.
            TRecord record(static_cast<size_t>(FieldNames().size()), QVariant(QString()));
            record[0] = QString::number(rowNumber++);
            record[1] = RequiredString(item, "id");
            record[2] = RequiredString(item, "appId");
            // Stored as local time; FieldText formats it for display.
            record[kTimestampField] =
                QDateTime::fromSecsSinceEpoch(RequiredUnixSeconds(item, "timestamp"), Qt::UTC).toLocalTime();
            record[4] = ExpiryToWords(RequiredUnixSeconds(item, "expirationTimestamp"), nowUtc);
            const QJsonArray labels = item.value(QLatin1String("labels")).toArray();
            // Labels beyond five are ignored. A label without a string name and value throws,
            // which drops this record as well as the rest.
            for (int k = 0; k < kLabelCount && k < labels.size(); ++k) {
                const QJsonObject label = labels[k].toObject();
                record[static_cast<size_t>(kFirstLabelField + 2 * k)] = RequiredString(label, "name");
                record[static_cast<size_t>(kFirstLabelField + 2 * k + 1)] = RequiredString(label, "value");
            }
            records->push_back(std::move(record));
        }
    } catch (const std::exception&) {
        // The records read so far stay; the answer's remainder is dropped without a message.
    }
    First();
    // Keeps a copy of the cursor part of this object, taken after First().
    FDataSetFromAPI = static_cast<const TVirtualFileCursor&>(*this);
    FPopulating = false;
}

bool TVirtualFileCursor::Next() {
    VL_METHOD();
    // Returns false when no record is current, so iteration has to begin with First() or MoveTo.
    if (FCurrent < 0 || FCurrent + 1 >= RecordCount()) return false;
    ++FCurrent;
    return true;
}

bool TVirtualFileCursor::MoveTo(int recNo) {
    VL_METHOD();
    if (recNo < 0 || recNo >= RecordCount()) return false;
    FCurrent = recNo;
    return true;
}

bool TVirtualFileCursor::Locate(const QString& fieldName, const QString& value) {
    VL_METHOD();
    const int field = FieldIndex(fieldName);
    if (field < 0) return false;
    for (int i = 0; i < RecordCount(); ++i) {
        // Values are compared as exact strings, and the first match becomes current; with no match
        // the position is unchanged.
        if ((*FRecords)[static_cast<size_t>(i)][static_cast<size_t>(field)].toString() == value) {
            FCurrent = i;
            return true;
        }
    }
    return false;
}

// Names match case-insensitively; -1 means no field has that name.
int TVirtualFileCursor::FieldIndex(const QString& fieldName) {
    VL_METHOD();
    const QStringList& names = FieldNames();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(fieldName, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant TVirtualFileCursor::FieldValue(int fieldIndex) const {
    VL_METHOD();
    // An invalid QVariant comes back when no record is current or the index is out of range.
    if (FCurrent < 0 || fieldIndex < 0 || fieldIndex >= FieldNames().size()) return {};
    return (*FRecords)[static_cast<size_t>(FCurrent)][static_cast<size_t>(fieldIndex)];
}

QString TVirtualFileCursor::FieldText(int fieldIndex) const {
    VL_METHOD();
    const QVariant value = FieldValue(fieldIndex);
    if (fieldIndex == kTimestampField && value.isValid()) return UserDateTimeText(value.toDateTime().toLocalTime());
    return value.toString();
}

} // namespace cloud
