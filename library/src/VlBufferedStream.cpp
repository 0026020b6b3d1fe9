/*
 * Gathers small writes in a fixed buffer and passes them to the target stream in larger blocks.
 * Reads go straight to the target, while seeking and destruction flush first so the target sees
 * bytes in write order.
 */
#include "varlo/VlBufferedStream.h"

#include <cstring>

namespace varlo {

// A zero capacity becomes 1, which makes every non-empty write bypass the buffer.
TVlBufferedStream::TVlBufferedStream(TVlStream& target, size_t capacity)
    : FStream(target), FBuffer(new uint8_t[capacity > 0 ? capacity : 1]),
      FCapacity(capacity > 0 ? capacity : 1) {}

TVlBufferedStream::~TVlBufferedStream() {
    try {
        Flush();
    } catch (...) {
    }
}

size_t TVlBufferedStream::Write(const void* buffer, size_t count) {
    // Example with capacity 4096 and 4000 bytes buffered: a 200-byte write flushes the 4000 bytes,
    // then buffers the 200.
    if (count < FCapacity) {
        if (FCapacity - FCount < count)
            Flush();
        std::memcpy(FBuffer.get() + FCount, buffer, count);
        FCount += count;
        return count;
    }
    Flush();
    FStream.WriteBuffer(buffer, count);
    return count;
}

size_t TVlBufferedStream::Read(void* buffer, size_t count) {
    return FStream.Read(buffer, count);
}

int64_t TVlBufferedStream::Seek(int64_t offset, TVlSeekOrigin origin) {
    Flush();
    return FStream.Seek(offset, origin);
}

void TVlBufferedStream::Flush() {
    if (FCount == 0)
        return;
    const size_t count = FCount;
    FCount = 0;
    FStream.WriteBuffer(FBuffer.get(), count);
}

} // namespace varlo
