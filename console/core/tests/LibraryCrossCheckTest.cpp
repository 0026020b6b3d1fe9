// Packets formatted by the library's binary formatter, read by the console's reader.
#include <gtest/gtest.h>

#include "console/ControlCommandUnit.h"
#include "console/LogEntryUnit.h"
#include "console/ProcessFlowUnit.h"
#include "console/WatchesUnit.h"
#include "varlo/VlFormatter.h"
#include "varlo/VlPackets.h"

using namespace console;

// The library formats five packets back to back into one memory stream, and the console's factory
// reads them back in order from a single reader. Each read must therefore consume exactly its own
// packet's bytes, or every later cast and check would go wrong.
TEST(LibraryCrossCheck, ConsoleReadsWhatTheLibraryFormats) {
    varlo::TVlMemoryStream stream;
    varlo::TVlBinaryFormatter formatter;

    auto entry = varlo::MakePacket<varlo::TVlLogEntry>(varlo::ltWarning, varlo::viHtmlSource);
    entry->SetAppName("Orders");
    entry->SetSessionName("Main");
    entry->SetTitle("Stock \xE2\x82\xAC low");
    entry->SetHostName("box");
    entry->SetTimestamp(45000.125);
    entry->SetColor(0x0000FFu);
    varlo::TVlMemoryStream data;
    data.WriteBuffer("<b>x</b>", 8);
    // These eight bytes become the entry's data block; the checks below expect DataSize 8 and the
    // same bytes back.
    entry->SetData(&data);
    formatter.Format(*entry, stream);

    auto watch = varlo::MakePacket<varlo::TVlWatch>();
    watch->SetName("count");
    watch->SetValue("42");
    watch->SetWatchType(varlo::wtInteger);
    watch->SetTimestamp(45000.5);
    formatter.Format(*watch, stream);

    auto flow = varlo::MakePacket<varlo::TVlProcessFlow>(varlo::pfLeaveProcess);
    flow->SetTitle("proc");
    flow->SetHostName("box");
    flow->SetTimestamp(45000.75);
    formatter.Format(*flow, stream);

    auto command = varlo::MakePacket<varlo::TVlControlCommand>(varlo::ccClearWatches);
    formatter.Format(*command, stream);

    auto header = varlo::MakePacket<varlo::TVlLogHeader>();
    header->SetHostName("box");
    header->SetAppName("Orders");
    formatter.Format(*header, stream);

    // bytes refers into stream, which lives to the end of the test, so the pointer the reader
    // holds stays valid for all five reads.
    const auto& bytes = stream.Bytes();
    TMemoryReader reader(bytes.data(), bytes.size());
    auto size = static_cast<int64_t>(bytes.size());

    auto p1 = TPacketFactory::GetPacketFromStream(reader, true, size);
    auto* e = dynamic_cast<TLogEntry*>(p1.get());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->LogEntryType(), ltWarning);
    EXPECT_EQ(e->ViewerId(), 300u);
    EXPECT_EQ(e->AppName(), "Orders");
    EXPECT_EQ(e->Session(), "Main");
    EXPECT_EQ(e->Title(), QString::fromUtf8("Stock \xE2\x82\xAC low"));
    EXPECT_EQ(e->Hostname(), "box");
    // The test never sets the process or thread id, so it compares them with the library packet's
    // own values: whatever MakePacket put there must arrive unchanged.
    EXPECT_EQ(e->ProcessId(), entry->ProcessId());
    EXPECT_EQ(e->ThreadId(), entry->ThreadId());
    EXPECT_DOUBLE_EQ(e->Time(), 45000.125);
    EXPECT_EQ(e->Color(), 0x0000FFu);
    ASSERT_EQ(e->DataSize(), 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e->DataPointer()), 8), "<b>x</b>");

    auto p2 = TPacketFactory::GetPacketFromStream(reader, true, size);
    auto* w = dynamic_cast<TWatch*>(p2.get());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Name(), "count");
    EXPECT_EQ(w->Value(), "42");
    EXPECT_EQ(w->WatchType(), wtInteger);
    // HasTime shows the watch's timestamp was carried on the wire, not merely left at a default.
    EXPECT_TRUE(w->HasTime());
    EXPECT_DOUBLE_EQ(w->Timestamp(), 45000.5);

    auto p3 = TPacketFactory::GetPacketFromStream(reader, true, size);
    auto* f = dynamic_cast<TProcessFlowEntry*>(p3.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ProcessFlowType(), pfLeaveProcess);
    EXPECT_EQ(f->Title(), "proc");
    EXPECT_EQ(f->HostName(), "box");
    EXPECT_EQ(f->ProcessId(), flow->ProcessId());
    EXPECT_EQ(f->ThreadId(), flow->ThreadId());
    EXPECT_DOUBLE_EQ(f->Time(), 45000.75);

    auto p4 = TPacketFactory::GetPacketFromStream(reader, true, size);
    auto* c = dynamic_cast<TControlCommand*>(p4.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->CommandType(), ccClearWatches);

    // The log header yields no packet, and the stream is then exactly at its end.
    EXPECT_EQ(TPacketFactory::GetPacketFromStream(reader, false, 0), nullptr);
    // The position equals the stream size, so the header's bytes were consumed even though no
    // packet came back.
    EXPECT_EQ(reader.Position(), size);
}

// This is the opposite direction: a packet read from library bytes and saved by the console must
// equal those bytes exactly, so the console's writer matches the library's formatter for a
// process-flow packet.
TEST(LibraryCrossCheck, ConsoleWritesWhatTheLibraryWrites) {
    auto flow = varlo::MakePacket<varlo::TVlProcessFlow>(varlo::pfEnterThread);
    flow->SetTitle("t");
    flow->SetHostName("h");
    flow->SetTimestamp(1.5);
    varlo::TVlMemoryStream stream;
    varlo::TVlBinaryFormatter formatter;
    formatter.Format(*flow, stream);

    TMemoryReader reader(stream.Bytes().data(), stream.Bytes().size());
    auto packet = TPacketFactory::GetPacketFromStream(reader, false, 0);
    QByteArray again;
    packet->SaveToBytes(again);
    EXPECT_EQ(again, QByteArray(reinterpret_cast<const char*>(stream.Bytes().data()),
                                qsizetype(stream.Bytes().size())));
}
