/*
 * Checks that console packets are written in the exact byte layout the reader expects and that
 * they read back unchanged. Each test either fills in a packet and saves it with SaveToBytes or
 * SaveToStream, or builds raw input with the Bytes helper and parses it. It then compares hex
 * dumps or individual fields. ReadBack parses one packet through TPacketFactory and casts it to
 * the type under test. The file also covers the log-entry type table, per-view colours,
 * consecutive entry IDs and comma-quoting in EscapeString.
 */
#include <QBuffer>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "console/ControlCommandUnit.h"
#include "console/LogEntryUnit.h"
#include "console/ProcessFlowUnit.h"
#include "console/WatchesUnit.h"

using namespace console;
using testing_support::Bytes;
using testing_support::LogEntryBody;

namespace {
// Parses exactly one packet from the array. Returns null when the parsed packet is not a T,
// because dynamic_cast then yields null, so callers assert non-null before using it.
template <class T> std::unique_ptr<T> ReadBack(const QByteArray& bytes) {
    TMemoryReader reader(bytes.data(), size_t(bytes.size()));
    auto packet = TPacketFactory::GetPacketFromStream(reader, true, int64_t(bytes.size()));
    // Fails the test if the reader stopped short or ran past the bytes, so a field that is written
    // but not read (or the reverse) is caught.
    EXPECT_EQ(reader.Position(), bytes.size());
    return std::unique_ptr<T>(dynamic_cast<T*>(packet.release()));
}
} // namespace

// Every field is set, so a missing, reordered or wrongly sized field in the output shows up as a
// byte difference against the helper's layout for packet tag 4.
TEST(PacketWriter, LogEntryBytesAreTheWireFormat) {
    TLogEntry entry;
    entry.SetLogEntryType(100);
    entry.SetViewerId(0);
    entry.SetAppName("App");
    entry.SetSession("Main");
    entry.SetTitle(QString::fromUtf8("\xC3\xA9t\xC3\xA9"));
    entry.SetHostname("host");
    entry.SetProcessId(1234);
    entry.SetThreadId(5678);
    entry.SetTime(45123.75);
    entry.SetColorValue(0xFF000005u);
    entry.AssignData("DATA", 4);
    QByteArray bytes;
    entry.SaveToBytes(bytes);
    Bytes expected;
    expected.Packet(
        4, LogEntryBody(100, "App", "Main", "\xC3\xA9t\xC3\xA9", "host", "DATA", 45123.75, 0xFF000005u));
    // Comparing hex strings with spaces makes a failure print readable byte dumps.
    EXPECT_EQ(bytes.toHex(' '), expected.Data().toHex(' '));
    // The packet header is a 16-bit tag plus a 32-bit body size (6 bytes), and GetBodySize counts
    // only what follows it.
    EXPECT_EQ(entry.GetBodySize(), expected.Size() - 6);
}

// Wire values with no known type, here 150 and all bits set, both parse to ltUnknown.
// GetLogEntryType reports them as -1.
TEST(PacketWriter, UnknownAndNeverSentTypesAreWrittenAsMinusOne) {
    for (uint32_t wire : {150u, 0xFFFFFFFFu}) {
        Bytes in;
        in.Packet(4, LogEntryBody(wire, "a", "s", "t", "h"));
        auto entry = ReadBack<TLogEntry>(in.Data());
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->LogEntryType(), ltUnknown);
        EXPECT_EQ(entry->GetLogEntryType(), -1);
    }
    TLogEntry inactive;
    inactive.SetLogEntryTypeValue(ltInactiveAdjacentVirtualFileReference);
    QByteArray bytes;
    inactive.SaveToBytes(bytes);
    // Offset 6 skips the header, so these four bytes are the body's first field, the type. The
    // inactive reference type is written as -1, not as a table value.
    EXPECT_EQ(bytes.mid(6, 4), QByteArray("\xFF\xFF\xFF\xFF", 4));
}

TEST(PacketWriter, WireTypeTableRoundTrips) {
    // Index 0 is left out. The inactive reference is skipped because it has no wire value of its
    // own.
    for (int i = 1; i < kLogEntryTypeCount; ++i) {
        auto type = static_cast<TLogEntryType>(i);
        if (type == ltInactiveAdjacentVirtualFileReference) {
            continue;
        }
        int32_t wire = LogEntryTypeToWire(type);
        // Streaming i into the assertion names the failing index in the message.
        ASSERT_GE(wire, 0) << i;
        EXPECT_EQ(LogEntryTypeFromWire(uint32_t(wire)), type) << i;
    }
    EXPECT_EQ(LogEntryTypeToWire(ltResetCallstack), 3);
    EXPECT_EQ(LogEntryTypeToWire(ltVirtualFileSummary), 302);
    EXPECT_EQ(TLogEntry::TypeToString(ltAdjacentVirtualFileReference), "Adjacent virtual File Reference");
    // An index with no name in the table falls back to "Unknown".
    EXPECT_EQ(TLogEntry::TypeToString(static_cast<TLogEntryType>(31)), "Unknown");
}

// A tag-2 watch without a time parses as TWatch. Saving it writes tag 5 with a zero double
// inserted after the three 32-bit fields.
TEST(PacketWriter, OldWatchIsWrittenInTheNewFormWithZeroTime) {
    Bytes in;
    in.Packet(2, Bytes().U32(1).U32(2).U32(4).Str("n").Str("ok"));
    auto watch = ReadBack<TWatch>(in.Data());
    ASSERT_NE(watch, nullptr);
    QByteArray bytes;
    watch->SaveToBytes(bytes);
    Bytes expected;
    expected.Packet(5, Bytes().U32(1).U32(2).U32(4).F64(0).Str("n").Str("ok"));
    EXPECT_EQ(bytes.toHex(' '), expected.Data().toHex(' '));
}

