/*
 * Byte streams behind one interface for reading, writing and seeking. TVlStream builds
 * whole-buffer reads and writes, Size and chunked copying on the virtual Read, Write and Seek that
 * each kind supplies. TVlMemoryStream keeps its bytes in a growable vector with a cursor.
 * TVlFileStream wraps a POSIX descriptor and turns system failures into EVarloError carrying the
 * file name and errno text. PutF64 and GetF64 store doubles as eight little-endian bytes, whatever
 * the host's byte order.
 */
#include "varlo/VlStreams.h"

#include "platform/ErrnoText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

namespace varlo {

namespace {
constexpr size_t kCopyStep = 1024 * 1024;

[[noreturn]] void ThrowSystem(const std::string& what, const std::string& fileName) {
    // errno is read first, because building the message below may allocate and change it.
    const int error = errno;
    throw EVarloError(what + " \"" + fileName + "\": " + platform::ErrnoText(error));
}
} // namespace

void PutF64(uint8_t* p, double v) {
    // Byte i holds bits 8*i..8*i+7, so 1.0 (bits 0x3FF0000000000000) is stored as 00 00 00 00 00
    // 00 F0 3F.
    const auto bits = std::bit_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

double GetF64(const uint8_t* p) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<uint64_t>(p[i]) << (8 * i);
    return std::bit_cast<double>(bits);
}

int64_t TVlStream::Size() {
    // Works on any stream through Seek alone, and the position is put back, so Size can be called
    // between reads without losing the place.
    const int64_t position = Seek(0, soCurrent);
    const int64_t size = Seek(0, soEnd);
    Seek(position, soBeginning);
    return size;
}

void TVlStream::WriteBuffer(const void* buffer, size_t count) {
    // A short Write is treated as an error; callers never see a partial count.
    if (Write(buffer, count) != count)
        throw EVarloError("Stream write error");
}

void TVlStream::ReadBuffer(void* buffer, size_t count) {
    auto* p = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    // Read may return fewer bytes than asked, so this loops until count is reached; a zero read
    // means the data ended early.
    while (done < count) {
        const size_t n = Read(p + done, count - done);
        if (n == 0)
            throw EVarloError("Stream read error");
        done += n;
    }
}

int64_t TVlStream::CopyFrom(TVlStream& source, int64_t count) {
    // A count of zero means everything from the source's position to its end. When that is also
    // nothing, the buffer is empty and 0 is returned.
    if (count == 0)
        count = source.Size() - source.Position();
    // The buffer is at most kCopyStep (1 MiB), so 2.5 MiB is copied in steps of 1, 1 and 0.5 MiB
    // through one buffer.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(count, kCopyStep)));
    int64_t done = 0;
    while (done < count) {
        const auto step = static_cast<size_t>(std::min<int64_t>(count - done, kCopyStep));
        source.ReadBuffer(buffer.data(), step);
        WriteBuffer(buffer.data(), step);
        done += static_cast<int64_t>(step);
    }
    return done;
}

size_t TVlMemoryStream::Read(void* buffer, size_t count) {
    // A position past the end, which Seek allows, reads as end of data.
    if (FPosition >= FData.size())
        return 0;
    const size_t n = std::min(count, FData.size() - FPosition);
    std::memcpy(buffer, FData.data() + FPosition, n);
    FPosition += n;
    return n;
}

size_t TVlMemoryStream::Write(const void* buffer, size_t count) {
    if (count == 0)
        return 0;
    // Writing past the end grows the vector, and resize fills any gap between the old end and the
    // position with zero bytes.
    if (FPosition + count > FData.size())
        FData.resize(FPosition + count);
    std::memcpy(FData.data() + FPosition, buffer, count);
    FPosition += count;
    return count;
}

int64_t TVlMemoryStream::Seek(int64_t offset, TVlSeekOrigin origin) {
    int64_t base = 0;
    if (origin == soCurrent)
        base = static_cast<int64_t>(FPosition);
    else if (origin == soEnd)
        base = static_cast<int64_t>(FData.size());
    const int64_t target = base + offset;
    // Negative targets clamp to 0, while targets past the end are kept, so the next Write fills
    // the gap.
    FPosition = target < 0 ? 0 : static_cast<size_t>(target);
    return static_cast<int64_t>(FPosition);
}

void TVlMemoryStream::SetSize(size_t size) {
    FData.resize(size);
    // The position is pulled back so that it never points past the data after shrinking.
    if (FPosition > size)
        FPosition = size;
}

void TVlMemoryStream::Clear() {
    // Keeps the vector's capacity for reuse; Release below frees it by swapping with an empty
    // vector.
    FData.clear();
    FPosition = 0;
}

void TVlMemoryStream::Release() {
    std::vector<uint8_t>().swap(FData);
    FPosition = 0;
}

TVlFileStream::TVlFileStream(const std::string& fileName, TMode mode, unsigned permissions)
    : FFileName(fileName) {
    // O_CLOEXEC keeps the descriptor out of child processes started with exec.
    int flags = O_CLOEXEC;
    switch (mode) {
    case fmOpenRead:
        flags |= O_RDONLY;
        break;
    case fmOpenReadWrite:
        flags |= O_RDWR;
        break;
    case fmCreate:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    case fmAppendOrCreate:
        // Without O_TRUNC the existing content stays. The seek below moves to its end once, and
        // unlike O_APPEND, later seeks can still move the position.
        flags |= O_RDWR | O_CREAT;
        break;
    }
    FHandle = ::open(fileName.c_str(), flags, static_cast<mode_t>(permissions));
    if (FHandle < 0)
        ThrowSystem("Cannot open file", fileName);
    if (mode == fmAppendOrCreate && ::lseek(FHandle, 0, SEEK_END) < 0) {
        ::close(FHandle);
        FHandle = -1;
        ThrowSystem("Cannot seek in file", fileName);
    }
}

TVlFileStream::~TVlFileStream() {
    if (FHandle >= 0)
        ::close(FHandle);
}

size_t TVlFileStream::Read(void* buffer, size_t count) {
    for (;;) {
        // Retries when a signal interrupts the call; 0 is returned at end of file.
        const ssize_t n = ::read(FHandle, buffer, count);
        if (n >= 0)
            return static_cast<size_t>(n);
        if (errno != EINTR)
            ThrowSystem("Cannot read file", FFileName);
    }
}

size_t TVlFileStream::Write(const void* buffer, size_t count) {
    const auto* p = static_cast<const uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        // write may take fewer bytes than given, so the loop continues with the rest and retries
        // on EINTR.
        const ssize_t n = ::write(FHandle, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowSystem("Cannot write file", FFileName);
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

int64_t TVlFileStream::Seek(int64_t offset, TVlSeekOrigin origin) {
    const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    const off_t result = ::lseek(FHandle, offset, whence);
    if (result < 0)
        ThrowSystem("Cannot seek in file", FFileName);
    return result;
}

int64_t TVlFileStream::Size() {
    // Asks the descriptor directly instead of using the seek-based base method, so the position is
    // not touched.
    struct stat st {};
    if (::fstat(FHandle, &st) != 0)
        ThrowSystem("Cannot read the size of file", FFileName);
    return st.st_size;
}

void TVlFileStream::Flush() {
    // fdatasync writes the data without metadata that reading does not need. EINVAL, which it
    // returns for descriptors that cannot be synced, is not treated as an error.
    if (::fdatasync(FHandle) != 0 && errno != EINVAL)
        ThrowSystem("Cannot flush file", FFileName);
}

} // namespace varlo
