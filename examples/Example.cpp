// A small program that shows the library at work: it logs a short session through the
// connections string given as its only argument (default: TCP to the local console),
// then disables the instance and exits.
//
//   varlo_example                                  # tcp() to a console on this machine
//   varlo_example 'file(filename="example.vlg")'  # a binary log file
#include <cstdio>
#include <exception>

#include "varlo/VlSession.h"

int main(int argc, char** argv) {
    const char* connections = argc > 1 ? argv[1] : "tcp()";
    varlo::TVarlo logger("varlo_example");
    logger.SetOnError([](varlo::TVarloCore&, const std::exception& e) {
        std::fprintf(stderr, "varlo_example: %s\n", e.what());
    });
    try {
        logger.SetConnections(connections);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varlo_example: invalid connections \"%s\": %s\n", connections, e.what());
        return 2;
    }
    logger.SetEnabled(true);

    varlo::TVlSession* main = logger.AddSession("Main", true);
    varlo::TVlSession* database = logger.AddSession("Database", true);
    varlo::TVlSession* network = logger.AddSession("Network", true);
    database->SetColor(0x00E0FFE0); // light green rows in the console
    network->SetLevel(varlo::lvVerbose);

    main->LogSeparator();
    main->LogMessage("Example started with connections %s", connections);
    main->LogDebug("Debug entries show the details");
    main->LogVerbose("Verbose entries show a little less");
    database->LogMessage("Opened %d tables in %.1f ms", 12, 3.25);
    database->LogWarning("Table %s has no primary key", "orders");
    network->LogDebug("Not sent: the session's level is verbose");
    network->LogVerbose("Connected to %s:%d", "example.org", 443);
    network->LogError("Request failed after %d retries", 3);
    main->LogColored(0x000000FF, "A red entry");
    main->LogMessage("100% of this title is sent as it is");
    main->LogFatal("A fatal entry, for the look of it");
    main->ResetCallstack();

    logger.SetEnabled(false);
    std::printf("varlo_example: logged through %s\n", connections);
    return 0;
}
