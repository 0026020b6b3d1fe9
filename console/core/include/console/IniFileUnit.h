// An in-memory INI image: ordered sections of ordered "key=value" lines, looked up
// ignoring case, written back in the order read. Unlike QSettings it neither reorders
// nor escapes, so files written by other versions keep their shape.
//
// Contract: lines that are neither a section header nor a key (blank lines, ';'
// comments) are dropped; a line without '=' is a key with an empty value; keys
// before the first section are dropped. SaveToFile writes atomically with mode 0600
// and throws EConsoleError when it can't.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "console/ConsoleError.h"

namespace console {

class TIniImage {
public:
    // Parses UTF-8 text (a byte-order mark is skipped).
    void LoadFromBytes(const QByteArray& bytes);
    QByteArray SaveToBytes() const;
    // False when the file can't be read (the image is then empty).
    bool LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName) const;

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // Malformed numbers read as the default; booleans are any integer (0 false).
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);
    void DeleteKey(const QString& section, const QString& key);
    void EraseSection(const QString& section);
    // Keys of the section in order; values of the section in order.
    QStringList ReadSection(const QString& section) const;
    QStringList ReadSectionValues(const QString& section) const;
    QStringList Sections() const;
    void Clear() { FSections.clear(); }

private:
    struct TEntry {
        QString Key;
        QString Value;
    };
    struct TSection {
        QString Name;
        std::vector<TEntry> Entries;
    };
    const TSection* Find(const QString& section) const;
    TSection& FindOrAdd(const QString& section);

    std::vector<TSection> FSections;
};

} // namespace console
