// The protocols the registry knows from the start, in the order of registration.
#include "varlo/VlFileProtocol.h"
#include "varlo/VlMemoryProtocol.h"
#include "varlo/VlPipeProtocol.h"
#include "varlo/VlProtocols.h"
#include "varlo/VlTcpProtocol.h"
#include "varlo/VlTextProtocol.h"

namespace varlo {

// Maps each name used in a connections string, such as "pipe(...)", to a factory that creates a
// new protocol object every time that name is parsed.
void RegisterBuiltinProtocols() {
    TVlProtocolFactory::RegisterProtocol("file", [] { return std::make_unique<TVlFileProtocol>(); });
    TVlProtocolFactory::RegisterProtocol("mem", [] { return std::make_unique<TVlMemoryProtocol>(); });
    TVlProtocolFactory::RegisterProtocol("pipe", [] { return std::make_unique<TVlPipeProtocol>(); });
    TVlProtocolFactory::RegisterProtocol("tcp", [] { return std::make_unique<TVlTcpProtocol>(); });
    TVlProtocolFactory::RegisterProtocol("text", [] { return std::make_unique<TVlTextProtocol>(); });
}

} // namespace varlo
