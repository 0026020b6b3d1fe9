#include "varlo/VlPackets.h"

#include "platform/System.h"
#include "varlo/VlUnicode.h"

namespace varlo {

namespace {
constexpr int64_t kLogEntryFixedSize = 48;
constexpr int64_t kControlCommandFixedSize = 8;
constexpr int64_t kWatchFixedSize = 20;
constexpr int64_t kProcessFlowFixedSize = 28;
constexpr int64_t kLogHeaderFixedSize = 4;

constexpr std::string_view kHostNameKey = "hostname=";
constexpr std::string_view kAppNameKey = "appname=";
constexpr std::string_view kLineEnd = "\r\n";

int64_t Units(const std::string& text) {
    return static_cast<int64_t>(Utf16Length(text));
}
} // namespace

TVlPacket::~TVlPacket() = default;

void TVlPacket::Release() noexcept {
    if (FRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void TVlPacket::SetThreadSafe(bool value) {
    if (value == FThreadSafe)
        return;
    if (value)
        FCriticalSection = std::make_unique<std::recursive_mutex>();
    else
        FCriticalSection.reset();
    FThreadSafe = value;
}

void TVlPacket::Lock() {
    if (FThreadSafe)
        FCriticalSection->lock();
}

void TVlPacket::Unlock() {
    if (FThreadSafe)
        FCriticalSection->unlock();
}

TVlDataPacket::~TVlDataPacket() = default;

void TVlDataPacket::SetData(TVlStream* stream) {
    if (!stream) {
        if (FData)
            FData->Release();
        return;
    }
    if (!FData)
        FData = std::make_unique<TVlMemoryStream>();
    if (stream == FData.get()) {
        // Appending a stream to itself: copy first, the write may move its memory.
        const TVlBytes copy = FData->Bytes();
        FData->Seek(0, soEnd);
        FData->WriteBuffer(copy.data(), copy.size());
    } else {
        stream->SetPosition(0);
        const int64_t count = stream->Size();
        FData->Seek(0, soEnd);
        if (count > 0)
            FData->CopyFrom(*stream, count);
    }
    FData->SetPosition(0);
}

TVlLogEntry::TVlLogEntry(TVlLogEntryType logEntryType, TVlViewerId viewerId)
    : FViewerId(viewerId), FLogEntryType(logEntryType), FColor(clDefaultColor),
      FThreadId(platform::ThreadId()), FProcessId(platform::ProcessId()) {}

int64_t TVlLogEntry::Size() const {
    return kLogEntryFixedSize + Units(FSessionName) + Units(FTitle) + Units(FAppName) + Units(FHostName) +
           static_cast<int64_t>(DataSize());
}

TVlControlCommand::TVlControlCommand(TVlControlCommandType controlCommandType)
    : FControlCommandType(controlCommandType) {
    SetLevel(lvControl);
}

int64_t TVlControlCommand::Size() const {
    return kControlCommandFixedSize + static_cast<int64_t>(DataSize());
}

int64_t TVlWatch::Size() const {
    return kWatchFixedSize + Units(FName) + Units(FValue);
}

TVlProcessFlow::TVlProcessFlow(TVlProcessFlowType processFlowType)
    : FProcessFlowType(processFlowType), FThreadId(platform::ThreadId()), FProcessId(platform::ProcessId()) {}

int64_t TVlProcessFlow::Size() const {
    return kProcessFlowFixedSize + Units(FTitle) + Units(FHostName);
}

int64_t TVlLogHeader::Size() const {
    const auto fixedText =
        static_cast<int64_t>(kHostNameKey.size() + kAppNameKey.size() + 2 * kLineEnd.size());
    return fixedText + Units(FHostName) + Units(FAppName) + kLogHeaderFixedSize;
}

std::string TVlLogHeader::Content() const {
    std::string content;
    content.reserve(kHostNameKey.size() + FHostName.size() + kAppNameKey.size() + FAppName.size() +
                    2 * kLineEnd.size());
    content.append(kHostNameKey).append(FHostName).append(kLineEnd);
    content.append(kAppNameKey).append(FAppName).append(kLineEnd);
    return content;
}

} // namespace varlo
