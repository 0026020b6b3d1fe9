/*
 * Holds an INI file in memory as ordered sections of ordered key/value entries, with names looked
 * up case-insensitively through hash indexes of their folded form. Sections and entries live in
 * vectors, and each index maps a folded name to a vector position. Erasing leaves a tombstone so
 * the other positions stay valid; once tombstones exceed half the vector, Reindex compacts it and
 * rebuilds the index. Copying rebuilds the indexes rather than copying them. LoadFromBytes parses
 * text into this structure, and SaveToBytes writes it back in stored order.
 */
#include "console/IniFileUnit.h"

#include <QFile>
#include <algorithm>
#include <utility>

#include "console/UtilsUnit.h"
#include "inhouse/OstrelHashesUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("IniFile");

namespace console {

namespace {

// The key under which names meet that QString::compare(..., Qt::CaseInsensitive) calls
// equal: each code unit folded as that comparison folds it (a low surrogate as the
// character it completes), written out so that different folds never give one key.
QString FoldKey(const QString& name) {
    const QChar* units = name.constData();
    const qsizetype size = name.size();
    QString folded;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i].unicode();
        const char32_t fold = QChar::isLowSurrogate(unit) && i > 0 && units[i - 1].isHighSurrogate()
                                  ? QChar::toCaseFolded(QChar::surrogateToUcs4(units[i - 1].unicode(), unit))
                                  : QChar::toCaseFolded(char32_t(unit));
        // The result is built only from the first unit whose fold differs: the unchanged prefix is
        // copied once, and each later unit is appended folded. Example: "abc" returns name itself,
        // while "aBc" copies "a" at i = 1 and gives "abc".
        if (folded.isNull()) {
            if (fold == unit) {
                continue; // most names are their own fold: they are shared, not copied
            }
            folded.reserve(size + 1);
            folded.append(units, i);
        }
        folded.append(QChar::fromUcs4(fold));
    }
    return folded.isNull() ? name : folded;
}

} // namespace

TIniNameIndex::TIniNameIndex() = default;
TIniNameIndex::~TIniNameIndex() = default;
TIniNameIndex::TIniNameIndex(TIniNameIndex&&) noexcept = default;
TIniNameIndex& TIniNameIndex::operator=(TIniNameIndex&&) noexcept = default;

// The table is made on the first Put, which also makes its comparer: a lookup then
// writes nothing, so readers of a const image may share it.
int32_t TIniNameIndex::Find(const QString& name) const {
    // Until a table exists, every lookup misses with -1.
    return FHash ? FHash->Get(FoldKey(name)) : -1;
}

void TIniNameIndex::Put(const QString& name, int32_t position) {
    if (!FHash) {
        FHash = std::make_unique<inhouse::TOstrelIntegerHash>();
    }
    FHash->Put(FoldKey(name), position);
}

void TIniNameIndex::Remove(const QString& name) {
    if (FHash) {
        FHash->Remove(FoldKey(name));
    }
}

// Dropping the table makes Find return -1 again until a Put creates a new table.
void TIniNameIndex::Clear() {
    FHash.reset();
}

// The copy drops erased entries and builds its own key index, since positions change and Keys is
// not copied.
TIniImage::TSection::TSection(const TSection& other)
    : Name(other.Name), Entries(other.Entries), ErasedEntries(other.ErasedEntries), Erased(other.Erased) {
    Reindex();
}

// ErasedEntries is not copied; Reindex compacts the entries and sets it to zero either way.
TIniImage::TSection& TIniImage::TSection::operator=(const TSection& other) {
    if (this != &other) {
        Name = other.Name;
        Entries = other.Entries;
        Erased = other.Erased;
        Reindex();
    }
    return *this;
}

const TIniImage::TEntry* TIniImage::TSection::Find(const QString& key) const {
    const int32_t at = Keys.Find(key);
    return at < 0 ? nullptr : &Entries[static_cast<size_t>(at)];
}

TIniImage::TEntry* TIniImage::TSection::Find(const QString& key) {
    // Reuses the lookup of the const overload.
    return const_cast<TEntry*>(std::as_const(*this).Find(key));
}

