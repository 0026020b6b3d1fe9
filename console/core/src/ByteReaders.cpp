/*
 * Reads bytes from a window FCur..FEnd that lies either over caller memory or over an owned buffer
 * refilled through the virtual Fill. Take, Read and Skip consume from the window and call Refill
 * when it runs short. When no more bytes arrive they call the virtual RaiseEnd, which throws.
 * FEndPosition tracks the stream offset of FEnd. The device reader waits on a QIODevice in slices
 * and checks a stop flag each time. The socket reader polls its socket together with an eventfd,
 * so Stop called from another thread can interrupt a blocked Fill.
 */
#include "console/ByteReaders.h"

#include <QIODevice>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "console/PacketUnit.h"
#include "platform/ErrnoText.h"
#include "varlo/VlMethodScope.h"
#include "varlo/VlStreams.h"

VL_UNIT_SESSION("ByteReaders");

namespace console {

namespace {
// Every fixed part and header fits in one Take.
constexpr size_t kMinBuffer = 64;
} // namespace

TByteReader::TByteReader(size_t bufferSize, int64_t startPosition)
    : FCapacity(bufferSize > 0 ? std::max<size_t>(bufferSize, kMinBuffer) : 0), FEndPosition(startPosition) {
    if (FCapacity > 0) {
        FBuffer = std::make_unique<uint8_t[]>(FCapacity);
        FCur = FEnd = FBuffer.get();
    }
}

// The end position grows by the window size, so a window of 100 bytes started at position 500 ends
// at 600. Capacity becomes the window size, so TakeSlow rejects any count larger than the window.
void TByteReader::SetWindow(const uint8_t* begin, size_t size) {
    FCur = begin;
    FEnd = begin + size;
    FEndPosition += static_cast<int64_t>(size);
    FCapacity = size;
}

void TByteReader::RaiseEnd() {
    throw EPacketReadError("Stream read error");
}

// Moves the unread tail to the start of the buffer, then asks Fill for the free space behind it.
// For example, with capacity 64 and 10 unread bytes, those 10 move to the front and Fill may add
// up to 54. Returns false when there is no owned buffer or when Fill yields nothing.
bool TByteReader::Refill() {
    if (!FBuffer) {
        return false;
    }
    size_t kept = static_cast<size_t>(FEnd - FCur);
    if (kept > 0 && FCur != FBuffer.get()) {
        std::memmove(FBuffer.get(), FCur, kept);
    }
    FCur = FBuffer.get();
    FEnd = FCur + kept;
    size_t got = Fill(FBuffer.get() + kept, FCapacity - kept);
    if (got == 0) {
        return false;
    }
    FEnd += got;
    FEndPosition += static_cast<int64_t>(got);
    return true;
}

const uint8_t* TByteReader::TakeSlow(size_t count) {
    // Refills can never hold more than FCapacity bytes, so a larger request fails at once instead
    // of looping.
    if (count > FCapacity) {
        RaiseEnd();
    }
    // A loop is needed because each Fill may deliver fewer bytes than are still missing.
    while (static_cast<size_t>(FEnd - FCur) < count) {
        if (!Refill()) {
            RaiseEnd();
        }
    }
    const uint8_t* p = FCur;
    FCur += count;
    return p;
}

// Returns at most what is already buffered and refills only when the window is empty. A count of
// zero returns before any refill, so it never raises the end error.
size_t TByteReader::ReadSome(void* buffer, size_t count) {
    if (count == 0) {
        return 0;
    }
    if (FCur == FEnd && !Refill()) {
        RaiseEnd();
    }
    size_t n = std::min(count, static_cast<size_t>(FEnd - FCur));
    std::memcpy(buffer, FCur, n);
    FCur += n;
    return n;
}

void TByteReader::Read(void* buffer, size_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        size_t n = ReadSome(out, count);
        out += n;
        count -= n;
    }
}

// The count is 64-bit and may exceed size_t. Each step is clipped to what is buffered, so n always
// fits.
void TByteReader::Skip(uint64_t count) {
    while (count > 0) {
        if (FCur == FEnd && !Refill()) {
            RaiseEnd();
        }
        size_t n = static_cast<size_t>(std::min<uint64_t>(count, static_cast<uint64_t>(FEnd - FCur)));
        FCur += n;
        count -= n;
    }
}

// With no owned buffer, Refill always fails here, so reading past the window raises the end error.
TMemoryReader::TMemoryReader(const void* data, size_t size, int64_t startPosition)
    : TByteReader(0, startPosition) {
    SetWindow(static_cast<const uint8_t*>(data), size);
}

