// Starting a console program with a text on its standard input and waiting for its end.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pellark {

// How a client run ended.
struct ClientRun {
    enum class Outcome {
        NotStarted,  // the program could not be started; `code` is the system's error number
        Exited,      // the program ended by itself; `code` is its exit code
        Signaled,    // the program was ended by a signal; `code` is the signal number
    };
    Outcome outcome = Outcome::NotStarted;
    int code = 0;
};

// Starts `program` with the arguments `args` (after argv[0], which is the program's full path),
// working folder = the program's folder, the caller's environment, standard output and error, and
// every other descriptor of the caller closed; writes `input` to its standard input, closes it and
// waits without a time limit for the program to end. A program that ends without reading all of its
// input is not an error of the run: its own exit code tells. Nothing goes through a shell.
// Raises std::system_error when the pipe or the wait fails.
ClientRun RunClient(const std::filesystem::path& program, const std::vector<std::string>& args,
                    std::string_view input);

}  // namespace pellark
