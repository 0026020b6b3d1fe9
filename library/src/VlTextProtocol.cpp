/*
 * Adapts the file protocol to write text. The "pattern" and "indent" options configure a text
 * formatter that is created on first use, and the "encrypt" and "key" options are refused. An
 * empty stream is started with a UTF-8 byte order mark.
 */
#include "varlo/VlTextProtocol.h"

#include "varlo/VlConnections.h"

namespace varlo {

namespace {
constexpr unsigned char kUtf8Bom[] = {0xEF, 0xBB, 0xBF};
}

TVlTextProtocol::TVlTextProtocol() {
    // The qualified call runs this class's option loading, which loads the base options first and
    // then pushes pattern and indent into the formatter.
    TVlTextProtocol::LoadOptions();
}

TVlTextProtocol::~TVlTextProtocol() {
    Shutdown();
}

bool TVlTextProtocol::IsValidOption(std::string_view key) const {
    // These two keys are refused before the base class is asked, so they stay invalid even if the
    // base accepts them.
    if (key == "encrypt" || key == "key")
        return false;
    return key == "pattern" || key == "indent" || TVlFileProtocol::IsValidOption(key);
}

void TVlTextProtocol::LoadOptions() {
    TVlFileProtocol::LoadOptions();
    FPattern = GetStringOption("pattern", kVlDefaultTextPattern);
    FIndent = GetBooleanOption("indent", false);
    TVlTextFormatter& formatter = TextFormatter();
    formatter.SetPattern(FPattern);
    formatter.SetIndent(FIndent);
}

void TVlTextProtocol::BuildOptions(TVlConnectionsBuilder& builder) {
    TVlFileProtocol::BuildOptions(builder);
    builder.AddOption("indent", FIndent);
    builder.AddOption("pattern", std::string_view(FPattern));
}

TVlTextFormatter& TVlTextProtocol::TextFormatter() {
    if (!FFormatter)
        FFormatter = std::make_unique<TVlTextFormatter>();
    return *FFormatter;
}

TVlFormatter& TVlTextProtocol::GetFormatter() {
    return TextFormatter();
}

int64_t TVlTextProtocol::WriteHeader(TVlStream& stream, int64_t size) {
    // Only an empty stream gets the mark. For any other size the existing size is returned
    // unchanged; for size 0 the result is 3.
    if (size != 0)
        return size;
    stream.WriteBuffer(kUtf8Bom, sizeof kUtf8Bom);
    return sizeof kUtf8Bom;
}

} // namespace varlo
