/*
 * Tests TVlPacketHistory, a bounded buffer of packet wire images, step by step against
 * THistoryModel, a deque that keeps the newest packets whose Size plus 12 fit the limit. It then
 * checks the memory protocol's binary, text and protocol dumps after its history has wrapped many
 * times. TPacketSource supplies the same mix of watches and log entries of many sizes on every
 * run. Half of the packets go in with a ready wire image and half without, so both ways of adding
 * are covered.
 */
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "FakeProtocol.h"
#include "varlo/VlDateTimeFormat.h"
#include "varlo/VlMemoryProtocol.h"
#include "varlo/VlWire.h"

using namespace varlo;
using namespace varlo::test;

namespace {

using Bytes = std::vector<uint8_t>;

// Builds the wire image of a packet: a buffer sized by VlWireSize and filled by VlWriteWire.
Bytes Image(const TVlPacket& packet) {
    Bytes image(VlWireSize(packet));
    VlWriteWire(packet, image.data());
    return image;
}

std::string Text(const TVlMemoryStream& stream) {
    return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

// Packets of many sizes and kinds, the same sequence every run.
class TPacketSource {
public:
    TVlPacketRef<> Next() {
        // A linear congruential step that wraps modulo 2^32, starting from a fixed seed, so the
        // sequence is the same every run. Only the bits above the lowest eight are used.
        FState = FState * 1103515245u + 12345u;
        const uint32_t r = FState >> 8;
        ++FCount;
        // About one packet in eleven is a watch with a value of up to 49 characters. The rest are
        // entries with levels 0 to 5 and titles of up to 399 repeated letters.
        if (r % 11 == 0) {
            auto watch = MakePacket<TVlWatch>();
            watch->SetName("w" + std::to_string(FCount));
            watch->SetValue(std::string(r % 50, 'v'));
            watch->SetLevel(lvDebug);
            return TVlPacketRef<>(std::move(watch));
        }
        auto entry = MakeEntry(static_cast<TVlLevel>(r % 6),
                               "#" + std::to_string(FCount) + ":" + std::string(r % 400, 'a' + char(r % 26)));
        return TVlPacketRef<>(std::move(entry));
    }

private:
    uint32_t FState = 7;
    int FCount = 0;
};

// What the history must hold: the newest packets whose Sizes, each plus 12, fit.
class THistoryModel {
public:
    explicit THistoryModel(int64_t limit) : FLimit(limit) {}
    // Evicts the oldest items until the new one fits. A packet larger than the whole limit evicts
    // everything and is itself not kept, which leaves the model empty.
    void Add(const TVlPacket& packet) {
        const int64_t size = packet.Size() + 12;
        while (!FItems.empty() && FSize + size > FLimit)
            Pop();
        if (size > FLimit)
            return;
        FItems.push_back({Image(packet), packet.Level(), packet.Size()});
        FSize += size;
    }
    // Callers check that the model is not empty first; it is kept in step with each PopFront on
    // the history.
    void Pop() {
        FSize -= FItems.front().Size + 12;
        FItems.pop_front();
    }
    struct TItem {
        Bytes Wire;
        TVlLevel Level;
        int64_t Size;
    };
    std::deque<TItem> FItems;
    int64_t FSize = 0;
    int64_t FLimit;
};

// Compares the oldest record's wire bytes, level and Size with the model's oldest item.
void ExpectFront(const TVlPacketHistory& history, const THistoryModel::TItem& expected) {
    const TVlPacketHistory::TRecord front = history.Front();
    EXPECT_EQ(Bytes(front.Wire, front.Wire + front.WireSize), expected.Wire);
    EXPECT_EQ(front.Level, expected.Level);
    EXPECT_EQ(front.Size, expected.Size);
}

// A limit of 6000 with packets of up to about 460 bytes forces the buffer to wrap many times over
// 6000 additions.
TEST(PacketHistory, WrapsAroundAndKeepsExactlyTheNewestThatFit) {
    constexpr int64_t kLimit = 6000;
    TVlPacketHistory history(kLimit);
    THistoryModel model(kLimit);
    TPacketSource source;
    size_t settledCapacity = 0;
    for (int i = 0; i < 6000; ++i) {
        TVlPacketRef<> packet = source.Next();
        // Half of them come with their image, as the core hands them over.
        const Bytes wire = Image(*packet);
        if (i % 2 == 0)
            history.Add(TVlPacketItem(*packet));
        else
            history.Add(TVlPacketItem(*packet, wire.data(), wire.size()));
        model.Add(*packet);
        ASSERT_EQ(history.Count(), model.FItems.size()) << i;
        ASSERT_EQ(history.Size(), model.FSize) << i;
        ASSERT_LE(history.Size(), kLimit);
        ExpectFront(history, model.FItems.front());
        // Now and then the oldest go, so the free room moves around the buffer.
        if (i % 97 == 0) {
            // Popping up to five of the oldest every 97 steps shifts where the free room is, so
            // records land at the front as well as the back of the buffer.
            for (int k = 0; k < 5 && !history.Empty(); ++k) {
                ExpectFront(history, model.FItems.front());
                history.PopFront();
                model.Pop();
            }
        }
        if (i == 3000)
            settledCapacity = history.Capacity();
    }
    // Once it has held a full history the buffer no longer grows.
    EXPECT_EQ(history.Capacity(), settledCapacity);
    // The buffer's capacity is bounded by four times the limit.
    EXPECT_LE(history.Capacity(), size_t{4 * kLimit});
    while (!history.Empty()) {
        ExpectFront(history, model.FItems.front());
        history.PopFront();
        model.Pop();
    }
    EXPECT_TRUE(model.FItems.empty());
    EXPECT_EQ(history.Size(), 0);
}

TEST(PacketHistory, ARecordGoesToTheFrontOnlyWhenTheOldestLeftRoomThere) {
    // Small records up to near the end of the first buffer, then a few of the oldest go;
    // a record that fits neither behind the newest nor before the oldest must not
    // overwrite the oldest.
    // 30 records of 119 bytes (5 + 6 + 48 + 60) leave 526 of the first 4096 bytes; the
    // record of 659 bytes fits before the oldest once 6 have gone.
    for (int popped : {0, 1, 2, 5, 6, 8}) {
        SCOPED_TRACE(popped);
        TVlPacketHistory history(1 << 20);
        THistoryModel model(1 << 20);
        const auto add = [&](size_t titleSize) {
            auto entry = MakeEntry(lvMessage, std::string(titleSize, char('a' + model.FItems.size() % 26)));
            history.Add(TVlPacketItem(*entry));
            model.Add(*entry);
        };
        // Fills until a buffer exists and the records' sizes reach 3600, close to the end of the
        // first buffer.
        while (history.Capacity() == 0 || history.Size() < 3600)
            add(60);
        const size_t capacity = history.Capacity();
        for (int i = 0; i < popped; ++i) {
            history.PopFront();
            model.Pop();
        }
        add(600);
        // With fewer than six popped, the large record cannot fit before the oldest, so the buffer
        // must grow. With six or more popped, it goes to the front instead.
        EXPECT_EQ(history.Capacity() > capacity, popped < 6) << "grown, or gone to the front";
        // One more small record after the large one, then a full drain checks that the records
        // come out in order.
        add(20);
        while (!history.Empty()) {
            ExpectFront(history, model.FItems.front());
            history.PopFront();
            model.Pop();
        }
    }
}

TEST(PacketHistory, APacketBeyondTheLimitEmptiesItAndALowerLimitTrims) {
    TVlPacketHistory history(1024);
    for (int i = 0; i < 5; ++i) {
        auto entry = MakeEntry(lvMessage, std::string(100, 'x'));
        history.Add(TVlPacketItem(*entry));
    }
    // Five entries of 160 each make 800, within 1024. Lowering the limit to 320 keeps only the two
    // newest. The 2000-character entry alone exceeds 320, so adding it empties the history.
    EXPECT_EQ(history.Count(), 5u); // 5 x (48 + 100 + 12)
    history.SetLimit(2 * (48 + 100 + 12));
    EXPECT_EQ(history.Count(), 2u);
    auto huge = MakeEntry(lvMessage, std::string(2000, 'y'));
    history.Add(TVlPacketItem(*huge));
    EXPECT_TRUE(history.Empty());
    EXPECT_EQ(history.Size(), 0);
}

// --- the memory protocol's output after its history wrapped --------------------------

class MemoryHistoryTest : public ::testing::Test {
protected:
    void Open(const std::string& options) {
        Protocol = std::make_unique<TVlMemoryProtocol>();
        Protocol->Initialize(options);
        Protocol->SetFormatSettings(TVlFormatSettings::Invariant());
        Protocol->Connect();
    }
    void Dispatch(TVlMemoryDumpTarget& target) {
        auto* command = new TVlProtocolCommand(0, &target);
        Protocol->Dispatch(*command);
        command->Release();
    }
    std::string Dump() {
        TVlMemoryStream stream;
        TVlMemoryDumpTarget target(stream);
        Dispatch(target);
        return Text(stream);
    }
    // Logs n packets of the source, half with their images (as the core hands them
    // over), and the model follows.
    void Log(int n, THistoryModel& model) {
        for (int i = 0; i < n; ++i) {
            TVlPacketRef<> packet = Source.Next();
            const Bytes wire = Image(*packet);
            if (i % 2 == 0)
                Protocol->WritePacket(*packet);
            else
                Protocol->WriteItem(TVlPacketItem(*packet, wire.data(), wire.size()));
            model.Add(*packet);
        }
    }
    // The binary dump should be "VLGF" followed by the model's wire images in order, which shows
    // that the dump writes each stored image unchanged.
    static std::string Expected(const THistoryModel& model) {
        std::string bytes = "VLGF";
        for (const auto& item : model.FItems)
            bytes.append(item.Wire.begin(), item.Wire.end());
        return bytes;
    }

    std::unique_ptr<TVlMemoryProtocol> Protocol;
    TPacketSource Source;
};

// maxsize=4 gives a 4096-byte limit. A fresh model is used in each round because the dump empties
// the history.
TEST_F(MemoryHistoryTest, BinaryDumpsAfterManyWrapsHoldTheNewestPackets) {
    Open("maxsize=4");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        THistoryModel model(4 * 1024);
        Log(1500 + 200 * round, model); // some hundred times the history
        EXPECT_EQ(Dump(), Expected(model));
        // The dump emptied it; the buffer starts over.
        EXPECT_EQ(Dump(), "VLGF");
    }
}

// Each kept image is decoded with its stored level to get the expected title. Watches give no
// line.
TEST_F(MemoryHistoryTest, TextDumpAfterWrappingHasTheNewestEntriesInOrder) {
    Open("astext=true, maxsize=4, pattern=%title%");
    THistoryModel model(4 * 1024);
    Log(2000, model);
    std::string expected = "\xEF\xBB\xBF";
    TVlPacketDecoder decoder;
    for (const auto& item : model.FItems) {
        const TVlPacket& packet = decoder.Decode(item.Wire.data(), item.Wire.size(), item.Level);
        if (packet.PacketType() == ptLogEntry)
            expected += static_cast<const TVlLogEntry&>(packet).Title() + "\r\n";
    }
    ASSERT_GT(model.FItems.size(), 10u);
    EXPECT_EQ(Dump(), expected);
}

// The target's warning filter uses the levels kept in the history. The expected list starts with
// the header that the target writes on its first output.
TEST_F(MemoryHistoryTest, DumpIntoAProtocolAfterWrappingKeepsOrderAndLevels) {
    Open("maxsize=4");
    auto state = std::make_shared<TFakeState>();
    TFakeProtocol target(state);
    target.Initialize("level=warning");
    target.Connect();
    THistoryModel model(4 * 1024);
    Log(2500, model);
    std::vector<std::string> expected = {"header:"};
    TVlPacketDecoder decoder;
    for (const auto& item : model.FItems) {
        const TVlPacket& packet = decoder.Decode(item.Wire.data(), item.Wire.size(), item.Level);
        if (packet.PacketType() == ptLogEntry && item.Level >= lvWarning)
            expected.push_back(static_cast<const TVlLogEntry&>(packet).Title());
    }
    ASSERT_GT(expected.size(), 3u);
    TVlMemoryDumpTarget into(target);
    Dispatch(into);
    EXPECT_EQ(state->WrittenCopy(), expected);
    EXPECT_EQ(Dump(), "VLGF");
}

} // namespace
