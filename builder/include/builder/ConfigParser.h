// The builder's side of library configuration files: the list of per-session
// settings with its lines, and the parser that loads a file into connections (protocol
// stubs), session settings and the file's raw items.
//
// The file format itself is the library's (TVlConfiguration); the connections string
// is parsed by the library's connections parser. LoadFromFile is linear in the size of
// the file, also with thousands of sessions. Errors (a file that can't be read, an
// unknown protocol or option, a malformed connections string) raise EVarloError and
// leave no connection; the sessions then keep what they held before.
#pragma once

#include <QString>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "builder/ProtocolStubs.h"
#include "varlo/VlConfiguration.h"

namespace builder {

using varlo::TVlConfiguration;
using varlo::TVlSessionInfo;

// A character no line of a configuration file may hold: a control character other than the
// tab. The loader takes a file holding one for binary data, so every field refuses it too.
constexpr bool IsConfigurationControlChar(char32_t c) {
    return (c < 0x20 && c != U'\t') || c == 0x7F;
}
bool HoldsConfigurationControlChar(const QString& text);

// Six lower-case hexadecimal digits, red first, of a colour stored red-lowest.
QString ColorToRgbText(varlo::TVlColor color);
// The reverse: six hexadecimal digits, red first, as a colour stored red-lowest.
varlo::TVlColor RgbTextToColor(const QString& rgb);

// The settings of named sessions in order; owns them.
class TVlSessionInfoList {
public:
    size_t Count() const { return FItems.size(); }
    // Appends and returns the index.
    size_t Add(std::unique_ptr<TVlSessionInfo> info);
    // Frees the given info; nothing happens when it is not in the list.
    void Remove(const TVlSessionInfo* info);
    // Frees the info at an index; an index at or beyond Count() is ignored.
    void Delete(size_t index);
    void Clear() { FItems.clear(); }
    // EVarloError "Index out of bounds" outside 0..Count()-1.
    TVlSessionInfo& Get(size_t index) const;
    // Names compare ignoring ASCII case, as the library's session table does.
    bool Contains(std::string_view name) const;

    // Up to three lines per session (Active, Color, Level), each ending with CR LF.
    QString ToString() const;

private:
    std::vector<std::unique_ptr<TVlSessionInfo>> FItems;
};

using TVlProtocolStubClass = std::unique_ptr<TVlProtocolStub> (*)();

struct TVlRegisteredProtocol {
    std::string_view Name;
    TVlProtocolStubClass ProtocolClass;
};

inline constexpr TVlRegisteredProtocol RegisteredProtocols[] = {{"file", &TVlFileProtocolStub::Create},
                                                                {"mem", &TVlMemoryProtocolStub::Create},
                                                                {"pipe", &TVlPipeProtocolStub::Create},
                                                                {"tcp", &TVlTcpProtocolStub::Create},
                                                                {"text", &TVlTextProtocolStub::Create}};

class TVlConfigParser {
public:
    TVlProtocolList& Connections() { return FConnections; }
    const TVlProtocolList& Connections() const { return FConnections; }
    TVlConfiguration& Items() { return FItems; }
    const TVlConfiguration& Items() const { return FItems; }
    TVlSessionInfoList& Sessions() { return FSessions; }
    const TVlSessionInfoList& Sessions() const { return FSessions; }

    // Clears the connections, loads the items, then reads the connections and appends
    // the sessions the file names that are not in the list yet. A binary file, or text
    // without a single setting, raises EVarloError "... is not a configuration file."
    // and changes nothing else.
    void LoadFromFile(const QString& fileName);
    // Empties the connections and sessions (not the items).
    void Clear();

    // A new stub of the protocol name (any case); EVarloError Protocol "x" unknown.
    static std::unique_ptr<TVlProtocolStub> CreateStub(const std::string& name);

private:
    void ParseConnections(const std::string& connections);
    void ProtocolFound(const std::string& protocol, const std::string& options);
    void ReadSessions();
    std::unique_ptr<TVlSessionInfo> ReadSessionInfo(std::string_view name) const;

    TVlProtocolList FConnections;
    TVlConfiguration FItems;
    TVlSessionInfoList FSessions;
};

} // namespace builder
