// Test helper: takes the single-instance guard named by its first argument.
//   guard_probe NAME try    prints "acquired", "held" or "failed" and ends (exit 0, 1, 2)
//   guard_probe NAME hold   prints the same, then holds the guard until its standard input closes
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/InstanceGuard.h"

int main(int argc, char** argv) {
    if (argc != 3) return 64;
    const auto r = platform::AcquireInstanceGuard(argv[1]);
    const char* text = r == platform::GuardResult::Acquired ? "acquired" : r == platform::GuardResult::Held ? "held" : "failed";
    std::printf("%s\n", text);
    std::fflush(stdout);
    if (std::strcmp(argv[2], "hold") == 0) {
        char c;
        while (::read(0, &c, 1) > 0) {
        }
    }
    return r == platform::GuardResult::Acquired ? 0 : r == platform::GuardResult::Held ? 1 : 2;
}