// A key already there keeps its place and its spelling and takes the new value.
void TIniImage::TSection::Put(const QString& key, const QString& value) {
    if (TEntry* entry = Find(key)) {
        entry->Value = value;
        return;
    }
    Keys.Put(key, static_cast<int32_t>(Entries.size()));
    Entries.push_back({key, value});
}

// The erased slot is blanked and marked rather than removed, so the positions stored in Keys stay
// correct. Example: with 3 entries, the first erase tests 2 > 3 and keeps the tombstone; the
// second tests 4 > 3 and compacts.
void TIniImage::TSection::Erase(const QString& key) {
    const int32_t at = Keys.Find(key);
    if (at < 0) {
        return;
    }
    Keys.Remove(key);
    Entries[static_cast<size_t>(at)] = TEntry{QString(), QString(), true};
    if (static_cast<size_t>(++ErasedEntries) * 2 > Entries.size()) {
        Reindex();
    }
}

// Compaction shifts positions, so the whole key index is rebuilt from the entries that remain.
void TIniImage::TSection::Reindex() {
    std::erase_if(Entries, [](const TEntry& e) { return e.Erased; });
    ErasedEntries = 0;
    Keys.Clear();
    for (size_t i = 0; i < Entries.size(); ++i) {
        Keys.Put(Entries[i].Key, static_cast<int32_t>(i));
    }
}

TIniImage::TIniImage(const TIniImage& other) : FSections(other.FSections) {
    Reindex();
}

TIniImage& TIniImage::operator=(const TIniImage& other) {
    if (this != &other) {
        FSections = other.FSections;
        Reindex();
    }
    return *this;
}

// Same compaction as TSection::Reindex, applied to sections; it rebuilds the section-name index.
void TIniImage::Reindex() {
    std::erase_if(FSections, [](const TSection& s) { return s.Erased; });
    FErasedSections = 0;
    FSectionNames.Clear();
    for (size_t i = 0; i < FSections.size(); ++i) {
        FSectionNames.Put(FSections[i].Name, static_cast<int32_t>(i));
    }
}

void TIniImage::Clear() {
    FSections.clear();
    FSectionNames.Clear();
    FErasedSections = 0;
}

void TIniImage::LoadFromBytes(const QByteArray& bytes) {
    VL_METHOD();
    // Earlier content is dropped, so the image holds only what these bytes parse to.
    Clear();
    QString text = QString::fromUtf8(bytes);
    // A leading byte-order mark is removed so it does not become part of the first section or key
    // name.
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    // A line ends at LF, CR LF or a lone CR, as the library's and the builder's readers and
    // the plug-in's settings end it: no value holds a CR, so a save writes what loads again.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    TSection* current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        QString trimmed = line.trimmed();
        // After trimming, blank lines and lines starting with ';' count as comments and are
        // skipped.
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';'))) {
            continue;
        }
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            // A repeated section header returns to the existing section, so its entries merge with
            // the earlier ones.
            current = &FindOrAdd(trimmed.mid(1, trimmed.size() - 2).trimmed());
            continue;
        }
        // Lines before the first section header are ignored.
        if (!current) {
            continue;
        }
        // The key is the trimmed text before the first '='; the value is everything after it,
        // untrimmed. Example: "  Size = 10 " gives key "Size" and value " 10 ". A line without '='
        // becomes a key with a null value.
        qsizetype at = line.indexOf(QLatin1Char('='));
        QString key = (at < 0 ? line : line.left(at)).trimmed();
        QString value = at < 0 ? QString() : line.mid(at + 1);
        current->Put(key, value); // a repeated key: the last one counts
    }
}

QByteArray TIniImage::SaveToBytes() const {
    VL_METHOD();
    QString text;
    for (const TSection& section : FSections) {
        if (section.Erased) {
            continue;
        }
        // Each section is written with LF line ends and followed by a blank line.
        text += QLatin1Char('[') + section.Name + QStringLiteral("]\n");
        for (const TEntry& entry : section.Entries) {
            if (entry.Erased) {
                continue;
            }
            text += entry.Key + QLatin1Char('=') + entry.Value + QLatin1Char('\n');
        }
        text += QLatin1Char('\n');
    }
    return text.toUtf8();
}

