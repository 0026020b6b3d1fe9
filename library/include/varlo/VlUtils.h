// Small helpers of the library: locale formatting, system names, file-name parts,
// string helpers, file helpers, UTC time and colour resolution.
//
// File names: on Linux only "/" separates folders; ":" and "\" are ordinary
// characters of a name. The Windows choice between wide and ANSI system calls for
// opening files has no meaning here and doesn't exist; names are UTF-8 throughout.
// Positions are byte offsets into UTF-8 text; std::string::npos means "not found".
#pragma once

#include <string>
#include <string_view>

#include "varlo/VlContainers.h"
#include "varlo/VlFormat.h"
#include "varlo/VlTypes.h"

namespace varlo {

// Formats with the calling thread's locale settings.
template <typename... Args> std::string VlThreadSafeFormat(std::string_view format, const Args&... args) {
    std::string text;
    VlFormatTo(text, nullptr, format, args...);
    return text;
}

// The whole host name; empty when it can't be read.
std::string VlComputerName();
std::string VlUserName();
std::string VlCurrentDirectory();

// "dir/name.tar.gz": ".gz" (dot included; empty when the name has no dot).
std::string ExtractFileExt(std::string_view fileName);
// "dir/name.tar.gz": "name.tar".
std::string ExtractFileNameWithoutExt(std::string_view fileName);
// "dir/name.tar.gz": "name.tar.gz".
std::string ExtractFileName(std::string_view fileName);
// "dir/name.tar.gz": "dir/" (up to and including the last "/"; empty without one).
std::string ExtractFilePath(std::string_view fileName);

// Byte offset of the last occurrence of sub in text; npos when absent or sub is empty.
size_t LastPos(std::string_view sub, std::string_view text);
// Replaces every occurrence of oldPattern (case-sensitive), left to right, without
// rescanning what was put in. An empty pattern changes nothing.
std::string ReplaceAll(std::string_view text, std::string_view oldPattern, std::string_view newPattern);

// The current UTC date-time (days since 1899-12-30).
TVlDateTime VlNowUtc();

// True when the file was removed.
bool DeleteFile(const std::string& fileName);
// True for an existing file that is not a folder.
bool FileExists(const std::string& fileName);
// Adds every file (not folder) matching mask, as the mask's folder (with "/"
// appended when it lacks one; nothing when the mask has none) and the file name, in
// glob(3)'s order. Wildcards (* ? [...]) count in the last part of the mask only.
void FindFiles(const std::string& mask, TVlStringList& files);
// Splits text at separator into list (added to it); the text after the last
// separator is added too, so "a," gives "a" and ""; an empty text adds nothing.
void Split(std::string_view text, char separator, TVlStringList& list);

// A colour with the high bit set is a system colour; its low byte indexes a fixed
// light palette of our own (window background white, window text black, ...; unknown
// indices give black). Other colours are returned unchanged.
TVlColor ColorToRgb(TVlColor color);

} // namespace varlo
