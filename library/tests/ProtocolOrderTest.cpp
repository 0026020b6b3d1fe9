// What several protocols of one core write while threads log at once: the same packets
// in the same order, whether a protocol writes at once, through its worker, or keeps a
// history, and whatever way a packet reaches it (its image compiled before the core
// lock, or the packet itself).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "varlo/VlMemoryProtocol.h"
#include "varlo/VlSession.h"
#include "varlo/VlWire.h"

using namespace varlo;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ProtocolOrderTest : public ::testing::Test {
protected:
    ProtocolOrderTest() {
        char pattern[] = "/tmp/varlo-order-XXXXXX";
        Dir = mkdtemp(pattern);
        Core.SetOnError([this](TVarloCore&, const std::exception& e) { Errors.push_back(e.what()); });
    }
    ~ProtocolOrderTest() override { fs::remove_all(Dir); }
    std::string File(const char* name) const { return (Dir / name).string(); }
    // Four threads, each its own session: messages of many lengths, a few large ones,
    // watches and method entries between them.
    void LogFromThreads(int count) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([this, t, count] {
                TVlSession* session = Core.AddSession("Thread" + std::to_string(t));
                for (int i = 0; i < count; ++i) {
                    const size_t filler = i % 500 == 0 ? 20000 : static_cast<size_t>((i * 53 + t) % 300);
                    session->LogMessage("t" + std::to_string(t) + "-" + std::to_string(i) + " " +
                                        std::string(filler, char('a' + i % 26)));
                    if (i % 7 == 0)
                        session->WatchString("w" + std::to_string(t), std::to_string(i));
                    if (i % 11 == 0)
                        session->EnterMethod("Method" + std::to_string(i));
                }
            });
        for (auto& thread : threads)
            thread.join();
    }
    std::string Dump() {
        TVlMemoryStream stream;
        TVlMemoryDumpTarget target(stream);
        Core.Dispatch("mem", 0, &target);
        return std::string(stream.Bytes().begin(), stream.Bytes().end());
    }

    fs::path Dir;
    TVarlo Core{"OrderApp"};
    std::vector<std::string> Errors;
};

TEST_F(ProtocolOrderTest, EveryProtocolOfTheCoreWritesTheSamePacketsInOneOrder) {
    Core.SetConnections("file(filename=\"" + File("sync.vlg") + "\", buffer=8), file(filename=\"" +
                        File("async.vlg") + "\", async.enabled=true, async.queue=64), mem(maxsize=256), " +
                        "text(filename=\"" + File("sync.txt") + "\", pattern=%title%), text(filename=\"" +
                        File("async.txt") + "\", pattern=%title%, async.enabled=true, async.queue=64)");
    Core.SetEnabled(true);
    constexpr int kCount = 2000;
    LogFromThreads(kCount);
    const std::string dump = Dump();
    Core.SetEnabled(false);
    EXPECT_EQ(Errors, std::vector<std::string>());

    const std::string sync = ReadFile(File("sync.vlg"));
    EXPECT_EQ(ReadFile(File("async.vlg")), sync);
    EXPECT_EQ(ReadFile(File("async.txt")), ReadFile(File("sync.txt")));

    // The history is the newest packets of the same sequence, from a packet's start.
    ASSERT_GT(dump.size(), 4u);
    ASSERT_LT(dump.size(), sync.size());
    const std::string newest = dump.substr(4);
    EXPECT_EQ(sync.compare(sync.size() - newest.size(), newest.size(), newest), 0);

    // Each thread's messages in its own order, the text file's lines the same titles.
    std::vector<int> next(4, 0);
    std::string lines = "\xEF\xBB\xBF";
    TVlPacketDecoder decoder;
    size_t entries = 0;
    bool atNewest = false;
    for (size_t at = 4; at < sync.size();) {
        atNewest = atNewest || at == sync.size() - newest.size();
        const auto* wire = reinterpret_cast<const uint8_t*>(sync.data() + at);
        const size_t size = VlImageSize(wire);
        const TVlPacket& packet = decoder.Decode(wire, size, lvMessage);
        if (packet.PacketType() == ptLogEntry) {
            const auto& entry = static_cast<const TVlLogEntry&>(packet);
            const std::string& title = entry.Title();
            lines += title + "\r\n";
            ++entries;
            ASSERT_EQ(entry.AppName(), "OrderApp");
            ASSERT_EQ(entry.HostName(), Core.HostName());
            if (title[0] == 't') {
                const size_t t = static_cast<size_t>(title[1] - '0');
                ASSERT_EQ(entry.SessionName(), "Thread" + std::to_string(t));
                EXPECT_EQ(title.substr(0, title.find(' ')),
                          "t" + std::to_string(t) + "-" + std::to_string(next[t]));
                ++next[t];
            }
        }
        at += size;
    }
    EXPECT_TRUE(atNewest) << "the history does not start at a packet";
    EXPECT_EQ(next, std::vector<int>(4, kCount));
    EXPECT_EQ(entries, 4u * (kCount + (kCount + 10) / 11)); // messages and method entries
    EXPECT_EQ(ReadFile(File("sync.txt")), lines);
}

