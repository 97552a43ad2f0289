// Starting, waiting for, ending and listing processes (POSIX).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::process {

// Splits a command line into program and arguments the way Windows programs split theirs: blanks
// and tabs separate words; double quotes group (a doubled quote inside quotes is one quote);
// 2n backslashes before a quote give n backslashes, 2n+1 give n and a literal quote; other
// backslashes are literal.
//   SplitCommandLine(R"(prog "a b" c\"d)") == {"prog", "a b", "c\"d"}
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// How long Start waits for the new process to end.
inline constexpr int kNoWait = 0;
inline constexpr int kWaitForever = -1;

struct Started {
    int pid = 0;         // 0: the process could not be created (program not found, not executable...)
    bool ended = false;  // the process ended within the wait
    int exitCode = -1;   // its exit code when it ended normally
};

// Starts argv[0] (searched on PATH when it has no "/") with the caller's environment, in the
// caller's working folder or in `workDir` when that is not empty; no descriptor other than 0, 1 and 2 is handed on. Waits up to `waitMs` milliseconds
// (kNoWait, kWaitForever, or a limit) for its end. A process still running afterwards goes on on its
// own; it is reaped by a background waiter when it ends, so it never lingers as a zombie.
Started Start(const std::vector<std::string>& argv, int waitMs, const std::string& workDir = {});

// Ends process `pid` with SIGKILL. False for pid <= 0 or when the signal cannot be sent.
bool Kill(int pid);

// One running (not ended) process.
struct Entry {
    int pid = 0;
    std::string exe;  // full path of its executable when readable, else its first argument, else its short name
};
// The processes of the system, in ascending pid order.
std::vector<Entry> Snapshot();

// This process's id.
int CurrentPid();

}  // namespace platform::process