TStreamReader::TStreamReader(varlo::TVlStream& stream, size_t bufferSize)
    : TByteReader(bufferSize), FStream(stream) {
}

size_t TStreamReader::Fill(uint8_t* buffer, size_t capacity) {
    return FStream.Read(buffer, capacity);
}

TDeviceReader::TDeviceReader(QIODevice& device, size_t bufferSize)
    : TByteReader(bufferSize, device.isSequential() ? 0 : device.pos()), FDevice(device) {
    VL_METHOD();
    // Direct: the flag is read by the thread that waits on the device.
    FFinishedConnection = QObject::connect(
        &device, &QIODevice::readChannelFinished, &device, [this] { FFinished.store(true); },
        Qt::DirectConnection);
}

// Returns 0 on stop, on a read error, at the end of a random-access device, on a closed device, or
// after the read channel finished. Otherwise it keeps waiting for data.
size_t TDeviceReader::Fill(uint8_t* buffer, size_t capacity) {
    for (;;) {
        if (FStopped.load()) {
            return 0;
        }
        qint64 got = FDevice.read(reinterpret_cast<char*>(buffer), static_cast<qint64>(capacity));
        if (got > 0) {
            return static_cast<size_t>(got);
        }
        if (got < 0 || !FDevice.isSequential() || !FDevice.isOpen() || FFinished.load()) {
            return 0;
        }
        // Nothing buffered on a sequential device: wait in slices so Stop is seen.
        FDevice.waitForReadyRead(100);
    }
}

// Disconnecting here ensures the lambda, which captures this, cannot run after the reader is gone.
TDeviceReader::~TDeviceReader() {
    VL_METHOD();
    QObject::disconnect(FFinishedConnection);
}

// A stopped reader reports the stop, not a generic read error, even though Fill returned 0 in both
// cases.
void TDeviceReader::RaiseEnd() {
    if (FStopped.load()) {
        throw ESocketError("Reading was stopped");
    }
    TByteReader::RaiseEnd();
}

TSocketReader::TSocketReader(int socket, size_t bufferSize) : TByteReader(bufferSize), FSocket(socket) {
    VL_METHOD();
    // The eventfd counter is written only by Stop and is polled next to the socket in Fill.
    FWakeUp = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FWakeUp < 0) {
        throw ESocketError(QStringLiteral("eventfd: %1").arg(QString::fromStdString(platform::ErrnoText(errno))));
    }
}

TSocketReader::~TSocketReader() {
    VL_METHOD();
    if (FWakeUp >= 0) {
        close(FWakeUp);
    }
}

// Can be called from another thread. Writing to the eventfd makes it readable, which ends the
// indefinite poll in Fill.
void TSocketReader::Stop() {
    VL_METHOD();
    uint64_t one = 1;
    // A full counter still wakes the reader; nothing to handle.
    [[maybe_unused]] ssize_t n = write(FWakeUp, &one, sizeof one);
}

size_t TSocketReader::Fill(uint8_t* buffer, size_t capacity) {
    for (;;) {
        // Waits with no timeout on both descriptors. The wake-up descriptor is checked before the
        // socket, so Stop wins even when data is pending.
        pollfd fds[2] = {{FSocket, POLLIN, 0}, {FWakeUp, POLLIN, 0}};
        int ready = poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            FConnected.store(false);
            throw ESocketError(QStringLiteral("poll: %1").arg(QString::fromStdString(platform::ErrnoText(errno))));
        }
        // The counter is never read back, so once Stop has run, every later Fill throws at once.
        if (fds[1].revents != 0) {
            FConnected.store(false);
            throw ESocketError("Reading was stopped");
        }
        ssize_t got = recv(FSocket, buffer, capacity, 0);
        if (got > 0) {
            return static_cast<size_t>(got);
        }
        // A return of 0 means the peer shut the connection down. Fill returns 0, Refill fails, and
        // RaiseEnd reports the closed connection.
        if (got == 0) {
            FConnected.store(false);
            return 0;
        }
        // Interrupted or would-block results are retried through poll instead of treated as
        // failures.
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
            continue;
        }
        FConnected.store(false);
        throw ESocketError(QStringLiteral("recv: %1").arg(QString::fromStdString(platform::ErrnoText(errno))));
    }
}

void TSocketReader::RaiseEnd() {
    throw ESocketError("Connection closed by peer");
}

} // namespace console
