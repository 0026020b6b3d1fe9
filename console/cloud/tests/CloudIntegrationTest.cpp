/*
 * Tests TCloudIntegration, the reader that requests a virtual file from the selected region's
 * packet sender, against scripted fake senders. TFastTiming replaces the reader's waits so that
 * each thread's waits are recorded and run 50 times faster. Serve scripts the handshake and packet
 * exchange, and TRequests collects each request line. Each test builds a reader from the fixture's
 * dispatcher, regions and timing, pumps the event loop until a condition holds, and then checks
 * the request lines, loading states, queued entries and the scripted dialogs. The last test checks
 * the status panel texts derived from keys, errors and loading states.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "CloudTestSupport.h"
#include "cloud/CloudIntegrationUnit.h"
#include "inhouse/OstrelDialogsUnit.h"

using namespace cloud;
using namespace cloud_test;

namespace {

// Shrinks the time unit (50 ms become 1 ms) and records each wait with its thread.
class TFastTiming : public TCloudTiming {
public:
    // Waits are summed per thread, not per call: a thread that sleeps 1000 ms and then 2000 ms
    // holds one entry of 3000. Entries are kept in the order in which threads first waited.
    void Sleep(uint32_t ms) override {
        {
            // Thread ids are reused; a thread-local mark is new for every thread.
            thread_local int group = -1;
            std::lock_guard guard(Lock);
            if (group < 0) {
                group = static_cast<int>(Waits.size());
                Waits.push_back(0);
            }
            Waits[static_cast<size_t>(group)] += ms;
        }
        // Each logical millisecond takes 20 microseconds, so a 1000 ms wait lasts 20 ms of real
        // time.
        std::this_thread::sleep_for(std::chrono::microseconds(ms * 20));
    }
    // Returns a copy taken under the lock, so the test can read it while reader threads may still
    // add to it.
    std::vector<uint32_t> Delays() {
        std::lock_guard guard(Lock);
        return Waits;
    }
    std::mutex Lock;
    std::vector<uint32_t> Waits;
};

// Each access is locked, so the scripted sender can add lines while the test polls Count.
struct TRequests {
    std::mutex Lock;
    std::vector<std::string> Lines;
    void Add(const std::string& line) {
        std::lock_guard guard(Lock);
        Lines.push_back(line);
    }
    size_t Count() {
        std::lock_guard guard(Lock);
        return Lines.size();
    }
};

// Handshake, then the packets, each waiting for its "OK"; cut=true drops the TCP connection.
TFakePacketSender::TScript Serve(TRequests& requests, std::vector<QByteArray> packets, bool cut) {
    // The first ReadLine takes the client's banner and the second takes the request line, which is
    // recorded. The connection index is ignored. Packets are captured by value, but requests is
    // captured by reference and must outlive the sender.
    return [&requests, packets, cut](TSenderSide& side, int) {
        side.ReadLine();
        side.Write("banner\r\n");
        requests.Add(side.ReadLine());
        for (const QByteArray& packet : packets) {
            side.Write(packet);
            // Any reply other than "OK" ends the script, and with it the connection.
            if (side.Read(2) != "OK") return;
        }
        if (!cut) side.Read(2); // stays open until the client leaves
    };
}

// A type-0 entry titled "entry n".
QByteArray Message(int n) { return EntryBytes(0, QStringLiteral("entry %1").arg(n)); }

struct TReaderFixture : ::testing::Test {
    void SetUp() override { EnsureApplication(); }
    void UseSender(uint16_t port) {
        // The region points at the fake sender's port and is selected, so RequestFile connects
        // there.
        regions.AddRegion("eu", std::make_unique<TCloudIntegrationRegion>("localhost", "https://localhost", port));
        regions.SelectRegion("eu");
    }
    inhouse::TScriptedDialogs dialogs;
    console::TPacketDispatcher dispatcher;
    TCloudIntegrationRegions regions;
    // Shared with the reader, so the test can read Delays while the reader sleeps.
    std::shared_ptr<TFastTiming> timing = std::make_shared<TFastTiming>();
};

} // namespace

TEST_F(TReaderFixture, ALostConnectionIsReRequestedWithGrowingDelaysUntilItConnects) {
    TRequests requests;
    // With cut=true the script returns after the third "OK" and drops the connection without a
    // final read.
    auto sender = std::make_unique<TFakePacketSender>("localhost", Serve(requests, {Message(1), Message(2), Message(3)}, true));
    const uint16_t port = sender->Port();
    UseSender(port);
    {
        // The service that comes back keeps the stream open until the reader leaves first.
        std::optional<TFakePacketSender> back;
        TCloudIntegration reader(dispatcher, timing);
        reader.SetRegions(&regions);
        reader.SetReadKey("KEY");
        reader.RequestFile("f");
        // Waits until the single connection has delivered its request line.
        ASSERT_TRUE(PumpUntil([&] { return requests.Count() == 1 && sender->Connections() == 1; }));
        // Destroying the sender closes the port, so every reconnect attempt is refused.
        sender.reset(); // refused from now on
        ASSERT_TRUE(PumpUntil([&] { return reader.ReconnectFailedAttemptCount() >= 12; }));
        const std::vector<uint32_t> delays = timing->Delays();
        ASSERT_GE(delays.size(), 11u);
        // Each failed attempt waits 1000 ms longer than the one before, capped at 10000: i=0 waits
        // 1000, i=8 waits 9000, and i=9 and i=10 both wait 10000.
        for (size_t i = 0; i < 11; ++i) EXPECT_EQ(delays[i], std::min<uint32_t>(1000 * (i + 1), 10000)) << i;
        TRequests later;
        // Declared before the reader, so it is destroyed only after the reader has gone.
        back.emplace("localhost", Serve(later, {}, false), port);
        ASSERT_TRUE(PumpUntil([&] { return later.Count() == 1; }));
        // index=3 because three packets were acknowledged before the cut, so reading resumes with
        // the fourth.
        EXPECT_EQ(later.Lines[0], "readkey=KEY&virtualfileid=f&index=3\r");
        // A successful connection resets the failed-attempt count to 0.
        EXPECT_TRUE(PumpUntil([&] { return reader.ReconnectFailedAttemptCount() == 0; }));
    }
    EXPECT_TRUE(dialogs.Calls.empty()) << "reconnects show nothing";
}

TEST_F(TReaderFixture, ANewerNextFileIsFollowedAndAnOlderOneStaysActive) {
    TRequests requests;
    // The newer reference carries a large createtimestamp, while the older one carries none.
    const QByteArray newer = EntryBytes(300, "ref", "id=file-2\nside=NEXT\ncreatetimestamp=9999999999");
    const QByteArray older = EntryBytes(300, "ref", "id=file-3\nside=NEXT");
    // The connection index picks the script: the first connection (for file-1) gets the newer
    // reference, and the later one gets the older reference.
    TFakePacketSender sender("localhost", [&](TSenderSide& side, int index) {
        side.ReadLine();
        side.Write("banner\r\n");
        requests.Add(side.ReadLine());
        side.Write(index == 0 ? newer : older);
        side.Read(2);
        side.CloseNotify();
    });
    UseSender(sender.Port());
    std::vector<TVirtualFileLoadingState> states;
    {
        TCloudIntegration reader(dispatcher, timing);
        reader.SetRegions(&regions);
        reader.SetReadKey("KEY");
        reader.SetOnLoadingStateChanged([&](TCloudIntegrationListener*, TVirtualFileLoadingState s) { states.push_back(s); });
        reader.RequestFile("file-1");
        // Completion of file-2 shows that the reader followed the newer reference.
        ASSERT_TRUE(PumpUntil([&] { return !states.empty() && states.back() == TVirtualFileLoadingState::Complete("file-2"); }));
        // Pumps for a further stretch with a condition that never holds, so that late states can
        // still arrive.
        PumpUntil([] { return false; }, 200);
    }
    // Once the next file is requested, the first file's states are dropped: no "Complete"
    // of the file left behind, and nothing of it after the next file's first state.
    EXPECT_EQ(std::count(states.begin(), states.end(), TVirtualFileLoadingState::Complete("file-1")), 0);
    const auto firstOfNext = std::find_if(states.begin(), states.end(), [](const auto& s) { return s.Id == "file-2"; });
    EXPECT_TRUE(std::none_of(firstOfNext, states.end(), [](const auto& s) { return s.Id == "file-1"; }));
    // Two requests only: file-1, then file-2. The older reference received on file-2's stream does
    // not start a third.
    ASSERT_EQ(requests.Count(), 2u) << "the older reference requests nothing";
    EXPECT_EQ(requests.Lines[1], "readkey=KEY&virtualfileid=file-2&index=0\r");
    // The dispatcher is locked while it is drained.
    dispatcher.Lock();
    std::vector<console::TLogEntryType> kinds;
    while (auto packet = dispatcher.Dequeue()) kinds.push_back(static_cast<console::TLogEntry*>(packet.get())->LogEntryType());
    dispatcher.Unlock();
    EXPECT_EQ(kinds, (std::vector<console::TLogEntryType>{console::ltInactiveAdjacentVirtualFileReference,
                                                          console::ltAdjacentVirtualFileReference}));
    EXPECT_TRUE(dialogs.Calls.empty());
}

TEST_F(TReaderFixture, ASecondRequestSilencesTheFirstListener) {
    TRequests requests;
    TFakePacketSender sender("localhost", Serve(requests, {Message(1)}, false));
    UseSender(sender.Port());
    std::vector<TVirtualFileLoadingState> states;
    QStringList failed;
    {
        TCloudIntegration reader(dispatcher, timing);
        reader.SetRegions(&regions);
        reader.SetOnLoadingStateChanged([&](TCloudIntegrationListener*, TVirtualFileLoadingState s) { states.push_back(s); });
        reader.SetOnRequestFailed([&](const QString& id) { failed << id; });
        reader.RequestFile("a");
        ASSERT_TRUE(PumpUntil([&] { return requests.Count() == 1; }));
        // The second request replaces the first listener on the same reader.
        reader.RequestFile("b");
        ASSERT_TRUE(PumpUntil([&] { return requests.Count() == 2; }));
        PumpUntil([] { return false; }, 200);
    }
    EXPECT_TRUE(dialogs.Calls.empty()) << "the stopped listener's error is swallowed";
    EXPECT_TRUE(failed.isEmpty()) << "a replaced request has not failed";
    ASSERT_FALSE(states.empty());
    // The last state belongs to the replacement request, not to "a".
    EXPECT_EQ(states.back().Id, "b");
}

TEST_F(TReaderFixture, ACertificateErrorIsShownOnce) {
    TRequests requests;
    // A self-signed certificate makes the TLS handshake fail.
    TFakePacketSender sender("selfsigned", Serve(requests, {}, false));
    UseSender(sender.Port());
    QStringList failed;
    {
        TCloudIntegration reader(dispatcher, timing);
        reader.SetRegions(&regions);
        reader.SetOnRequestFailed([&](const QString& id) { failed << id; });
        reader.RequestFile("f");
        ASSERT_TRUE(PumpUntil([&] { return !dialogs.Calls.empty(); }));
        PumpUntil([] { return false; }, 100);
    }
    ASSERT_EQ(dialogs.Calls.size(), 1u);
    EXPECT_EQ(failed, QStringList{"f"}) << "the window learns that nothing streams";
    // No request line reaches the sender, because the certificate is rejected before the request
    // is written.
    EXPECT_EQ(requests.Count(), 0u);
}

TEST(CloudStatus, PanelTextsFollowTheKeysErrorsAndLoadingStates) {
    struct Case {
        TCloudStatus Status;
        int Image;
        const char* Label;
        const char* Hint;
        const char* Caption;
    };
    const Case cases[] = {
        {CloudKeysStatus(true), 0, "Cloud enabled", "", ""},
        {CloudKeysStatus(false), 1, "Cloud disabled", "Cloud disabled (no cloud keys are set)", ""},
        {CloudRequestErrorStatus("HTTP 503"), 1, "Cloud disabled", "Cloud disabled (HTTP 503)", ""},
        {CloudRequestErrorStatus(""), 1, "Cloud disabled", "Cloud disabled", ""},
        {CloudLoadingStatus(TVirtualFileLoadingState::InProgress("f", 42)), 0, "Cloud enabled",
         "Cloud enabled (loading file - 42%)", "Loading virtual file - 42%"},
        {CloudLoadingStatus(TVirtualFileLoadingState::LivePollingStarted("f")), 0, "Cloud enabled",
         "Cloud enabled (waiting for packets)", "Loading complete, waiting for new packets..."},
        {CloudLoadingStatus(TVirtualFileLoadingState::Complete("f")), 0, "Cloud enabled", "",
         "Loading complete, no more packets expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Caption);
        // Image 0 goes with "Cloud enabled" and 1 with "Cloud disabled". An empty error text gives
        // the plain hint without parentheses, and a Complete state gives an empty hint.
        EXPECT_EQ(c.Status.ImageIndex, c.Image);
        EXPECT_EQ(c.Status.Label, c.Label);
        EXPECT_EQ(c.Status.Hint, c.Hint);
        EXPECT_EQ(c.Status.Caption, c.Caption);
    }
}
