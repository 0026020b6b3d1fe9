/*
 * Builds the plug-in's dialogs in code with Qt widgets. The instrument dialog mirrors a routine
 * tree. Each tree item stores a pointer to its node under kNodeRole. A user check goes to the
 * tree's SetState, and Reflect then copies every node's new state back while FUpdating keeps the
 * resulting itemChanged signals out of ItemChanged. The options dialog copies the options into its
 * controls with Fill and back with Take. It and the session-name dialog close with OK only once
 * SessionNameError finds nothing, and the progress and About dialogs only show texts, a bar, a
 * logo and a link.
 */
#include "VlPluginSettings.h"

#include <inhouse/OstrelIniLineUnit.h>
#include <inhouse/OstrelSaveFileUnit.h>

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>

#include <filesystem>
#include <utility>
#include <vector>

namespace varlo::plugin {

namespace {

// With the trailing slash this is the QSettings group prefix of every key; WithValues chops the
// slash to build the "[Settings]" header.
const QString kSection = QStringLiteral("Settings/");

QString Key(const char* name) { return kSection + QLatin1String(name); }

// The value must be integer text: "0" is false and any other integer is true, while "yes" or a
// missing key gives the default.
bool ReadBool(const QSettings& ini, const char* name, bool defaultValue) {
    const QVariant value = ini.value(Key(name));
    if (!value.isValid())
        return defaultValue;
    bool ok = false;
    const int number = value.toString().toInt(&ok);
    return ok ? number != 0 : defaultValue;
}

QString ProjectTypeText(TVlProjectType type) {
    switch (type) {
    case ptFMX: return QStringLiteral("FMX");
    case ptCore: return QStringLiteral("CORE");
    case ptLegacy: return QStringLiteral("LEGACY");
    case ptVCL: break;
    }
    return QStringLiteral("VCL");
}

// The file's line break for the lines it gets: CR LF when it has one, else a lone CR in a file
// of CRs alone, else LF.
QByteArray LineBreakOf(const QByteArray& old) {
    if (old.contains("\r\n"))
        return "\r\n";
    // A file of lone CRs gets "\r"; an empty file gets "\n".
    return old.contains('\r') && !old.contains('\n') ? "\r" : "\n";
}

// The file with the plug-in's keys set in its [Settings] section. Every other line stays as it
// was (other sections, comments, keys of other versions); a missing key goes after the section's
// last key, a missing section at the end. The values need no quoting in the INI format. A line
// ends at LF, CR LF or a lone CR, as QSettings ends it, and keeps its own end.
QByteArray WithValues(const QByteArray& old, const std::vector<std::pair<QString, QString>>& values) {
    const QByteArray lineBreak = LineBreakOf(old);
    QList<QByteArray> lines;
    // Splits into lines that keep their own ends: "a\r\nb\rc" gives "a\r\n", "b\r" and "c".
    for (qsizetype from = 0; from < old.size();) {
        qsizetype next = from;
        while (next < old.size() && old[next] != '\n' && old[next] != '\r')
            ++next;
        if (next < old.size())
            next += old[next] == '\r' && next + 1 < old.size() && old[next + 1] == '\n' ? 2 : 1;
        lines.append(old.mid(from, next - from));
        from = next;
    }
    // A last line without an end gets the file's break, so a key added after it does not join it.
    if (!lines.isEmpty() && !lines.last().endsWith('\n') && !lines.last().endsWith('\r'))
        lines.last().append(lineBreak);
    const auto line = [&](const QString& key, const QString& value) {
        return inhouse::IniLineText(key).toUtf8() + '=' + inhouse::IniLineText(value).toUtf8() + lineBreak;
    };
    std::vector<bool> written(values.size(), false);
    const QByteArray header = "[" + kSection.chopped(1).toUtf8() + "]";
    bool inSection = false;
    int sectionsSeen = 0;
    qsizetype insertAt = -1; // after the first [Settings] section's last key
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray trimmed = lines[i].trimmed();
        // The mark stays in the line itself and is dropped only from the copy tested for a header
        // or key.
        if (i == 0 && trimmed.startsWith("\xEF\xBB\xBF")) // a UTF-8 mark, which stays
            trimmed = trimmed.mid(3).trimmed();
        if (trimmed.startsWith('[')) {
            inSection = trimmed == header;
            // Only the first [Settings] section gets the insertion point; keys in a later
            // duplicate section are still replaced in place.
            if (inSection && sectionsSeen++ == 0)
                insertAt = i + 1;
            continue;
        }
        const qsizetype equals = trimmed.indexOf('=');
        // Lines outside the section, lines without "=" and comment lines stay untouched.
        if (!inSection || equals < 0 || trimmed.startsWith(';') || trimmed.startsWith('#'))
            continue;
        const QString key = QString::fromUtf8(trimmed.left(equals).trimmed());
        // Every matching line is rewritten, so a key that appears twice gets the new value twice.
        for (size_t v = 0; v < values.size(); ++v) {
            if (values[v].first == key) {
                lines[i] = line(key, values[v].second);
                written[v] = true;
            }
        }
        // Moves the insertion point past each key of the first section only, so a missing key
        // lands after its last key.
        if (sectionsSeen == 1)
            insertAt = i + 1;
    }
    QList<QByteArray> missing;
    for (size_t v = 0; v < values.size(); ++v) {
        if (!written[v])
            missing.append(line(values[v].first, values[v].second));
    }
    if (insertAt < 0) {
        // A blank line separates a new section from the last non-blank line.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(lineBreak);
        lines.append(header + lineBreak);
        insertAt = lines.size();
    }
    // Missing keys go in in the order of values.
    for (qsizetype m = 0; m < missing.size(); ++m)
        lines.insert(insertAt + m, missing[m]);
    return lines.join();
}

} // namespace

