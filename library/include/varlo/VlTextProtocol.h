// The text log-file protocol ("text"): the file protocol with the text formatter. One
// line of UTF-8 text per log entry, ending in CR LF, laid out by the option `pattern`
// and indented by method nesting when `indent` is on; other packets write nothing. An
// empty file starts with the UTF-8 byte-order mark. Rotation, size limits, parts,
// buffering and appending work as for the binary file protocol; the options `encrypt`
// and `key` don't exist here and are rejected as unknown.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "varlo/VlFileProtocol.h"
#include "varlo/VlTextFormatter.h"

namespace varlo {

class TVlTextProtocol : public TVlFileProtocol {
public:
    TVlTextProtocol();
    ~TVlTextProtocol() override;

    const std::string& Pattern() const noexcept { return FPattern; }
    bool Indent() const noexcept { return FIndent; }

protected:
    std::string GetName() const override { return "text"; }
    void BuildOptions(TVlConnectionsBuilder& builder) override;
    void LoadOptions() override;
    bool IsValidOption(std::string_view key) const override;

    TVlFormatter& GetFormatter() override;
    std::string GetDefaultFileName() const override { return "log.txt"; }
    // The byte-order mark for an empty file.
    int64_t WriteHeader(TVlStream& stream, int64_t size) override;
    void WriteFooter(TVlStream&) override {}

private:
    TVlTextFormatter& TextFormatter();

    bool FIndent = false;
    std::string FPattern{kVlDefaultTextPattern};
    std::unique_ptr<TVlTextFormatter> FFormatter;
};

} // namespace varlo
