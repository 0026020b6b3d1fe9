/*
 * Implements the core of a logging session. Each public Log call checks IsOn for its level, builds
 * a log entry, process flow, watch or control command packet, and hands it to the parent
 * TVarloCore to send. Log entries go through SendLogEntryOf, which first lets the parent send the
 * title directly and only otherwise fills a pooled entry in SendEntry. The session name is
 * published through an atomic pointer, so senders on any thread read it without locking, while
 * FNames keeps each name that was set alive. Most send paths turn a std::exception into an
 * internal-error entry instead of passing it to the caller.
 */
#include "varlo/VlSession.h"

#include "varlo/VlPackets.h"
#include "varlo/VlUtils.h"

namespace varlo {

TVlSessionCore::TVlSessionCore(TVarloCore* parent, std::string_view sessionName) : FParent(parent) {
    if (!parent)
        throw EVarloError("AParent argument is not assigned");
    // FNames owns the name, and the release store pairs with the acquire loads in Name and in the
    // send paths.
    FNames.push_back(std::make_unique<const TVlCountedName>(sessionName));
    FName.store(FNames.back().get(), std::memory_order_release);
}

TVlSessionCore::~TVlSessionCore() = default;

std::string TVlSessionCore::Name() const {
    return FName.load(std::memory_order_acquire)->Text;
}

void TVlSessionCore::SetName(std::string_view value) {
    std::lock_guard lock(FCriticalSection);
    auto name = std::make_unique<const TVlCountedName>(value);
    // Reserving first means the push_back after the store cannot fail for lack of room; if it did,
    // name would be freed at scope end while FName still pointed to it.
    FNames.reserve(FNames.size() + 1);
    // Only a session registered with the parent is renamed there, given the new and the old text.
    // This runs before publishing, so if Update throws, the old name stays current.
    if (FIsStored)
        FParent->Sessions().Update(this, value, FName.load(std::memory_order_relaxed)->Text);
    // Log calls on other threads may still copy the old name: it stays until the end.
    FName.store(name.get(), std::memory_order_release);
    FNames.push_back(std::move(name));
}

void TVlSessionCore::LogSeparator(TVlLevel level) {
    if (IsOn(level))
        SendChecked("LogSeparator", level, {}, nullptr, Color(), viNone, ltSeparator);
}

void TVlSessionCore::ResetCallstack(TVlLevel level) {
    if (IsOn(level))
        SendChecked("ResetCallstack", level, {}, nullptr, Color(), viNone, ltResetCallstack);
}

void TVlSessionCore::LogColored(TVlLevel level, TVlColor color, std::string_view title) {
    if (IsOn(level))
        SendChecked("LogColored", level, title, nullptr, color, viTitle, ltMessage);
}

void TVlSessionCore::SendCustomLogEntry(TVlLevel level, std::string_view title, TVlLogEntryType logEntryType,
                                        TVlViewerId viewerId, TVlStream* data) {
    if (!IsOn(level))
        return;
    try {
        // The caller's stream position is saved so the stream is left where it was, both after a
        // successful send and before an exception leaves the inner block.
        int64_t position = 0;
        if (data)
            position = data->Position();
        try {
            SendLogEntryOf(level, title, data, Color(), viewerId, logEntryType);
        } catch (...) {
            if (data)
                data->SetPosition(position);
            throw;
        }
        if (data)
            data->SetPosition(position);
    } catch (const std::exception& e) {
        // Send failures are reported as internal errors under the name LogCustomStream rather than
        // thrown to the caller.
        InternalErrorOf("LogCustomStream", e);
    }
}

void TVlSessionCore::LogInternalError(std::string_view text) noexcept {
    if (!IsOn(lvError))
        return;
    try {
        SendLogEntryOf(lvError, text, nullptr, Color(), viTitle, ltInternalError);
    } catch (...) {
        // The report of a failure failed too; nothing is left to tell.
    }
}

void TVlSessionCore::InternalErrorOf(std::string_view methodName, const std::exception& error) noexcept {
    try {
        // Builds, for example, "LogColored: bad allocation" from the method name and the exception
        // text.
        std::string text(methodName);
        text += ": ";
        text += error.what();
        LogInternalError(text);
    } catch (...) {
    }
}

void TVlSessionCore::SendChecked(std::string_view methodName, TVlLevel level, std::string_view title,
                                 TVlStream* data, TVlColor color, TVlViewerId viewerId,
                                 TVlLogEntryType type) noexcept {
    // Lets the simple Log methods stay noexcept: a std::exception goes to InternalErrorOf, and
    // anything else is dropped.
    try {
        SendLogEntryOf(level, title, data, color, viewerId, type);
    } catch (const std::exception& e) {
        InternalErrorOf(methodName, e);
    } catch (...) {
    }
}

namespace {
// What an entry's colour is sent as.
TVlColor SentColor(TVlColor color) {
    // The default colour is sent unchanged; any other colour is converted to RGB with its top byte
    // cleared, so 0xFF123456 goes out as 0x00123456.
    return color == clDefaultColor ? color : (ColorToRgb(color) & 0x00FFFFFFu);
}
} // namespace

void TVlSessionCore::SendLogEntryOf(TVlLevel level, std::string_view title, TVlStream* data, TVlColor color,
                                    TVlViewerId viewerId, TVlLogEntryType logEntryType) {
    // Without attached data, the parent may send the title directly; when it returns true, no
    // pooled entry is built.
    if (!data && FParent->SendTitleImage(level, logEntryType, viewerId, SentColor(color),
                                         *FName.load(std::memory_order_acquire), title, nullptr, 0))
        return;
    auto entry = TVlLogEntry::FromPool(logEntryType, viewerId);
    entry->SetTitle(title);
    SendEntry(*entry, level, data, color);
}

void TVlSessionCore::SendEntry(TVlLogEntry& entry, TVlLevel level, TVlStream* data, TVlColor color) {
    entry.SetTimestamp(FParent->Now());
    entry.SetLevel(level);
    entry.SetColor(SentColor(color));
    // The name is read at send time, so an entry sent during SetName carries either the old or the
    // new name, and both are still alive in FNames.
    entry.SetSessionName(*FName.load(std::memory_order_acquire));
    if (data)
        entry.SetData(data);
    FParent->SendLogEntry(entry);
}

void TVlSessionCore::SendFormattedArgs(std::string_view methodName, TVlLevel level, TVlColor color,
                                       TVlLogEntryType type, std::string_view fmt, const TVlFormatArg* args,
                                       size_t count) noexcept {
    try {
        // Same fast path as SendLogEntryOf, but the parent gets the format and arguments
        // unformatted; only on fallback is the text formatted straight into the pooled entry's
        // title.
        if (FParent->SendTitleImage(level, type, viTitle, SentColor(color),
                                    *FName.load(std::memory_order_acquire), fmt, args, count))
            return;
        auto entry = TVlLogEntry::FromPool(type, viTitle);
        VlFormatArgsTo(entry->EditTitle(), nullptr, fmt, args, count);
        SendEntry(*entry, level, nullptr, color);
    } catch (const std::exception& e) {
        InternalErrorOf(methodName, e);
    } catch (...) {
    }
}

void TVlSessionCore::SendProcessFlowOf(TVlLevel level, std::string_view title,
                                       TVlProcessFlowType processFlowType) {
    // Process flow and watch packets get a timestamp and level but no session name, unlike log
    // entries.
    auto flow = MakePacket<TVlProcessFlow>(processFlowType);
    flow->SetTimestamp(FParent->Now());
    flow->SetLevel(level);
    flow->SetTitle(title);
    FParent->SendProcessFlow(*flow);
}

void TVlSessionCore::SendWatchOf(TVlLevel level, std::string_view name, TVlWatchType watchType,
                                 std::string_view value) {
    auto watch = MakePacket<TVlWatch>();
    watch->SetWatchType(watchType);
    watch->SetTimestamp(FParent->Now());
    watch->SetLevel(level);
    watch->SetName(name);
    watch->SetValue(value);
    FParent->SendWatch(*watch);
}

void TVlSessionCore::SendControlCommandOf(TVlControlCommandType controlCommandType, TVlStream* data) {
    auto command = MakePacket<TVlControlCommand>(controlCommandType);
    // Control commands always go out at lvControl with no timestamp, whatever level the caller
    // checked.
    command->SetLevel(lvControl);
    if (data)
        command->SetData(data);
    FParent->SendControlCommand(*command);
}

} // namespace varlo
