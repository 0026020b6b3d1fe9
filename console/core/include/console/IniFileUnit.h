// An in-memory INI image: ordered sections of ordered "key=value" lines, looked up
// ignoring case, written back in the order read. Unlike QSettings it neither reorders
// nor escapes, so files written by other versions keep their shape.
//
// Contract: lines that are neither a section header nor a key (blank lines, ';'
// comments) are dropped; a line without '=' is a key with an empty value; keys
// before the first section are dropped. A line ends at LF, CR LF or a lone CR, so a save
// writes no name or value with one as such (inhouse::IniLineText: a run of them becomes
// one blank): a value written with line breaks reads back as one value of its own key.
// SaveToFile writes atomically with mode 0600 and throws EConsoleError when it can't.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "console/ConsoleError.h"

namespace inhouse {
class TOstrelIntegerHash;
}

namespace console {

// Positions of names in a list, keyed by their case fold, so that looking a name up
// costs the same in a section of a million keys as in one of ten. Its owner
// rebuilds it when it copies or compacts its list.
class TIniNameIndex {
public:
    TIniNameIndex();
    ~TIniNameIndex();
    TIniNameIndex(const TIniNameIndex&) = delete;
    TIniNameIndex& operator=(const TIniNameIndex&) = delete;
    TIniNameIndex(TIniNameIndex&&) noexcept;
    TIniNameIndex& operator=(TIniNameIndex&&) noexcept;

    // -1 when absent.
    int32_t Find(const QString& name) const;
    void Put(const QString& name, int32_t position);
    void Remove(const QString& name);
    void Clear();

private:
    std::unique_ptr<inhouse::TOstrelIntegerHash> FHash;
};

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
    void Clear();

    TIniImage() = default;
    TIniImage(const TIniImage& other);
    TIniImage& operator=(const TIniImage& other);
    TIniImage(TIniImage&&) noexcept = default;
    TIniImage& operator=(TIniImage&&) noexcept = default;

private:
    // Erased entries and sections stay in place (Erased set, emptied) until they are the
    // larger part, so erasing one by one stays linear as a whole.
    struct TEntry {
        QString Key;
        QString Value;
        bool Erased = false;
    };
    struct TSection {
        QString Name;
        std::vector<TEntry> Entries;
        TIniNameIndex Keys;
        int32_t ErasedEntries = 0;
        bool Erased = false;

        TSection(const QString& name) : Name(name) {}
        TSection(const TSection& other);
        TSection& operator=(const TSection& other);
        TSection(TSection&&) noexcept = default;
        TSection& operator=(TSection&&) noexcept = default;

        const TEntry* Find(const QString& key) const;
        TEntry* Find(const QString& key);
        void Put(const QString& key, const QString& value);
        void Erase(const QString& key);
        void Reindex();
    };
    const TSection* Find(const QString& section) const;
    TSection& FindOrAdd(const QString& section);
    void Reindex();

    std::vector<TSection> FSections;
    TIniNameIndex FSectionNames;
    int32_t FErasedSections = 0;
};

} // namespace console
