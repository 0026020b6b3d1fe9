// libFuzzer entry: arbitrary bytes through every reading path of the packet factory.
// A finding is a crash, a sanitizer report or an allocation beyond the input.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "console/ChunkUnit.h"
#include "console/PacketUnit.h"
#include "inhouse/OstrelStringPoolUnit.h"

using namespace console;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialized = [] {
        inhouse::TOstrelStringPool::Initialize(1024);
        return true;
    }();
    (void)initialized;
    if (size == 0) {
        return 0;
    }
    // The first byte picks the path; the rest is the input.
    uint8_t mode = data[0] % 4;
    ++data;
    --size;
    TMemoryReader reader(data, size);
    try {
        for (int i = 0; i < 10000; ++i) {
            switch (mode) {
            case 0:
                TPacketFactory::GetPacketFromStream(reader, true, static_cast<int64_t>(size));
                break;
            case 1:
                TPacketFactory::GetPacketFromStream(reader, false, 0);
                break;
            case 2:
                TPacketFactory::GetPacketFromSocket(reader, true, 4096, true);
                break;
            default:
                TPacketFactory::GetPacketFromSocket(reader, false, 0, true);
                break;
            }
        }
    } catch (const EPacketSizeLimitError&) {
    } catch (const EConsoleError&) {
    }
    return 0;
}
