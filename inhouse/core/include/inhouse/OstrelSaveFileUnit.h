// The one way the programs save a file (exports, pages and their pictures, tools, layouts,
// projects, settings, configuration and source files).
//
// The bytes go to a new file beside the target, which replaces the target only once every
// byte is on the disk: a full disk, a file-size limit or a cancel leaves an existing file as
// it was and no temporary behind. The new file has no name until it is complete where the
// file system allows; elsewhere it is named ".vl-XXXXXX.tmp" and locked while it is written,
// and a save removes the unlocked ones it finds in its folder (a killed writer's). The writer hands the file to a callback as a device, so a
// long export streams packet by packet; each write to it is taken whole or the device fails
// with the system's reason (and so does every later write), whatever the callback checks.
#pragma once

#include <QString>
#include <functional>
#include <stdexcept>

class QIODevice;

namespace inhouse {

class EOstrelSaveFileError : public std::runtime_error {
public:
    // "Cannot write <file>: <reason>".
    EOstrelSaveFileError(const QString& fileName, const QString& reason);
    const QString& FileName() const { return FFileName; }
    const QString& Reason() const { return FReason; }

private:
    QString FFileName;
    QString FReason;
};

// True once the new file has replaced fileName. False when write returned false (a cancel):
// nothing changed. Raises EOstrelSaveFileError when a write, the flush or the replacing failed,
// also when write gave up with an exception of its own because the device had failed.
// The target keeps its mode and owner (a new file gets 0666 less the umask; ownerOnly: 0600);
// a symbolic link is written through, as an editor would, not replaced; a target that is not
// a regular file, or that we may not write, is refused.
bool SaveFileAtomically(const QString& fileName, const std::function<bool(QIODevice&)>& write,
                        bool ownerOnly = false);

// Tests: false makes the writer use the named form even where unnamed files are at hand.
void AllowUnnamedTemporaryFiles(bool allowed);

// A write past the file-size limit then fails with "File too large", which the writer
// reports, instead of the signal ending the process with all it holds. Every program calls
// it first thing.
void IgnoreFileSizeSignal();

} // namespace inhouse
