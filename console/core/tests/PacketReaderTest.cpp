/*
 * Tests TPacketFactory's stream and socket readers over memory, devices and sockets. Bytes builds
 * each packet as a U16 header type and an I32 body size followed by the body, and the tests feed
 * these to TMemoryReader, TDeviceReader and TSocketReader. They cover type decoding, UTF-8 and
 * Windows-1252 strings, the per-packet size limit, the rules for the end of a bounded stream, and
 * bodies whose lengths lie. They also cover chunks, read only where the caller accepts them, whose
 * inner packets must stay inside the chunk. Many tests follow a packet with a second one to show
 * that the reader stays aligned on the next header.
 */
#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "TestSupport.h"
#include "console/ChunkUnit.h"
#include "console/ControlCommandUnit.h"
#include "console/LogEntryUnit.h"
#include "console/ProcessFlowUnit.h"
#include "console/WatchesUnit.h"

using namespace console;
using testing_support::Bytes;
using testing_support::LogEntryBody;

namespace {

// Bounds the stream by the whole buffer's size, which fits a reader that starts at position 0.
std::unique_ptr<TPacket> FromStream(TMemoryReader& reader, const Bytes& bytes) {
    return TPacketFactory::GetPacketFromStream(reader, true, bytes.Size());
}

// The command, the data length and the data bytes; with no data the body is exactly 8 bytes.
Bytes CommandBody(uint32_t command, const std::string& data = {}) {
    Bytes b;
    b.U32(command).U32(uint32_t(data.size())).Str(data);
    return b;
}

// Name length, value length and type come first. The newer watch form (type 5) adds an F64
// timestamp before the two strings, and later tests expect 44000.25 back from it.
Bytes WatchBody(bool withTime, const std::string& name, const std::string& value, uint32_t type) {
    Bytes b;
    b.U32(uint32_t(name.size())).U32(uint32_t(value.size())).U32(type);
    if (withTime) {
        b.F64(44000.25);
    }
    b.Str(name).Str(value);
    return b;
}

} // namespace

TEST(PacketReader, ReadsEveryFieldOfAUtf8LogEntry) {
    Bytes bytes;
    bytes.Packet(4, LogEntryBody(100, "App", "Main",
                                 "Gr\xC3\xBC\xC3\x9F"
                                 "e",
                                 "host", "DATA", 45123.75, 0x00FF00u));
    TMemoryReader reader(bytes.Data().data(), size_t(bytes.Size()));
    auto packet = FromStream(reader, bytes);
    auto* entry = dynamic_cast<TLogEntry*>(packet.get());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->HeaderPacketType(), 4);
    EXPECT_EQ(entry->PacketType(), ptLogEntry);
    EXPECT_EQ(entry->LogEntryType(), ltMessage);
    EXPECT_EQ(entry->AppName(), "App");
    EXPECT_EQ(entry->Session(), "Main");
    EXPECT_EQ(entry->Title(), QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                                                "e"));
    EXPECT_EQ(entry->Hostname(), "host");
    EXPECT_EQ(entry->ViewerId(), 0u);
    EXPECT_EQ(entry->ProcessId(), 1234u);
    EXPECT_EQ(entry->ThreadId(), 5678u);
    EXPECT_DOUBLE_EQ(entry->Time(), 45123.75);
    EXPECT_EQ(entry->Color(), 0x00FF00u);
    ASSERT_EQ(entry->DataSize(), 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry->DataPointer()), 4), "DATA");
    // The reader ends exactly after the body, so nothing of the packet is left unread.
    EXPECT_EQ(reader.Position(), bytes.Size());
}

TEST(PacketReader, OnlyTheLowByteOfTheTypeCounts) {
    Bytes bytes;
    // Header type 0x0104 is read as 4, the high byte being dropped. The title is then decoded as
    // UTF-8 into the single character U+00E9.
    bytes.Packet(0x0104, LogEntryBody(100, "a", "s", "\xC3\xA9", "h"));
    TMemoryReader reader(bytes.Data().data(), size_t(bytes.Size()));
    auto packet = FromStream(reader, bytes);
    ASSERT_EQ(packet->HeaderPacketType(), 4);
    EXPECT_EQ(static_cast<TLogEntry*>(packet.get())->Title(), QString(QChar(0xE9)));
}

