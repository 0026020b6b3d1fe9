/*
 * Unit tests for the packet classes: what each constructor fills in, how Size() adds up, how
 * SetData copies streams, reference counting through AddRef/Release and the TVlPacketRef holder,
 * the optional per-packet lock, and the per-thread pool of log entries. Sizes are checked as a
 * fixed part per packet type plus the strings counted in UTF-16 units plus the data bytes, so 4
 * UTF-8 bytes of one emoji add 2. The pool tests rely on an entry returning to the pool of the
 * thread that took it once its last reference goes, whichever thread drops that reference.
 */
#include "varlo/VlPackets.h"

#include "platform/System.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace varlo;

namespace {

// Builds a memory stream holding exactly these bytes, for tests to pass as packet data.
std::unique_ptr<TVlMemoryStream> StreamOf(std::string_view bytes) {
    auto s = std::make_unique<TVlMemoryStream>();
    s->WriteBuffer(bytes.data(), bytes.size());
    return s;
}

// Copies a stream's whole content into a string; a null stream gives an empty string, so a packet
// without data compares equal to "".
std::string DataText(const TVlMemoryStream* data) {
    return data ? std::string(data->Bytes().begin(), data->Bytes().end()) : std::string();
}

// Reports its destruction so a test sees exactly when the last reference went.
class TProbePacket final : public TVlPacket {
public:
    // Keeps a reference to the caller's counter, so the counter must outlive the packet.
    explicit TProbePacket(int& destroyed) : FDestroyed(destroyed) {}
    int64_t Size() const override { return 0; }
    TVlPacketType PacketType() const noexcept override { return ptWatch; }

private:
    // The destructor is private, so a probe can only be destroyed through Release or a holder,
    // never by delete or on the stack.
    ~TProbePacket() override { ++FDestroyed; }
    int& FDestroyed;
};

// Takes entries from the calling thread's pool until it hands out wanted (holding the
// others meanwhile, so entries the pool had before don't hide it); null if it never does.
TVlPacketRef<TVlLogEntry> TakeFromPool(const TVlLogEntry* wanted) {
    // Entries that are not the wanted one are held here until the function returns, so the pool
    // cannot hand the same other entry back on every call; 100000 tries bound the search.
    std::vector<TVlPacketRef<TVlLogEntry>> others;
    for (int i = 0; i < 100000; ++i) {
        auto entry = TVlLogEntry::FromPool(ltMessage, viTitle);
        if (entry.Get() == wanted)
            return entry;
        others.push_back(std::move(entry));
    }
    return {};
}

} // namespace

TEST(Packets, LogEntryConstructors) {
    auto plain = MakePacket<TVlLogEntry>();
    // A default-built entry has no thread, process, timestamp or data and is not thread safe.
    EXPECT_EQ(plain->Color(), 0u);
    EXPECT_EQ(plain->ThreadId(), 0u);
    EXPECT_EQ(plain->ProcessId(), 0u);
    EXPECT_EQ(plain->Timestamp(), 0.0);
    EXPECT_EQ(plain->Level(), lvMessage);
    EXPECT_FALSE(plain->ThreadSafe());
    EXPECT_EQ(plain->Data(), nullptr);

    auto typed = MakePacket<TVlLogEntry>(ltWarning, viData);
    EXPECT_EQ(typed->LogEntryType(), ltWarning);
    EXPECT_EQ(typed->ViewerId(), viData);
    // The typed constructor also stamps the calling thread and process, unlike the default one.
    EXPECT_EQ(typed->Color(), 0xFF000005u);
    EXPECT_EQ(typed->ThreadId(), platform::ThreadId());
    EXPECT_EQ(typed->ProcessId(), platform::ProcessId());
    EXPECT_NE(typed->ProcessId(), 0u);
}

