/*
 * Loads a configuration file into three parts. FItems holds the raw key and value lines,
 * FConnections holds one stub for each protocol named in the "connections" value, and FSessions
 * holds one entry for each name found in "session.<name>.<property>" keys. LoadFromFile first
 * checks that the text reads as a configuration, then fills FItems, parses the connections and
 * reads the sessions, in that order, because the two later steps read from FItems.
 * TVlSessionInfoList turns the sessions back into lines. The colour helpers convert between the
 * library's colour value and RGB text of six hex digits.
 */
#include "builder/ConfigParser.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "builder/Utf8.h"
#include "varlo/VlConnections.h"
#include "varlo/VlContainers.h"
#include "varlo/VlUnicode.h"

namespace builder {

using varlo::EVarloError;
using varlo::TVlConnectionsParser;

namespace {

// Text lines as the library reads a configuration: a control character other than a tab
// means binary data, and lines that are neither blank, comments nor settings with not a
// single setting among them mean a text of another kind.
bool IsConfigurationText(const varlo::TVlStringList& lines) {
    // setting records that some line holds "="; other records that a non-blank line that isn't a
    // comment holds none.
    bool setting = false;
    bool other = false;
    for (const std::string& line : lines.Items()) {
        for (const char c : line) {
            // Bytes of UTF-8 below 0x80 are those characters themselves.
            if (IsConfigurationControlChar(static_cast<unsigned char>(c))) {
                return false;
            }
        }
        const std::string_view text = varlo::VlTrim(line);
        if (text.empty() || text.front() == ';') {
            continue;
        }
        (text.find('=') == std::string_view::npos ? other : setting) = true;
    }
    // A file of only blank and comment lines passes as an empty configuration. One "a=b" line
    // passes however many other lines there are. Lines that all lack "=" fail.
    return setting || !other;
}

// Red and blue change places; the platform keeps red in the lowest byte.
uint32_t SwapRedBlue(uint32_t color) {
    // Example: 0x112233 becomes 0x332211. Green stays in place, and any bits above the low 24 are
    // dropped.
    return ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}

} // namespace

bool HoldsConfigurationControlChar(const QString& text) {
    // Each UTF-16 unit is checked by its own value.
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return IsConfigurationControlChar(c.unicode()); });
}

QString ColorToRgbText(varlo::TVlColor color) {
    char text[16];
    // SwapRedBlue leaves at most 24 bits, so "%.6x" always gives exactly six lowercase digits. A
    // colour of 0xFF, red in the platform's byte order, prints as "ff0000".
    std::snprintf(text, sizeof text, "%.6x", SwapRedBlue(color));
    return QString::fromLatin1(text);
}

varlo::TVlColor RgbTextToColor(const QString& rgb) {
    // Text that toUInt can't read gives 0. The mask keeps 24 bits before the swap back, so
    // "ff0000" yields 0xFF.
    return SwapRedBlue(rgb.toUInt(nullptr, 16) & 0xFFFFFFu);
}

// ---------------------------------------------------------------------------------
// TVlSessionInfoList

size_t TVlSessionInfoList::Add(std::unique_ptr<TVlSessionInfo> info) {
    // A new entry goes last, so its index is the count before the add.
    FItems.push_back(std::move(info));
    return FItems.size() - 1;
}

void TVlSessionInfoList::Remove(const TVlSessionInfo* info) {
    // Entries are matched by pointer, and an unknown pointer changes nothing. Erasing the
    // unique_ptr destroys the info.
    for (auto it = FItems.begin(); it != FItems.end(); ++it) {
        if (it->get() == info) {
            FItems.erase(it);
            return;
        }
    }
}

