/*
 * Implements the sealing with OpenSSL's AES-256-GCM. LoadKey reads the 32-byte key file, or
 * creates it when asked. Protect lays out nonce, ciphertext and tag in one buffer, base64-encodes
 * it and puts the prefix in front. Unprotect takes the same steps in reverse and turns every
 * failure, including a missing or unusable key file, into an empty result.
 */
#include "platform/DataProtection.h"
#include "platform/ErrnoText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr std::string_view kPrefix = "vlprot1:";
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr const char* kKeyFile = "protection.key";

// errno is saved first, because building the message can allocate and change it.
std::string SystemError(const std::string& what) {
    const int error = errno;
    return what + ": " + ErrnoText(error);
}

// Owns one cipher context per seal or open. Ctx is null when allocation fails, and callers check
// it before use.
struct TCipherContext {
    EVP_CIPHER_CTX* Ctx = EVP_CIPHER_CTX_new();
    ~TCipherContext() { EVP_CIPHER_CTX_free(Ctx); }
};

std::string Base64Encode(const std::vector<unsigned char>& bytes) {
    // Base64 takes 4 characters per started group of 3 bytes. For example, 34 bytes give 4*12 = 48
    // characters.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), int(bytes.size()));
    out.resize(size_t(n));
    return out;
}

std::optional<std::vector<unsigned char>> Base64Decode(std::string_view text) {
    // Only whole 4-character groups are accepted, which is all that Base64Encode produces.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    // Three bytes per group, padding included. For example, 48 characters give 36 bytes here, then
    // 36 - 2 for "==" leaves the original 34.
    std::vector<unsigned char> out(3 * text.size() / 4);
    int n =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (n < 0) {
        return std::nullopt;
    }
    // EVP_DecodeBlock counts the padding as zero bytes.
    size_t padding = 0;
    // Counts at most two trailing '=' characters, the most that base64 padding can have.
    for (size_t i = text.size(); i > 0 && text[i - 1] == '=' && padding < 2; --i) {
        ++padding;
    }
    out.resize(size_t(n) - padding);
    return out;
}

// Reads up to one byte more than a key, so an over-long file fails just as a short one does. Only
// exactly kKeySize bytes are accepted.
bool ReadAll(int fd, std::string& key) {
    char buffer[kKeySize + 1];
    size_t got = 0;
    while (got < sizeof buffer) {
        ssize_t n = read(fd, buffer + got, sizeof buffer - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += size_t(n);
    }
    if (got != kKeySize) {
        return false;
    }
    key.assign(buffer, kKeySize);
    return true;
}

} // namespace

TDataProtection::TDataProtection(std::string configFolder) : FConfigFolder(std::move(configFolder)) {
    // With the trailing slash, KeyFileName can append the file name directly.
    if (!FConfigFolder.empty() && FConfigFolder.back() != '/') {
        FConfigFolder += '/';
    }
}

std::string TDataProtection::KeyFileName() const {
    return FConfigFolder + kKeyFile;
}

std::string TDataProtection::LoadKey(bool create) const {
    const std::string path = KeyFileName();
    // The second round runs only after losing a creation race, to read the key the other process
    // linked.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // O_NOFOLLOW makes a symlink at the key path fail to open instead of being followed.
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0) {
            struct stat st {};
            std::string key;
            bool ok =
                fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && ReadAll(fd, key);
            if (ok && (st.st_mode & 077) != 0) {
                // Someone loosened the mode: tighten it again.
                fchmod(fd, 0600);
            }
            close(fd);
            if (!ok) {
                throw TDataProtectionError("The protection key file " + path + " is not usable");
            }
            return key;
        }
        // Any failure other than a missing file throws, even when create is false. Unprotect
        // catches this.
        if (errno != ENOENT) {
            throw TDataProtectionError(SystemError("Cannot open " + path));
        }
        if (!create) {
            return {};
        }
        // Write a new key under a temporary name, then link it into place: a reader
        // never sees half a key, and of two racing creators one key wins.
        std::string key(kKeySize, '\0');
        if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), int(kKeySize)) != 1) {
            throw TDataProtectionError("No random bytes for a protection key");
        }
        std::string temp = path + ".XXXXXX";
        // mkostemp fills in the XXXXXX with a unique suffix and creates the file itself.
        int tfd = mkostemp(temp.data(), O_CLOEXEC); // mode 0600
        if (tfd < 0) {
            throw TDataProtectionError(SystemError("Cannot create " + temp));
        }
        bool written = write(tfd, key.data(), key.size()) == ssize_t(key.size()) && fsync(tfd) == 0;
        close(tfd);
        bool linked = written && link(temp.c_str(), path.c_str()) == 0;
        // The link result is saved because unlink below can overwrite errno.
        int linkError = errno;
        unlink(temp.c_str());
        if (linked) {
            return key;
        }
        // Only EEXIST after a complete write means that someone else linked first, which loops
        // back to read their key.
        if (!written || linkError != EEXIST) {
            errno = linkError;
            throw TDataProtectionError(SystemError("Cannot create " + path));
        }
        // Another process created it first: read that one.
    }
    // Reached only when both rounds lost the race: the path existed at link time, then was gone at
    // the next open.
    throw TDataProtectionError("Cannot create " + path);
}

