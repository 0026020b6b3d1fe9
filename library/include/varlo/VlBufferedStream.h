// A write buffer in front of another stream (the file, a socket). Small writes are
// collected and reach the target on Flush, when the buffer has no room for the next
// write, or when the buffered stream is freed; a write at least as large as the
// buffer goes straight to the target after a flush. The target is not owned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "varlo/VlStreams.h"

namespace varlo {

class TVlBufferedStream final : public TVlStream {
public:
    TVlBufferedStream(TVlStream& target, size_t capacity);
    // Flushes; an error of the target is swallowed here (call Flush to see it).
    ~TVlBufferedStream() override;

    size_t Write(const void* buffer, size_t count) override;
    // Passes through to the target.
    size_t Read(void* buffer, size_t count) override;
    // Flushes, then seeks the target.
    int64_t Seek(int64_t offset, TVlSeekOrigin origin) override;
    // Writes the held bytes to the target. On an error the held bytes are dropped and
    // the error passes on, so a failing target never makes the buffer grow.
    void Flush();

    size_t Capacity() const noexcept { return FCapacity; }
    size_t Count() const noexcept { return FCount; }

private:
    TVlStream& FStream;
    std::unique_ptr<uint8_t[]> FBuffer;
    size_t FCapacity;
    size_t FCount = 0;
};

} // namespace varlo
