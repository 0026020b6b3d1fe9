// Buffered byte readers: the one input interface the packet factory reads from.
//
// A reader hands out bytes from its buffer; one refill (one read or receive) fills
// the buffer and packets parse from it, so a packet costs no system call per field.
// The same parser reads from memory (`TMemoryReader`, no copy at all), from a
// QIODevice (`TDeviceReader`: log files, local sockets) and from a POSIX socket
// descriptor (`TSocketReader`). Every blocking read can be told to stop.
//
// Contract: `Take`, `Read` and `Skip` either deliver all the bytes asked for or
// throw: stream readers raise EPacketReadError "Stream read error" at the end of
// their input, socket readers ESocketError when the peer closes, an error occurs or
// `Stop` is called. Nothing is allocated for bytes that have not arrived.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "console/ConsoleError.h"

class QIODevice;
namespace varlo {
class TVlStream;
}

namespace console {

// The socket layer's error: the connection is gone (closed, failed or stopped).
class ESocketError : public EConsoleError {
public:
    using EConsoleError::EConsoleError;
};

class TByteReader {
public:
    virtual ~TByteReader() = default;
    TByteReader(const TByteReader&) = delete;
    TByteReader& operator=(const TByteReader&) = delete;

    // The next count bytes, contiguous, valid until the next call; count must not
    // exceed MaxTake().
    const uint8_t* Take(size_t count) {
        if (static_cast<size_t>(FEnd - FCur) >= count) {
            const uint8_t* p = FCur;
            FCur += count;
            return p;
        }
        return TakeSlow(count);
    }
    // Waits until the next count bytes are buffered without consuming them; throws
    // as Take does.
    void WaitFor(size_t count) {
        if (!Buffered(count)) {
            TakeSlow(count);
            FCur -= count;
        }
    }
    // The largest count Take accepts.
    size_t MaxTake() const { return FCapacity; }
    // True when the next count bytes are already buffered (Take costs no read).
    bool Buffered(size_t count) const { return static_cast<size_t>(FEnd - FCur) >= count; }

    void Read(void* buffer, size_t count);
    // Reads and discards count bytes.
    void Skip(uint64_t count);
    // Up to count bytes: what is buffered, else one refill. Returns 0 only when
    // count is 0; throws at the end of the input.
    size_t ReadSome(void* buffer, size_t count);

    // Position in the input: the start position plus the bytes consumed.
    int64_t Position() const { return FEndPosition - (FEnd - FCur); }
    virtual bool Connected() const { return true; }

protected:
    // bufferSize 0: the reader sets its window over memory it holds (SetWindow).
    explicit TByteReader(size_t bufferSize, int64_t startPosition = 0);
    void SetWindow(const uint8_t* begin, size_t size);

    // Reads up to capacity bytes into buffer, blocking until at least one arrives;
    // returns 0 at the end of the input.
    virtual size_t Fill(uint8_t* buffer, size_t capacity) = 0;
    [[noreturn]] virtual void RaiseEnd();

private:
    const uint8_t* TakeSlow(size_t count);
    // Compacts the buffer and reads once more; false at the end.
    bool Refill();

    std::unique_ptr<uint8_t[]> FBuffer;
    size_t FCapacity;
    const uint8_t* FCur = nullptr;
    const uint8_t* FEnd = nullptr;
    int64_t FEndPosition; // position of FEnd in the input
};

// Reads from a block of memory the caller keeps alive; never copies it.
class TMemoryReader final : public TByteReader {
public:
    TMemoryReader(const void* data, size_t size, int64_t startPosition = 0);

protected:
    size_t Fill(uint8_t*, size_t) override { return 0; }
};

// Reads from an open QIODevice. A sequential device (a socket) waits for data in
// slices, checking the stop flag between them.
class TDeviceReader final : public TByteReader {
public:
    explicit TDeviceReader(QIODevice& device, size_t bufferSize = 65536);
    ~TDeviceReader() override;
    // Makes a waiting read fail; safe to call from any thread.
    void Stop() { FStopped.store(true); }

protected:
    size_t Fill(uint8_t* buffer, size_t capacity) override;
    [[noreturn]] void RaiseEnd() override;

private:
    QIODevice& FDevice;
    std::atomic<bool> FStopped{false};
    std::atomic<bool> FFinished{false};
    QMetaObject::Connection FFinishedConnection;
};

// Reads from a library stream it does not own (log files through the decrypting and
// buffered streams).
class TStreamReader final : public TByteReader {
public:
    explicit TStreamReader(varlo::TVlStream& stream, size_t bufferSize = 65536);

protected:
    size_t Fill(uint8_t* buffer, size_t capacity) override;

private:
    varlo::TVlStream& FStream;
};

// Reads from a connected socket descriptor it does not own.
class TSocketReader final : public TByteReader {
public:
    explicit TSocketReader(int socket, size_t bufferSize = 65536);
    ~TSocketReader() override;
    // Wakes a blocked read, which then fails with ESocketError; safe from any thread.
    void Stop();
    bool Connected() const override { return FConnected.load(); }

protected:
    size_t Fill(uint8_t* buffer, size_t capacity) override;
    [[noreturn]] void RaiseEnd() override;

private:
    int FSocket;
    int FWakeUp = -1; // eventfd
    std::atomic<bool> FConnected{true};
};

} // namespace console
