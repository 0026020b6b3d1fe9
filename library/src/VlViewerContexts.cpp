/*
 * Builds the payloads that viewer contexts hand to a viewer. Binary contexts collect raw bytes.
 * Text contexts collect text in a builder and hand it out as a byte-order-marked memory stream.
 * The list, value-list, inspector and table contexts add line formats on top of text: line breaks
 * are flattened, key=value pairs and [group] lines are written, and table rows are quoted. Loading
 * from a stream always reads from position 0 and puts the caller's position back afterwards, even
 * when reading throws. Typed values are turned into text by overloads that use the calling
 * thread's format settings.
 */
#include "varlo/VlViewerContexts.h"

#include "varlo/VlDateTimeFormat.h"
#include "varlo/VlFormat.h"

namespace varlo {

namespace {

constexpr unsigned char kUtf8Bom[] = {0xEF, 0xBB, 0xBF};

void CheckStream(const TVlStream* stream) {
    if (!stream)
        throw EVarloError("AStream argument is not assigned");
}

// Restores a stream's position when the scope ends, also on an error.
class TPositionKeeper {
public:
    // The position is captured here, and the destructor restores it. Errors from that restore are
    // swallowed because a destructor that throws during unwinding would terminate the program.
    explicit TPositionKeeper(TVlStream& stream) : FStream(stream), FPosition(stream.Position()) {}
    ~TPositionKeeper() {
        try {
            FStream.SetPosition(FPosition);
        } catch (...) {
        }
    }
    TPositionKeeper(const TPositionKeeper&) = delete;
    TPositionKeeper& operator=(const TPositionKeeper&) = delete;

private:
    TVlStream& FStream;
    int64_t FPosition;
};

} // namespace

namespace detail {

std::string ViewerValueText(std::string_view value) {
    return std::string(value);
}
// Booleans become "True" or "False". Doubles and date-times are formatted with the calling
// thread's settings, so the same value can read differently on different threads.
std::string ViewerValueText(bool value) {
    return value ? "True" : "False";
}
std::string ViewerValueText(int64_t value) {
    return std::to_string(value);
}
std::string ViewerValueText(uint64_t value) {
    return std::to_string(value);
}
std::string ViewerValueText(double value) {
    return FloatToStr(value, VlThreadFormatSettings());
}
std::string ViewerValueText(TVlDateTimeValue value) {
    return FormatDateTime("ddddd tt", value.Value, VlThreadFormatSettings());
}

} // namespace detail

// --- binary -------------------------------------------------------------------------------

TVlBinaryContext::TVlBinaryContext(TVlViewerId viewerId) : TVlViewerContext(viewerId) {}

void TVlBinaryContext::AppendBytes(const void* address, int64_t size) {
    // A null address is refused even when size is 0. A zero size then writes nothing.
    if (!address)
        throw EVarloError("AAddress argument is not assigned");
    if (size < 0)
        throw EVarloError("ASize argument is negative");
    if (size > 0)
        FData.WriteBuffer(address, static_cast<size_t>(size));
}

void TVlBinaryContext::LoadFromFile(const std::string& fileName) {
    TVlFileStream stream(fileName, TVlFileStream::fmOpenRead);
    LoadFromStream(&stream);
}

void TVlBinaryContext::LoadFromStream(TVlStream* stream) {
    CheckStream(stream);
    // The old bytes are dropped before reading. If reading fails, the context is left empty rather
    // than holding its previous data.
    Clear();
    TPositionKeeper keep(*stream);
    stream->SetPosition(0);
    FData.CopyFrom(*stream, 0);
}

void TVlBinaryContext::Clear() {
    FData.Clear();
}

// --- text ---------------------------------------------------------------------------------

TVlTextContext::TVlTextContext(TVlViewerId viewerId) : TVlViewerContext(viewerId) {}

void TVlTextContext::AppendText(std::string_view text) {
    FBuilder.Append(text);
}

void TVlTextContext::AppendLine(std::string_view line) {
    // Line breaks inside the line are flattened first, so the appended CRLF is the only break that
    // the line produces.
    FBuilder.Append(EscapeLine(line));
    FBuilder.Append("\r\n");
}

void TVlTextContext::LoadFromText(std::string_view text) {
    Clear();
    AppendText(text);
}

void TVlTextContext::LoadFromFile(const std::string& fileName) {
    TVlFileStream stream(fileName, TVlFileStream::fmOpenRead);
    LoadFromStream(&stream);
}

void TVlTextContext::LoadFromStream(TVlStream* stream) {
    CheckStream(stream);
    TVlStringList lines;
    {
        // The scope ends before LoadFromText, so the stream's position is already restored by the
        // time the builder changes.
        TPositionKeeper keep(*stream);
        stream->SetPosition(0);
        lines.LoadFromStream(*stream);
    }
    LoadFromText(lines.Text());
}

void TVlTextContext::Clear() {
    FBuilder.Clear();
}

// The stream is rebuilt on every call: it is cleared, the BOM is written, then the text. An empty
// context therefore still yields the 3-byte mark, and the returned reference is reused by the next
// call.
TVlMemoryStream& TVlTextContext::ViewerData() {
    if (!FData)
        FData = std::make_unique<TVlMemoryStream>();
    FData->Clear();
    FData->WriteBuffer(kUtf8Bom, sizeof kUtf8Bom);
    const std::string& text = FBuilder.Text();
    if (!text.empty())
        FData->WriteBuffer(text.data(), text.size());
    return *FData;
}

// --- lists --------------------------------------------------------------------------------

std::string TVlListViewerContext::EscapeLine(std::string_view line) {
    // With an empty escape set, only line breaks are changed.
    return Escape(line, {});
}

std::string TVlListViewerContext::Escape(std::string_view text, std::string_view escapeSet) const {
    std::string result;
    result.reserve(text.size());
    bool inBreak = false;
    for (const char c : text) {
        // Each run of CR and LF becomes one space, so "a\r\n\r\nb" turns into "a b". A character
        // found in escapeSet gets a backslash in front of it.
        if (c == '\r' || c == '\n') {
            if (!inBreak)
                result += ' ';
            inBreak = true;
            continue;
        }
        inBreak = false;
        if (escapeSet.find(c) != std::string_view::npos)
            result += '\\';
        result += c;
    }
    return result;
}

void TVlValueListViewerContext::AppendKeyValueText(std::string_view key, std::string_view value) {
    // Key and value are escaped separately by EscapeItem before being joined with '='.
    std::string line = EscapeItem(key);
    line += '=';
    line += EscapeItem(value);
    line += "\r\n";
    AppendText(line);
}

void TVlInspectorViewerContext::StartGroup(std::string_view group) {
    std::string line = "[";
    line += EscapeItem(group);
    line += "]\r\n";
    AppendText(line);
}

void TVlTableViewerContext::AppendHeader(std::string_view header) {
    // The header goes through AppendLine, so breaks inside it are flattened, and an empty line
    // follows it.
    AppendLine(header);
    AppendText("\r\n");
}

void TVlTableViewerContext::AddRowEntryText(std::string_view entry) {
    std::string quoted;
    quoted.reserve(entry.size() + 4);
    // Every entry except the first gets a ", " separator. Entries a and b"c become "a", "b""c",
    // with line breaks inside an entry turned into spaces.
    if (!FLineStart)
        quoted += ", ";
    FLineStart = false;
    quoted += '"';
    for (const char c : entry) {
        if (c == '\r' || c == '\n')
            quoted += ' ';
        else if (c == '"')
            quoted += "\"\"";
        else
            quoted += c;
    }
    quoted += '"';
    AppendText(quoted);
}

void TVlTableViewerContext::EndRow() {
    AppendText("\r\n");
}

} // namespace varlo