TEST(PacketWriter, ProcessFlowAndCommandBytes) {
    TProcessFlowEntry flow;
    flow.SetProcessFlowType(pfLeaveThread);
    flow.SetTitle("t");
    flow.SetHostName("hh");
    flow.SetProcessId(1);
    flow.SetThreadId(2);
    flow.SetTime(3.5);
    TControlCommand command;
    command.SetCommandType(ccClearAll);
    QByteArray bytes;
    // Both packets go into one array, and the expected bytes are the two packets back to back.
    // This proves SaveToBytes appends rather than overwriting.
    flow.SaveToBytes(bytes);
    command.SaveToBytes(bytes);
    Bytes expected;
    expected.Packet(6, Bytes().U32(3).U32(1).U32(2).U32(1).U32(2).F64(3.5).Str("t").Str("hh"));
    expected.Packet(1, Bytes().U32(3).U32(0));
    EXPECT_EQ(bytes.toHex(' '), expected.Data().toHex(' '));
}

// The title and the data are both far larger than the reader's 4096-byte buffer. The reader must
// therefore refill in mid-field and still rebuild every value exactly.
TEST(PacketWriter, SavedLogEntryReadsBackEqual) {
    TLogEntry entry;
    entry.SetLogEntryType(202);
    entry.SetViewerId(0xFFFFFFFFu);
    entry.SetAppName(QString::fromUtf8("App \xE2\x82\xAC"));
    entry.SetSession("S");
    entry.SetTitle(QString(70000, QChar('x'))); // longer than a reader buffer
    entry.SetHostname("h");
    entry.SetProcessId(7);
    entry.SetThreadId(8);
    entry.SetTime(44444.125);
    entry.SetColorValue(0x123456u);
    std::string data(200000, '\0');
    for (size_t i = 0; i < data.size(); ++i) {
        // The byte pattern changes from one position to the next, so memcmp catches shifted or
        // truncated data and not only a wrong length.
        data[i] = char(i * 31);
    }
    entry.AssignData(data.data(), int32_t(data.size()));
    QByteArray bytes;
    QBuffer device(&bytes);
    ASSERT_TRUE(device.open(QIODevice::WriteOnly));
    entry.SaveToStream(device);
    device.close();

    // QBuffer starts at position 0 when opened again, so the reader sees the packet from its first
    // byte.
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    TDeviceReader reader(device, 4096);
    auto packet = TPacketFactory::GetPacketFromStream(reader, true, int64_t(bytes.size()));
    auto* copy = dynamic_cast<TLogEntry*>(packet.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->LogEntryType(), ltGraphic);
    EXPECT_EQ(copy->ViewerId(), 0xFFFFFFFFu);
    EXPECT_EQ(copy->AppName(), entry.AppName());
    EXPECT_EQ(copy->Session(), entry.Session());
    EXPECT_EQ(copy->Title(), entry.Title());
    EXPECT_EQ(copy->Hostname(), entry.Hostname());
    EXPECT_EQ(copy->ProcessId(), 7u);
    EXPECT_EQ(copy->ThreadId(), 8u);
    EXPECT_DOUBLE_EQ(copy->Time(), 44444.125);
    EXPECT_EQ(copy->Color(), 0x123456u);
    // ASSERT rather than EXPECT, so memcmp never runs on a copy shorter than the original data.
    ASSERT_EQ(copy->DataSize(), int32_t(data.size()));
    EXPECT_EQ(std::memcmp(copy->DataPointer(), data.data(), data.size()), 0);
}

// A QBuffer that was never opened refuses every write, and SaveToStream must report that as
// EConsoleError instead of failing silently.
TEST(PacketWriter, FullDeviceIsAnError) {
    TControlCommand command;
    QBuffer closed; // not open: every write fails
    EXPECT_THROW(command.SaveToStream(closed), EConsoleError);
}

// Colours are stored per view name. TryGetColor is false for a name never set. ClearColor on an
// entry without colours does nothing, and clearing one view keeps the others.
TEST(LogEntry, ColorsPerViewAndIds) {
    TLogEntry entry;
    int32_t color = 0;
    EXPECT_FALSE(entry.TryGetColor("view", color));
    entry.ClearColor("view"); // no map yet: nothing
    entry.SetColor("view", 0x00FF00);
    entry.SetColor("other", 7);
    ASSERT_TRUE(entry.TryGetColor("view", color));
    EXPECT_EQ(color, 0x00FF00);
    entry.ClearColor("view");
    EXPECT_FALSE(entry.TryGetColor("view", color));
    EXPECT_TRUE(entry.TryGetColor("other", color));

    TLogEntry next;
    // Each new TLogEntry takes the next ID, so an entry made right after another has an ID one
    // higher.
    EXPECT_EQ(next.ID(), entry.ID() + 1);
}

TEST(LogEntry, EscapeString) {
    EXPECT_EQ(TLogEntry::EscapeString("plain"), "plain");
    EXPECT_EQ(TLogEntry::EscapeString("a,b"), "\"a,b\"");
    // Text with a comma or a double quote is wrapped in quotes, and each inner quote is doubled;
    // plain text is returned unchanged.
    EXPECT_EQ(TLogEntry::EscapeString("say \"hi\""), "\"say \"\"hi\"\"\"");
}
