// Configuration files (extension vlk) of "key = value" lines, and the session settings
// they carry.
//
// Contract:
// - LoadFromFile reads the whole file (byte-order marks of UTF-8 and UTF-16 LE/BE;
//   without one UTF-8 when valid, else Windows-1252) and only then replaces the
//   content, so a file that can't be read leaves the previous content and raises
//   EVarloError with the system's message.
// - Lines end with CR LF, CR or LF and are trimmed; empty lines, lines starting with
//   ";" and lines without "=" are ignored. Key and value are split at the first "="
//   and trimmed separately. Keys compare ignoring ASCII case; a repeated key keeps the
//   place and spelling of its first occurrence and takes the last value.
// - Values are read typed as the lookup table reads option values: a value that is
//   absent, blank or malformed gives the caller's default; reading never raises.
// - Loading is linear in the number of lines. A configuration is used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "varlo/VlConnections.h"
#include "varlo/VlContainers.h"
#include "varlo/VlEnums.h"
#include "varlo/VlTypes.h"

namespace varlo {

class TVlConfiguration {
public:
    void LoadFromFile(const std::string& fileName);
    void Clear();
    // Adds one line of the file format (ignored when it holds no setting).
    void AddLine(std::string_view line);

    bool Contains(std::string_view key) const { return FItems.Contains(key); }
    // Number of distinct keys.
    size_t Count() const { return FKeys.Count(); }
    // The key at a place in the order of first appearance; EVarloError "Index out of
    // bounds" outside 0..Count()-1.
    const std::string& ReadKey(size_t index) const { return FKeys.Get(index); }

    std::string ReadString(std::string_view key, std::string_view defaultValue) const {
        return FItems.GetStringValue(key, defaultValue);
    }
    bool ReadBoolean(std::string_view key, bool defaultValue) const {
        return FItems.GetBooleanValue(key, defaultValue);
    }
    int32_t ReadInteger(std::string_view key, int32_t defaultValue) const {
        return FItems.GetIntegerValue(key, defaultValue);
    }
    TVlLevel ReadLevel(std::string_view key, TVlLevel defaultValue) const {
        return FItems.GetLevelValue(key, defaultValue);
    }
    TVlColor ReadColor(std::string_view key, TVlColor defaultValue) const {
        return FItems.GetColorValue(key, defaultValue);
    }

private:
    TVlLookupTable FItems;
    TVlStringList FKeys; // first spelling, in order of first appearance
};

// What a configuration sets for sessions added later.
class TVlSessionDefaults {
public:
    TVlLevel Level() const noexcept { return FLevel; }
    void SetLevel(TVlLevel value) noexcept { FLevel = value; }
    bool Active() const noexcept { return FActive; }
    void SetActive(bool value) noexcept { FActive = value; }
    TVlColor Color() const noexcept { return FColor; }
    void SetColor(TVlColor value) noexcept { FColor = value; }

private:
    TVlLevel FLevel = lvDebug;
    bool FActive = true;
    TVlColor FColor = clDefaultColor;
};

// The settings of one named session; a Has flag false means the configuration says
// nothing about that value, and applying the info leaves the session's own value.
class TVlSessionInfo {
public:
    TVlSessionInfo() = default;
    explicit TVlSessionInfo(std::string name) : FName(std::move(name)) {}

    const std::string& Name() const noexcept { return FName; }
    void SetName(std::string_view value) { FName = std::string(value); }

    TVlLevel Level() const noexcept { return FLevel; }
    void SetLevel(TVlLevel value) noexcept { FLevel = value; }
    bool HasLevel() const noexcept { return FHasLevel; }
    void SetHasLevel(bool value) noexcept { FHasLevel = value; }

    TVlColor Color() const noexcept { return FColor; }
    void SetColor(TVlColor value) noexcept { FColor = value; }
    bool HasColor() const noexcept { return FHasColor; }
    void SetHasColor(bool value) noexcept { FHasColor = value; }

    bool Active() const noexcept { return FActive; }
    void SetActive(bool value) noexcept { FActive = value; }
    bool HasActive() const noexcept { return FHasActive; }
    void SetHasActive(bool value) noexcept { FHasActive = value; }

private:
    TVlLevel FLevel = lvDebug;
    TVlColor FColor = clDefaultColor;
    bool FActive = true;
    std::string FName;
    bool FHasLevel = false;
    bool FHasColor = false;
    bool FHasActive = false;
};

} // namespace varlo
