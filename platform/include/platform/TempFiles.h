// The user's private folder for temporary files, lock files and folders.
//
// The folder is "$TMPDIR/varlo-<uid>" (or /tmp), created with mode 0700 and
// refused when it is not a real folder owned by the user with no access for others:
// another user can then neither read our files nor plant names for us. A refused
// folder is passed over for "$XDG_RUNTIME_DIR/varlo-tmp", else
// "$XDG_CACHE_HOME/varlo/tmp" (~/.cache), held to the same rule, so nobody can keep
// us from starting by taking the shared name. Files are created with O_EXCL and
// mode 0600, folders with mode 0700, under unique names.
//
// Contract: every function throws TTempFileError with the system's reason on failure
// (for the folder: when none of the candidates is private).
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class TTempFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The private folder with a trailing '/'; base overrides the system's temporary folder.
std::string PrivateTempFolder(const std::string& base = {});
// A new, empty file "<prefix>XXXXXX" (mode 0600) in the private folder.
std::string CreateTempFile(const std::string& prefix, const std::string& base = {});
// A new, empty folder (mode 0700) in the private folder, with a trailing '/'.
std::string CreateTempFolder(const std::string& prefix, const std::string& base = {});

} // namespace platform