TEST(Packets, ControlCommandAndProcessFlowConstructors) {
    // Only the typed control command gets the control level; the default keeps the message level.
    EXPECT_EQ(MakePacket<TVlControlCommand>()->Level(), lvMessage);
    auto command = MakePacket<TVlControlCommand>(ccClearWatches);
    EXPECT_EQ(command->Level(), lvControl);
    EXPECT_EQ(command->ControlCommandType(), ccClearWatches);

    auto flow = MakePacket<TVlProcessFlow>(pfEnterThread);
    EXPECT_EQ(flow->ProcessFlowType(), pfEnterThread);
    EXPECT_EQ(flow->ThreadId(), platform::ThreadId());
    EXPECT_EQ(flow->ProcessId(), platform::ProcessId());
    // A default-built flow packet has no thread id, while the typed one above takes the caller's.
    EXPECT_EQ(MakePacket<TVlProcessFlow>()->ThreadId(), 0u);
}

TEST(Packets, SizeCountsUtf16UnitsAndDataBytes) {
    // "Grüße €": 7 UTF-16 units, 11 UTF-8 bytes; the emoji is a surrogate pair.
    const std::string nonAscii = "Gr\xC3\xBC\xC3\x9F"
                                 "e \xE2\x82\xAC";
    const std::string emoji = "\xF0\x9F\x98\x80";

    auto entry = MakePacket<TVlLogEntry>(ltMessage, viTitle);
    // An entry with no strings and no data counts 48.
    EXPECT_EQ(entry->Size(), 48);
    entry->SetSessionName("Main");
    entry->SetTitle(nonAscii);
    entry->SetAppName("App");
    entry->SetHostName(emoji);
    auto data = StreamOf("0123456789");
    entry->SetData(data.get());
    // Each string adds its UTF-16 length: "Main" 4, the non-ASCII title 7, "App" 3, the emoji 2,
    // and the data its 10 bytes, giving 74.
    EXPECT_EQ(entry->Size(), 48 + 4 + 7 + 3 + 2 + 10);

    auto command = MakePacket<TVlControlCommand>(ccClearAll);
    // A control command's fixed part counts 8, and the 3 data bytes make 11.
    EXPECT_EQ(command->Size(), 8);
    auto three = StreamOf("abc");
    command->SetData(three.get());
    EXPECT_EQ(command->Size(), 11);

    auto watch = MakePacket<TVlWatch>();
    watch->SetName("x");
    watch->SetValue(nonAscii);
    // A watch counts 20 plus name and value in UTF-16 units: 20 + 1 + 7 = 28.
    EXPECT_EQ(watch->Size(), 20 + 1 + 7);

    auto flow = MakePacket<TVlProcessFlow>(pfEnterMethod);
    flow->SetTitle("Run");
    flow->SetHostName("pc");
    // A process flow counts 28 plus title and host name: 28 + 3 + 2 = 33.
    EXPECT_EQ(flow->Size(), 28 + 3 + 2);

    auto header = MakePacket<TVlLogHeader>();
    header->SetHostName("abc");
    header->SetAppName("MyAppXY");
    // The header's content is built from host name then app name, each as key=value with CRLF.
    EXPECT_EQ(header->Content(), "hostname=abc\r\nappname=MyAppXY\r\n");
    // The header's size is its content length plus 4: "hostname=abc\r\n" is 14 and
    // "appname=MyAppXY\r\n" is 17, so 31 + 4 = 35.
    EXPECT_EQ(header->Size(), 31 + 4);
}

TEST(PacketData, AppendsTheWholeSourceFromItsStart) {
    auto entry = MakePacket<TVlLogEntry>();
    auto source = StreamOf("hello");
    source->SetPosition(3); // still copied from the start
    entry->SetData(source.get());
    // The copy ignores the source position 3 and takes all five bytes.
    EXPECT_EQ(DataText(entry->Data()), "hello");
    auto more = StreamOf(" world");
    entry->SetData(more.get());
    // A second SetData appends to the data already held instead of replacing it.
    EXPECT_EQ(DataText(entry->Data()), "hello world");
    // After appending, the packet's own stream is left at position 0.
    EXPECT_EQ(entry->Data()->Position(), 0);
    EXPECT_EQ(DataText(source.get()), "hello"); // the source is untouched
}

TEST(PacketData, AppendingItselfDoublesTheData) {
    auto command = MakePacket<TVlControlCommand>();
    auto source = StreamOf("ab");
    command->SetData(source.get());
    command->SetData(command->Data());
    // Passing the packet's own stream appends its content once, so "ab" becomes "abab", not an
    // endless copy.
    EXPECT_EQ(DataText(command->Data()), "abab");
}

