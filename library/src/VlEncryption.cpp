/*
 * Provides AES encryption over OpenSSL EVP, MD5 hashing, and a write-only stream that encrypts
 * whatever passes through it into another stream. TVlAesCipher keeps the key, mode and IV, and
 * sets up its EVP context lazily on the first Encrypt or Decrypt, or again when the direction,
 * mode or IV changes. Padding is off, so every call must cover whole blocks. TEncryptStream holds
 * back a trailing partial block between writes, and Done pads it PKCS#7-style and encrypts it.
 * BeginEncryptedFile writes the magic and a random IV to the file, then returns a CBC cipher that
 * a TEncryptStream over the same file then uses.
 */
#include "varlo/VlEncryption.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace varlo {

namespace {

// EVP counts in int; feed it at most this much at a time (a whole number of blocks).
constexpr size_t kMaxUpdate = (static_cast<size_t>(INT_MAX) / kAesBlockSize) * kAesBlockSize;

// Any key size other than 16 or 24 bytes selects the 256-bit cipher; the constructor admits only
// 16, 24 or 32. cmABC, and any value outside the switch, reaches the throw.
const EVP_CIPHER* AesCipher(size_t keySize, TCipherMode mode) {
    const int bits = static_cast<int>(keySize * 8);
    switch (mode) {
    case cmECB:
        return bits == 128 ? EVP_aes_128_ecb() : bits == 192 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
    case cmCBC:
        return bits == 128 ? EVP_aes_128_cbc() : bits == 192 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
    case cmCFB:
        return bits == 128 ? EVP_aes_128_cfb128() : bits == 192 ? EVP_aes_192_cfb128() : EVP_aes_256_cfb128();
    case cmOFB:
        return bits == 128 ? EVP_aes_128_ofb() : bits == 192 ? EVP_aes_192_ofb() : EVP_aes_256_ofb();
    case cmCTR:
        return bits == 128 ? EVP_aes_128_ctr() : bits == 192 ? EVP_aes_192_ctr() : EVP_aes_256_ctr();
    case cmABC:
        break;
    }
    throw EVarloError("Cipher mode ABC is not supported");
}

[[noreturn]] void ThrowCrypto(const char* what) {
    throw EVarloError(std::string("Cipher error: ") + what);
}

} // namespace

// A null pointer or a zero count does nothing.
void SecureWipe(void* data, size_t count) noexcept {
    if (data != nullptr && count > 0)
        OPENSSL_cleanse(data, count);
}

// Owns the EVP context. Ctx is null when allocation failed, which the cipher's constructor checks.
struct TVlAesCipher::TContext {
    EVP_CIPHER_CTX* Ctx = EVP_CIPHER_CTX_new();
    ~TContext() { EVP_CIPHER_CTX_free(Ctx); } // frees and wipes the key schedule
};

TVlAesCipher::TVlAesCipher(std::span<const uint8_t> key, TCipherMode mode)
    : FKey(key.begin(), key.end()), FMode(mode), FContext(std::make_unique<TContext>()) {
    if (key.size() != 16 && key.size() != 24 && key.size() != 32)
        throw EVarloError("Invalid AES key size");
    if (FContext->Ctx == nullptr)
        ThrowCrypto("out of memory");
    // SetMode also rejects cmABC, so no cipher object is ever built in that mode.
    SetMode(mode);
}

TVlAesCipher::~TVlAesCipher() = default;

void TVlAesCipher::SetMode(TCipherMode mode) {
    // Called only for its throw, so a refused mode leaves FMode and FStarted as they were.
    AesCipher(FKey.size(), mode); // refuses cmABC before anything changes
    FMode = mode;
    // Clearing FStarted makes the next Crypt set up the context again with the new cipher.
    FStarted = false;
}

void TVlAesCipher::SetIV(std::span<const uint8_t> iv) {
    // The IV must be exactly one TVlIVector long. Setting it starts a fresh chain at the next
    // Crypt.
    if (iv.size() != FIV.size())
        throw EVarloError("Invalid initialisation vector size");
    std::copy(iv.begin(), iv.end(), FIV.begin());
    FStarted = false;
}

void TVlAesCipher::Encrypt(void* buffer, size_t count) {
    Crypt(buffer, count, true);
}

void TVlAesCipher::Decrypt(void* buffer, size_t count) {
    Crypt(buffer, count, false);
}

