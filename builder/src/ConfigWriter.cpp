/*
 * Turns the builder's settings into configuration text and back, and writes that text to disk.
 * BuildConfiguration emits a line only for each value that is set, in a fixed order, and then
 * appends the session lines. ReadConfigurationValues leaves a value unset when its key is absent,
 * so a top-level key missing from a loaded file stays missing when the file is saved.
 * WriteConfigurationFile writes the text in one atomic save and reports a failed save as an
 * EVarloError that names the file.
 */
#include "builder/ConfigWriter.h"

#include <QIODevice>

#include <cstring>

#include "builder/Utf8.h"
#include "inhouse/OstrelSaveFileUnit.h"
#include "varlo/VlContainers.h"
#include "varlo/VlTypes.h"

namespace builder {

using varlo::EVarloError;

namespace {

std::string LevelLine(const char* key, TVlLevel level) {
    return std::string(key) + " = " + std::string(varlo::LevelName(level));
}

std::string BooleanLine(const char* key, bool value) {
    return std::string(key) + (value ? " = True" : " = False");
}

// This function always throws and never returns, which lets callers end a branch with it.
[[noreturn]] void ThrowWriteError(const QString& fileName, const char* reason) {
    throw EVarloError("Cannot write file \"" + ToUtf8(fileName) + "\": " + reason);
}

} // namespace

QString BuildConfiguration(const TVlConfigurationValues& values, const TVlConfigParser& parser,
                           TVlSecretForm secrets) {
    varlo::TVlStringList lines;
    // A blank app name is left out; a non-blank one is written untrimmed.
    if (!values.AppName.trimmed().isEmpty()) {
        lines.Add("AppName = " + ToUtf8Line(values.AppName));
    }
    if (parser.Connections().Count() > 0) {
        // secrets picks the form in which the connections text holds any secret.
        lines.Add("Connections = " + ToUtf8Line(parser.Connections().ToString(secrets)));
    }
    if (values.DefaultLevel) {
        lines.Add(LevelLine("DefaultLevel", *values.DefaultLevel));
    }
    if (values.Enabled) {
        lines.Add(BooleanLine("Enabled", *values.Enabled));
    }
    if (values.Level) {
        lines.Add(LevelLine("Level", *values.Level));
    }
    if (values.SessionDefaultsLevel) {
        lines.Add(LevelLine("SessionDefaults.Level", *values.SessionDefaultsLevel));
    }
    if (values.SessionDefaultsActive) {
        lines.Add(BooleanLine("SessionDefaults.Active", *values.SessionDefaultsActive));
    }
    const QString color = values.SessionDefaultsColor.trimmed();
    // Only exactly six characters are written; any other length, empty included, leaves the line
    // out. No hex check happens at this point.
    if (color.size() == 6) {
        lines.Add("SessionDefaults.Color = 0x" + ToUtf8Line(color));
    }
    // The session lines always come after every other line.
    return FromUtf8(lines.Text()) + parser.Sessions().ToString();
}

TVlConfigurationValues ReadConfigurationValues(const TVlConfiguration& items) {
    TVlConfigurationValues values;
    if (items.Contains("enabled")) {
        values.Enabled = items.ReadBoolean("enabled", false);
    }
    if (items.Contains("appname")) {
        values.AppName = FromUtf8(items.ReadString("appname", ""));
    }
    if (items.Contains("level")) {
        values.Level = items.ReadLevel("level", varlo::lvMessage);
    }
    if (items.Contains("defaultlevel")) {
        values.DefaultLevel = items.ReadLevel("defaultlevel", varlo::lvMessage);
    }
    if (items.Contains("sessiondefaults.level")) {
        values.SessionDefaultsLevel = items.ReadLevel("sessiondefaults.level", varlo::lvMessage);
    }
    if (items.Contains("sessiondefaults.active")) {
        values.SessionDefaultsActive = items.ReadBoolean("sessiondefaults.active", true);
    }
    if (items.Contains("sessiondefaults.color")) {
        const varlo::TVlColor color = items.ReadColor("sessiondefaults.color", varlo::clDefaultColor);
        // A colour the reader refuses, or one equal to clDefaultColor, leaves SessionDefaultsColor
        // empty, so it is not written back.
        if (color != varlo::clDefaultColor) {
            values.SessionDefaultsColor = ColorToRgbText(color);
        }
    }
    return values;
}

void WriteConfigurationFile(const QString& fileName, const QString& text, bool ownerOnly) {
    // A fixed three-byte prefix goes before the UTF-8 text.
    const QByteArray bytes = QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
    try {
        // The writer reports success only when every byte was written. The save's own error type
        // becomes an EVarloError with the file name and reason, and any other exception passes
        // through unchanged.
        inhouse::SaveFileAtomically(
            fileName, [&](QIODevice& file) { return file.write(bytes) == bytes.size(); }, ownerOnly);
    } catch (const inhouse::EOstrelSaveFileError& e) {
        ThrowWriteError(fileName, e.Reason().toUtf8().constData());
    }
}

} // namespace builder
