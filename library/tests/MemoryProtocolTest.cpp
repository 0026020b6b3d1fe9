/*
 * Tests a protocol that keeps recent packets in a bounded memory and writes them out when a
 * protocol command carrying a dump target is dispatched. Each test opens a fresh protocol through
 * Open, logs packets with WritePacket and then dispatches. A binary dump is "VLGF" followed by the
 * kept packets exactly as the binary formatter writes them. A text dump is the mark kBom followed
 * by one line per log entry. A dump empties the memory, so a second dump right after it yields
 * only the leading bytes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EntryTimeCases.h"
#include "FakeProtocol.h"
#include "varlo/VlDateTimeFormat.h"
#include "varlo/VlFormatter.h"
#include "varlo/VlMemoryProtocol.h"

using namespace varlo;
using namespace varlo::test;

namespace {

// Every text dump in these tests begins with these bytes, even when no entry follows.
const std::string kBom = "\xEF\xBB\xBF";

// The fixed timestamp lets text dumps that use the default pattern be compared with literal
// strings.
TVlPacketRef<TVlLogEntry> Entry(const std::string& title, TVlLevel level = lvMessage) {
    auto entry = MakePacket<TVlLogEntry>();
    entry->SetTimestamp(EncodeDateTime(2026, 1, 2, 3, 4, 5, 6));
    entry->SetLevel(level);
    entry->SetLogEntryType(ltMessage);
    entry->SetTitle(title);
    return entry;
}

// Copies the stream's bytes into a string so that dumps can be compared with string literals.
std::string Text(const TVlMemoryStream& stream) {
    return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

// The bytes the binary formatter writes for a single packet, header included; the expected binary
// dump concatenates these after "VLGF".
std::string Binary(const TVlPacket& packet) {
    TVlBinaryFormatter formatter;
    TVlMemoryStream stream;
    formatter.Format(packet, stream);
    return Text(stream);
}

// Throws once the given number of writes has been made.
class TFailingStream final : public TVlStream {
public:
    explicit TFailingStream(int writes) : FWrites(writes) {}
    size_t Read(void*, size_t) override { return 0; }
    size_t Write(const void*, size_t count) override {
        // Each call counts down before it is checked. With writes = 2, the first two writes
        // succeed (2 to 1, 1 to 0) and the third throws.
        if (FWrites-- <= 0)
            throw EVarloError("disk full");
        return count;
    }
    int64_t Seek(int64_t, TVlSeekOrigin) override { return 0; }

private:
    int FWrites;
};

class MemoryProtocolTest : public ::testing::Test {
protected:
    // Replaces any earlier protocol, so one test can reopen with other options, as the text time
    // test does once per loop pass. Fixed format settings keep the text output stable.
    TVlMemoryProtocol& Open(const std::string& options) {
        Protocol = std::make_unique<TVlMemoryProtocol>();
        Protocol->Initialize(options);
        Protocol->SetFormatSettings(TVlFormatSettings::Invariant());
        Protocol->Connect();
        return *Protocol;
    }
    void Log(TVlPacket& packet) { Protocol->WritePacket(packet); }
    void Dispatch(TVlMemoryDumpTarget* target) { Dispatch(*Protocol, target); }
    // The command is created with new and dropped with Release. On an exception it is released
    // before rethrowing, so the failing-stream test does not leak it.
    static void Dispatch(TVlProtocol& protocol, TVlMemoryDumpTarget* target) {
        auto* command = new TVlProtocolCommand(0, target);
        try {
            protocol.Dispatch(*command);
        } catch (...) {
            command->Release();
            throw;
        }
        command->Release();
    }
    // Dumps into a fresh memory stream. Because the dump also empties the protocol's memory,
    // calling it twice in a row gives only the leading bytes the second time.
    std::string DumpToText() {
        TVlMemoryStream stream;
        TVlMemoryDumpTarget target(stream);
        Dispatch(&target);
        return Text(stream);
    }

    std::unique_ptr<TVlMemoryProtocol> Protocol;
};

// With maxsize=1 the limit is 1024 bytes, and each packet costs its Size() plus 12. Ten entries
// with titles of over 150 characters overrun that, so only the newest few may remain.
TEST_F(MemoryProtocolTest, KeepsOnlyTheNewestPacketsWithinTheLimit) {
    Open("maxsize=1");
    std::vector<TVlPacketRef<TVlLogEntry>> entries;
    for (int i = 0; i < 10; ++i) {
        entries.push_back(Entry("entry " + std::to_string(i) + std::string(150, '.')));
        Log(*entries.back());
    }
    // The newest entries whose sizes, each plus 12, add up to at most 1024.
    std::string expected;
    int64_t total = 0;
    // Walks from the newest entry back and stops at the first one that no longer fits. The result
    // is the contiguous run of newest entries, in logged order.
    for (int i = 9; i >= 0 && total + entries[i]->Size() + 12 <= 1024; --i) {
        total += entries[i]->Size() + 12;
        expected = Binary(*entries[i]) + expected;
    }
    // Makes sure the limit really dropped entries, so the comparison below is not trivially a dump
    // of everything.
    ASSERT_LT(expected.size(), Binary(*entries[0]).size() * 10); // some were dropped
    EXPECT_EQ(DumpToText(), "VLGF" + expected);
    // The dump released its references; only ours are left.
    for (auto& entry : entries)
        EXPECT_EQ(entry->RefCount(), 1);
}

// A control command is kept and dumped like a log entry in binary form. The second dump shows that
// the first one emptied the memory, and the third shows that logging goes on afterwards.
TEST_F(MemoryProtocolTest, ADumpEmptiesTheMemory) {
    Open("");
    auto first = Entry("first");
    auto command = MakePacket<TVlControlCommand>(ccClearLog);
    Log(*first);
    Log(*command);
    EXPECT_EQ(DumpToText(), "VLGF" + Binary(*first) + Binary(*command));
    EXPECT_EQ(DumpToText(), "VLGF");
    auto later = Entry("later");
    Log(*later);
    EXPECT_EQ(DumpToText(), "VLGF" + Binary(*later));
}

// The watch produces no line because it is not a log entry. The line break inside the second title
// comes out as a space, so each entry stays on one line.
TEST_F(MemoryProtocolTest, TextDumpHasTheMarkAndOneLinePerLogEntry) {
    Open("astext=true, pattern=%title%");
    auto one = Entry("one");
    auto watch = MakePacket<TVlWatch>();
    auto two = Entry("two\r\nlines");
    Log(*one);
    Log(*watch);
    Log(*two);
    EXPECT_EQ(DumpToText(), kBom + "one\r\ntwo lines\r\n");
}

// Disconnecting drops the kept packets, which brings the reference count back to 1. A dump while
// disconnected writes nothing, not even "VLGF". After reconnecting, the memory starts empty.
TEST_F(MemoryProtocolTest, DisconnectedProtocolKeepsAndDumpsNothing) {
    Open("");
    auto entry = Entry("lost");
    Log(*entry);
    Protocol->Disconnect();
    EXPECT_EQ(DumpToText(), "");
    EXPECT_EQ(entry->RefCount(), 1);
    Protocol->Connect();
    EXPECT_EQ(DumpToText(), "VLGF");
}

// A target with nothing to write into and a null target both leave the history untouched, as the
// final dump still holding the entry shows.
TEST_F(MemoryProtocolTest, NoStateOrAnEmptyTargetDoesNothing) {
    Open("");
    auto entry = Entry("kept");
    Log(*entry);
    TVlMemoryDumpTarget empty;
    Dispatch(&empty);
    Dispatch(nullptr);
    EXPECT_EQ(DumpToText(), "VLGF" + Binary(*entry));
}

// The receiving protocol applies its own level filter, so the debug entry is dropped and its
// header comes first. The memory is emptied just as with a stream dump.
TEST_F(MemoryProtocolTest, DumpsIntoAnotherProtocolThroughItsLevelFilter) {
    Open("");
    auto state = std::make_shared<TFakeState>();
    TFakeProtocol target(state);
    target.Initialize("level=message");
    target.Connect();
    auto a = Entry("a");
    auto debug = Entry("debug", lvDebug);
    auto b = Entry("b", lvError);
    for (auto* packet : {a.Get(), debug.Get(), b.Get()})
        Log(*packet);
    TVlMemoryDumpTarget dump(target);
    Dispatch(&dump);
    EXPECT_EQ(state->WrittenCopy(), (std::vector<std::string>{"header:", "a", "b"}));
    EXPECT_EQ(DumpToText(), "VLGF");
}

// The kept packets are written back into the protocol's own memory, so the next dump has them
// again.
TEST_F(MemoryProtocolTest, DumpIntoItselfKeepsTheHistory) {
    Open("");
    auto a = Entry("a");
    auto b = Entry("b");
    Log(*a);
    Log(*b);
    TVlMemoryDumpTarget self(*Protocol);
    Dispatch(&self);
    EXPECT_EQ(DumpToText(), "VLGF" + Binary(*a) + Binary(*b));
}

// With a queue of one item, a dump into itself running on the scheduler thread would otherwise
// wait on its own queue. The second dispatch checks that the history is still intact after that.
TEST_F(MemoryProtocolTest, AsynchronousDumpIntoItselfDoesNotDeadlock) {
    // A tiny queue with throttling: the scheduler thread would wait for itself.
    Open("async.enabled=true, async.queue=1");
    auto a = Entry("a");
    Log(*a);
    TVlMemoryStream stream;
    TVlMemoryDumpTarget self(*Protocol);
    TVlMemoryDumpTarget into(stream);
    Dispatch(&self);
    Dispatch(&into);
    Protocol->Disconnect(); // runs what is queued, in order, then stops the thread
    EXPECT_EQ(Text(stream), "VLGF" + Binary(*a));
}

// Each stream is destroyed right after Dispatch returns, so any write into it after that point
// would touch freed memory. Only the first round has packets; later rounds find the memory already
// emptied.
TEST_F(MemoryProtocolTest, AsynchronousDumpHasWrittenTheStreamWhenDispatchReturns) {
    // The stream is the caller's: the scheduler thread must be done with it by then.
    Open("async.enabled=true");
    std::vector<TVlPacketRef<TVlLogEntry>> entries;
    std::string expected = "VLGF";
    for (int i = 0; i < 200; ++i) {
        entries.push_back(Entry("entry " + std::to_string(i)));
        Log(*entries.back());
        expected += Binary(*entries.back());
    }
    for (int round = 0; round < 20; ++round) {
        auto stream = std::make_unique<TVlMemoryStream>();
        TVlMemoryDumpTarget into(*stream);
        Dispatch(&into);
        EXPECT_EQ(Text(*stream), round == 0 ? expected : "VLGF");
        stream.reset(); // ASan catches a later write into the freed stream
    }
    Protocol->Disconnect();
}

// The third write, the one for "b", throws; Dispatch reports this as a protocol error. The packets
// not yet written stay for the next dump, while "a" is gone.
TEST_F(MemoryProtocolTest, AFailingStreamLeavesTheUnwrittenPacketsInMemory) {
    Open("");
    auto a = Entry("a");
    auto b = Entry("b");
    auto c = Entry("c");
    for (auto* packet : {a.Get(), b.Get(), c.Get()})
        Log(*packet);
    TFailingStream failing(2); // the magic and "a"
    TVlMemoryDumpTarget broken(failing);
    EXPECT_THROW(Dispatch(&broken), EVlProtocolError);
    EXPECT_EQ(DumpToText(), "VLGF" + Binary(*b) + Binary(*c));
}

// Runs once with the default text pattern and once with a short time pattern. For each timestamp
// case, the odd entry must show the case's expected time text, and the entry after it must still
// be written, so one odd time never stops the dump.
TEST_F(MemoryProtocolTest, ATextDumpWritesAnEntryWhoseTimeNoDateShowsWithAnEmptyTime) {
    for (const bool options : {false, true}) {
        Open(options ? "astext=true, pattern=\"[%timestamp{hh:nn}%] %title%\"" : "astext=true");
        std::string expected = kBom;
        for (const TEntryTimeCase& time : EntryTimeCases()) {
            auto odd = Entry("odd");
            odd->SetTimestamp(time.Value);
            auto after = Entry("after");
            Log(*odd);
            Log(*after);
            expected += options ? std::string("[") + time.Short + "] odd\r\n[03:04] after\r\n"
                                : std::string("[") + time.Time +
                                      "] Message: odd\r\n[2026-01-02 03:04:05.006] Message: after\r\n";
        }
        std::string dump;
        EXPECT_NO_THROW(dump = DumpToText());
        EXPECT_EQ(dump, expected) << options;
        // emptied: the next dump has only what came after
        auto later = Entry("later");
        Log(*later);
        EXPECT_NO_THROW(dump = DumpToText());
        EXPECT_EQ(dump,
                  kBom + (options ? "[03:04] later\r\n" : "[2026-01-02 03:04:05.006] Message: later\r\n"));
    }
}

// maxsize is given in units of 1024 bytes, and the default is 2048 units. OptionText ends with the
// options, quoted, in the order they were given. An unknown key makes Initialize throw.
TEST(MemoryProtocolOptionsTest, OptionsInOrderAndUnknownKeysRejected) {
    TVlMemoryProtocol protocol;
    protocol.Initialize("maxsize=64, astext=true, indent=true, pattern=\"%level% %title%\"");
    EXPECT_EQ(protocol.MaxSize(), 64 * 1024);
    EXPECT_TRUE(protocol.AsText());
    const std::string text = protocol.OptionText();
    const std::string tail = "maxsize=\"64\", astext=\"true\", indent=\"true\", pattern=\"%level% %title%\"";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;

    TVlMemoryProtocol defaults;
    defaults.Initialize("");
    EXPECT_EQ(defaults.MaxSize(), 2048 * 1024);
    EXPECT_FALSE(defaults.AsText());
    EXPECT_EQ(defaults.Pattern(), "[%timestamp%] %level%: %title%");

    TVlMemoryProtocol unknown;
    EXPECT_THROW(unknown.Initialize("filename=x"), EVarloError);
}

} // namespace
