// Viewer contexts: builders of the structured payloads that the console's viewers
// decode (raw bytes, text, lists, key/value lists, an inspector with groups, tables).
// A session sends ViewerData() as the data of a log entry with the context's ViewerId.
//
// Payloads:
// - binary contexts: the bytes as appended;
// - text contexts: the UTF-8 byte-order mark, then the UTF-8 text built so far. Lines
//   end in CR LF. In lists and everything derived from them a run of CR/LF inside a
//   line or item becomes one blank, and the characters of a context's escape set get
//   a "\" in front ("\" and "=" in value lists; also "[" and "]" in inspectors).
// - value lists: key=value lines; inspectors add "[group]" lines; tables: the header
//   line, an empty line, then one line of quoted, comma-separated entries per row.
//
// Values that are not strings are converted first: integers in decimal, booleans as
// "True"/"False", floats and date-times (TVlDateTimeValue; short date and long time)
// with the format settings of the calling thread's locale.
//
// Errors are EVarloError ("AAddress argument is not assigned", "ASize argument is
// negative", "AStream argument is not assigned", or the file's open error).
// Not thread-safe: a context is built by one thread.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "varlo/VlContainers.h"
#include "varlo/VlEnums.h"
#include "varlo/VlStreams.h"
#include "varlo/VlTypes.h"

namespace varlo {

// Marks a double as a date-time for AppendKeyValue and AddRowEntry.
struct TVlDateTimeValue {
    TVlDateTime Value = 0;
};

namespace detail {
std::string ViewerValueText(std::string_view value);
std::string ViewerValueText(bool value);
std::string ViewerValueText(int64_t value);
std::string ViewerValueText(uint64_t value);
std::string ViewerValueText(double value);
std::string ViewerValueText(TVlDateTimeValue value);

template <typename T> std::string ViewerValueOf(const T& value) {
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, bool>)
        return ViewerValueText(static_cast<bool>(value));
    else if constexpr (std::is_same_v<D, TVlDateTimeValue>)
        return ViewerValueText(value);
    else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>)
        return ViewerValueText(static_cast<int64_t>(value));
    else if constexpr (std::is_integral_v<D>)
        return ViewerValueText(static_cast<uint64_t>(value));
    else if constexpr (std::is_floating_point_v<D>)
        return ViewerValueText(static_cast<double>(value));
    else if constexpr (std::is_convertible_v<const T&, std::string_view>)
        return ViewerValueText(std::string_view(value));
    else
        static_assert(std::is_same_v<D, bool>, "unsupported viewer value type");
}
} // namespace detail

class TVlViewerContext {
public:
    explicit TVlViewerContext(TVlViewerId viewerId) noexcept : FViewerId(viewerId) {}
    virtual ~TVlViewerContext() = default;
    TVlViewerContext(const TVlViewerContext&) = delete;
    TVlViewerContext& operator=(const TVlViewerContext&) = delete;

    // The payload; owned by the context and valid until its next change.
    virtual TVlMemoryStream& ViewerData() = 0;
    TVlViewerId ViewerId() const noexcept { return FViewerId; }

private:
    TVlViewerId FViewerId;
};

class TVlBinaryContext : public TVlViewerContext {
public:
    explicit TVlBinaryContext(TVlViewerId viewerId);

    void AppendBytes(const void* address, int64_t size);
    // Opens the file read-only.
    void LoadFromFile(const std::string& fileName);
    // Copies the whole stream from its start; its position is restored.
    void LoadFromStream(TVlStream* stream);
    void Clear();
    TVlMemoryStream& ViewerData() override { return FData; }

private:
    TVlMemoryStream FData;
};

class TVlBinaryViewerContext : public TVlBinaryContext {
public:
    TVlBinaryViewerContext() : TVlBinaryContext(viBinary) {}
};

class TVlTextContext : public TVlViewerContext {
public:
    explicit TVlTextContext(TVlViewerId viewerId);

    void AppendText(std::string_view text);
    void AppendLine(std::string_view line);
    void LoadFromText(std::string_view text);
    // Reads text (byte-order mark detection, lines joined by CR LF) read-only.
    void LoadFromFile(const std::string& fileName);
    // The same from a stream, read from its start; its position is restored.
    void LoadFromStream(TVlStream* stream);
    void Clear();
    // Rebuilt from the current text at every call.
    TVlMemoryStream& ViewerData() override;
    const std::string& Text() const noexcept { return FBuilder.Text(); }

protected:
    virtual std::string EscapeLine(std::string_view line) { return std::string(line); }

private:
    TVlStringBuilder FBuilder{256};
    std::unique_ptr<TVlMemoryStream> FData;
};

class TVlListViewerContext : public TVlTextContext {
public:
    TVlListViewerContext() : TVlListViewerContext(viList) {}

protected:
    explicit TVlListViewerContext(TVlViewerId viewerId) : TVlTextContext(viewerId) {}
    // Runs of CR/LF become one blank.
    std::string EscapeLine(std::string_view line) override;
    // EscapeLine, then a "\" before every character of escapeSet.
    std::string Escape(std::string_view text, std::string_view escapeSet) const;
};

class TVlValueListViewerContext : public TVlListViewerContext {
public:
    TVlValueListViewerContext() : TVlValueListViewerContext(viValueList) {}

    // The value as a string, an integer, a float, a TVlDateTimeValue or a boolean.
    template <typename T> void AppendKeyValue(std::string_view key, const T& value) {
        AppendKeyValueText(key, detail::ViewerValueOf(value));
    }

protected:
    explicit TVlValueListViewerContext(TVlViewerId viewerId) : TVlListViewerContext(viewerId) {}
    virtual std::string EscapeItem(std::string_view item) { return Escape(item, "\\="); }

private:
    void AppendKeyValueText(std::string_view key, std::string_view value);
};

class TVlInspectorViewerContext : public TVlValueListViewerContext {
public:
    TVlInspectorViewerContext() : TVlValueListViewerContext(viInspector) {}

    // The key/value lines that follow belong to this group.
    void StartGroup(std::string_view group);

protected:
    std::string EscapeItem(std::string_view item) override { return Escape(item, "\\=[]"); }
};

class TVlTableViewerContext : public TVlListViewerContext {
public:
    TVlTableViewerContext() : TVlListViewerContext(viTable) {}

    void AppendHeader(std::string_view header);
    void BeginRow() noexcept { FLineStart = true; }
    // The entry as a string, an integer, a float, a TVlDateTimeValue or a boolean.
    template <typename T> void AddRowEntry(const T& entry) { AddRowEntryText(detail::ViewerValueOf(entry)); }
    void EndRow();

private:
    void AddRowEntryText(std::string_view entry);

    bool FLineStart = true;
};

} // namespace varlo
