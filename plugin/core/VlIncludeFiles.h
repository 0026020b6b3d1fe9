// The files that include directives name, read the way the compiler finds them, to tell whether
// a uses clause stands in one. Reading only: nothing is run, and only regular files are read.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace varlo::plugin {

// The file name of an include directive ({$I name}, {$INCLUDE 'name'}, (*$I name*)); empty for
// {$I %NAME%}, which inserts a text the compiler knows, not a file, and for any other comment.
QString VlIncludedName(const QString& directive);

// The bytes of a regular file of at most maxSize bytes (no limit when negative); never opens
// nor waits on a pipe or device, also one a link points to. Nothing when the file can't be read,
// with the reason ("not a regular file", the system's text) in error when given.
std::optional<QByteArray> VlReadRegularFile(const QString& path, qint64 maxSize, QString* error);

struct TVlIncludedFile {
    QString Path; // as found
    QString Text;
};

// Looks the name up as the compiler does: an absolute name as it is, else in the folder of the
// including file, then in each folder in order. A name without an extension is tried as it is in
// every folder, then with .inc, then .pp, then .pas; each in every place as written, then in lower
// and in upper case (the whole relative name, extension and folders too; of an absolute one only
// the file name). Only a regular file of at most 16 MiB is read (no device or pipe, whatever a
// link points to); UTF-8, else Windows-1252. Nothing when none can be read.
std::optional<TVlIncludedFile> VlReadIncludedFile(const QString& name, const QString& includingFolder,
                                                  const QStringList& folders);

} // namespace varlo::plugin
