// Per-user protection of secrets kept in settings files (the cloud access keys).
//
// A random 256-bit key lives in a file of mode 0600 in the user's config folder; a
// value is sealed with AES-256-GCM under a fresh random nonce and stored as text
// ("vlprot1:" followed by base64 of nonce, ciphertext and tag). A context text (the
// setting's name) is bound into the seal, so a value moved to another setting does
// not open. The key file is created on the first Protect, atomically.
//
// Contract: Protect throws TDataProtectionError when no key can be had; Unprotect
// never throws and gives nothing for a value that does not open (wrong key, changed
// bytes, another context). IsProtected tells a sealed value from clear text an
// older version stored.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

class TDataProtectionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TDataProtection {
public:
    // configFolder: the folder that holds (or will hold) the key file.
    explicit TDataProtection(std::string configFolder);

    std::string Protect(std::string_view plain, std::string_view context) const;
    std::optional<std::string> Unprotect(std::string_view stored, std::string_view context) const;
    static bool IsProtected(std::string_view stored);

    std::string KeyFileName() const;

private:
    // The key, created when create is set and none exists; empty when none.
    std::string LoadKey(bool create) const;

    std::string FConfigFolder;
};

} // namespace platform
