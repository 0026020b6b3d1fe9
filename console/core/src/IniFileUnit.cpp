#include "console/IniFileUnit.h"

#include <QFile>
#include <algorithm>

#include "console/UtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("IniFile");

namespace console {

namespace {
bool Same(const QString& a, const QString& b) {
    VL_METHOD();
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

void TIniImage::LoadFromBytes(const QByteArray& bytes) {
    VL_METHOD();
    FSections.clear();
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    TSection* current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';'))) {
            continue;
        }
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            current = &FindOrAdd(trimmed.mid(1, trimmed.size() - 2).trimmed());
            continue;
        }
        if (!current) {
            continue;
        }
        qsizetype at = line.indexOf(QLatin1Char('='));
        QString key = (at < 0 ? line : line.left(at)).trimmed();
        QString value = at < 0 ? QString() : line.mid(at + 1);
        auto it = std::find_if(current->Entries.begin(), current->Entries.end(),
                               [&](const TEntry& e) { return Same(e.Key, key); });
        if (it != current->Entries.end()) {
            it->Value = value; // a repeated key: the last one counts
        } else {
            current->Entries.push_back({key, value});
        }
    }
}

QByteArray TIniImage::SaveToBytes() const {
    VL_METHOD();
    QString text;
    for (const TSection& section : FSections) {
        text += QLatin1Char('[') + section.Name + QStringLiteral("]\n");
        for (const TEntry& entry : section.Entries) {
            text += entry.Key + QLatin1Char('=') + entry.Value + QLatin1Char('\n');
        }
        text += QLatin1Char('\n');
    }
    return text.toUtf8();
}

bool TIniImage::LoadFromFile(const QString& fileName) {
    VL_METHOD();
    FSections.clear();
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
            if (file.write(bytes) != bytes.size())
                throw EConsoleError(QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
            return true;
        },
        true);
}

const TIniImage::TSection* TIniImage::Find(const QString& section) const {
    VL_METHOD();
    auto it = std::find_if(FSections.begin(), FSections.end(),
                           [&](const TSection& s) { return Same(s.Name, section); });
    return it == FSections.end() ? nullptr : &*it;
}

TIniImage::TSection& TIniImage::FindOrAdd(const QString& section) {
    VL_METHOD();
    if (const TSection* found = Find(section)) {
        return const_cast<TSection&>(*found);
    }
    FSections.push_back({section, {}});
    return FSections.back();
}

bool TIniImage::SectionExists(const QString& section) const {
    VL_METHOD();
    return Find(section) != nullptr;
}

bool TIniImage::ValueExists(const QString& section, const QString& key) const {
    VL_METHOD();
    const TSection* s = Find(section);
    return s && std::any_of(s->Entries.begin(), s->Entries.end(),
                            [&](const TEntry& e) { return Same(e.Key, key); });
}

QString TIniImage::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
    VL_METHOD();
    if (const TSection* s = Find(section)) {
        for (const TEntry& e : s->Entries) {
            if (Same(e.Key, key)) {
                return e.Value;
            }
        }
    }
    return defaultValue;
}

int TIniImage::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
    VL_METHOD();
    QString text = ReadString(section, key, QString()).trimmed();
    bool ok = false;
    int value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toInt(&ok, 16)
                                                                          : text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

bool TIniImage::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
    VL_METHOD();
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniImage::WriteString(const QString& section, const QString& key, const QString& value) {
    VL_METHOD();
    TSection& s = FindOrAdd(section);
    for (TEntry& e : s.Entries) {
        if (Same(e.Key, key)) {
            e.Value = value;
            return;
        }
    }
    s.Entries.push_back({key, value});
}

void TIniImage::WriteInteger(const QString& section, const QString& key, int value) {
    VL_METHOD();
    WriteString(section, key, QString::number(value));
}

void TIniImage::WriteBool(const QString& section, const QString& key, bool value) {
    VL_METHOD();
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniImage::DeleteKey(const QString& section, const QString& key) {
    VL_METHOD();
    if (const TSection* found = Find(section)) {
        auto& entries = const_cast<TSection*>(found)->Entries;
        std::erase_if(entries, [&](const TEntry& e) { return Same(e.Key, key); });
    }
}

void TIniImage::EraseSection(const QString& section) {
    VL_METHOD();
    std::erase_if(FSections, [&](const TSection& s) { return Same(s.Name, section); });
}

QStringList TIniImage::ReadSection(const QString& section) const {
    VL_METHOD();
    QStringList keys;
    if (const TSection* s = Find(section)) {
        for (const TEntry& e : s->Entries) {
            keys << e.Key;
        }
    }
    return keys;
}

QStringList TIniImage::ReadSectionValues(const QString& section) const {
    VL_METHOD();
    QStringList values;
    if (const TSection* s = Find(section)) {
        for (const TEntry& e : s->Entries) {
            values << e.Value;
        }
    }
    return values;
}

QStringList TIniImage::Sections() const {
    VL_METHOD();
    QStringList names;
    for (const TSection& s : FSections) {
        names << s.Name;
    }
    return names;
}

} // namespace console