// Messages without data may travel as images laid out by the session (nobody needs the
// entry then); with a log-entry event they go as entries. Both must write the same bytes.
TEST_F(ProtocolOrderTest, EntriesSentAsImagesWriteTheSameBytesAsEntries) {
    std::string written[2];
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way);
        TVarlo core("Image\xC3\xA4pp");
        core.SetClock([](TVlClockResolution) { return 45000.125; });
        if (way == 1)
            core.SetOnLogEntry([](TVarloCore&, const TVlLogEntry&) {});
        const std::string file = File(way == 0 ? "images.vlg" : "entries.vlg");
        core.SetConnections("file(filename=\"" + file + "\"), mem(maxsize=1)");
        core.SetEnabled(true);
        TVlSession* session = core.AddSession("S\xC3\xBC");
        for (int i = 0; i < 30; ++i) {
            session->LogMessage("plain " + std::string(static_cast<size_t>(i * 7), 'x'));
            session->LogWarning("formatted %d of %s", i, "\xE2\x82\xAC");
            session->LogColored(0x00102030, "coloured");
            session->LogError(std::string(i, '\xC3') + std::string(i, '\xA9'));
        }
        TVlMemoryStream dump;
        TVlMemoryDumpTarget target(dump);
        core.Dispatch("mem", 0, &target);
        core.SetEnabled(false);
        written[way] = ReadFile(file) + std::string(dump.Bytes().begin(), dump.Bytes().end());
    }
    EXPECT_GT(written[0].size(), 4000u);
    EXPECT_EQ(written[0], written[1]);
}

// An error handler that logs while the thread's image is being written sends an entry
// of its own; the image goes on to the next protocol unchanged.
TEST_F(ProtocolOrderTest, LoggingFromTheErrorHandlerLeavesTheImageOnItsWay) {
    // The first file rejects packets above 1 KB.
    Core.SetConnections("file(filename=\"" + File("small.vlg") + "\", maxsize=1), file(filename=\"" +
                        File("all.vlg") + "\")");
    Core.SetEnabled(true);
    TVlSession* session = Core.AddSession("Main");
    Core.SetOnError([&](TVarloCore&, const std::exception&) { session->LogMessage("handled"); });
    const std::string big(2000, 'b');
    session->LogMessage(big);
    Core.SetEnabled(false);
    const auto titles = [](const std::string& bytes) {
        std::vector<std::string> result;
        TVlPacketDecoder decoder;
        for (size_t at = 4; at < bytes.size();) {
            const auto* wire = reinterpret_cast<const uint8_t*>(bytes.data() + at);
            const size_t size = VlImageSize(wire);
            result.push_back(static_cast<const TVlLogEntry&>(decoder.Decode(wire, size, lvMessage)).Title());
            at += size;
        }
        return result;
    };
    // With maxsize the file is written in parts: there is one.
    std::vector<fs::path> parts;
    for (const auto& entry : fs::directory_iterator(Dir))
        if (entry.path().filename().string().rfind("small-", 0) == 0)
            parts.push_back(entry.path());
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(titles(ReadFile(parts[0])), std::vector<std::string>({"handled"}));
    EXPECT_EQ(titles(ReadFile(File("all.vlg"))), std::vector<std::string>({"handled", big}));
}

} // namespace