// For non-ECB modes a running context holds the chain value, which for CBC is the last ciphertext
// block. Reading it back means a switch between encrypting and decrypting continues the chain
// instead of starting over from FIV.
void TVlAesCipher::Restart(bool encrypt) {
    // After a change of direction the chain goes on from where the context stands.
    TVlIVector chain = FIV;
    if (FStarted && FMode != cmECB &&
        EVP_CIPHER_CTX_get_updated_iv(FContext->Ctx, chain.data(), chain.size()) != 1)
        ThrowCrypto("cannot read the chain");
    if (EVP_CipherInit_ex2(FContext->Ctx, AesCipher(FKey.size(), FMode), FKey.data(),
                           FMode == cmECB ? nullptr : chain.data(), encrypt ? 1 : 0, nullptr) != 1)
        ThrowCrypto("cannot initialise");
    // With padding on, EVP would hold back the last block when decrypting, and the written == step
    // check in Crypt would fail.
    EVP_CIPHER_CTX_set_padding(FContext->Ctx, 0);
    FStarted = true;
    FEncrypting = encrypt;
}

void TVlAesCipher::Crypt(void* buffer, size_t count, bool encrypt) {
    // The rule holds even for CFB, OFB and CTR, which could take any length. A zero count passes,
    // and it may still restart the context.
    if (count % kAesBlockSize != 0)
        throw EVarloError("Cipher data is not a whole number of blocks");
    if (!FStarted || FEncrypting != encrypt)
        Restart(encrypt);
    auto* p = static_cast<unsigned char*>(buffer);
    // EVP takes an int length, so large buffers go in kMaxUpdate pieces. Whole blocks keep the
    // chain unbroken across pieces.
    while (count > 0) {
        const size_t step = std::min(count, kMaxUpdate);
        int written = 0;
        // In place: EVP allows the output to be exactly the input.
        if (EVP_CipherUpdate(FContext->Ctx, p, &written, p, static_cast<int>(step)) != 1 ||
            static_cast<size_t>(written) != step)
            ThrowCrypto(encrypt ? "cannot encrypt" : "cannot decrypt");
        p += step;
        count -= step;
    }
}

struct TVlMd5::TContext {
    EVP_MD_CTX* Ctx = EVP_MD_CTX_new();
    ~TContext() { EVP_MD_CTX_free(Ctx); }
};

// Throws when the context could not be allocated or MD5 cannot be initialised.
TVlMd5::TVlMd5() : FContext(std::make_unique<TContext>()) {
    if (FContext->Ctx == nullptr || EVP_DigestInit_ex(FContext->Ctx, EVP_md5(), nullptr) != 1)
        throw EVarloError("MD5 is not available");
}

TVlMd5::~TVlMd5() = default;

void TVlMd5::Update(const void* data, size_t count) {
    // A zero count skips the EVP call, so data may then be null.
    if (count > 0 && EVP_DigestUpdate(FContext->Ctx, data, count) != 1)
        throw EVarloError("MD5 error");
}

TVlMd5Digest TVlMd5::Final() {
    TVlMd5Digest digest{};
    unsigned int length = 0;
    // After finishing, the context is initialised again, so the same object hashes the next
    // message from empty. The length must equal the digest array's size.
    if (EVP_DigestFinal_ex(FContext->Ctx, digest.data(), &length) != 1 || length != digest.size() ||
        EVP_DigestInit_ex(FContext->Ctx, EVP_md5(), nullptr) != 1)
        throw EVarloError("MD5 error");
    return digest;
}

// One-shot hash built on a temporary TVlMd5.
TVlMd5Digest TVlMd5::Digest(const void* data, size_t count) {
    TVlMd5 md5;
    md5.Update(data, count);
    return md5.Final();
}

// Keeps references only. The data stream and the cipher must outlive this stream.
TEncryptStream::TEncryptStream(TVlStream& dataStream, TVlAesCipher& cipher)
    : FCipher(cipher), FDataStream(dataStream) {}

TEncryptStream::~TEncryptStream() {
    // Both buffers may hold plaintext.
    SecureWipe(FBlock.data(), FBlock.size());
    SecureWipe(FChunk.data(), FChunk.size());
}