TEST(PacketReader, OldTypesReadAnsiStrings) {
    // 0x80 is the euro sign in Windows-1252; the same byte is not valid UTF-8.
    Bytes bytes;
    bytes.Packet(0, LogEntryBody(100, "a", "s", "\x80 5", "h"));
    // Type 2 is the old watch form, so its name byte 0xE4 is decoded as Windows-1252 and becomes
    // ä.
    bytes.Packet(2, WatchBody(false, "n\xE4", "v", 1));
    TMemoryReader reader(bytes.Data().data(), size_t(bytes.Size()));
    auto entry = FromStream(reader, bytes);
    EXPECT_EQ(static_cast<TLogEntry*>(entry.get())->Title(), QString::fromUtf8("\xE2\x82\xAC 5"));
    auto watch = FromStream(reader, bytes);
    EXPECT_EQ(static_cast<TWatch*>(watch.get())->Name(), QString::fromUtf8("n\xC3\xA4"));
}

// Every header type: the object made, or none, and the stream stays in step.
TEST(PacketReader, AcceptsExactlyTheKnownTypesAndSkipsTheRest) {
    struct Case {
        uint16_t Type;
        Bytes Body;
        int Kind; // -1: skipped
    };
    // Types 0 and 4 give entries, 2 and 5 watches, and 3 and 6 process flows. Types 7, 9, 255,
    // 0x0107 (low byte 7) and 8 all give null; type 8 because this path does not accept chunks.
    const Case cases[] = {
        {0, LogEntryBody(100, "a", "b", "c", "d"), ptLogEntry},
        {1, CommandBody(3), ptControlCommand},
        {2, WatchBody(false, "n", "v", 2), ptWatch},
        {3, Bytes().U32(1).U32(1).U32(1).U32(7).U32(8).F64(1.0).Str("th"), ptProcessFlow},
        {4, LogEntryBody(100, "a", "b", "c", "d"), ptLogEntry},
        {5, WatchBody(true, "n", "v", 2), ptWatch},
        {6, Bytes().U32(1).U32(1).U32(1).U32(7).U32(8).F64(1.0).Str("th"), ptProcessFlow},
        {7, Bytes().U32(5).Str("hello"), -1},
        {8, Bytes().U32(0).U32(0).U32(0), -1}, // chunks only on the cloud stream
        {9, Bytes().U32(1).U32(2).U32(3), -1},
        {0x0107, Bytes().U32(0).U32(0), -1},
        {255, Bytes(), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Type);
        Bytes bytes;
        bytes.Packet(c.Type, c.Body);
        // A clear-process-flow command follows each case. Reading it next shows that a parsed or
        // skipped body left the reader exactly at the following header.
        bytes.Packet(1, CommandBody(4));
        TMemoryReader reader(bytes.Data().data(), size_t(bytes.Size()));
        auto first = TPacketFactory::GetPacketFromStream(reader, false, 0);
        if (c.Kind < 0) {
            EXPECT_EQ(first, nullptr);
        } else {
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first->PacketType(), c.Kind);
            EXPECT_EQ(first->HeaderPacketType(), c.Type & 0xFF);
        }
        auto next = TPacketFactory::GetPacketFromStream(reader, false, 0);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(static_cast<TControlCommand*>(next.get())->CommandType(), ccClearProcessFlow);
    }
}

TEST(PacketReader, SizeLimitPassesTheLimitAndSkipsOneByteMore) {
    Bytes atLimit = LogEntryBody(100, "a", "s", "t", "h", std::string(100, 'x'));
    Bytes overLimit = LogEntryBody(100, "a", "s", "t", "h", std::string(101, 'x'));
    // The limit is atLimit's exact body size. overLimit carries one more data byte, so its body is
    // limit + 1, the size the error message reports.
    const int32_t limit = atLimit.Size();
    Bytes bytes;
    bytes.Packet(4, atLimit).Packet(4, overLimit).Packet(1, CommandBody(0));
    TMemoryReader reader(bytes.Data().data(), size_t(bytes.Size()));

    EXPECT_NE(TPacketFactory::GetPacketFromSocket(reader, true, limit), nullptr);
    try {
        TPacketFactory::GetPacketFromSocket(reader, true, limit);
        FAIL() << "no size-limit error";
    } catch (const EPacketSizeLimitError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Packet size exceeds limit (%1 Bytes).").arg(limit + 1));
    }
    // The oversized body was consumed: the next packet reads.
    auto next = TPacketFactory::GetPacketFromSocket(reader, true, limit);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->PacketType(), ptControlCommand);
}

