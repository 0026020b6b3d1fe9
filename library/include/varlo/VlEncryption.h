// AES and MD5 for encrypted log files, called through OpenSSL's EVP interface.
//
// An encrypted log file is "VLGE", a 16-byte initialisation vector in the clear, and the
// AES-128-CBC ciphertext of a plain log file padded with PKCS#7. TVlAesCipher encrypts and
// decrypts whole blocks in place and keeps its chain across calls; TEncryptStream sits
// between the file protocol's buffer and the file and does the blocking and the padding.
// Key material and plaintext held by these objects is wiped when it is freed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "varlo/VlStreams.h"
#include "varlo/VlTypes.h"

namespace varlo {

// cmABC has no standard form and is refused; cmCFB is full-block (128-bit) feedback.
enum TCipherMode : uint8_t { cmECB, cmCFB, cmCBC, cmOFB, cmABC, cmCTR };

inline constexpr size_t kAesBlockSize = 16;
inline constexpr size_t kEncryptionKeySize = 16;

using TVlIVector = std::array<uint8_t, kAesBlockSize>;
using TVlMd5Digest = std::array<uint8_t, 16>;

// Overwrites memory with OPENSSL_cleanse; for holders of keys and plaintext.
void SecureWipe(void* data, size_t count) noexcept;

// Allocator whose memory is wiped before it is released, also when a vector grows.
template <class T> struct TVlWipingAllocator {
    using value_type = T;
    TVlWipingAllocator() noexcept = default;
    template <class U> TVlWipingAllocator(const TVlWipingAllocator<U>&) noexcept {}
    T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, size_t n) noexcept {
        SecureWipe(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    template <class U> bool operator==(const TVlWipingAllocator<U>&) const noexcept { return true; }
};

using TVlSecureBytes = std::vector<uint8_t, TVlWipingAllocator<uint8_t>>;

// AES with a key of 16, 24 or 32 bytes. The chain starts at the vector set last (zeros
// until one is set) and continues across calls, also when the direction changes.
class TVlAesCipher {
public:
    // Throws EVarloError for any other key length.
    TVlAesCipher(std::span<const uint8_t> key, TCipherMode mode = cmCBC);
    ~TVlAesCipher();
    TVlAesCipher(const TVlAesCipher&) = delete;
    TVlAesCipher& operator=(const TVlAesCipher&) = delete;

    // Throws EVarloError for cmABC. Restarts the chain at the current vector.
    void SetMode(TCipherMode mode);
    TCipherMode Mode() const { return FMode; }
    // Throws EVarloError unless the vector is one block long. Restarts the chain.
    void SetIV(std::span<const uint8_t> iv);
    size_t BlockSize() const { return kAesBlockSize; }

    // In place; count must be a whole number of blocks (else EVarloError).
    void Encrypt(void* buffer, size_t count);
    void Decrypt(void* buffer, size_t count);

private:
    void Crypt(void* buffer, size_t count, bool encrypt);
    void Restart(bool encrypt);

    TVlSecureBytes FKey;
    TCipherMode FMode;
    TVlIVector FIV{};
    // Set once the context holds the chain; false forces a restart at FIV.
    bool FStarted = false;
    bool FEncrypting = true;
    struct TContext;
    std::unique_ptr<TContext> FContext;
};

class TVlMd5 {
public:
    TVlMd5();
    ~TVlMd5();
    TVlMd5(const TVlMd5&) = delete;
    TVlMd5& operator=(const TVlMd5&) = delete;

    void Update(const void* data, size_t count);
    // The digest of everything so far; the object then starts afresh.
    TVlMd5Digest Final();

    static TVlMd5Digest Digest(const void* data, size_t count);

private:
    struct TContext;
    std::unique_ptr<TContext> FContext;
};

// Write-only stream that encrypts everything written through it to the data stream.
// Neither the data stream nor the cipher is owned. Call Done once, at the end, to write
// the padded last block; without it the last partial block never reaches the file.
class TEncryptStream final : public TVlStream {
public:
    TEncryptStream(TVlStream& dataStream, TVlAesCipher& cipher);
    ~TEncryptStream() override;

    size_t Write(const void* buffer, size_t count) override;
    size_t Read(void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, TVlSeekOrigin origin) override;
    // Writes the held bytes with PKCS#7 padding; returns the number of padding bytes
    // (1 to 16). Throws EVarloError when called twice; writing afterwards throws too.
    size_t Done();

    static constexpr size_t kChunkSize = 1024;

private:
    void CheckOpen() const;

    std::array<uint8_t, kAesBlockSize> FBlock{};
    size_t FBlockCount = 0;
    std::array<uint8_t, kChunkSize> FChunk{};
    TVlAesCipher& FCipher;
    TVlStream& FDataStream;
    bool FDone = false;
};

// A fresh, unpredictable vector for a new file (16 bytes from the system's generator).
// Throws EVarloError when the generator fails.
TVlIVector CreateIVector();

// Writes "VLGE" and the vector: the clear-text head of an encrypted log file.
void WriteEncryptedHeader(TVlStream& file, const TVlIVector& iv);

// Writes the head with a fresh vector and returns the CBC cipher that continues from it,
// ready for a TEncryptStream over the same file.
std::unique_ptr<TVlAesCipher> BeginEncryptedFile(TVlStream& file, std::span<const uint8_t> key);

// The cipher key made from the text of the option key: its UTF-8 bytes, cut to 16 or
// padded with zero bytes to 16. Throws EVarloError "No encryption key" for an empty text.
TVlSecureBytes EncryptionKeyFromText(std::string_view text);

// Validates a key as the file protocol holds it and returns a copy: throws EVarloError
// "No encryption key" when it is empty, "Invalid encryption key size" when it is not 16
// bytes long.
TVlSecureBytes CheckEncryptionKey(std::span<const uint8_t> key);

} // namespace varlo