bool TIniImage::LoadFromFile(const QString& fileName) {
    VL_METHOD();
    // Because of the Clear, a file that cannot be opened leaves the image empty and returns false.
    Clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    LoadFromBytes(file.readAll());
    return true;
}

void TIniImage::SaveToFile(const QString& fileName) const {
    VL_METHOD();
    const QByteArray bytes = SaveToBytes();
    TUtils::SaveFileAtomically(
        fileName,
        [&](QIODevice& file) {
            // A short write throws EConsoleError with the file name and the device's error, which
            // ends the save.
            if (file.write(bytes) != bytes.size())
                throw EConsoleError(QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
            return true;
        },
        true);
}

const TIniImage::TSection* TIniImage::Find(const QString& section) const {
    const int32_t at = FSectionNames.Find(section);
    return at < 0 ? nullptr : &FSections[static_cast<size_t>(at)];
}

// The returned reference points into FSections, so adding another section may invalidate it.
TIniImage::TSection& TIniImage::FindOrAdd(const QString& section) {
    if (const TSection* found = Find(section)) {
        return const_cast<TSection&>(*found);
    }
    FSectionNames.Put(section, static_cast<int32_t>(FSections.size()));
    return FSections.emplace_back(section);
}

bool TIniImage::SectionExists(const QString& section) const {
    return Find(section) != nullptr;
}

bool TIniImage::ValueExists(const QString& section, const QString& key) const {
    const TSection* s = Find(section);
    return s && s->Find(key);
}

QString TIniImage::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
    if (const TSection* s = Find(section)) {
        if (const TEntry* e = s->Find(key)) {
            return e->Value;
        }
    }
    return defaultValue;
}

// A value starting with "0x" in any case is read as hex, anything else as decimal; a missing or
// unparsable value gives the default. Example: "0x1F" gives 31, " 12 " gives 12 and "abc" gives
// defaultValue.
int TIniImage::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
    QString text = ReadString(section, key, QString()).trimmed();
    bool ok = false;
    int value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toInt(&ok, 16)
                                                                          : text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

// Any nonzero integer reads as true; the default passes through ReadInteger as 1 or 0.
bool TIniImage::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniImage::WriteString(const QString& section, const QString& key, const QString& value) {
    FindOrAdd(section).Put(key, value);
}

void TIniImage::WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

void TIniImage::WriteBool(const QString& section, const QString& key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniImage::DeleteKey(const QString& section, const QString& key) {
    if (const TSection* found = Find(section)) {
        const_cast<TSection*>(found)->Erase(key);
    }
}

// As in TSection::Erase, the slot becomes an empty tombstone, which frees its entries. Sections
// are compacted once tombstones make up more than half of them.
void TIniImage::EraseSection(const QString& section) {
    const int32_t at = FSectionNames.Find(section);
    if (at < 0) {
        return;
    }
    FSectionNames.Remove(section);
    TSection& erased = FSections[static_cast<size_t>(at)];
    erased = TSection(QString());
    erased.Erased = true;
    if (static_cast<size_t>(++FErasedSections) * 2 > FSections.size()) {
        Reindex();
    }
}

// Keys come in stored order, skipping erased entries; a missing section gives an empty list.
QStringList TIniImage::ReadSection(const QString& section) const {
    QStringList keys;
    if (const TSection* s = Find(section)) {
        for (const TEntry& e : s->Entries) {
            if (!e.Erased) {
                keys << e.Key;
            }
        }
    }
    return keys;
}

QStringList TIniImage::ReadSectionValues(const QString& section) const {
    QStringList values;
    if (const TSection* s = Find(section)) {
        for (const TEntry& e : s->Entries) {
            if (!e.Erased) {
                values << e.Value;
            }
        }
    }
    return values;
}

QStringList TIniImage::Sections() const {
    QStringList names;
    for (const TSection& s : FSections) {
        if (!s.Erased) {
            names << s.Name;
        }
    }
    return names;
}

} // namespace console
