/*
 * Loads key=value lines from a file into FItems and keeps each key once in FKeys, in first-seen
 * order. Blank lines, ';' comments and lines without '=' are skipped, and both key and value are
 * trimmed.
 */
#include "varlo/VlConfiguration.h"

namespace varlo {

void TVlConfiguration::LoadFromFile(const std::string& fileName) {
    TVlStringList lines;
    lines.LoadFromFile(fileName);
    Clear();
    for (const std::string& line : lines.Items()) {
        AddLine(line);
    }
}

void TVlConfiguration::Clear() {
    FItems.Clear();
    FKeys.Clear();
}

void TVlConfiguration::AddLine(std::string_view line) {
    line = VlTrim(line);
    if (line.empty() || line.front() == ';') {
        return;
    }
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return;
    }
    const std::string_view key = VlTrim(line.substr(0, equals));
    const std::string_view value = VlTrim(line.substr(equals + 1));
    // A key that Add accepts is listed in FKeys. Otherwise the later value goes through Put.
    if (FItems.Add(key, value)) {
        FKeys.Add(key);
    } else {
        FItems.Put(key, value);
    }
}

} // namespace varlo
