// Read-only stream adapters that the log-file loader stacks on a file: a decrypting stream
// over a block cipher in a chaining mode, and a buffered input stream that stops after a
// given number of bytes.
//
// Both are varlo::TVlStream, the stream the library's encrypting stream, file stream and
// the console's packet reader already speak, so they stack on either side without glue.
//
// TDecryptStream contract: delivers plaintext in pieces of any size although the cipher
// works in whole blocks; consumes the source in whole blocks and reads one block ahead
// (so the padding is pending when the data has been read); a trailing partial block is
// never delivered. A source that returns fewer bytes
// than asked before its end is read again, so short reads cost nothing but calls. The
// state only moves forward: seeking the source does not reset it. Pending plaintext and
// ciphertext are wiped when the stream is destroyed. Neither source nor cipher is owned.
//
// TOstrelBufferedInputStream contract: reads its source in chunks of its capacity (a
// request for a whole chunk or more gets it read straight into the caller's buffer), takes
// at most MaxSize bytes from it in total, and answers only the position query
// Seek(0, soCurrent). Errors of the source propagate unchanged.
#pragma once

#include "varlo/VlEncryption.h"
#include "varlo/VlStreams.h"

#include <array>
#include <cstdint>
#include <memory>

namespace inhouse {

class TDecryptStream final : public varlo::TVlStream {
public:
    TDecryptStream(varlo::TVlStream* dataStream, varlo::TVlAesCipher* cipher);
    ~TDecryptStream() override;

    // 0 without a data stream; the data stream's bytes unchanged without a cipher.
    size_t Read(void* buffer, size_t count) override;
    // Nothing is written, ever.
    size_t Write(const void* buffer, size_t count) override;
    // Passed to the data stream (0 without one); the decryption state stays as it is.
    int64_t Seek(int64_t offset, varlo::TVlSeekOrigin origin) override;

    // Checks the PKCS#7 padding of what is pending, sets OK and gives the padding length.
    // Meant for when the reader has taken all the plaintext it expects.
    int Done();
    bool OK() const { return FOK; }

    varlo::TVlAesCipher* Cipher() const { return FCipher; }
    void SetCipher(varlo::TVlAesCipher* cipher) { FCipher = cipher; }
    varlo::TVlStream* DataStream() const { return FDataStream; }
    void SetDataStream(varlo::TVlStream* dataStream) { FDataStream = dataStream; }

private:
    static constexpr size_t kBlockSize = varlo::kAesBlockSize;

    size_t ReadSource(uint8_t* buffer, size_t count);
    size_t TakePending(uint8_t* buffer, size_t count);

    std::array<uint8_t, kBlockSize> FBlock{}; // ciphertext read ahead, not yet decrypted
    size_t FBlockCount = 0;
    varlo::TVlAesCipher* FCipher;
    varlo::TVlStream* FDataStream;
    bool FOK = false;
    std::array<uint8_t, kBlockSize> FDecBuffer{}; // plaintext decrypted, not yet delivered
    size_t FDecLen = 0;
};

class TOstrelBufferedInputStream final : public varlo::TVlStream {
public:
    // A negative maxSize counts as 0; a capacity below 1 as 1.
    TOstrelBufferedInputStream(varlo::TVlStream& stream, int32_t capacity, int64_t maxSize);

    size_t Read(void* buffer, size_t count) override;
    // Nothing is written, ever.
    size_t Write(const void* buffer, size_t count) override;
    // Seek(0, soCurrent) gives the bytes delivered so far; any other seek gives -1.
    int64_t Seek(int64_t offset, varlo::TVlSeekOrigin origin) override;

    static constexpr int32_t kDefaultCapacity = 0x4000;

private:
    varlo::TVlStream& FStream;
    std::unique_ptr<uint8_t[]> FBuffer;
    size_t FCount = 0;
    size_t FIndex = 0;
    size_t FCapacity;
    int64_t FMaxSize;
    int64_t FRead = 0;
    int64_t FPosition = 0;
};

} // namespace inhouse
