// libFuzzer entry: arbitrary bytes as a project file. A finding is a crash, a sanitizer
// report, an allocation beyond the input, or a failed load that changed the project.
#include <QBuffer>
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "console/ProjectFileUnit.h"
#include "console/ProjectUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelStringPoolUnit.h"

using namespace console;

namespace {

QByteArray Saved(TProject& project) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    SaveProjectToStream(project, buffer, nullptr);
    return buffer.data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialized = [] {
        inhouse::TOstrelStringPool::Initialize(1024);
        return true;
    }();
    (void)initialized;
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TProject project;
    TView& kept = project.ViewManager()->Add(QStringLiteral("Kept"), vtNormal);
    project.RootCategory()->AddView(&kept);
    const QByteArray before = Saved(project);
    try {
        LoadProjectFromBytes(project, bytes, nullptr);
    } catch (const std::exception&) {
        if (Saved(project) != before)
            std::abort();
    }
    return 0;
}
