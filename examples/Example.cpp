// A small program that shows the library at work. It grows with the library.
#include "varlo/VlUnicode.h"

#include <cstdio>

int main(int argc, char** argv) {
    const char* connections = argc > 1 ? argv[1] : "tcp()";
    std::printf("varlo example: connections \"%s\" (%zu UTF-16 units)\n", connections,
                varlo::Utf16Length(connections));
    return 0;
}