TEST(PacketData, NullEmptiesAndEmptyStreamIsNoData) {
    auto entry = MakePacket<TVlLogEntry>();
    EXPECT_FALSE(entry->HasData());
    TVlMemoryStream empty;
    // An empty stream still creates a data stream, but HasData reports false because it holds no
    // bytes.
    entry->SetData(&empty);
    ASSERT_NE(entry->Data(), nullptr);
    EXPECT_FALSE(entry->HasData());

    auto source = StreamOf("xyz");
    entry->SetData(source.get());
    EXPECT_TRUE(entry->HasData());
    entry->SetData(nullptr);
    EXPECT_FALSE(entry->HasData());
    // SetData(nullptr) drops the data entirely, so Size falls back to the bare 48.
    EXPECT_EQ(entry->Size(), 48);
}

TEST(PacketData, CopiesSourcesLargerThanOneCopyStep) {
    std::string big(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    auto source = StreamOf(big);
    auto entry = MakePacket<TVlLogEntry>();
    entry->SetData(source.get());
    EXPECT_EQ(DataText(entry->Data()), big);
}

TEST(PacketRefCount, FreedExactlyAtTheLastRelease) {
    int destroyed = 0;
    // A new packet starts with one reference, the one this raw pointer holds.
    auto* packet = new TProbePacket(destroyed);
    packet->AddRef();
    packet->AddRef();
    // One from new plus two AddRef calls gives 3.
    EXPECT_EQ(packet->RefCount(), 3);
    packet->Release();
    packet->Release();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(packet->RefCount(), 1);
    packet->Release();
    // Only the third Release, the one taking the count to zero, runs the destructor.
    EXPECT_EQ(destroyed, 1);
}

TEST(PacketRefCount, HolderReleasesOnceAndMovesOwnership) {
    int destroyed = 0;
    {
        TVlPacketRef<TProbePacket> first(new TProbePacket(destroyed));
        // Share adds a reference to a pointer held elsewhere, so both holders own one each.
        auto shared = TVlPacketRef<TProbePacket>::Share(first.Get());
        EXPECT_EQ(first->RefCount(), 2);

        // Moving into a base-class holder transfers the reference without changing the count and
        // leaves the source empty.
        TVlPacketRef<> base(std::move(first)); // converts to a holder of the base class
        EXPECT_FALSE(first);
        EXPECT_EQ(base->RefCount(), 2);

        TVlPacketRef<> other;
        other = std::move(base);
        EXPECT_EQ(other->RefCount(), 2);

        // Detach empties the holder without releasing, so the caller must release the raw pointer
        // itself.
        TVlPacket* raw = shared.Detach();
        EXPECT_FALSE(shared);
        raw->Release();
        // The packet survives because "other" still holds the last reference; it goes when the
        // scope ends.
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(PacketLock, LockExistsOnlyWhileThreadSafe) {
    auto entry = MakePacket<TVlLogEntry>();
    // Before SetThreadSafe(true) there is no lock, so Lock and Unlock do nothing and need no
    // pairing.
    entry->Lock(); // no lock yet: both are no-ops
    entry->Unlock();

    entry->SetThreadSafe(true);
    entry->SetThreadSafe(true); // the current value changes nothing
    EXPECT_TRUE(entry->ThreadSafe());
    {
        TVlPacketLock outer(*entry);
        // The lock is re-entrant for the same thread: a second guard on the same entry must not
        // block.
        TVlPacketLock inner(*entry); // a writer that nests must not deadlock
    }
    entry->SetThreadSafe(false);
    EXPECT_FALSE(entry->ThreadSafe());
    // Turning thread safety off removes the lock, so this unpaired Unlock does nothing.
    entry->Unlock();
}

// A pooled entry is reused only after its last release, and then starts as new.
TEST(PacketPool, AReusedEntryStartsEmpty) {
    TVlLogEntry* first = nullptr;
    {
        auto entry = TVlLogEntry::FromPool(ltError, viData);
        first = entry.Get();
        entry->SetTitle("an old title");
        entry->SetAppName("App");
        entry->SetSessionName("Session");
        entry->SetHostName("host");
        entry->SetTimestamp(45000.5);
        entry->SetColor(0x00123456);
        entry->SetLevel(lvFatal);
        entry->SetThreadSafe(true);
        auto data = StreamOf("payload");
        entry->SetData(data.get());
        // 48 plus "an old title" 12, "App" 3, "Session" 7, "host" 4 and 7 data bytes gives 81.
        EXPECT_EQ(entry->Size(), 48 + 12 + 3 + 7 + 4 + 7);
    }
    auto again = TVlLogEntry::FromPool(ltMessage, viTitle);
    // The entry went back to this thread's pool when the holder above left its scope, and comes
    // out first.
    ASSERT_EQ(again.Get(), first); // handed back to this thread's pool
    EXPECT_EQ(again->RefCount(), 1);
    EXPECT_EQ(again->LogEntryType(), ltMessage);
    EXPECT_EQ(again->ViewerId(), viTitle);
    EXPECT_TRUE(again->Title().empty());
    EXPECT_TRUE(again->AppName().empty());
    EXPECT_TRUE(again->SessionName().empty());
    EXPECT_TRUE(again->HostName().empty());
    EXPECT_EQ(again->Data(), nullptr);
    EXPECT_EQ(again->Timestamp(), 0);
    EXPECT_EQ(again->Color(), clDefaultColor);
    EXPECT_EQ(again->Level(), lvMessage);
    EXPECT_FALSE(again->ThreadSafe());
    EXPECT_EQ(again->ThreadId(), platform::ThreadId());
    // Every field set before is reset, so the size is back to the bare 48.
    EXPECT_EQ(again->Size(), 48);
}

// The last release on another thread (an asynchronous protocol's) returns the entry to
// the pool of the thread that took it.
TEST(PacketPool, ReleasedOnAnotherThreadReturnsToItsOwner) {
    // Detach keeps the entry alive past the temporary holder, so only the other thread's Release
    // ends it.
    TVlLogEntry* raw = TVlLogEntry::FromPool(ltMessage, viTitle).Detach();
    std::thread([raw] { raw->Release(); }).join();
    // Searches this thread's pool, so the test passes only if the entry came back to the thread
    // that took it.
    auto again = TakeFromPool(raw);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->RefCount(), 1);
}

// An entry may outlive the thread that took it; a later thread adopts the pool.
TEST(PacketPool, EntriesOutliveTheirThread) {
    TVlLogEntry* raw = nullptr;
    std::thread([&raw] {
        // Taken and detached on a thread that ends right after, so its pool outlives the thread.
        raw = TVlLogEntry::FromPool(ltMessage, viTitle).Detach();
        raw->SetTitle("from a thread that ends");
    }).join();
    EXPECT_EQ(raw->Title(), "from a thread that ends");
    raw->Release();
    bool reused = false;
    std::thread([&] {
        // A new thread finds the entry in a pool it took over, already reset to an empty title.
        auto entry = TakeFromPool(raw);
        reused = entry && entry->Title().empty();
    }).join();
    EXPECT_TRUE(reused);
}

// The size is counted once, and again after any string changes.
TEST(Packets, SizeFollowsEveryStringChange) {
    auto entry = TVlLogEntry::FromPool(ltMessage, viTitle);
    // Sizes are 48, then +2 for "ab", +2 for one emoji, +4 for "S", "AB" and "H", +3 for the data:
    // 50, 52, 56, 59.
    EXPECT_EQ(entry->Size(), 48);
    entry->SetTitle("ab");
    EXPECT_EQ(entry->Size(), 50);
    // EditTitle hands out the title for editing in place; the next Size call must still count the
    // change.
    entry->EditTitle() += "\xF0\x9F\x98\x80"; // one character, two UTF-16 units
    EXPECT_EQ(entry->Size(), 52);
    entry->SetSessionName("S");
    entry->SetAppName("AB");
    entry->SetHostName("H");
    EXPECT_EQ(entry->Size(), 56);
    auto data = StreamOf("xyz");
    entry->SetData(data.get());
    EXPECT_EQ(entry->Size(), 59);
}
