// The log files the log-file benchmarks load: typical entries (an application, a session of
// two alternating, a host and a title of about 60 characters, about 140 bytes each on disk)
// written by the library's file protocol, plain or encrypted, and by its text protocol.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "varlo/VlFileProtocol.h"
#include "varlo/VlPackets.h"
#include "varlo/VlStreams.h"

namespace bench_files {

enum TFileKind { fkPlain, fkEncrypted, fkText };

// The key of the encrypted files.
inline constexpr const char* kKey = "bench key";

inline void WriteFile(const std::string& name, int64_t entries, TFileKind kind) {
    std::string options = "filename=\"" + name + "\", buffer=\"1MB\"";
    if (kind == fkEncrypted)
        options += std::string(", encrypt=true, key=\"") + kKey + "\"";
    auto protocol = varlo::TVlProtocolFactory::GetProtocol(kind == fkText ? "text" : "file", options);
    protocol->Connect();
    for (int64_t i = 0; i < entries; ++i) {
        auto entry = varlo::MakePacket<varlo::TVlLogEntry>(varlo::ltMessage, varlo::viTitle);
        entry->SetAppName("OrderService");
        entry->SetSessionName(i % 2 ? "Main" : "Database");
        entry->SetHostName("build-host-01");
        // About 60 characters.
        entry->SetTitle("Processed order " + std::to_string(i) + " for customer " + std::to_string(i % 977) +
                        " by the worker pool.");
        entry->SetTimestamp(45000.0 + static_cast<double>(i) / 86400000.0);
        protocol->WritePacket(*entry);
    }
    protocol->Disconnect();
}

// The start of every line of a text file, read in blocks the size of block, as a
// line-oriented viewer indexes a file it opens.
inline std::vector<int64_t> IndexTextLines(const std::string& name, std::vector<char>& block) {
    std::vector<int64_t> starts{0};
    varlo::TVlFileStream file(name, varlo::TVlFileStream::fmOpenRead);
    int64_t offset = 0;
    while (size_t n = file.Read(block.data(), block.size())) {
        const char* begin = block.data();
        const char* end = begin + n;
        for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p))));)
            starts.push_back(offset + (++p - begin));
        offset += static_cast<int64_t>(n);
    }
    if (!starts.empty() && starts.back() == offset)
        starts.pop_back();
    return starts;
}

} // namespace bench_files
