/*
 * Checks the bytes TVlBinaryFormatter writes for each packet kind against hand-written golden
 * bytes, and checks how it behaves when reused and when shared between threads. Hex turns the
 * spaced hex goldens into bytes, and operator+ appends the string bytes that close each packet.
 * Format runs Compile and then Write on one formatter, and checks that the size Compile returns
 * equals what Write emits. Each golden starts with a six-byte header before the body.
 * TCountingStream records how writes were cut, so the scratch-buffer test can inspect the chunking
 * without keeping megabytes.
 */
#include "varlo/VlFormatter.h"
#include "varlo/VlPackets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <string>
#include <thread>

using namespace varlo;

namespace {

// "04 00 ff" -> bytes; text between quotes in the goldens is appended as ASCII.
TVlBytes Hex(std::string_view hex) {
    TVlBytes bytes;
    // Reads two hex digits at a time and skips spaces and '|' separators, so "04 00 | 37" gives
    // 0x04, 0x00, 0x37. A pair must not be split by a separator.
    for (size_t i = 0; i < hex.size();) {
        if (hex[i] == ' ' || hex[i] == '|') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

// Appends the text byte for byte with no length prefix or terminator, which matches how string
// fields are written after the fixed part of a body.
TVlBytes operator+(TVlBytes a, std::string_view text) {
    a.insert(a.end(), text.begin(), text.end());
    return a;
}

// Compile and Write must run in this order on the same formatter. Compile prepares the packet and
// returns its size, then Write emits it. The size check makes a miscounted length fail even when
// the bytes happen to match.
TVlBytes Format(TVlBinaryFormatter& formatter, const TVlPacket& packet) {
    TVlMemoryStream out;
    const int64_t compiled = formatter.Compile(packet);
    formatter.Write(out);
    EXPECT_EQ(compiled, out.Size()) << "Compile must announce what Write produces";
    return out.Bytes();
}

// A fresh formatter, so no state from an earlier packet can affect the bytes.
TVlBytes Format(const TVlPacket& packet) {
    TVlBinaryFormatter formatter;
    return Format(formatter, packet);
}

// The string_view carries its own length, so embedded zero bytes, like the 00 in the binary-data
// test, are written too.
void SetData(TVlLogEntry& entry, std::string_view bytes) {
    TVlMemoryStream s;
    s.WriteBuffer(bytes.data(), bytes.size());
    entry.SetData(&s);
}

// A stream that remembers how the formatter cut its writes.
class TCountingStream final : public TVlStream {
public:
    size_t Read(void*, size_t) override { return 0; }
    // Discards the bytes. It only adds each count to FTotal and keeps the largest single write in
    // FLargest.
    size_t Write(const void*, size_t count) override {
        FTotal += count;
        FLargest = std::max(FLargest, count);
        return count;
    }
    // Reports the running total as the position, so the stream acts as if every byte had been
    // stored.
    int64_t Seek(int64_t, TVlSeekOrigin) override { return static_cast<int64_t>(FTotal); }
    size_t FTotal = 0;
    size_t FLargest = 0;
};

} // namespace

// The body of 55 is 48 fixed bytes plus "App", "S", "Hi" and "h" (3+1+2+1). The strings are
// written after the fixed part in that order, and the ids and the 1.0 timestamp are little-endian.
TEST(BinaryFormatter, LogEntryGolden) {
    auto entry = MakePacket<TVlLogEntry>(ltMessage, viTitle);
    entry->SetAppName("App");
    entry->SetSessionName("S");
    entry->SetTitle("Hi");
    entry->SetHostName("h");
    entry->SetProcessId(0x01020304);
    entry->SetThreadId(0x0A0B0C0D);
    entry->SetTimestamp(1.0);
    // body 48 + 3 + 1 + 2 + 1 = 55
    const TVlBytes expected = Hex("04 00 | 37 00 00 00"
                                  "64 00 00 00 | 00 00 00 00" // ltMessage 100, viTitle 0
                                  "03 00 00 00 | 01 00 00 00" // app, session
                                  "02 00 00 00 | 01 00 00 00" // title, host
                                  "00 00 00 00"               // no data
                                  "04 03 02 01 | 0D 0C 0B 0A" // process, thread
                                  "00 00 00 00 00 00 F0 3F"   // 1.0
                                  "05 00 00 FF") +            // default colour
                              "AppSHih";
    EXPECT_EQ(Format(*entry), expected);
}

// Here a colour is set, so 0x00332211 is written little-endian as 11 22 33 00 instead of the
// default. The data length of 4 counts the embedded zero, and the data bytes follow the fixed part
// directly because every string is empty.
TEST(BinaryFormatter, LogEntryWithDataNoViewerAndOwnColour) {
    auto entry = MakePacket<TVlLogEntry>(ltBinary, viNone);
    entry->SetProcessId(7);
    entry->SetThreadId(8);
    entry->SetTimestamp(45000.5);
    entry->SetColor(0x00332211);
    SetData(*entry, std::string_view("\xDE\xAD\x00\xBE", 4));
    const TVlBytes expected = Hex("04 00 | 34 00 00 00"       // body 48 + 4
                                  "C9 00 00 00 | FF FF FF FF" // ltBinary 201, viNone -1
                                  "00 00 00 00 | 00 00 00 00 | 00 00 00 00 | 00 00 00 00"
                                  "04 00 00 00"
                                  "07 00 00 00 | 08 00 00 00"
                                  "00 00 00 00 10 F9 E5 40"
                                  "11 22 33 00"
                                  "DE AD 00 BE");
    EXPECT_EQ(Format(*entry), expected);
}

// Bytes 6 to 13 are the type field and the viewer field. They come right after the six-byte
// header, four little-endian bytes each.
TEST(BinaryFormatter, WireNumbersOfTypesAndViewers) {
    struct Case {
        TVlLogEntryType type;
        TVlViewerId viewer;
        const char* wire; // type then viewer, as on the wire
    };
    const Case cases[] = {
        {ltSeparator, viData, "00 00 00 00 01 00 00 00"},
        {ltError, viWeb, "66 00 00 00 64 00 00 00"},
        {ltSource, viXmlSource, "CB 00 00 00 33 01 00 00"},
        {ltDatabaseStructure, viPng, "D1 00 00 00 94 01 00 00"},
    };
    for (const Case& c : cases) {
        auto entry = MakePacket<TVlLogEntry>(c.type, c.viewer);
        const TVlBytes bytes = Format(*entry);
        EXPECT_EQ(TVlBytes(bytes.begin() + 6, bytes.begin() + 14), Hex(c.wire)) << c.wire;
    }
}

// A default entry has no strings and no data, so the body is only the 48 fixed bytes (0x30). Body
// offsets 8 to 28 hold the five length fields after type and viewer, and all of them are zero.
TEST(BinaryFormatter, EmptyStringsHaveLengthZeroAndNoBytes) {
    auto entry = MakePacket<TVlLogEntry>();
    const TVlBytes bytes = Format(*entry);
    ASSERT_EQ(bytes.size(), 6u + 48u);
    EXPECT_EQ(TVlBytes(bytes.begin(), bytes.begin() + 6), Hex("04 00 30 00 00 00"));
    EXPECT_EQ(TVlBytes(bytes.begin() + 6 + 8, bytes.begin() + 6 + 28), TVlBytes(20, 0));
}

// The title length at body offset 16 counts UTF-8 bytes (11, 0x0B), and the bytes are copied
// unchanged. Size() gives 48 + 7, counting UTF-16 units, so for non-ASCII text Size() and the wire
// length differ.
TEST(BinaryFormatter, NonAsciiTitleCountsUtf8BytesOnTheWire) {
    const std::string title = "Gr\xC3\xBC\xC3\x9F"
                              "e \xE2\x82\xAC"; // 7 UTF-16 units, 11 bytes
    auto entry = MakePacket<TVlLogEntry>(ltMessage, viTitle);
    entry->SetTitle(title);
    const TVlBytes bytes = Format(*entry);
    EXPECT_EQ(TVlBytes(bytes.begin() + 6 + 16, bytes.begin() + 6 + 20), Hex("0B 00 00 00"));
    EXPECT_EQ(std::string(bytes.begin() + 6 + 48, bytes.end()), title);
    EXPECT_EQ(entry->Size(), 48 + 7);
}

// A control command body is the command field and the data length field, 8 bytes in all. With the
// data "ab" it grows to 10, and the two bytes follow.
TEST(BinaryFormatter, ControlCommandGolden) {
    auto command = MakePacket<TVlControlCommand>(ccClearAll);
    EXPECT_EQ(Format(*command), Hex("01 00 | 08 00 00 00 | 03 00 00 00 | 00 00 00 00"));

    TVlMemoryStream data;
    data.WriteBuffer("ab", 2);
    auto withData = MakePacket<TVlControlCommand>(ccClearProcessFlow);
    withData->SetData(&data);
    EXPECT_EQ(Format(*withData), Hex("01 00 | 0A 00 00 00 | 04 00 00 00 | 02 00 00 00") + "ab");
}

// A watch body is name length, value length, watch type and an 8-byte timestamp, so 20 fixed bytes
// plus "x" and "42" make 23.
TEST(BinaryFormatter, WatchGolden) {
    auto watch = MakePacket<TVlWatch>();
    watch->SetWatchType(wtInteger);
    watch->SetName("x");
    watch->SetValue("42");
    watch->SetTimestamp(2.5);
    EXPECT_EQ(Format(*watch), Hex("05 00 | 17 00 00 00"       // body 20 + 1 + 2
                                  "01 00 00 00 | 02 00 00 00" // name, value lengths
                                  "02 00 00 00"               // wtInteger
                                  "00 00 00 00 00 00 04 40") +
                                  "x42");
}

// A process flow body is flow type, title length, host length, process id, thread id and
// timestamp, so 28 fixed bytes plus "T" and "hh" make 31.
TEST(BinaryFormatter, ProcessFlowGolden) {
    auto flow = MakePacket<TVlProcessFlow>(pfLeaveThread);
    flow->SetTitle("T");
    flow->SetHostName("hh");
    flow->SetProcessId(7);
    flow->SetThreadId(9);
    flow->SetTimestamp(1.0);
    EXPECT_EQ(Format(*flow), Hex("06 00 | 1F 00 00 00"       // body 28 + 1 + 2
                                 "03 00 00 00"               // pfLeaveThread
                                 "01 00 00 00 | 02 00 00 00" // title, host lengths
                                 "07 00 00 00 | 09 00 00 00"
                                 "00 00 00 00 00 00 F0 3F") +
                                 "Thh");
}

// The header body is a 4-byte content length followed by the hostname and appname lines. The
// content is 31 bytes, and with the length field the body is 35 (0x23).
TEST(BinaryFormatter, LogHeaderGolden) {
    auto header = MakePacket<TVlLogHeader>();
    header->SetHostName("abc");
    header->SetAppName("MyAppXY");
    // content 9 + 3 + 2 + 8 + 7 + 2 = 31, body 35
    EXPECT_EQ(Format(*header),
              Hex("07 00 | 23 00 00 00 | 1F 00 00 00") + "hostname=abc\r\nappname=MyAppXY\r\n");
}

// Formatting reads the data stream but leaves its position at 0 afterwards. That is why a second
// run, and a second formatter, still find "payload" and produce identical bytes.
TEST(BinaryFormatter, SameEntryTwiceGivesIdenticalBytesAndLeavesDataAtStart) {
    auto entry = MakePacket<TVlLogEntry>(ltText, viData);
    entry->SetTitle("twice");
    SetData(*entry, "payload");
    TVlBinaryFormatter formatter;
    const TVlBytes first = Format(formatter, *entry);
    const TVlBytes second = Format(formatter, *entry);
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::string(first.end() - 7, first.end()), "payload");
    EXPECT_EQ(entry->Data()->Position(), 0);
    // A second formatter (another protocol) sees the same bytes.
    EXPECT_EQ(Format(*entry), first);
}

// With nothing compiled, Write emits no bytes at all.
TEST(BinaryFormatter, WriteWithoutCompileWritesNothing) {
    TVlBinaryFormatter formatter;
    TVlMemoryStream out;
    formatter.Write(out);
    EXPECT_EQ(out.Size(), 0);
}

// The formatter keeps its scratch buffer after a body of up to 1 MiB and releases it only after a
// larger one. Formatting the small packet afterwards is what triggers that check. Data of
// 1024*1024-48 bytes plus the 48 fixed bytes is exactly 1 MiB, the largest body still kept. After
// 3 MiB of data the capacity drops below 4096.
TEST(BinaryFormatter, ScratchReleasedOnlyAfterABodyAboveOneMiB) {
    struct Case {
        size_t dataSize;
        bool released;
    };
    const Case cases[] = {{512 * 1024, false}, {1024 * 1024 - 48, false}, {3 * 1024 * 1024, true}};
    for (const Case& c : cases) {
        TVlBinaryFormatter formatter;
        auto big = MakePacket<TVlLogEntry>(ltBinary, viBinary);
        SetData(*big, std::string(c.dataSize, 'z'));
        TCountingStream sink;
        // This entry has no strings, so Compile returns the 6-byte header plus 48 fixed bytes plus
        // the data length.
        EXPECT_EQ(formatter.Compile(*big), static_cast<int64_t>(6 + 48 + c.dataSize));
        formatter.Write(sink);
        EXPECT_EQ(sink.FTotal, 6 + 48 + c.dataSize);
        EXPECT_LE(sink.FLargest, 1024u * 1024u) << "copied in steps of at most 1 MiB";

        auto small = MakePacket<TVlLogEntry>(ltMessage, viTitle);
        small->SetTitle("small");
        const TVlBytes bytes = Format(formatter, *small);
        EXPECT_EQ(bytes.size(), 6u + 48u + 5u);
        EXPECT_EQ(std::string(bytes.end() - 5, bytes.end()), "small");
        if (c.released)
            EXPECT_LT(formatter.ScratchCapacity(), 4096u) << c.dataSize;
        else
            EXPECT_GE(formatter.ScratchCapacity(), c.dataSize) << c.dataSize;
    }
}

// Two threads, each with its own formatter, format one shared entry under TVlPacketLock. Every
// round must match the single-threaded reference, and the data position must end at 0. So reading
// and rewinding the data stream must stay inside the locked call.
TEST(BinaryFormatter, TwoThreadsFormatTheSameThreadSafePacket) {
    auto entry = MakePacket<TVlLogEntry>(ltBinary, viBinary);
    entry->SetTitle("shared");
    entry->SetAppName("App");
    std::string data(64 * 1024, '\0');
    // A pattern that changes along the buffer, so a reordered or repeated chunk would change the
    // bytes.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i % 251);
    SetData(*entry, data);
    entry->SetThreadSafe(true);
    const TVlBytes reference = Format(*entry);

    constexpr int kRounds = 200;
    // The latch releases both workers at the same moment so their rounds overlap.
    std::latch start(2);
    auto worker = [&](bool& allEqual) {
        TVlBinaryFormatter formatter; // one per protocol
        start.arrive_and_wait();
        for (int i = 0; i < kRounds; ++i) {
            TVlMemoryStream out;
            {
                TVlPacketLock lock(*entry);
                formatter.Format(*entry, out);
            }
            // The comparison runs after the lock is released, so only the formatting itself holds
            // the packet.
            allEqual = allEqual && out.Bytes() == reference;
        }
    };
    bool equalA = true, equalB = true;
    std::thread a(worker, std::ref(equalA));
    std::thread b(worker, std::ref(equalB));
    a.join();
    b.join();
    EXPECT_TRUE(equalA);
    EXPECT_TRUE(equalB);
    EXPECT_EQ(entry->Data()->Position(), 0);
}
