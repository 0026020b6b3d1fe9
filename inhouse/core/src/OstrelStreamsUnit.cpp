/*
 * Wraps a varlo stream in two read-only streams. TDecryptStream decrypts whole blocks as it reads.
 * It serves pending plaintext first, then completes a partial block left by an earlier call, then
 * decrypts the bulk in place in the caller's buffer. It reads ahead to finish the last block, so
 * the plaintext after what was asked stays pending, and Done can then check the final block's
 * padding. TOstrelBufferedInputStream reads its source in chunks of its capacity up to a byte
 * limit and tracks only its own read position. Both streams refuse writes.
 */
#include "inhouse/OstrelStreamsUnit.h"

#include <algorithm>
#include <cstring>
#include <string.h> // explicit_bzero

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Streams");

namespace inhouse {

using varlo::TVlSeekOrigin;

TDecryptStream::TDecryptStream(varlo::TVlStream* dataStream, varlo::TVlAesCipher* cipher)
    : FCipher(cipher), FDataStream(dataStream) {
    VL_METHOD();
}

// Wipes the leftover ciphertext block and the pending plaintext before the arrays are released.
TDecryptStream::~TDecryptStream() {
    VL_METHOD();
    explicit_bzero(FBlock.data(), FBlock.size());
    explicit_bzero(FDecBuffer.data(), FDecBuffer.size());
}

// Loops because the source may return fewer bytes than asked; it stops short only when a read
// returns 0.
size_t TDecryptStream::ReadSource(uint8_t* buffer, size_t count) {
    size_t total = 0;
    while (total < count) {
        const size_t n = FDataStream->Read(buffer + total, count - total);
        if (n == 0)
            break;
        total += n;
    }
    return total;
}

// Hands out the front of the pending plaintext and shifts the rest down, so 10 pending bytes and a
// count of 4 leave 6 at the front.
size_t TDecryptStream::TakePending(uint8_t* buffer, size_t count) {
    const size_t n = std::min(count, FDecLen);
    std::memcpy(buffer, FDecBuffer.data(), n);
    std::memmove(FDecBuffer.data(), FDecBuffer.data() + n, FDecLen - n);
    FDecLen -= n;
    return n;
}

size_t TDecryptStream::Read(void* buffer, size_t count) {
    // With no source every read gives 0; with no cipher the source is read as it is.
    if (!FDataStream)
        return 0;
    if (!FCipher)
        return FDataStream->Read(buffer, count);
    auto* out = static_cast<uint8_t*>(buffer);
    size_t delivered = TakePending(out, count);
    if (delivered == count)
        return count;

    // A block left partial by an earlier call comes first in the ciphertext.
    if (FBlockCount > 0) {
        FBlockCount += ReadSource(FBlock.data() + FBlockCount, kBlockSize - FBlockCount);
        // Nothing more can be decrypted until the block is whole, so the call returns only the
        // pending bytes it already delivered.
        if (FBlockCount < kBlockSize)
            return delivered;
        FCipher->Decrypt(FBlock.data(), kBlockSize);
        std::memcpy(FDecBuffer.data(), FBlock.data(), kBlockSize);
        FDecLen = kBlockSize;
        FBlockCount = 0;
        explicit_bzero(FBlock.data(), FBlock.size());
        delivered += TakePending(out + delivered, count - delivered);
        if (delivered == count)
            return count;
    }

    // The bulk is decrypted in place in the caller's buffer.
    const size_t n = ReadSource(out + delivered, count - delivered);
    // tail is the ciphertext past the last whole block; it is still undecrypted in the caller's
    // buffer, so it is not counted as delivered yet.
    const size_t tail = n % kBlockSize;
    const size_t whole = n - tail;
    if (whole > 0)
        FCipher->Decrypt(out + delivered, whole);
    delivered += whole;

    // The tail and the rest of its block; with no tail, the next block is read ahead so
    // that the padding block is pending once the reader has taken the data it expects.
    std::memcpy(FBlock.data(), out + delivered, tail);
    // Completing the tail's block reads source bytes beyond count; their plaintext becomes pending
    // for the next call.
    FBlockCount = tail + ReadSource(FBlock.data() + tail, kBlockSize - tail);
    if (FBlockCount < kBlockSize)
        return delivered; // the data ended inside a block: it stays look-ahead
    FCipher->Decrypt(FBlock.data(), kBlockSize);
    // The tail's plaintext goes back where its ciphertext was, and the remaining kBlockSize - tail
    // bytes of the block become pending.
    std::memcpy(out + delivered, FBlock.data(), tail);
    std::memcpy(FDecBuffer.data(), FBlock.data() + tail, kBlockSize - tail);
    FDecLen = kBlockSize - tail;
    FBlockCount = 0;
    explicit_bzero(FBlock.data(), FBlock.size());
    return delivered + tail;
}

size_t TDecryptStream::Write(const void*, size_t) {
    return 0;
}

int64_t TDecryptStream::Seek(int64_t offset, TVlSeekOrigin origin) {
    return FDataStream ? FDataStream->Seek(offset, origin) : 0;
}

// Checks that the pending plaintext is exactly one padding run and returns its length. For
// example, 4 pending bytes each equal to 4 set FOK and return 4. No pending bytes count as valid
// and return 0, and more than a block counts as invalid.
int TDecryptStream::Done() {
    const size_t pending = FDecLen;
    if (pending < 1) {
        FOK = true;
        return 0;
    }
    if (pending > kBlockSize) {
        FOK = false;
        return 0;
    }
    const uint8_t n = FDecBuffer[pending - 1];
    FOK = n <= kBlockSize && pending == n &&
          std::all_of(FDecBuffer.begin(), FDecBuffer.begin() + static_cast<ptrdiff_t>(pending),
                      [n](uint8_t b) { return b == n; });
    return n;
}

TOstrelBufferedInputStream::TOstrelBufferedInputStream(varlo::TVlStream& stream, int32_t capacity,
                                                       int64_t maxSize)
    : FStream(stream), FCapacity(static_cast<size_t>(std::max<int32_t>(capacity, 1))),
      FMaxSize(std::max<int64_t>(maxSize, 0)) {
    VL_METHOD();
    FBuffer.reset(new uint8_t[FCapacity]);
}

size_t TOstrelBufferedInputStream::Read(void* buffer, size_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t delivered = 0;
    while (delivered < count) {
        if (FIndex < FCount) {
            const size_t n = std::min(count - delivered, FCount - FIndex);
            std::memcpy(out + delivered, FBuffer.get() + FIndex, n);
            FIndex += n;
            delivered += n;
            continue;
        }
        FIndex = 0;
        FCount = 0;
        // The limit counts bytes taken from the source, so buffered bytes are still delivered
        // after it is reached, because the buffer is drained before this check.
        if (FRead >= FMaxSize)
            break;
        const auto want =
            static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(FCapacity), FMaxSize - FRead));
        // A request of a whole chunk or more takes the chunk straight into the caller's
        // memory: the source sees the same reads, and the bytes are copied once less.
        const bool direct = count - delivered >= want;
        const size_t got = FStream.Read(direct ? out + delivered : FBuffer.get(), want);
        // A zero read ends the call with what was delivered so far, and the buffer stays empty.
        if (got == 0)
            break;
        FRead += static_cast<int64_t>(got);
        if (direct)
            delivered += got;
        else
            FCount = got;
    }
    FPosition += static_cast<int64_t>(delivered);
    return delivered;
}

size_t TOstrelBufferedInputStream::Write(const void*, size_t) {
    return 0;
}

int64_t TOstrelBufferedInputStream::Seek(int64_t offset, TVlSeekOrigin origin) {
    // Only the position query (offset 0 from the current position) is answered; any real seek
    // returns -1.
    if (offset == 0 && origin == varlo::soCurrent)
        return FPosition;
    return -1;
}

} // namespace inhouse