TEST(PacketReader, BoundedStreamEndRules) {
    // 13 bytes left after the last packet: end of log, nothing read.
    Bytes bytes;
    // The 13 trailing bytes are too few for this reader to treat as a packet. The failed read
    // throws EEndOfLogReached without moving, so a later retry starts at the same place.
    bytes.Packet(1, CommandBody(0)).Raw({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    TMemoryReader reader(bytes.Data().data(), size_t(bytes.Size()));
    ASSERT_NE(FromStream(reader, bytes), nullptr);
    int64_t before = reader.Position();
    EXPECT_THROW(FromStream(reader, bytes), EEndOfLogReached);
    EXPECT_EQ(reader.Position(), before);

    // A body that would end beyond the stream.
    Bytes cut;
    // The header claims 200 body bytes but fewer follow. That counts as the end of the log, not as
    // a read error.
    cut.U16(4).I32(200).Append(LogEntryBody(100, "a", "b", "c", "d").Data());
    TMemoryReader cutReader(cut.Data().data(), size_t(cut.Size()));
    EXPECT_THROW(FromStream(cutReader, cut), EEndOfLogReached);

    // Exactly a header and an 8-byte body is a packet.
    Bytes smallest;
    // 6 header bytes plus the 8-byte empty command make a 14-byte packet.
    smallest.Packet(1, CommandBody(2));
    TMemoryReader smallestReader(smallest.Data().data(), size_t(smallest.Size()));
    EXPECT_NE(FromStream(smallestReader, smallest), nullptr);
}

TEST(PacketReader, BoundsTheStreamFromItsStartPosition) {
    // A log file's packets start after its file header: positions are absolute.
    Bytes bytes;
    bytes.Packet(1, CommandBody(1));
    // The third argument makes the reader start at position 100. The bound is absolute, so 100 +
    // size admits the packet, while size alone ends the log before it.
    TMemoryReader reader(bytes.Data().data(), size_t(bytes.Size()), 100);
    EXPECT_NE(TPacketFactory::GetPacketFromStream(reader, true, 100 + bytes.Size()), nullptr);
    TMemoryReader late(bytes.Data().data(), size_t(bytes.Size()), 100);
    EXPECT_THROW(TPacketFactory::GetPacketFromStream(late, true, bytes.Size()), EEndOfLogReached);
}

TEST(PacketReader, ReadsTheEndOfALogFileLargerThan4GiB) {
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    QFile file(directory.filePath("big.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // 2^32 + 5 puts the packets beyond any 32-bit offset, so a position truncated to 32 bits would
    // seek to the wrong place.
    const qint64 start = (qint64{1} << 32) + 5; // sparse: no disk space is used
    ASSERT_TRUE(file.resize(start));
    ASSERT_TRUE(file.seek(start));
    Bytes bytes;
    bytes.Packet(4, LogEntryBody(4, "app", "Main", "far", "host")).Packet(1, CommandBody(0));
    ASSERT_EQ(file.write(bytes.Data()), bytes.Size());
    ASSERT_TRUE(file.seek(start));
    TDeviceReader reader(file);
    auto entry = TPacketFactory::GetPacketFromStream(reader, true, file.size());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(static_cast<TLogEntry&>(*entry).Title(), "far");
    EXPECT_NE(TPacketFactory::GetPacketFromStream(reader, true, file.size()), nullptr);
    // After both packets the position equals the file size, so the third read ends the log.
    EXPECT_EQ(reader.Position(), file.size());
    EXPECT_THROW(TPacketFactory::GetPacketFromStream(reader, true, file.size()), EEndOfLogReached);
}

// Hostile bodies: each fails with a read error, never reads past its body.
TEST(PacketReader, RejectsBodiesWhoseFieldsDoNotFit) {
    struct Case {
        const char* Name;
        Bytes Packet;
    };
    // Case 1 writes a header size one byte short of the body, so the last title byte lies outside
    // the packet.
    Bytes longTitle = LogEntryBody(100, "a", "b", "title", "d");
    Bytes shortFixed;
    shortFixed.U32(1).U32(2);
    const Case cases[] = {
        {"string longer than body", Bytes().U16(4).I32(longTitle.Size() - 1).Append(longTitle.Data())},
        {"fixed part longer than body", Bytes().Packet(4, shortFixed)},
        {"data length of 1 GiB", Bytes().Packet(4, Bytes()
                                                       .U32(100)
                                                       .I32(0)
                                                       .U32(0)
                                                       .U32(0)
                                                       .U32(0)
                                                       .U32(0)
                                                       .U32(0x40000000u)
                                                       .U32(0)
                                                       .U32(0)
                                                       .F64(0)
                                                       .U32(0)
                                                       .Str("tiny"))},
        {"title length of 4 GiB - 1", Bytes().Packet(4, Bytes()
                                                            .U32(100)
                                                            .I32(0)
                                                            .U32(0)
                                                            .U32(0)
                                                            .U32(0xFFFFFFFFu)
                                                            .U32(0)
                                                            .U32(0)
                                                            .U32(0)
                                                            .U32(0)
                                                            .F64(0)
                                                            .U32(0))},
        {"watch value past the body", Bytes().Packet(5, Bytes().U32(0).U32(1000).U32(0).F64(0))},
        {"command data past the body", Bytes().Packet(1, Bytes().U32(0).U32(5))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Bytes bytes = c.Packet;
        // Both the stream path and the socket path must throw EPacketReadError for every case.
        bytes.Append(QByteArray(64, '\0')); // bytes a careless reader would run into
        TMemoryReader stream(bytes.Data().data(), size_t(bytes.Size()));
        EXPECT_THROW(TPacketFactory::GetPacketFromStream(stream, false, 0), EPacketReadError);
        TMemoryReader socket(bytes.Data().data(), size_t(bytes.Size()));
        EXPECT_THROW(TPacketFactory::GetPacketFromSocket(socket, false, 0), EPacketReadError);
    }
}

TEST(PacketReader, NegativeBodySizeIsAHeaderError) {
    Bytes bytes;
    // A body size of -1 is rejected at the header with this exact message, before any body is
    // read.
    bytes.U16(4).I32(-1).Append(QByteArray(60, '\0'));
    TMemoryReader reader(bytes.Data().data(), size_t(bytes.Size()));
    try {
        TPacketFactory::GetPacketFromSocket(reader, false, 0);
        FAIL();
    } catch (const EPacketHeaderError& e) {
        EXPECT_EQ(e.Message(), "The log contains a packet with an invalid packet size.");
    }
}

TEST(PacketReader, BytesAfterTheKnownFieldsAreSkipped) {
    Bytes body = LogEntryBody(100, "a", "b", "c", "d");
    // The extra string stays inside the declared body. The next command still reads, so the reader
    // moves to the body's end by its size, not by the fields it parsed.
    body.Str("field of a newer version");
    Bytes bytes;
    bytes.Packet(4, body).Packet(1, CommandBody(1));
    TMemoryReader reader(bytes.Data().data(), size_t(bytes.Size()));
    EXPECT_NE(FromStream(reader, bytes), nullptr);
    auto next = FromStream(reader, bytes);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->PacketType(), ptControlCommand);
}

TEST(PacketReader, WatchFormsAndOutOfRangeTypes) {
    Bytes bytes;
    // Watch type 99 is out of range and reads as wtChar, and the old form has no time, so
    // Timestamp is 0.
    bytes.Packet(2, WatchBody(false, "old", "1", 99));
    bytes.Packet(5, WatchBody(true, "new", "2", 3));
    // Flow type 42 falls back to pfEnterMethod. Title length 1 and host length 1 split "th" into
    // "t" and "h", followed by pid 7, tid 8 and time 2.5.
    bytes.Packet(6, Bytes().U32(42).U32(1).U32(1).U32(7).U32(8).F64(2.5).Str("th"));
    TMemoryReader reader(bytes.Data().data(), size_t(bytes.Size()));
    auto oldWatch = FromStream(reader, bytes);
    auto* w1 = static_cast<TWatch*>(oldWatch.get());
    EXPECT_FALSE(w1->HasTime());
    EXPECT_EQ(w1->Timestamp(), 0.0);
    EXPECT_EQ(w1->WatchType(), wtChar);
    EXPECT_EQ(w1->Name(), "old");
    auto newWatch = FromStream(reader, bytes);
    auto* w2 = static_cast<TWatch*>(newWatch.get());
    EXPECT_TRUE(w2->HasTime());
    EXPECT_DOUBLE_EQ(w2->Timestamp(), 44000.25);
    EXPECT_EQ(w2->WatchType(), wtFloat);
    EXPECT_EQ(w2->Value(), "2");
    auto flow = FromStream(reader, bytes);
    auto* f = static_cast<TProcessFlowEntry*>(flow.get());
    EXPECT_EQ(f->ProcessFlowType(), pfEnterMethod);
    EXPECT_EQ(f->Title(), "t");
    EXPECT_EQ(f->HostName(), "h");
    EXPECT_EQ(f->ProcessId(), 7u);
    EXPECT_EQ(f->ThreadId(), 8u);
    EXPECT_DOUBLE_EQ(f->Time(), 2.5);
}

TEST(PacketReader, ControlCommands) {
    Bytes bytes;
    // Command 3 with data reads as ccClearAll and its data is dropped. Command 5 is not a known
    // command and throws.
    bytes.Packet(1, CommandBody(3, "ignored data")).Packet(1, CommandBody(5));
    TMemoryReader reader(bytes.Data().data(), size_t(bytes.Size()));
    auto command = FromStream(reader, bytes);
    EXPECT_EQ(static_cast<TControlCommand*>(command.get())->CommandType(), ccClearAll);
    try {
        FromStream(reader, bytes);
        FAIL();
    } catch (const EPacketReadError& e) {
        EXPECT_EQ(e.Message(), "Unknown control command");
    }
}

TEST(PacketReader, ReceivedStringsAreInterned) {
    Bytes bytes;
    bytes.Packet(4, LogEntryBody(100, "App", "Main", "one", "host"));
    bytes.Packet(4, LogEntryBody(100, "App", "Main", "two", "host"));
    TMemoryReader reader(bytes.Data().data(), size_t(bytes.Size()));
    auto a = FromStream(reader, bytes);
    auto b = FromStream(reader, bytes);
    auto* ea = static_cast<TLogEntry*>(a.get());
    auto* eb = static_cast<TLogEntry*>(b.get());
    // Two separate packets with equal app names and hostnames share the same string storage, which
    // the pointer comparison proves.
    EXPECT_EQ(ea->AppName().constData(), eb->AppName().constData());
    EXPECT_EQ(ea->Hostname().constData(), eb->Hostname().constData());
}

TEST(Chunk, ReadOnlyWhereAcceptedAndBoundedByItsSize) {
    Bytes inner;
    inner.Packet(4, LogEntryBody(100, "a", "s", "first", "h"));
    inner.Packet(7, Bytes().U32(1).Str("x"));
    inner.Packet(1, CommandBody(0));
    Bytes chunkBody;
    // A chunk body is a U32, an I32 inner-packet count (3 here) and a U32, followed by the inner
    // packets.
    chunkBody.U32(0).I32(3).U32(0).Append(inner.Data());
    Bytes bytes;
    bytes.Packet(8, chunkBody).Packet(1, CommandBody(2));

    TMemoryReader plain(bytes.Data().data(), size_t(bytes.Size()));
    // Without chunk acceptance the chunk reads as null and is skipped, and the next command reads
    // normally.
    EXPECT_EQ(TPacketFactory::GetPacketFromSocket(plain, false, 0, false), nullptr);
    EXPECT_NE(TPacketFactory::GetPacketFromSocket(plain, false, 0, false), nullptr);

    TMemoryReader cloud(bytes.Data().data(), size_t(bytes.Size()));
    auto packet = TPacketFactory::GetPacketFromSocket(cloud, false, 0, true);
    auto* chunk = dynamic_cast<TChunk*>(packet.get());
    ASSERT_NE(chunk, nullptr);
    ASSERT_EQ(chunk->PacketCount(), 3);
    EXPECT_EQ(static_cast<TLogEntry*>(chunk->Packets(0))->Title(), "first");
    // The inner type-7 packet keeps its slot as null, so the chunk still holds 3 slots. Packets(3)
    // throws out_of_range, and TakePackets moves all 3 out and leaves the count at 0.
    EXPECT_EQ(chunk->Packets(1), nullptr);
    EXPECT_EQ(chunk->Packets(2)->PacketType(), ptControlCommand);
    EXPECT_THROW(chunk->Packets(3), std::out_of_range);
    auto taken = chunk->TakePackets();
    EXPECT_EQ(taken.size(), 3u);
    EXPECT_EQ(chunk->PacketCount(), 0);
    auto next = TPacketFactory::GetPacketFromSocket(cloud, false, 0, true);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->PacketType(), ptControlCommand);
}

TEST(Chunk, InnerPacketsMayNotLeaveTheChunk) {
    Bytes inner;
    inner.Packet(1, CommandBody(0));
    Bytes chunkBody;
    // The declared count is 2 but the chunk holds one packet. Reading the second would run into
    // the outer command after the chunk, so the read fails.
    chunkBody.U32(0).I32(2).U32(0).Append(inner.Data()); // says 2, holds 1
    Bytes bytes;
    bytes.Packet(8, chunkBody).Packet(1, CommandBody(2));
    TMemoryReader reader(bytes.Data().data(), size_t(bytes.Size()));
    EXPECT_THROW(TPacketFactory::GetPacketFromSocket(reader, false, 0, true), EPacketReadError);
}

TEST(Chunk, InnerPacketsObeyTheSizeLimit) {
    Bytes inner;
    inner.Packet(4, LogEntryBody(100, "a", "s", "big", "h", std::string(500, 'x')));
    inner.Packet(1, CommandBody(1));
    Bytes chunkBody;
    chunkBody.U32(0).I32(2).U32(0).Append(inner.Data());
    Bytes bytes;
    bytes.Packet(8, chunkBody);
    // Where chunks are not read, an oversized one is skipped like any packet.
    TMemoryReader plain(bytes.Data().data(), size_t(bytes.Size()));
    // The whole chunk is over the 100-byte limit and, on the plain path, is skipped past its end.
    EXPECT_THROW(TPacketFactory::GetPacketFromSocket(plain, true, 100, false), EPacketSizeLimitError);
    EXPECT_EQ(plain.Position(), bytes.Size());

    TMemoryReader inside(bytes.Data().data(), size_t(bytes.Size()));
    // With chunks accepted the chunk itself is returned. Only the oversized inner entry becomes a
    // null slot, the command after it is still read, and the reader ends at the chunk's end.
    auto packet = TPacketFactory::GetPacketFromSocket(inside, true, 100, true);
    auto* chunk = static_cast<TChunk*>(packet.get());
    ASSERT_EQ(chunk->PacketCount(), 2);
    EXPECT_EQ(chunk->Packets(0), nullptr);
    EXPECT_EQ(chunk->Packets(1)->PacketType(), ptControlCommand);
    EXPECT_EQ(inside.Position(), bytes.Size());
}

TEST(SocketReader, ReadsPacketsThroughItsBufferAndEndsWhenThePeerCloses) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    Bytes bytes;
    bytes.Packet(4, LogEntryBody(100, "a", "s", "title", "h", std::string(3000, 'z')));
    bytes.Packet(1, CommandBody(1));
    // A writer thread sends 7-byte pieces and then closes its end.
    std::thread writer([&] {
        // Small writes: the reader must assemble the packet across receives.
        for (qsizetype i = 0; i < bytes.Data().size(); i += 7) {
            ASSERT_GT(send(fds[1], bytes.Data().data() + i,
                           size_t(std::min<qsizetype>(7, bytes.Data().size() - i)), MSG_NOSIGNAL),
                      0);
        }
        close(fds[1]);
    });
    // The 1024-byte buffer is smaller than the 3000 data bytes, so the entry must be assembled
    // across many receives.
    TSocketReader reader(fds[0], 1024); // smaller than the packet
    auto entry = TPacketFactory::GetPacketFromSocket(reader, false, 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(static_cast<TLogEntry*>(entry.get())->DataSize(), 3000);
    EXPECT_NE(TPacketFactory::GetPacketFromSocket(reader, false, 0), nullptr);
    // After the peer closes, the third read throws ESocketError and the reader reports itself
    // disconnected.
    EXPECT_THROW(TPacketFactory::GetPacketFromSocket(reader, false, 0), ESocketError);
    EXPECT_FALSE(reader.Connected());
    writer.join();
    close(fds[0]);
}

TEST(SocketReader, StopEndsABlockedRead) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    TSocketReader reader(fds[0]);
    // Stop, called from another thread, makes a read on a silent peer throw ESocketError instead
    // of blocking.
    std::thread stopper([&] { reader.Stop(); });
    EXPECT_THROW(TPacketFactory::GetPacketFromSocket(reader, false, 0), ESocketError);
    stopper.join();
    close(fds[0]);
    close(fds[1]);
}

TEST(DeviceReader, ReadsALogFileFromItsPosition) {
    Bytes bytes;
    bytes.Raw({'H', 'D', 'R'}).Packet(5, WatchBody(true, "n", "v", 1));
    QByteArray data = bytes.Data();
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    // The reader starts at the device's position, 3, after the "HDR" bytes, and the bound
    // bytes.Size() counts from the device's start.
    buffer.seek(3);
    TDeviceReader reader(buffer, 8); // raised to the smallest workable buffer
    auto watch = TPacketFactory::GetPacketFromStream(reader, true, bytes.Size());
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(static_cast<TWatch*>(watch.get())->Name(), "n");
    EXPECT_THROW(TPacketFactory::GetPacketFromStream(reader, true, bytes.Size()), EEndOfLogReached);
}
