#include "VlPluginSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>

namespace varlo::plugin {

namespace {

const QString kSection = QStringLiteral("Settings/");

QString Key(const char* name) { return kSection + QLatin1String(name); }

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

} // namespace

QString SettingsFileName() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + QStringLiteral("/Varlo/Tavrin/IdePlugins/Pellan.ini");
}

QString TextToHex(const QString& text) { return QString::fromLatin1(text.toUtf8().toHex().toUpper()); }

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
    options.FOptionLogLevel = ok && level >= 0 && level <= 6 ? level : 0;
    options.FOptionAskForSessionName = ReadBool(ini, "AskForSessionName", false);
    options.FOptionInstrumentUses = ReadBool(ini, "InstrumentUses", true);
    // Anything else is the default kind.
    options.FOptionProjectType = ProjectTypeOf(ini.value(Key("ProjectType")).toString()).value_or(ptVCL);
    options.FOptionIgnoreInline = ReadBool(ini, "InstrumentInline", false);
    options.FOptionUseTrackMethod = ReadBool(ini, "UseTrackMethod", false);
    const QVariant session = ini.value(Key("SessionName"));
    options.FOptionSessionName = session.isValid() ? HexToText(session.toString())
                                                   : QString::fromUtf16(kVlDefaultSessionName);
}

bool SaveSettings(const QString& fileName, const TVlPluginOptions& options) {
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
        return false;
    QSettings ini(fileName, QSettings::IniFormat);
    const auto b = [](bool value) { return value ? 1 : 0; };
    ini.setValue(Key("AddBlankLines"), b(options.FOptionAddBlankLines));
    ini.setValue(Key("ReplaceSessionName"), b(options.FOptionReplaceSessionName));
    ini.setValue(Key("ReplaceParams"), b(options.FOptionReplaceParams));
    ini.setValue(Key("LogLevel"), options.FOptionLogLevel);
    ini.setValue(Key("AskForSessionName"), b(options.FOptionAskForSessionName));
    ini.setValue(Key("SessionName"), TextToHex(options.FOptionSessionName));
    ini.setValue(Key("InstrumentUses"), b(options.FOptionInstrumentUses));
    ini.setValue(Key("ProjectType"), ProjectTypeText(options.FOptionProjectType));
    ini.setValue(Key("InstrumentInline"), b(options.FOptionIgnoreInline));
    ini.setValue(Key("UseTrackMethod"), b(options.FOptionUseTrackMethod));
    ini.sync();
    return ini.status() == QSettings::NoError;
}

} // namespace varlo::plugin
