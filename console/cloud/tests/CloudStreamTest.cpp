/*
 * Tests TCloudIntegrationListener, which reads one virtual file's packet stream over TLS from a
 * packet sender, against scripted fake senders. TListenerRun runs one listener to its end with its
 * own dispatcher, records every callback raised and drains the queued packets. Serve scripts the
 * handshake and waits for an "OK" after each packet. The cases check the handshake and progress
 * states, certificate and host checks, and refusal of unsafe request fields. They also cover
 * malformed streams, quiet spells, resumption after a cut, reference field parsing, string pooling
 * and what reaches the self log.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

#include "CloudTestSupport.h"
#include "cloud/CloudIntegrationUnit.h"
#include "console/ChunkUnit.h"
#include "console/SelfLogHookUnit.h"

using namespace cloud;
using namespace cloud_test;

namespace {

// A count field name containing the character 0x0441. Summary uses it and gives percentage
// progress, while the all-Latin spelling in the next test gives none.
const QByteArray kPacketCountField = QStringLiteral("packet%1ount=").arg(QChar(0x0441)).toUtf8();

// A type-302 entry whose data is the count field ended by CR LF.
QByteArray Summary(int count) { return EntryBytes(302, "summary", kPacketCountField + QByteArray::number(count) + "\r\n"); }
QByteArray Message(int n) { return EntryBytes(0, QStringLiteral("entry %1").arg(n)); }
// A type-300 entry: UTF-8 BOM, the id, then the side after '\n' and the optional timestamp after
// '\r'. A created value of 0 leaves the timestamp out.
QByteArray Reference(const char* id, const char* side, int64_t created = 0) {
    QByteArray data = QByteArray("\xEF\xBB\xBFid=") + id + "\nside=" + side;
    if (created) data += "\rcreatetimestamp=" + QByteArray::number(created);
    return EntryBytes(300, "next", data);
}

// Runs one listener to its end and records what it raised.
struct TListenerRun {
    std::vector<TVirtualFileLoadingState> States;
    std::vector<std::string> Errors;
    std::vector<std::pair<QString, int32_t>> Seamless;
    std::vector<QString> ProtocolErrors;
    std::vector<QString> References;
    // Read after the run, it equals the number of packets acknowledged, which is where a
    // re-request would resume.
    int32_t PacketIndex = 0;
    int Queued = 0;
    std::vector<std::unique_ptr<console::TPacket>> Packets;

    // The constructor does the whole run. The dispatcher is local, so queued packets are moved
    // into Packets before it is destroyed.
    TListenerRun(uint16_t port, const QString& fileId, int stallMs = 5000, QString key = "KEY", const char* host = "localhost") {
        console::TPacketDispatcher dispatcher;
        TCloudIntegrationListener listener(key, fileId, 0, 0, host, port, dispatcher, nullptr);
        listener.SetStallTimeoutMs(stallMs);
        listener.SetOnLoadProgress([this](TCloudIntegrationListener&, TVirtualFileLoadingState s) { States.push_back(s); });
        listener.SetOnExceptionEvent([this](TCloudIntegrationListener&, const std::exception& e) { Errors.push_back(e.what()); });
        listener.SetOnSeamlessVirtualFileRequestEvent(
            [this](TCloudIntegrationListener&, const QString& id, int32_t index) { Seamless.emplace_back(id, index); });
        listener.SetOnCloudProtocolError([this](TCloudIntegrationListener&, std::unique_ptr<console::TLogEntry> e) {
            ProtocolErrors.push_back(e->Title());
        });
        listener.SetOnReferenceToTheNextFileEvent([this](TCloudIntegrationListener&, std::unique_ptr<console::TLogEntry> e) {
            // Each reference entry is recorded as its id.
            References.push_back(TAdjacentVirtualFileReferenceHelper::GetId(*e));
        });
        listener.Start();
        // Blocks until the listener thread ends, so every callback has fired before the fields are
        // read.
        listener.WaitFor();
        PacketIndex = listener.PacketIndex();
        dispatcher.Lock();
        while (auto packet = dispatcher.Dequeue()) {
            ++Queued;
            Packets.push_back(std::move(packet));
        }
        dispatcher.Unlock();
    }
};

struct TSeen {
    std::mutex Lock;
    std::string Banner, Request;
    int Oks = 0;
};

// Handshake, then each packet followed by waiting for its "OK".
TFakePacketSender::TScript Serve(TSeen& seen, std::vector<QByteArray> packets, bool closeNotify = true) {
    // seen is captured by reference and written under its lock, so the test can read it after the
    // script ends.
    return [&seen, packets, closeNotify](TSenderSide& side, int) {
        const std::string banner = side.ReadLine();
        side.Write("Cloud Sender 1.0\r\n");
        const std::string request = side.ReadLine();
        {
            std::lock_guard guard(seen.Lock);
            seen.Banner = banner;
            seen.Request = request;
        }
        for (const QByteArray& packet : packets) {
            side.Write(packet);
            if (side.Read(2) != "OK") return;
            std::lock_guard guard(seen.Lock);
            ++seen.Oks;
        }
        // Without CloseNotify the connection just ends with no TLS close, which the listener
        // treats as a broken stream.
        if (closeNotify) side.CloseNotify();
    };
}

} // namespace

TEST(CloudStream, HandshakeOkPerPacketAndProgressStates) {
    TSeen seen;
    std::vector<QByteArray> packets{Summary(10)};
    // The chunk advances the index by one packet, although both of its entries are queued.
    packets.push_back(ChunkBytes({Message(100), Message(101)})); // one packet for the index
    for (int i = 2; i <= 10; ++i) packets.push_back(Message(i));
    packets.push_back(EntryBytes(301, "Quota exceeded"));
    packets.push_back(Reference("next-file", "NEXT"));
    TFakePacketSender sender("localhost", Serve(seen, packets));
    TListenerRun run(sender.Port(), "file-1");
    // Waits for the script to finish so seen holds its final values.
    ASSERT_TRUE(sender.WaitForScripts(1));

    std::lock_guard guard(seen.Lock);
    // ReadLine keeps the '\r' of each CR LF line, so banner and request end in '\r'.
    EXPECT_EQ(seen.Banner, "Varlo Console v4.0.0.236\r");
    EXPECT_EQ(seen.Request, "readkey=KEY&virtualfileid=file-1&index=0\r");
    EXPECT_EQ(seen.Oks, static_cast<int>(packets.size()));
    EXPECT_TRUE(run.Errors.empty()) << run.Errors.front();
    // Ten data packets are announced. The states are InProgress 0 after the summary, then 10 to 90
    // in steps of 10, with no 100, then LivePollingStarted and finally Complete.
    std::vector<TVirtualFileLoadingState> expected{TVirtualFileLoadingState::InProgress("file-1", 0)};
    for (int p = 10; p <= 90; p += 10) expected.push_back(TVirtualFileLoadingState::InProgress("file-1", p));
    expected.push_back(TVirtualFileLoadingState::LivePollingStarted("file-1"));
    expected.push_back(TVirtualFileLoadingState::Complete("file-1"));
    ASSERT_EQ(run.States.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(run.States[i], expected[i]) << i;
    EXPECT_EQ(run.ProtocolErrors, std::vector<QString>{"Quota exceeded"});
    EXPECT_EQ(run.References, std::vector<QString>{"next-file"});
    // The chunk gives 2 entries and messages 2 to 10 give 9.
    EXPECT_EQ(run.Queued, 2 + 9) << "chunk contents and data entries; summary, error and reference not";
    // Every packet advances the index: 1 summary, 1 chunk, 9 messages, 1 error and 1 reference
    // make 13.
    EXPECT_EQ(run.PacketIndex, static_cast<int32_t>(packets.size()));
}

TEST(CloudStream, SummaryWithLatinFieldNameGivesNoProgress) {
    TSeen seen;
    TFakePacketSender sender("localhost", Serve(seen, {EntryBytes(302, "s", "packetcount=2"), Message(1), Message(2),
                                                        Message(3), Reference("n", "NEXT")}));
    TListenerRun run(sender.Port(), "f");
    // Without a readable count there are no percentages and no LivePollingStarted, only the
    // starting 0 and Complete.
    ASSERT_EQ(run.States.size(), 2u);
    EXPECT_EQ(run.States[0], TVirtualFileLoadingState::InProgress("f", 0));
    EXPECT_EQ(run.States[1], TVirtualFileLoadingState::Complete("f"));
}

TEST(CloudStream, CertificatesThatDoNotProveTheHostAreRefused) {
    // One certificate issued for another name and one self-signed.
    for (const char* certificate : {"other", "selfsigned"}) {
        TSeen seen;
        TFakePacketSender sender(certificate, Serve(seen, {Message(1)}));
        TListenerRun run(sender.Port(), "f");
        ASSERT_EQ(run.Errors.size(), 1u) << certificate;
        EXPECT_NE(run.Errors[0].find("certificate of localhost was refused"), std::string::npos) << run.Errors[0];
        EXPECT_TRUE(run.Seamless.empty());
        // The refusal happens before the request line is written.
        EXPECT_TRUE(seen.Request.empty()) << "nothing was sent to an unproven peer";
    }
}

TEST(CloudStream, TheServiceIsReachedOnlyByTheNameOnItsCertificate) {
    TSeen seen;
    TFakePacketSender sender("localhost", Serve(seen, {Reference("n", "NEXT")}));
    // Connects by address while the certificate names localhost, so the check fails.
    TListenerRun run(sender.Port(), "f", 5000, "KEY", "127.0.0.1");
    ASSERT_EQ(run.Errors.size(), 1u);
    EXPECT_NE(run.Errors[0].find("refused"), std::string::npos) << run.Errors[0];
}

TEST(CloudStream, UnsafeIdsAndKeysAreRefusedBeforeConnecting) {
    struct Case {
        QString key, id;
    } cases[] = {{"KEY", "a&index=5"}, {"KEY", "a b"}, {"KEY", "a\r\nreadkey=x"}, {"K=1", "f"}, {"K\t", "f"},
                 {"KEY", QString("a") + QChar(0x85)}};
    TSeen seen;
    TFakePacketSender sender("localhost", Serve(seen, {}));
    for (const Case& c : cases) {
        TListenerRun run(sender.Port(), c.id, 5000, c.key);
        ASSERT_EQ(run.Errors.size(), 1u);
        EXPECT_NE(run.Errors[0].find("request was refused"), std::string::npos);
        // The key must not appear in the error text.
        EXPECT_EQ(run.Errors[0].find(c.key.toStdString()), std::string::npos) << "the key is never shown";
    }
    // All cases share one sender and none connect: the fields are checked before any socket is
    // opened.
    EXPECT_EQ(sender.Connections(), 0);
    EXPECT_EQ(TCloudIntegrationListener::RequestLine("k-1", "id_2.x", 7), "readkey=k-1&virtualfileid=id_2.x&index=7\r\n");
}

TEST(CloudStream, HostileSenderEndsTheAttemptWithoutHarm) {
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        // A body of 2 GiB announced, a few bytes sent, then silence: nothing is allocated for it.
        {"huge size", QByteArray("\x00\x00\xff\xff\xff\x7f", 6) + QByteArray(100, 'x')},
        {"huge chunk", QByteArray("\x08\x00\xff\xff\xff\x7f", 6) + QByteArray("\x00\x00\x00\x00\xff\xff\xff\x7f", 8)},
        {"garbage", QByteArray("\x01\x00\xfe\xff\xff\xff", 6) + " garbage after the handshake"},
    };
    for (const Case& c : cases) {
        // Copied so the script lambda owns the bytes.
        const QByteArray bytes = c.bytes;
        TFakePacketSender sender("localhost", [bytes](TSenderSide& side, int) {
            side.ReadLine();
            side.Write("banner\r\n");
            side.ReadLine();
            side.Write(bytes);
            side.Read(2); // waits until the client gives up
        });
        // A 300 ms stall time-out, so the silence after the partial data ends the attempt quickly.
        TListenerRun run(sender.Port(), "f", 300);
        // Exactly one outcome, either an error or a re-request, and nothing queued.
        EXPECT_EQ(run.Errors.size() + run.Seamless.size(), 1u) << c.name;
        EXPECT_EQ(run.Queued, 0) << c.name;
    }
}

// The service is quiet for longer than the stall time-out before its first packet and
// again while live polling: the stream stays open and goes on when packets come.
TEST(CloudStream, QuietServiceBetweenPacketsKeepsTheStreamOpen) {
    // Each quiet spell lasts five times the stall time-out: 500 ms against 100.
    constexpr int kStallMs = 100;
    const auto quiet = [] { std::this_thread::sleep_for(std::chrono::milliseconds(kStallMs * 5)); };
    TFakePacketSender sender("localhost", [&](TSenderSide& side, int) {
        side.ReadLine();
        side.Write("banner\r\n");
        side.ReadLine();
        quiet(); // the file has no packet yet
        for (const QByteArray& packet : {Summary(2), Message(1), Message(2)}) {
            side.Write(packet);
            if (side.Read(2) != "OK") return;
        }
        quiet(); // live polling
        for (const QByteArray& packet : {Message(3), Reference("n", "NEXT")}) {
            side.Write(packet);
            if (side.Read(2) != "OK") return;
        }
        side.CloseNotify();
    });
    TListenerRun run(sender.Port(), "f", kStallMs);
    EXPECT_TRUE(run.Errors.empty()) << run.Errors.front();
    EXPECT_TRUE(run.Seamless.empty());
    // Three messages are queued; the summary and the reference are not.
    EXPECT_EQ(run.Queued, 3);
    ASSERT_GE(run.States.size(), 2u);
    EXPECT_EQ(run.States[run.States.size() - 2], TVirtualFileLoadingState::LivePollingStarted("f"));
    EXPECT_EQ(run.States.back(), TVirtualFileLoadingState::Complete("f"));
    // One connection only, so neither quiet spell caused a reconnect.
    EXPECT_EQ(sender.Connections(), 1);
}

TEST(CloudStream, ABrokenStreamIsReRequestedFromThePacketWhereItBroke) {
    TSeen seen;
    // Three packets, then the connection is cut without a TLS close.
    TFakePacketSender sender("localhost", Serve(seen, {Message(1), Message(2), Message(3)}, false));
    TListenerRun run(sender.Port(), "f");
    EXPECT_TRUE(run.Errors.empty()) << run.Errors.front();
    ASSERT_EQ(run.Seamless.size(), 1u);
    // Three packets were acknowledged before the cut, so the re-request starts at index 3.
    EXPECT_EQ(run.Seamless[0], std::make_pair(QString("f"), 3));
}

TEST(CloudStream, AnOrderlyCloseBeforeTheReferenceIsReported) {
    TSeen seen;
    TFakePacketSender sender("localhost", Serve(seen, {Message(1)}, true));
    TListenerRun run(sender.Port(), "f");
    // Unlike a cut, an orderly TLS close before the reference is an error and not a re-request.
    EXPECT_EQ(run.Errors.size(), 1u);
    EXPECT_TRUE(run.Seamless.empty());
}

TEST(CloudEntryFields, NamesIgnoreCaseAndEveryLineBreakCounts) {
    console::TLogEntry entry;
    // The BOM is skipped and names match regardless of case. A value is split at its first '='
    // only, "\r\n", "\r" and "\n" each end a line, and the first id found is used.
    const QByteArray data = "\xEF\xBB\xBFID=a=b\r\nside=NEXT\rCreateTimestamp=12x\nid=second";
    entry.AssignData(data.constData(), static_cast<int32_t>(data.size()));
    EXPECT_EQ(TAdjacentVirtualFileReferenceHelper::GetId(entry), "a=b");
    EXPECT_EQ(TAdjacentVirtualFileReferenceHelper::GetSide(entry), "NEXT");
    // "12x" is not a whole number, so the timestamp reads as 0.
    EXPECT_EQ(TAdjacentVirtualFileReferenceHelper::GetCreateTimestamp(entry), 0);
}

TEST(CloudStream, EqualStringsOfReceivedPacketsShareOneCopy) {
    TSeen seen;
    // Latin-1 titles are kept with each entry; other text is pooled.
    const QString title = QString::fromUtf8("same title \u20AC");
    TFakePacketSender sender(
        "localhost", Serve(seen, {EntryBytes(0, title), EntryBytes(0, title), Reference("n", "NEXT")}));
    TListenerRun run(sender.Port(), "f");
    ASSERT_EQ(run.Packets.size(), 2u);
    const auto* first = dynamic_cast<const console::TLogEntry*>(run.Packets[0].get());
    const auto* second = dynamic_cast<const console::TLogEntry*>(run.Packets[1].get());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->Title(), title);
    // Equal data pointers show that the two titles share one buffer.
    EXPECT_EQ(first->Title().Utf16().data(), second->Title().Utf16().data())
        << "interned by the listener thread's pool";
}

TEST(CloudStream, TheSelfLogGetsFailuresButNeverTheKeyOrTheRequest) {
    std::mutex lock;
    QStringList records;
    console::SetSelfLogHandler([&](std::string_view, console::TSelfLogKind, const QString& text) {
        // Records may come from listener threads, hence the lock.
        std::lock_guard guard(lock);
        records << text;
    });
    const QString key = QStringLiteral("SECRET-READ-KEY");
    {
        TSeen seen;
        TFakePacketSender refused("selfsigned", Serve(seen, {Message(1)}));
        // First failure: the certificate is refused.
        TListenerRun run(refused.Port(), "f", 5000, key);
        ASSERT_EQ(run.Errors.size(), 1u);
    }
    {
        TSeen seen;
        TFakePacketSender cut("localhost", Serve(seen, {Message(1)}, false));
        // Second failure: the connection is cut without a TLS close.
        TListenerRun run(cut.Port(), "f", 5000, key);
        ASSERT_EQ(run.Seamless.size(), 1u);
    }
    // Removed before records goes out of scope, since the handler refers to it.
    console::SetSelfLogHandler(nullptr);
    ASSERT_GE(records.size(), 2) << "each failure is recorded";
    EXPECT_TRUE(records.filter(QStringLiteral("refused")).size() >= 1) << records.join('\n').toStdString();
    for (const QString& record : records) {
        // Neither the key nor any part of the request line may reach the self log.
        EXPECT_FALSE(record.contains(key)) << record.toStdString();
        EXPECT_FALSE(record.contains(QStringLiteral("readkey="))) << record.toStdString();
    }
}
