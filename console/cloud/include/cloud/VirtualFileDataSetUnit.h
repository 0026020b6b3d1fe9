// One page of stored log files (virtual files) as an in-memory table with named
// fields, filled from the "items" array of a virtual-files answer.
#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

namespace cloud {

// A position over the records of one page. Copies share the records and move on their
// own; a refill of the table gives it new records and leaves copies made before on the
// old ones.
class TVirtualFileCursor {
public:
    // RowId, Id, AppId, Timestamp (local date-time), ExpiresAt, Label1.Name .. Label5.Value.
    static const QStringList& FieldNames();
    // -1 for an unknown name (case-insensitive).
    static int FieldIndex(const QString& fieldName);

    int RecordCount() const { return FRecords ? static_cast<int>(FRecords->size()) : 0; }
    // The current record; -1 when there is none.
    int RecNo() const { return FCurrent; }
    void First() { FCurrent = RecordCount() == 0 ? -1 : 0; }
    bool Next();
    // Moves to the record of that index (0-based); false (position unchanged) outside.
    bool MoveTo(int recNo);
    // Case-insensitive field name; false (position unchanged) when no record matches.
    bool Locate(const QString& fieldName, const QString& value);
    // The current record's value (null without a current record).
    QVariant FieldValue(int fieldIndex) const;
    QVariant FieldValue(const QString& fieldName) const { return FieldValue(FieldIndex(fieldName)); }
    // The value as text; a date-time in the user's short date and long time format.
    QString FieldText(int fieldIndex) const;
    QString FieldText(const QString& fieldName) const { return FieldText(FieldIndex(fieldName)); }

protected:
    using TRecord = std::vector<QVariant>;
    std::shared_ptr<const std::vector<TRecord>> FRecords;
    int FCurrent = -1;
};

// The table: the records of the last page read, read-only outside RefreshDataSet.
class TVirtualFileDataSet : public TVirtualFileCursor {
public:
    // Refills from the array; row numbers start at firstRowNumber. A malformed item ends
    // the refill quietly and keeps the records before it. nowUtc dates the expiry words.
    // Afterwards the table and the cloned cursor are on the first record.
    void RefreshDataSet(const QJsonArray& items, int32_t firstRowNumber,
                        const QDateTime& nowUtc = QDateTime::currentDateTimeUtc());
    bool Populating() const { return FPopulating; }

    // The cursor cloned after every refill: the same records, a position of its own.
    TVirtualFileCursor& DataSetFromAPI() { return FDataSetFromAPI; }
    const TVirtualFileCursor& DataSetFromAPI() const { return FDataSetFromAPI; }

private:
    TVirtualFileCursor FDataSetFromAPI;
    bool FPopulating = false;
};

} // namespace cloud
