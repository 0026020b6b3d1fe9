/*
 * Provides path-string helpers, string search and replace, splitting, host and user queries, the
 * current UTC time, file existence and deletion, wildcard file search, and colour resolution on a
 * POSIX system. The path helpers share two private finders: one locates the name after the last
 * '/', the other locates the extension's dot within that name. File search escapes the folder part
 * so that glob(3) reads it literally while the name keeps its wildcards. Colours with the top bit
 * set are looked up in a fixed palette by their low byte.
 */
#include "varlo/VlUtils.h"

#include <cmath>
#include <ctime>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/System.h"
#include "varlo/VlDateTimeFormat.h"

namespace varlo {

std::string VlComputerName() {
    return platform::HostName();
}
std::string VlUserName() {
    return platform::UserName();
}
std::string VlCurrentDirectory() {
    return platform::CurrentDirectory();
}

namespace {

// Returns the index just after the last '/', or 0 when there is none. "/x/a.txt" gives 3.
size_t NameStart(std::string_view fileName) {
    const size_t slash = fileName.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// Position of the extension's dot, or npos.
size_t ExtensionDot(std::string_view fileName) {
    // A dot before the name start belongs to a folder, so "a.b/c" has no extension. A leading dot
    // counts, so ".cfg" is entirely extension.
    const size_t dot = fileName.rfind('.');
    return dot == std::string_view::npos || dot < NameStart(fileName) ? std::string_view::npos : dot;
}

// Makes glob(3) take text literally.
std::string EscapeGlob(std::string_view text, bool wildcardsToo) {
    std::string out;
    for (const char c : text) {
        if (c == '\\' || (wildcardsToo && (c == '*' || c == '?' || c == '['))) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// The system colours by index: a light palette of our own.
constexpr TVlColor SystemColors[] = {
    0x00C8C8C8, 0x00000000, 0x00D1B499, 0x00DBCDBF, 0x00F0F0F0, 0x00FFFFFF, 0x00646464, 0x00000000,
    0x00000000, 0x00000000, 0x00B4B4B4, 0x00FCF7F4, 0x00ABABAB, 0x00D77800, 0x00FFFFFF, 0x00F0F0F0,
    0x00A0A0A0, 0x006D6D6D, 0x00000000, 0x00000000, 0x00FFFFFF, 0x00696969, 0x00E3E3E3, 0x00000000,
    0x00E1FFFF, 0x00000000, 0x00CC6600, 0x00EAD1B9, 0x00F2E4D7, 0x00FF9933, 0x00F0F0F0,
};

} // namespace

std::string ExtractFileExt(std::string_view fileName) {
    const size_t dot = ExtensionDot(fileName);
    return dot == std::string_view::npos ? std::string() : std::string(fileName.substr(dot));
}

// "/x/a.txt" gives start 3 and dot 4, hence "a". With no dot, the whole name after the slash is
// returned.
std::string ExtractFileNameWithoutExt(std::string_view fileName) {
    const size_t start = NameStart(fileName);
    const size_t dot = ExtensionDot(fileName);
    return std::string(
        fileName.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
}

std::string ExtractFileName(std::string_view fileName) {
    return std::string(fileName.substr(NameStart(fileName)));
}

std::string ExtractFilePath(std::string_view fileName) {
    return std::string(fileName.substr(0, NameStart(fileName)));
}

size_t LastPos(std::string_view sub, std::string_view text) {
    // rfind would report text.size() for an empty needle; here an empty needle means not found.
    if (sub.empty()) {
        return std::string_view::npos;
    }
    return text.rfind(sub);
}

std::string ReplaceAll(std::string_view text, std::string_view oldPattern, std::string_view newPattern) {
    // An empty pattern would match at every position without advancing, so the text is returned as
    // is.
    if (oldPattern.empty()) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(oldPattern, from);
        if (at == std::string_view::npos) {
            break;
        }
        out.append(text.substr(from, at - from));
        out.append(newPattern);
        from = at + oldPattern.size();
    }
    out.append(text.substr(from));
    return out;
}

TVlDateTime VlNowUtc() {
    // Straight from the system's UTC seconds: the same value as local time minus the
    // offset, without a race when the offset changes between the two readings.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return UnixToDateTime(static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9);
}

bool DeleteFile(const std::string& fileName) {
    return unlink(fileName.c_str()) == 0;
}

bool FileExists(const std::string& fileName) {
    struct stat info {};
    // Directories, and paths that stat cannot reach, both count as absent.
    return stat(fileName.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

void FindFiles(const std::string& mask, TVlStringList& files) {
    const std::string folder = ExtractFilePath(mask); // ends in "/" unless empty
    const std::string name = ExtractFileName(mask);
    if (name.empty()) {
        return;
    }
    const std::string pattern = EscapeGlob(folder, true) + EscapeGlob(name, false);
    glob_t found{};
    // Any non-zero result, including no match, adds nothing. globfree still runs afterwards on the
    // zero-initialised structure.
    if (glob(pattern.c_str(), GLOB_MARK, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) {
            const std::string_view path(found.gl_pathv[i]);
            if (path.empty() || path.back() == '/') {
                continue; // a folder (GLOB_MARK)
            }
            // The result joins the mask's own folder spelling with the bare name that glob found,
            // so relative masks yield relative paths.
            files.Add(folder + ExtractFileName(path));
        }
    }
    globfree(&found);
}

void Split(std::string_view text, char separator, TVlStringList& list) {
    // Empty text gives no items, but "a," gives "a" and "", and "," gives two empty items.
    if (text.empty()) {
        return;
    }
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            list.Add(text.substr(start));
            return;
        }
        list.Add(text.substr(start, at - start));
        start = at + 1;
    }
}

TVlColor ColorToRgb(TVlColor color) {
    // With the top bit clear, the value is already a colour and passes through unchanged.
    if ((color & 0x80000000u) == 0) {
        return color;
    }
    // The low byte indexes the palette. An index beyond its entries resolves to 0.
    const size_t index = color & 0xFFu;
    return index < std::size(SystemColors) ? SystemColors[index] : 0;
}

} // namespace varlo
