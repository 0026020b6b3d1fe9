// Arbitrary bytes into the reader: mutations of valid packets, fixed seeds, bounded.
// Passing means no crash, no sanitizer report and only the reader's own errors.
#include <gtest/gtest.h>

#include <random>

#include "TestSupport.h"
#include "console/ChunkUnit.h"

using namespace console;
using testing_support::Bytes;
using testing_support::LogEntryBody;

namespace {

// Builds one packet of each header type from 0 to 8, including a type-8 chunk that wraps one inner
// entry and an old type-0 entry whose title bytes are not valid UTF-8. Every body parser therefore
// lies within reach of a mutation.
QByteArray ValidStream() {
    Bytes inner;
    inner.Packet(4, LogEntryBody(100, "a", "s", "inner", "h", "dd"));
    Bytes chunk;
    chunk.U32(0).I32(1).U32(0).Append(inner.Data());
    Bytes b;
    b.Packet(4, LogEntryBody(100, "App", "Main", "A title of some length", "host", "data"));
    b.Packet(0, LogEntryBody(200, "A", "S", "\x80\x81\xFF", "H"));
    b.Packet(5, Bytes().U32(1).U32(2).U32(3).F64(1.5).Str("n").Str("vv"));
    b.Packet(2, Bytes().U32(1).U32(2).U32(9).Str("n").Str("vv"));
    b.Packet(6, Bytes().U32(1).U32(1).U32(1).U32(7).U32(8).F64(1.0).Str("th"));
    b.Packet(1, Bytes().U32(2).U32(3).Str("xyz"));
    b.Packet(7, Bytes().U32(3).Str("abc"));
    b.Packet(8, chunk);
    return b.Data();
}

// The mode chooses one of four paths: a stream bounded by the input size, an unbounded stream, a
// socket with a 64-byte limit that reads chunks, or a socket with no limit. In mode 2 each
// size-limit error is swallowed, so reading goes on with the next packet. Reading stops after 1000
// packets or at the first EConsoleError, and any other exception escapes and fails the test.
void ReadAll(const QByteArray& input, int mode) {
    TMemoryReader reader(input.data(), size_t(input.size()));
    try {
        for (int i = 0; i < 1000; ++i) {
            switch (mode) {
            case 0:
                TPacketFactory::GetPacketFromStream(reader, true, int64_t(input.size()));
                break;
            case 1:
                TPacketFactory::GetPacketFromStream(reader, false, 0);
                break;
            case 2:
                try {
                    TPacketFactory::GetPacketFromSocket(reader, true, 64, true);
                } catch (const EPacketSizeLimitError&) {
                }
                break;
            default:
                TPacketFactory::GetPacketFromSocket(reader, false, 0, true);
                break;
            }
        }
    } catch (const EConsoleError&) {
        // The reader's own errors are the expected outcome of bad input.
    }
    // Whatever happened, the reader must never report a position beyond the input.
    EXPECT_LE(reader.Position(), input.size());
}

} // namespace

TEST(PacketReaderRandomInput, MutatedStreamsFailCleanly) {
    const QByteArray valid = ValidStream();
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        std::mt19937 random(seed);
        for (int round = 0; round < 300; ++round) {
            QByteArray input = valid;
            // Each round applies 1 to 8 edits: overwrite a byte, set up to four bytes to 0xFF or
            // 0x7F, truncate, or insert a byte.
            int edits = 1 + int(random() % 8);
            for (int e = 0; e < edits; ++e) {
                auto at = qsizetype(random() % uint32_t(input.size()));
                switch (random() % 4) {
                case 0:
                    input[at] = char(random());
                    break;
                case 1: // a length or size field set to an extreme
                    for (int k = 0; k < 4 && at + k < input.size(); ++k) {
                        input[at + k] = (random() % 2) ? char(0xFF) : char(0x7F);
                    }
                    break;
                case 2:
                    input.truncate(at);
                    break;
                default:
                    input.insert(at, char(random()));
                    break;
                }
                // Stops editing once the input is empty, because random() % input.size() would
                // divide by zero.
                if (input.isEmpty()) {
                    break;
                }
            }
            // round % 4 cycles each seed's 300 inputs through all four read modes.
            ReadAll(input, round % 4);
        }
    }
}

TEST(PacketReaderRandomInput, PureNoise) {
    std::mt19937 random(42);
    for (int round = 0; round < 400; ++round) {
        // Lengths run from 0 to 511, so empty input is among the cases.
        QByteArray input(qsizetype(random() % 512), '\0');
        for (auto& c : input) {
            c = char(random());
        }
        ReadAll(input, round % 4);
    }
}