std::string TDataProtection::Protect(std::string_view plain, std::string_view context) const {
    const std::string key = LoadKey(true);
    // GCM adds no padding, so the ciphertext is as long as the plain text. For example, 5 bytes of
    // plain text give 12 + 5 + 16 = 33 bytes.
    std::vector<unsigned char> out(kNonceSize + plain.size() + kTagSize);
    if (RAND_bytes(out.data(), int(kNonceSize)) != 1) {
        throw TDataProtectionError("No random bytes for a nonce");
    }
    TCipherContext c;
    int n = 0;
    bool ok =
        c.Ctx && EVP_EncryptInit_ex(c.Ctx, EVP_aes_256_gcm(), nullptr,
                                    reinterpret_cast<const unsigned char*>(key.data()), out.data()) == 1;
    // With a null output buffer, the context goes in as additional authenticated data: the tag
    // covers it, but it isn't stored.
    ok = ok && EVP_EncryptUpdate(c.Ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(context.data()),
                                 int(context.size())) == 1;
    ok =
        ok && EVP_EncryptUpdate(c.Ctx, out.data() + kNonceSize, &n,
                                reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size())) == 1;
    // For GCM, Final writes no bytes. The tag is fetched separately into the last kTagSize bytes.
    ok = ok && EVP_EncryptFinal_ex(c.Ctx, out.data() + kNonceSize + n, &n) == 1;
    ok = ok && EVP_CIPHER_CTX_ctrl(c.Ctx, EVP_CTRL_GCM_GET_TAG, int(kTagSize),
                                   out.data() + kNonceSize + plain.size()) == 1;
    if (!ok) {
        throw TDataProtectionError("Encryption failed");
    }
    return std::string(kPrefix) + Base64Encode(out);
}

std::optional<std::string> TDataProtection::Unprotect(std::string_view stored,
                                                      std::string_view context) const {
    if (!IsProtected(stored)) {
        return std::nullopt;
    }
    auto sealed = Base64Decode(stored.substr(kPrefix.size()));
    // Anything shorter than nonce plus tag can't be a seal. Exactly 28 bytes is an empty value.
    if (!sealed || sealed->size() < kNonceSize + kTagSize) {
        return std::nullopt;
    }
    std::string key;
    try {
        key = LoadKey(false);
    } catch (const TDataProtectionError&) {
        return std::nullopt;
    }
    // With no key file, nothing was ever sealed under this folder, so nothing can open.
    if (key.empty()) {
        return std::nullopt;
    }
    size_t length = sealed->size() - kNonceSize - kTagSize;
    std::string plain(length, '\0');
    TCipherContext c;
    int n = 0;
    bool ok =
        c.Ctx && EVP_DecryptInit_ex(c.Ctx, EVP_aes_256_gcm(), nullptr,
                                    reinterpret_cast<const unsigned char*>(key.data()), sealed->data()) == 1;
    ok = ok && EVP_DecryptUpdate(c.Ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(context.data()),
                                 int(context.size())) == 1;
    ok = ok && EVP_DecryptUpdate(c.Ctx, reinterpret_cast<unsigned char*>(plain.data()), &n,
                                 sealed->data() + kNonceSize, int(length)) == 1;
    // The expected tag must be set before Final, which checks it. A wrong key, a changed byte or
    // another context fails there, and the partly decrypted text is dropped.
    ok = ok && EVP_CIPHER_CTX_ctrl(c.Ctx, EVP_CTRL_GCM_SET_TAG, int(kTagSize),
                                   sealed->data() + kNonceSize + length) == 1;
    int m = 0;
    ok = ok && EVP_DecryptFinal_ex(c.Ctx, reinterpret_cast<unsigned char*>(plain.data()) + n, &m) == 1;
    if (!ok) {
        return std::nullopt;
    }
    return plain;
}

bool TDataProtection::IsProtected(std::string_view stored) {
    // For a string shorter than the prefix, substr returns the whole string, which then never
    // matches.
    return stored.substr(0, kPrefix.size()) == kPrefix;
}

} // namespace platform
