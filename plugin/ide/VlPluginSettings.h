// The plug-in's options in its INI file under the user's config folder.
#pragma once

#include "VlInstrument.h"

#include <QString>

namespace varlo::plugin {

// <config>/Varlo/Tavrin/IdePlugins/Pellan.ini
QString SettingsFileName();
// The UTF-8 bytes of the text as upper-case hexadecimal digits, and back (HexToText gives an
// empty text for digits that are not valid hexadecimal or not valid UTF-8).
QString TextToHex(const QString& text);
QString HexToText(const QString& hex);
// Missing keys keep their defaults; an unreadable file gives all defaults.
void LoadSettings(const QString& fileName, TVlPluginOptions& options);
// Sets the plug-in's keys in the file through the one atomic writer, creating its folder when
// missing; the file's other lines stay as they are. Raises inhouse::EOstrelSaveFileError
// ("Cannot write FILE: REASON") and leaves the file as it was when it could not be written.
void SaveSettings(const QString& fileName, const TVlPluginOptions& options);

} // namespace varlo::plugin
