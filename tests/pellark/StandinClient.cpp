// A stand-in for the server's command-line client, copied next to a copy of Pellark as `mysql`.
// It records what it was given into files in its own folder:
//   argv.txt   each argument (argv[0] included) followed by a zero byte
//   cwd.txt    its working folder
//   fds.txt    the open descriptors it started with, one number a line
//   stdin.txt  everything it read from its standard input
// and prints one line to standard output and one to standard error. Its behaviour is chosen by
// the environment:
//   PELLARK_STANDIN_EXIT=N        exit code (default 0)
//   PELLARK_STANDIN_SIGNAL=S      end by raising signal S after reading its input
//   PELLARK_STANDIN_NO_READ=1     close standard input at once without reading it, wait a little
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    std::string fds;
    for (int fd = 0; fd < 1024; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) fds += std::to_string(fd) + "\n";
    }
    const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
    {
        std::ofstream out(here / "fds.txt", std::ios::binary);
        out << fds;
    }
    {
        std::ofstream out(here / "argv.txt", std::ios::binary);
        for (int i = 0; i < argc; ++i) out << argv[i] << '\0';
    }
    {
        std::ofstream out(here / "cwd.txt", std::ios::binary);
        out << fs::current_path().string();
    }
    const char* noRead = std::getenv("PELLARK_STANDIN_NO_READ");
    std::string input;
    if (noRead != nullptr && std::string(noRead) == "1") {
        close(STDIN_FILENO);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    } else {
        input.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }
    {
        std::ofstream out(here / "stdin.txt", std::ios::binary);
        out << input;
    }
    std::cout << "stand-in client output" << std::endl;
    std::cerr << "stand-in client message" << std::endl;
    if (const char* sig = std::getenv("PELLARK_STANDIN_SIGNAL")) {
        signal(std::atoi(sig), SIG_DFL);
        raise(std::atoi(sig));
    }
    const char* code = std::getenv("PELLARK_STANDIN_EXIT");
    return code != nullptr ? std::atoi(code) : 0;
}
