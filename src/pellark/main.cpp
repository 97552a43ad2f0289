// Pellark: creates the application's database accounts, their privileges and the administrator
// password on the freshly installed local server, through the server's command-line client `mysql`
// in Pellark's own folder. No options, no input. Exit codes: see Provisioning.h (ReportFor).
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include "pellark/Provisioning.h"
#include "platform/Paths.h"

namespace {

void PrintLine(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

int Finish(const pellark::Report& report) {
    for (const std::string& line : report.lines) PrintLine(line);
    std::fflush(stdout);
    return report.exitCode;
}

}  // namespace

int main() {
    try {
        PrintLine(pellark::kBanner);
        PrintLine("");
        const std::string statements =
            pellark::BuildStatements(pellark::DecodeStoredPasswords(), pellark::ComputerName());
        const auto folder = platform::ProgramFolder();
        // Without its own folder Pellark would start whatever `mysql` the working folder holds.
        if (folder.empty()) throw std::runtime_error("the program's folder is unknown");
        const auto client = pellark::ClientPath(folder);
        // The client writes to the same console: our lines must be out before its own.
        std::fflush(stdout);
        const pellark::ClientRun run = pellark::RunClient(client, pellark::ClientArguments(), statements);
        return Finish(pellark::ReportFor(run));
    } catch (const std::exception&) {
        return Finish(pellark::GeneralErrorReport());
    } catch (...) {
        return Finish(pellark::GeneralErrorReport());
    }
}
