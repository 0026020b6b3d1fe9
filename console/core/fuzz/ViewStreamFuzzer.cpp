// libFuzzer entry: arbitrary bytes through the view-manager and auto-view rule stream
// readers, in every stream version. A finding is a crash, a sanitizer report, an
// allocation beyond the input or a damaged stream that changed what was loaded.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "console/AutoViewRuleUnit.h"
#include "console/PacketStoreUnit.h"
#include "console/ViewStreamUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelStringPoolUnit.h"

using namespace console;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialized = [] {
        inhouse::TOstrelStringPool::Initialize(1024);
        return true;
    }();
    (void)initialized;
    if (size == 0)
        return 0;
    // The first byte picks the version; the rest is the views section, then the rules.
    const int32_t version = data[0] % 3;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1),
                                                     static_cast<qsizetype>(size - 1));
    TPacketManager packets;
    TViewCategory root;
    root.SetGuid("ROOTCATEGORY");
    TViewManager views(&packets, &root);
    TAutoViewRuleManager rules(&views, &root);
    TViewStreamReader reader(bytes);
    bool viewsLoaded = false;
    try {
        views.LoadFromStream(reader, version);
        viewsLoaded = true;
        rules.LoadFromStream(reader, version);
    } catch (const EViewStreamError&) {
        // The section that failed added nothing.
        if (!viewsLoaded && (views.Count() != 0 || root.Count() != 0))
            std::abort();
        if (viewsLoaded && rules.Count() != 0)
            std::abort();
    } catch (const std::exception&) {
        std::abort(); // only the stream's own error may leave the readers
    }
    return 0;
}