void TEncryptStream::CheckOpen() const {
    if (FDone)
        throw EVarloError("Encrypting stream already finished");
}

// Each loop pass encrypts the whole blocks of one chunk in place and writes them. For example,
// with AES's 16-byte block, 5 held bytes plus 30 new give 35; 32 are encrypted and written, and
// the last 3 are kept in FBlock. The full count is always reported.
size_t TEncryptStream::Write(const void* buffer, size_t count) {
    CheckOpen();
    const auto* data = static_cast<const uint8_t*>(buffer);
    size_t left = count;
    while (left > 0) {
        // A chunk is the held bytes followed by as much new data as fits.
        std::memcpy(FChunk.data(), FBlock.data(), FBlockCount);
        // A chunk never exceeds kChunkSize. Longer input takes further passes.
        const size_t take = std::min(left, kChunkSize - FBlockCount);
        std::memcpy(FChunk.data() + FBlockCount, data, take);
        data += take;
        left -= take;
        const size_t length = FBlockCount + take;
        const size_t whole = length - length % kAesBlockSize;
        FBlockCount = length - whole;
        std::memcpy(FBlock.data(), FChunk.data() + whole, FBlockCount);
        if (whole > 0) {
            FCipher.Encrypt(FChunk.data(), whole);
            FDataStream.WriteBuffer(FChunk.data(), whole);
        }
    }
    return count;
}

// The stream is write-only. Reads always return 0 bytes.
size_t TEncryptStream::Read(void*, size_t) {
    return 0;
}

int64_t TEncryptStream::Seek(int64_t offset, TVlSeekOrigin origin) {
    return FDataStream.Seek(offset, origin);
}

// FDone is set before the final block is encrypted, so after a failure any further Write or Done
// still throws. Returns the number of padding bytes added.
size_t TEncryptStream::Done() {
    CheckOpen();
    FDone = true;
    // PKCS#7: always at least one byte of padding, a whole block when nothing is held.
    const size_t padding = kAesBlockSize - FBlockCount;
    // For example, 5 held bytes take 11 bytes of value 11. With nothing held, the whole 16-byte
    // block is padding.
    std::memset(FBlock.data() + FBlockCount, static_cast<int>(padding), padding);
    FBlockCount = 0;
    FCipher.Encrypt(FBlock.data(), FBlock.size());
    FDataStream.WriteBuffer(FBlock.data(), FBlock.size());
    return padding;
}

TVlIVector CreateIVector() {
    TVlIVector iv{};
    // The IV comes from OpenSSL's random generator. Failure throws rather than returning a
    // predictable IV.
    if (RAND_bytes(iv.data(), static_cast<int>(iv.size())) != 1)
        throw EVarloError("Cannot create an initialisation vector");
    return iv;
}

// The 4-byte magic is followed by the raw IV, written unencrypted.
void WriteEncryptedHeader(TVlStream& file, const TVlIVector& iv) {
    file.WriteBuffer("VLGE", 4);
    file.WriteBuffer(iv.data(), iv.size());
}

// The header goes to the file before any ciphertext. The returned cipher starts its CBC chain from
// the same IV.
std::unique_ptr<TVlAesCipher> BeginEncryptedFile(TVlStream& file, std::span<const uint8_t> key) {
    auto cipher = std::make_unique<TVlAesCipher>(key, cmCBC);
    const TVlIVector iv = CreateIVector();
    cipher->SetIV(iv);
    WriteEncryptedHeader(file, iv);
    return cipher;
}

// The text's bytes fill a zero-initialised key of kEncryptionKeySize bytes. Longer text is cut
// off, and shorter text leaves trailing zeros.
TVlSecureBytes EncryptionKeyFromText(std::string_view text) {
    if (text.empty())
        throw EVarloError("No encryption key");
    TVlSecureBytes key(kEncryptionKeySize, 0);
    std::memcpy(key.data(), text.data(), std::min(text.size(), key.size()));
    return key;
}

// Accepts only a key of exactly kEncryptionKeySize bytes and returns a copy of it.
TVlSecureBytes CheckEncryptionKey(std::span<const uint8_t> key) {
    if (key.empty())
        throw EVarloError("No encryption key");
    if (key.size() != kEncryptionKeySize)
        throw EVarloError("Invalid encryption key size");
    return TVlSecureBytes(key.begin(), key.end());
}

} // namespace varlo
