/*
 * Checks the wire image of packets. VlWriteWire lays a packet into a buffer of VlWireSize bytes,
 * and the tests compare that image with what the binary formatter writes and read its type and
 * size back from it. They also decode it with TVlPacketDecoder and lay the result again. Cases
 * builds one fresh packet of each kind per call; other tests damage an image to see it refused,
 * and compare sizes for names given with and without their length.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "varlo/VlFormatter.h"
#include "varlo/VlWire.h"

using namespace varlo;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Formatted(const TVlPacket& packet) {
    TVlBinaryFormatter formatter;
    TVlMemoryStream stream;
    formatter.Format(packet, stream);
    return stream.Bytes();
}

Bytes Laid(const TVlPacket& packet) {
    // The buffer has exactly VlWireSize bytes, so any length mismatch with the formatter shows up
    // as unequal vectors.
    Bytes image(VlWireSize(packet));
    VlWriteWire(packet, image.data());
    return image;
}

// Sets the packet's data to the bytes.
void SetData(TVlDataPacket& packet, const std::string& bytes) {
    TVlMemoryStream stream;
    stream.WriteBuffer(bytes.data(), bytes.size());
    packet.SetData(&stream);
}

struct TCase {
    const char* Name;
    // Builds a new packet on each call, so a test can change or keep it without affecting other
    // tests.
    std::function<TVlPacketRef<>()> Make;
};

// One packet of every kind, with names, non-ASCII text and data where the kind has them.
const std::vector<TCase>& Cases() {
    // Built once on first use; the static holds the factories, not the packets.
    static const std::vector<TCase> cases = {
        {"log entry",
         [] {
             auto e = MakePacket<TVlLogEntry>(ltText, viData);
             e->SetAppName("App");
             e->SetHostName("host");
             e->SetSessionName("Sitzung \xC3\xBC");
             e->SetTitle("Gr\xC3\xBC\xC3\x9F\x65 \xF0\x9F\x98\x80 title");
             e->SetColor(0x00123456);
             e->SetTimestamp(45000.25);
             e->SetProcessId(77);
             e->SetThreadId(1234567);
             SetData(*e, std::string("\0data\xFF", 6));
             e->SetLevel(lvWarning);
             return TVlPacketRef<>(std::move(e));
         }},
        {"empty log entry", [] { return TVlPacketRef<>(MakePacket<TVlLogEntry>()); }},
        {"control command",
         [] {
             auto c = MakePacket<TVlControlCommand>(ccClearAll);
             SetData(*c, "xyz");
             return TVlPacketRef<>(std::move(c));
         }},
        {"watch",
         [] {
             auto w = MakePacket<TVlWatch>();
             w->SetWatchType(wtFloat);
             w->SetName("speed");
             w->SetValue("3,5 \xE2\x82\xAC");
             w->SetTimestamp(45000.5);
             w->SetLevel(lvDebug);
             return TVlPacketRef<>(std::move(w));
         }},
        {"process flow",
         [] {
             auto f = MakePacket<TVlProcessFlow>(pfLeaveThread);
             f->SetTitle("Worker");
             f->SetHostName("host");
             f->SetTimestamp(45000.75);
             f->SetLevel(lvError);
             return TVlPacketRef<>(std::move(f));
         }},
        {"log header",
         [] {
             auto h = MakePacket<TVlLogHeader>();
             h->SetHostName("host\r\nname");
             h->SetAppName("App");
             return TVlPacketRef<>(std::move(h));
         }},
    };
    return cases;
}

TEST(Wire, TheImageIsWhatTheBinaryFormatterWrites) {
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        TVlPacketRef<> packet = c.Make();
        // Laid and Formatted must agree byte for byte, and the image's header must give back the
        // packet's type and whole size.
        EXPECT_EQ(Laid(*packet), Formatted(*packet));
        TVlPacketType type;
        ASSERT_TRUE(VlWirePacketType(Laid(*packet).data(), type));
        EXPECT_EQ(type, packet->PacketType());
        EXPECT_EQ(VlImageSize(Laid(*packet).data()), VlWireSize(*packet));
    }
}

TEST(Wire, DecodingGivesThePacketBackWithItsLevel) {
    TVlPacketDecoder decoder;
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        TVlPacketRef<> packet = c.Make();
        const Bytes image = Laid(*packet);
        // The level travels beside the image and the decoded packet takes it; the result is the
        // decoder's own packet, as the reuse test shows.
        TVlPacket& decoded = decoder.Decode(image.data(), image.size(), packet->Level());
        EXPECT_EQ(decoded.PacketType(), packet->PacketType());
        EXPECT_EQ(decoded.Level(), packet->Level());
        EXPECT_EQ(decoded.Size(), packet->Size());
        // The decoded packet is not thread-safe, and laying it again must reproduce the original
        // image exactly.
        EXPECT_FALSE(decoded.ThreadSafe());
        EXPECT_EQ(Laid(decoded), image);
    }
}

TEST(Wire, DecodedLogEntryHasEveryField) {
    TVlPacketRef<> packet = Cases()[0].Make();
    // Case 0 is the log entry, so it is cast to that type to read every field.
    const auto& original = static_cast<const TVlLogEntry&>(*packet);
    const Bytes image = Laid(original);
    TVlPacketDecoder decoder;
    const auto& e = static_cast<const TVlLogEntry&>(decoder.Decode(image.data(), image.size(), lvWarning));
    EXPECT_EQ(e.LogEntryType(), ltText);
    EXPECT_EQ(e.ViewerId(), viData);
    EXPECT_EQ(e.AppName(), "App");
    EXPECT_EQ(e.HostName(), "host");
    EXPECT_EQ(e.SessionName(), original.SessionName());
    EXPECT_EQ(e.Title(), original.Title());
    EXPECT_EQ(e.Color(), 0x00123456u);
    EXPECT_EQ(e.Timestamp(), 45000.25);
    EXPECT_EQ(e.ProcessId(), 77u);
    EXPECT_EQ(e.ThreadId(), 1234567u);
    ASSERT_TRUE(e.HasData());
    EXPECT_EQ(e.Data()->Bytes(), original.Data()->Bytes());
}

TEST(Wire, TheDecoderReusesItsPacketOnlyWhileNobodyHoldsIt) {
    TVlPacketDecoder decoder;
    auto one = MakePacket<TVlLogEntry>(ltMessage, viTitle);
    one->SetTitle("one");
    SetData(*one, "payload");
    auto two = MakePacket<TVlLogEntry>(ltMessage, viTitle);
    two->SetTitle("two");
    const Bytes first = Laid(*one), second = Laid(*two);

    TVlPacket& a = decoder.Decode(first.data(), first.size(), lvMessage);
    TVlPacket& b = decoder.Decode(second.data(), second.size(), lvMessage);
    // While nobody holds a reference, the second decode returns the same object as the first.
    EXPECT_EQ(&a, &b);
    // The reused entry starts from the image alone: no data is left over.
    EXPECT_FALSE(static_cast<TVlLogEntry&>(b).HasData());

    // Sharing b makes the decoder build a fresh packet for the next image, so kept still reads
    // "two".
    TVlPacketRef<> kept = TVlPacketRef<>::Share(&b);
    TVlPacket& c = decoder.Decode(first.data(), first.size(), lvMessage);
    EXPECT_NE(&c, kept.Get());
    EXPECT_EQ(static_cast<TVlLogEntry&>(*kept).Title(), "two");
    EXPECT_EQ(static_cast<TVlLogEntry&>(c).Title(), "one");
}

TEST(Wire, DamagedImagesAreRefused) {
    auto entry = MakePacket<TVlLogEntry>(ltMessage, viTitle);
    entry->SetTitle("title");
    const Bytes good = Laid(*entry);
    // By these offsets the header is a 16-bit packet type followed by a 32-bit body size, six
    // bytes in all, so resizing to 4 cuts into it. The log entry type starts the body at 6, and
    // the title length sits 16 bytes into the body.
    const struct {
        const char* Name;
        std::function<void(Bytes&)> Damage;
    } cases[] = {
        {"cut short", [](Bytes& b) { b.resize(b.size() - 1); }},
        {"no whole header", [](Bytes& b) { b.resize(4); }},
        {"unknown packet type", [](Bytes& b) { PutU16(b.data(), 99); }},
        {"title beyond the body", [](Bytes& b) { PutU32(b.data() + 6 + 16, 1000); }},
        {"unknown log entry type", [](Bytes& b) { PutU32(b.data() + 6, 5000); }},
        {"negative body size", [](Bytes& b) { PutI32(b.data() + 2, -1); }},
    };
    TVlPacketDecoder decoder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Bytes bad = good;
        c.Damage(bad);
        EXPECT_THROW(decoder.Decode(bad.data(), bad.size(), lvMessage), EVarloError);
    }
    // The same decoder still accepts the intact image after all the refusals.
    EXPECT_NO_THROW(decoder.Decode(good.data(), good.size(), lvMessage));
}

TEST(Wire, SizeCountsNamesGivenWithTheirLengthLikeOthers) {
    // The core and the sessions hand their names over counted once; Size must not change.
    const TVlCountedName session("S\xC3\xBC"), app("App"), host("h\xF0\x9F\x98\x80");
    auto counted = MakePacket<TVlLogEntry>(ltMessage, viTitle);
    counted->SetSessionName(session);
    counted->SetAppName(app);
    counted->SetHostName(host);
    counted->SetTitle("title");
    auto plain = MakePacket<TVlLogEntry>(ltMessage, viTitle);
    plain->SetSessionName(session.Text);
    plain->SetAppName(app.Text);
    plain->SetHostName(host.Text);
    plain->SetTitle("title");
    // With these units, Size is 48 plus the units of session, app, host and title: 48 + 2 + 3 + 3
    // + 5 = 61.
    EXPECT_EQ(session.Units, 2);
    EXPECT_EQ(host.Units, 3);
    EXPECT_EQ(counted->Size(), plain->Size());
    EXPECT_EQ(counted->Size(), 48 + 2 + 3 + 3 + 5);
    // A name set without its length afterwards is counted again.
    counted->SetSessionName("Longer session");
    // The 14 units of the plain name replace the counted 2: 48 + 14 + 3 + 3 + 5 = 73.
    EXPECT_EQ(counted->Size(), 48 + 14 + 3 + 3 + 5);
}

} // namespace
