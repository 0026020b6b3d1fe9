// One page of stored log files (virtual files) as an in-memory table with named
// fields, filled from the "items" array of a virtual-files answer.
#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace cloud {

class TVirtualFileDataSet {
public:
    // RowId, Id, AppId, Timestamp (local date-time), ExpiresAt, Label1.Name .. Label5.Value.
    static const QStringList& FieldNames();

    // Refills from the array; row numbers start at firstRowNumber. A malformed item ends
    // the refill quietly and keeps the records before it. nowUtc dates the expiry words.
    void RefreshDataSet(const QJsonArray& items, int32_t firstRowNumber,
                        const QDateTime& nowUtc = QDateTime::currentDateTimeUtc());
    bool Populating() const { return FPopulating; }

    int RecordCount() const { return static_cast<int>(FRecords.size()); }
    // The current record; -1 when the table is empty.
    int RecNo() const { return FCurrent; }
    void First() { FCurrent = FRecords.empty() ? -1 : 0; }
    bool Next();
    // Case-insensitive field name; false (position unchanged) when no record matches.
    bool Locate(const QString& fieldName, const QString& value);
    // -1 for an unknown name (case-insensitive).
    static int FieldIndex(const QString& fieldName);
    // The current record's value (null without a current record).
    QVariant FieldValue(int fieldIndex) const;
    QVariant FieldValue(const QString& fieldName) const { return FieldValue(FieldIndex(fieldName)); }
    // The value as text; a date-time in the user's short date and long time format.
    QString FieldText(int fieldIndex) const;

private:
    std::vector<std::vector<QVariant>> FRecords;
    int FCurrent = -1;
    bool FPopulating = false;
};

} // namespace cloud
