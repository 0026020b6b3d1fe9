// The files that include directives name, read the way the compiler finds them, to tell whether
// a uses clause stands in one. Reading only: nothing is run, and only regular files are read.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace varlo::plugin {

// The file name of an include directive ({$I name}, {$INCLUDE 'name'}, (*$I name*)); empty for
// {$I %NAME%}, which inserts a text the compiler knows, not a file, and for any other comment.
QString VlIncludedName(const QString& directive);

struct TVlIncludedFile {
    QString Path; // as found
    QString Text;
};

// Looks the name up as the compiler does: an absolute name as it is, else in the folder of the
// including file, then in each folder in order; in each place the name as written, then in lower
// and in upper case, and a name without an extension also with .inc, .pp and .pas. Only a regular
// file of at most 16 MiB is read (no device or pipe, whatever a link points to); UTF-8, else
// Windows-1252. Nothing when none can be read.
std::optional<TVlIncludedFile> VlReadIncludedFile(const QString& name, const QString& includingFolder,
                                                  const QStringList& folders);

} // namespace varlo::plugin
