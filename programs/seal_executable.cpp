// Build step: seals a linked program so that it can check its own file at start.

#include <cstdio>
#include <string>

#include "platform/self_check.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seal_executable PROGRAM\n");
        return 2;
    }
    std::string error;
    if (!platform::SealFile(argv[1], error)) {
        std::fprintf(stderr, "seal_executable: %s.\n", error.c_str());
        return 1;
    }
    return 0;
}
