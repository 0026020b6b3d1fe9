// Text, source, binary, stream, file and memory data of a session.
#include "varlo/VlSession.h"
#include "varlo/VlViewerContexts.h"

namespace varlo {

// Passes the context's viewer data by pointer, together with the session's current Color() and the
// context's own viewer id. Every Log method below uses this one send path and differs only in how
// it fills the context.
void TVlSessionCore::SendContextOf(TVlLevel level, std::string_view title, TVlViewerContext& context,
                                   TVlLogEntryType logEntryType) {
    SendLogEntryOf(level, title, &context.ViewerData(), Color(), context.ViewerId(), logEntryType);
}

void TVlSessionCore::LogCustomText(TVlLevel level, std::string_view title, std::string_view text,
                                   TVlLogEntryType logEntryType, TVlViewerId viewerId) {
    // The level is tested before any context is built, so a disabled level costs no text copying.
    if (!IsOn(level))
        return;
    // A std::exception from loading or sending is reported through InternalErrorOf under this
    // method's name and does not reach the caller.
    try {
        TVlTextContext context(viewerId);
        context.LoadFromText(text);
        SendContextOf(level, title, context, logEntryType);
    } catch (const std::exception& e) {
        InternalErrorOf("LogCustomText", e);
    }
}

void TVlSessionCore::LogCustomFile(TVlLevel level, std::string_view title, std::string_view fileName,
                                   TVlLogEntryType logEntryType, TVlViewerId viewerId) {
    if (!IsOn(level))
        return;
    try {
        TVlBinaryContext context(viewerId);
        // The view is copied into an owned std::string for LoadFromFile.
        context.LoadFromFile(std::string(fileName));
        SendContextOf(level, title, context, logEntryType);
    } catch (const std::exception& e) {
        InternalErrorOf("LogCustomFile", e);
    }
}

void TVlSessionCore::LogCustomStream(TVlLevel level, std::string_view title, TVlStream* stream,
                                     TVlLogEntryType logEntryType, TVlViewerId viewerId) {
    if (!IsOn(level))
        return;
    try {
        TVlBinaryContext context(viewerId);
        context.LoadFromStream(stream);
        SendContextOf(level, title, context, logEntryType);
    } catch (const std::exception& e) {
        InternalErrorOf("LogCustomStream", e);
    }
}

void TVlSessionCore::LogCustomContext(TVlLevel level, std::string_view title, TVlLogEntryType logEntryType,
                                      TVlViewerContext* context) {
    if (!IsOn(level))
        return;
    // A null context is reported as an internal error and nothing is sent. A non-null context is
    // only borrowed for the send and is not deleted here.
    if (!context) {
        LogInternalError("LogCustomContext: AContext argument is not assigned");
        return;
    }
    try {
        SendContextOf(level, title, *context, logEntryType);
    } catch (const std::exception& e) {
        InternalErrorOf("LogCustomContext", e);
    }
}

void TVlSessionCore::LogSource(TVlLevel level, std::string_view title, std::string_view source,
                               TVlSourceId id) {
    // The level is checked here as well as in LogCustomText, so SourceViewerId is only called for
    // enabled levels. The source id picks the viewer, and the entry type is always ltSource.
    if (IsOn(level))
        LogCustomText(level, title, source, ltSource, SourceViewerId(id));
}

void TVlSessionCore::LogSourceFile(TVlLevel level, std::string_view title, std::string_view fileName,
                                   TVlSourceId id) {
    if (IsOn(level))
        LogCustomFile(level, title, fileName, ltSource, SourceViewerId(id));
}

void TVlSessionCore::LogSourceStream(TVlLevel level, std::string_view title, TVlStream* stream,
                                     TVlSourceId id) {
    if (IsOn(level))
        LogCustomStream(level, title, stream, ltSource, SourceViewerId(id));
}

void TVlSessionCore::LogMemory(TVlLevel level, std::string_view title, const void* address, int64_t size) {
    if (!IsOn(level))
        return;
    try {
        TVlBinaryViewerContext context;
        // The size bytes starting at address go into a binary viewer context and are sent as
        // ltBinary. No viewer id is passed in, unlike the custom methods above.
        context.AppendBytes(address, size);
        SendContextOf(level, title, context, ltBinary);
    } catch (const std::exception& e) {
        InternalErrorOf("LogMemory", e);
    }
}

} // namespace varlo
