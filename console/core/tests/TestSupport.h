// Helpers of the console core's tests: byte builders for packets and a main-thread
// string pool for every test.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "console/PacketUnit.h"

namespace testing_support {

// Little-endian byte builder.
class Bytes {
public:
    Bytes& U16(uint16_t v) { return Raw({uint8_t(v), uint8_t(v >> 8)}); }
    Bytes& U32(uint32_t v) { return Raw({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
    Bytes& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    Bytes& F64(double v) {
        console::AppendF64(FData, v);
        return *this;
    }
    Bytes& Str(const std::string& s) {
        FData.append(s.data(), static_cast<qsizetype>(s.size()));
        return *this;
    }
    Bytes& Raw(std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) {
            FData.append(static_cast<char>(b));
        }
        return *this;
    }
    Bytes& Append(const QByteArray& more) {
        FData.append(more);
        return *this;
    }
    // A header for the given type and the body built in `body`.
    Bytes& Packet(uint16_t type, const Bytes& body) {
        U16(type).I32(static_cast<int32_t>(body.FData.size()));
        FData.append(body.FData);
        return *this;
    }
    const QByteArray& Data() const { return FData; }
    int32_t Size() const { return static_cast<int32_t>(FData.size()); }

private:
    QByteArray FData;
};

// A log entry body with the given strings.
Bytes LogEntryBody(uint32_t wireType, const std::string& app, const std::string& session,
                   const std::string& title, const std::string& host, const std::string& data = {},
                   double time = 45000.5, uint32_t color = 0xFF000005u, uint32_t processId = 1234,
                   uint32_t threadId = 5678);

} // namespace testing_support
