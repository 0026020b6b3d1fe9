// The text of a library configuration file as the builder writes it, the general
// values it shows, and the writing of the file.
//
// Line order: AppName, Connections, DefaultLevel, Enabled, Level, SessionDefaults.Level,
// SessionDefaults.Active, SessionDefaults.Color, then the session lines; a value that
// is not set writes no line. Every line ends with CR LF; the file is the UTF-8
// byte-order mark and the text in UTF-8.
//
// A line break in a name or value is written as a blank (ToUtf8Line), so it never ends
// its line in the file.
//
// Writing is atomic: the text goes to a temporary file beside the target, is synced,
// and then replaces it, so a failed write (a full disk included) leaves the previous
// file as it was. A replaced file keeps its mode, and a symbolic link is written
// through. A file that holds a secret (an encryption key) gets mode 0600, from its
// first byte on.
#pragma once

#include <QString>

#include <optional>

#include "builder/ConfigParser.h"
#include "varlo/VlEnums.h"

namespace builder {

// The values of the General page and the session defaults; empty means "<default>".
struct TVlConfigurationValues {
    QString AppName;
    std::optional<bool> Enabled;
    std::optional<TVlLevel> Level;
    std::optional<TVlLevel> DefaultLevel;
    std::optional<TVlLevel> SessionDefaultsLevel;
    std::optional<bool> SessionDefaultsActive;
    // Six hexadecimal digits, red first, as typed; any other length writes nothing.
    QString SessionDefaultsColor;
};

// The configuration text from the values and the parser's connections and sessions;
// sfMasked for every place the text is shown, sfClear for the saved file.
QString BuildConfiguration(const TVlConfigurationValues& values, const TVlConfigParser& parser,
                           TVlSecretForm secrets = sfClear);

// The general values of a loaded file: levels that can't be read show as Message, a
// session default colour that can't be read as none.
TVlConfigurationValues ReadConfigurationValues(const TVlConfiguration& items);

// Writes the byte-order mark and the text; EVarloError "Cannot write file "x": reason"
// on failure, the previous file then untouched. ownerOnly gives the file mode 0600.
void WriteConfigurationFile(const QString& fileName, const QString& text, bool ownerOnly);

} // namespace builder