void TVlSessionInfoList::Delete(size_t index) {
    // An index outside the list is ignored here, whereas Get throws for one.
    if (index < FItems.size()) {
        FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

TVlSessionInfo& TVlSessionInfoList::Get(size_t index) const {
    if (index >= FItems.size()) {
        throw EVarloError("Index out of bounds");
    }
    return *FItems[index];
}

bool TVlSessionInfoList::Contains(std::string_view name) const {
    for (const auto& info : FItems) {
        // Names are compared with ASCII case ignored, the same rule that ReadSessions uses when it
        // removes duplicates.
        if (varlo::SameTextAscii(info->Name(), name)) {
            return true;
        }
    }
    return false;
}

QString TVlSessionInfoList::ToString() const {
    varlo::TVlStringList lines;
    for (const auto& info : FItems) {
        // The name goes through ToUtf8Line so that it stays on one line. Only properties marked as
        // given produce lines, for example "Session.Main.Active = False", so a session with none
        // of them writes nothing.
        const std::string prefix = "Session." + ToUtf8Line(FromUtf8(info->Name()));
        if (info->HasActive()) {
            lines.Add(prefix + (info->Active() ? ".Active = True" : ".Active = False"));
        }
        if (info->HasColor()) {
            lines.Add(prefix + ".Color = 0x" + ToUtf8(ColorToRgbText(info->Color())));
        }
        if (info->HasLevel()) {
            lines.Add(prefix + ".Level = " + std::string(varlo::LevelName(info->Level())));
        }
    }
    return FromUtf8(lines.Text());
}

// ---------------------------------------------------------------------------------
// TVlConfigParser

void TVlConfigParser::Clear() {
    // Only the two lists are emptied; FItems keeps the lines of the last load until the next load
    // replaces them.
    FConnections.Clear();
    FSessions.Clear();
}

void TVlConfigParser::LoadFromFile(const QString& fileName) {
    // FSessions is not emptied here, and ReadSessions skips any name already in it.
    FConnections.Clear();
    // Read as the library's configuration reads a file, but refused before anything is taken
    // from it when it isn't one: Save would otherwise overwrite it with an empty configuration.
    varlo::TVlStringList lines;
    lines.LoadFromFile(ToUtf8(fileName));
    if (!IsConfigurationText(lines)) {
        throw EVarloError("The file \"" + ToUtf8(fileName) + "\" is not a configuration file.");
    }
    // FItems is replaced only after the check has passed, so a refused file leaves the previous
    // lines in place.
    FItems.Clear();
    for (const std::string& line : lines.Items()) {
        FItems.AddLine(line);
    }
    // A missing "connections" key gives an empty text, which is parsed as no connections.
    ParseConnections(FItems.ReadString("connections", ""));
    ReadSessions();
}

void TVlConfigParser::ParseConnections(const std::string& connections) {
    try {
        TVlConnectionsParser parser;
        parser.Parse(connections, [this](TVlConnectionsParser&, const std::string& protocol,
                                         const std::string& options) { ProtocolFound(protocol, options); });
    } catch (...) {
        // On any failure, the stubs added so far are removed so no partial list remains, and the
        // error still reaches the caller.
        FConnections.Clear();
        throw;
    }
}

std::unique_ptr<TVlProtocolStub> TVlConfigParser::CreateStub(const std::string& name) {
    // The name is lower-cased before the comparison, so "TCP" and "tcp" find the same entry. A
    // registered Name matches only if it is lower-case itself.
    const std::string lower = varlo::AsciiLower(name);
    for (const TVlRegisteredProtocol& registered : RegisteredProtocols) {
        if (registered.Name == lower) {
            return registered.ProtocolClass();
        }
    }
    throw EVarloError("Protocol \"" + name + "\" unknown");
}

void TVlConfigParser::ProtocolFound(const std::string& protocol, const std::string& options) {
    // CreateStub throws for an unknown protocol, so nothing is added and ParseConnections clears
    // the list.
    std::unique_ptr<TVlProtocolStub> stub = CreateStub(protocol);
    stub->SetOptions(FromUtf8(options));
    FConnections.Add(std::move(stub));
}

void TVlConfigParser::ReadSessions() {
    static constexpr std::string_view kPrefix = "session.";
    // Names seen so far, ASCII lower-cased: a scan of the list per key would make
    // files with thousands of sessions quadratic.
    std::unordered_set<std::string> seen;
    // The seen set starts with the names already listed, so those sessions are not added a second
    // time.
    for (size_t i = 0; i < FSessions.Count(); ++i) {
        seen.insert(varlo::AsciiLower(FSessions.Get(i).Name()));
    }
    for (size_t i = 0; i < FItems.Count(); ++i) {
        const std::string_view key = FItems.ReadKey(i);
        // A key counts only if it starts with "session." in any ASCII case.
        if (key.size() < kPrefix.size() || !varlo::SameTextAscii(key.substr(0, kPrefix.size()), kPrefix)) {
            continue;
        }
        const std::string_view rest = key.substr(kPrefix.size());
        // The last dot separates the name from the property, so "session.a.b.level" gives the name
        // "a.b". "session.x" has no second dot and is skipped.
        const size_t dot = rest.rfind('.');
        if (dot == std::string_view::npos) {
            continue;
        }
        const std::string_view name = rest.substr(0, dot);
        // insert reports whether the name is new, so each name is read once and its first spelling
        // in the file is kept.
        if (seen.insert(varlo::AsciiLower(name)).second) {
            FSessions.Add(ReadSessionInfo(name));
        }
    }
}

std::unique_ptr<TVlSessionInfo> TVlConfigParser::ReadSessionInfo(std::string_view name) const {
    auto info = std::make_unique<TVlSessionInfo>(std::string(name));
    const std::string prefix = "session." + std::string(name);
    // A property counts as given whenever its key exists; its value is then read with the default
    // shown.
    info->SetHasActive(FItems.Contains(prefix + ".active"));
    if (info->HasActive()) {
        info->SetActive(FItems.ReadBoolean(prefix + ".active", true));
    }
    info->SetHasLevel(FItems.Contains(prefix + ".level"));
    if (info->HasLevel()) {
        info->SetLevel(FItems.ReadLevel(prefix + ".level", varlo::lvDebug));
    }
    if (FItems.Contains(prefix + ".color")) {
        // A colour the reader refuses counts as not given.
        const varlo::TVlColor color = FItems.ReadColor(prefix + ".color", varlo::clDefaultColor);
        info->SetHasColor(color != varlo::clDefaultColor);
        if (info->HasColor()) {
            info->SetColor(color);
        }
    }
    return info;
}

} // namespace builder