QString SettingsFileName() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The file sits in a fixed subfolder of the platform's generic config location.
    return base + QStringLiteral("/Varlo/Tavrin/IdePlugins/Pellan.ini");
}

// The UTF-8 bytes in upper-case hex: "Ab" gives "4162".
QString TextToHex(const QString& text) { return QString::fromLatin1(text.toUtf8().toHex().toUpper()); }

// An empty string for a non-hex character, an odd length or bytes that are not valid UTF-8; empty
// hex gives empty text.
QString HexToText(const QString& hex) {
    for (const QChar c : hex) {
        if (!c.isDigit() && !(c.toUpper() >= u'A' && c.toUpper() <= u'F'))
            return {};
    }
    if (hex.size() % 2 != 0)
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArray::fromHex(hex.toLatin1()));
    return decoder.hasError() ? QString() : text;
}

void LoadSettings(const QString& fileName, TVlPluginOptions& options) {
    const QSettings ini(fileName, QSettings::IniFormat);
    options.FOptionAddBlankLines = ReadBool(ini, "AddBlankLines", false);
    options.FOptionReplaceSessionName = ReadBool(ini, "ReplaceSessionName", true);
    options.FOptionReplaceParams = ReadBool(ini, "ReplaceParams", true);
    bool ok = false;
    const int level = ini.value(Key("LogLevel")).toString().toInt(&ok);
    // A level that is missing, not a number or outside 0..6 gives 0.
    options.FOptionLogLevel = ok && level >= 0 && level <= 6 ? level : 0;
    options.FOptionAskForSessionName = ReadBool(ini, "AskForSessionName", false);
    options.FOptionInstrumentUses = ReadBool(ini, "InstrumentUses", true);
    // Anything else is the default kind.
    options.FOptionProjectType = ProjectTypeOf(ini.value(Key("ProjectType")).toString()).value_or(ptVCL);
    // The ignore-inline option is stored under the key InstrumentInline, as SaveSettings writes
    // it.
    options.FOptionIgnoreInline = ReadBool(ini, "InstrumentInline", false);
    options.FOptionUseTrackMethod = ReadBool(ini, "UseTrackMethod", false);
    const QVariant session = ini.value(Key("SessionName"));
    // Only a missing key gives the default name; a present value that does not decode gives an
    // empty name.
    options.FOptionSessionName = session.isValid() ? HexToText(session.toString())
                                                   : QString::fromUtf16(kVlDefaultSessionName);
}

void SaveSettings(const QString& fileName, const TVlPluginOptions& options) {
    const auto b = [](bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); };
    const std::vector<std::pair<QString, QString>> values = {
        {QStringLiteral("AddBlankLines"), b(options.FOptionAddBlankLines)},
        {QStringLiteral("ReplaceSessionName"), b(options.FOptionReplaceSessionName)},
        {QStringLiteral("ReplaceParams"), b(options.FOptionReplaceParams)},
        {QStringLiteral("LogLevel"), QString::number(options.FOptionLogLevel)},
        {QStringLiteral("AskForSessionName"), b(options.FOptionAskForSessionName)},
        {QStringLiteral("SessionName"), TextToHex(options.FOptionSessionName)},
        {QStringLiteral("InstrumentUses"), b(options.FOptionInstrumentUses)},
        {QStringLiteral("ProjectType"), ProjectTypeText(options.FOptionProjectType)},
        {QStringLiteral("InstrumentInline"), b(options.FOptionIgnoreInline)},
        {QStringLiteral("UseTrackMethod"), b(options.FOptionUseTrackMethod)},
    };
    std::error_code error;
    // The folder is created first; failing that throws before the file is read.
    std::filesystem::create_directories(QFile::encodeName(QFileInfo(fileName).absolutePath()).toStdString(),
                                        error);
    if (error)
        throw inhouse::EOstrelSaveFileError(fileName, QString::fromStdString(error.message()));
    QByteArray old;
    QFile file(fileName);
    // A missing file leaves old empty, so WithValues builds the section from scratch.
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw inhouse::EOstrelSaveFileError(fileName, file.errorString());
        old = file.readAll();
        file.close();
    }
    const QByteArray bytes = WithValues(old, values);
    // The callback reports whether every byte was written.
    inhouse::SaveFileAtomically(fileName, [&](QIODevice& out) { return out.write(bytes) == bytes.size(); });
}

} // namespace varlo::plugin
