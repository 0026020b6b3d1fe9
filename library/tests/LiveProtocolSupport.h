// Helpers shared by the tests of the live (pipe and TCP) protocols: a settable tick
// clock, log-entry packets, the bytes the binary formatter makes of a packet, a
// private socket directory, and the message of a protocol error.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "FakeConsole.h"
#include "platform/LocalSocket.h"
#include "varlo/VlFormatter.h"
#include "varlo/VlPackets.h"
#include "varlo/VlProtocols.h"
#include "varlo/VlStreams.h"

namespace varlo_test {

// Packet types as the wire numbers them.
inline constexpr uint16_t kWireLogEntry = 4;
inline constexpr uint16_t kWireLogHeader = 7;

// Reconnect intervals are measured in ticks that the test moves by hand.
class TFakeClock {
public:
    void Advance(uint32_t ms) { FNow.fetch_add(ms); }
    varlo::TVlTickSource Source() {
        return [this] { return FNow.load(); };
    }

private:
    std::atomic<uint32_t> FNow{100000};
};

inline varlo::TVlPacketRef<varlo::TVlLogEntry> MakeMessage(const std::string& title,
                                                           varlo::TVlLevel level = varlo::lvMessage) {
    auto entry = varlo::MakePacket<varlo::TVlLogEntry>(varlo::ltMessage, varlo::viTitle);
    entry->SetTitle(title);
    entry->SetSessionName("Main");
    entry->SetAppName("app");
    entry->SetHostName("host");
    entry->SetColor(varlo::clDefaultColor);
    entry->SetLevel(level);
    return entry;
}

// The body that the wire format gives the packet (header not included).
inline std::vector<uint8_t> WireBody(const varlo::TVlPacket& packet) {
    varlo::TVlBinaryFormatter formatter;
    varlo::TVlMemoryStream stream;
    formatter.Format(packet, stream);
    const std::vector<uint8_t>& bytes = stream.Bytes();
    return std::vector<uint8_t>(bytes.begin() + varlo::TVlBinaryFormatter::kHeaderSize, bytes.end());
}

// A protocol of class T initialised with the base options plus extra ones, on the
// given clock, with the names "host" and "app" for its log header.
template <class T>
std::unique_ptr<T> MakeProtocol(const std::string& baseOptions, const std::string& extraOptions,
                                TFakeClock& clock) {
    auto protocol = std::make_unique<T>();
    protocol->Initialize(extraOptions.empty() ? baseOptions : baseOptions + ", " + extraOptions);
    protocol->SetTickSource(clock.Source());
    protocol->SetNames("host", "app");
    return protocol;
}

// The titles of the log entries the console received, in order.
inline std::vector<std::string> LogEntryTitles(const TFakeConsole& console) {
    std::vector<std::string> titles;
    for (const TFakePacket& p : console.Packets())
        if (p.Type == kWireLogEntry)
            titles.push_back(LogEntryTitle(p));
    return titles;
}

// The message of the EVlProtocolError that f raises, or "" when it raises none.
inline std::string ProtocolErrorOf(const std::function<void()>& f, std::string* protocolName = nullptr) {
    try {
        f();
    } catch (const varlo::EVlProtocolError& e) {
        if (protocolName)
            *protocolName = e.ProtocolName();
        return e.what();
    }
    return {};
}

// A temporary runtime directory that the local socket functions use for this test.
class TRuntimeDir {
public:
    TRuntimeDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "h7a-run-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            ADD_FAILURE() << "mkdtemp failed";
        FPath = pattern;
        platform::SetLocalSocketRuntimeDirectory(FPath);
    }
    ~TRuntimeDir() {
        platform::SetLocalSocketRuntimeDirectory(std::nullopt);
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    TRuntimeDir(const TRuntimeDir&) = delete;
    TRuntimeDir& operator=(const TRuntimeDir&) = delete;
    const std::string& Path() const { return FPath; }
    std::string SocketDir() const { return FPath + "/varlo"; }

private:
    std::string FPath;
};

} // namespace varlo_test
