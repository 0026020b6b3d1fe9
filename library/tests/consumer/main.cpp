// Logs one message into a memory protocol and reads it back as text; exit 0 only if it arrived.
#include <cstdio>
#include <string>

#include "varlo/VlMemoryProtocol.h"
#include "varlo/VlSession.h"
#include "varlo/VlTcpProtocol.h"

int main() {
    varlo::TVarlo varlo("consumer");
    varlo.SetConnections("mem(astext=true, pattern=%title%)");
    varlo.SetEnabled(true);
    // Literal arguments of a format: the public format header must not warn about them.
    varlo.AddSession("Main")->LogMessage("%s from the %s", "hello", "consumer");

    varlo::TVlMemoryStream stream;
    varlo::TVlMemoryDumpTarget target(stream);
    varlo.Dispatch("mem", 0, &target);
    const std::string text(stream.Bytes().begin(), stream.Bytes().end());
    if (text.find("hello from the consumer") == std::string::npos) {
        std::fprintf(stderr, "message not logged; memory dump: %s\n", text.c_str());
        return 1;
    }
    return 0;
}
