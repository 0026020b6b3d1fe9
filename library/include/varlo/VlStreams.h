// The library's byte streams: one small interface, a memory stream and a file stream.
// Packets own memory streams for their data; formatters write to any stream; the
// file protocol writes to a file stream, possibly through an encrypting stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "varlo/VlTypes.h"

namespace varlo {

enum TVlSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

class TVlStream {
public:
    virtual ~TVlStream() = default;
    TVlStream() = default;
    TVlStream(const TVlStream&) = delete;
    TVlStream& operator=(const TVlStream&) = delete;

    // Reads up to count bytes; returns how many were read (0 at the end).
    virtual size_t Read(void* buffer, size_t count) = 0;
    // Writes count bytes; returns how many were written. A stream that can't
    // write everything throws EVarloError.
    virtual size_t Write(const void* buffer, size_t count) = 0;
    // Returns the new position.
    virtual int64_t Seek(int64_t offset, TVlSeekOrigin origin) = 0;

    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t position) { Seek(position, soBeginning); }
    virtual int64_t Size();

    // Writes all of data or throws.
    void WriteBuffer(const void* buffer, size_t count);
    // Reads exactly count bytes or throws EVarloError.
    void ReadBuffer(void* buffer, size_t count);
    // Copies count bytes (0: everything from the source's current position) in
    // steps of at most 1 MiB; returns the number copied.
    int64_t CopyFrom(TVlStream& source, int64_t count);
};

class TVlMemoryStream final : public TVlStream {
public:
    TVlMemoryStream() = default;
    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, TVlSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(FData.size()); }

    // Grows with zero bytes or cuts; the position stays unless beyond the end.
    void SetSize(size_t size);
    void Clear();
    // Drops the contents and releases their memory.
    void Release();

    const uint8_t* Memory() const { return FData.data(); }
    uint8_t* Memory() { return FData.data(); }
    const std::vector<uint8_t>& Bytes() const { return FData; }
    size_t Capacity() const { return FData.capacity(); }

private:
    std::vector<uint8_t> FData;
    size_t FPosition = 0;
};

// Read/write file stream over a POSIX descriptor, opened with O_CLOEXEC.
class TVlFileStream final : public TVlStream {
public:
    enum TMode : uint8_t { fmOpenRead, fmOpenReadWrite, fmCreate, fmAppendOrCreate };
    // Throws EVarloError with the system's message when the file can't be opened.
    // Created files get mode 0644 unless a mode is given.
    TVlFileStream(const std::string& fileName, TMode mode, unsigned permissions = 0644);
    ~TVlFileStream() override;

    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, TVlSeekOrigin origin) override;
    int64_t Size() override;
    void Flush();
    int Handle() const { return FHandle; }
    const std::string& FileName() const { return FFileName; }

private:
    int FHandle = -1;
    std::string FFileName;
};

// Little-endian writers and readers for byte buffers; never copy a struct.
inline void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline void PutI32(uint8_t* p, int32_t v) {
    PutU32(p, static_cast<uint32_t>(v));
}
void PutF64(uint8_t* p, double v);
inline uint16_t GetU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t GetI32(const uint8_t* p) {
    return static_cast<int32_t>(GetU32(p));
}
double GetF64(const uint8_t* p);

} // namespace varlo
