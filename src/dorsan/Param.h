// The job record and the checks of Dorsan's four command-line parameters.
//
//   1  "-E" (run at once) or "-H" (wait for the operator), the whole parameter
//   2  "-B" (backup) or "-R" (restore), the whole parameter
//   3  "-D<database>" or exactly "-T" (every database whose name contains "lumora_")
//   4  "-L<archive>" (archive in the backup folder) or "-C<service>" (kept, not acted on)
//
// Comparisons are exact and case-sensitive; a missing parameter is empty text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dorsan {

// The job record (texts UTF-8). Filled once by the start-up, read by the runs.
struct TParam {
    std::string OtomatikYedekParam;  // "-E" or "-H"
    std::string GorevParam;          // "-B" or "-R"
    std::string DbParam;             // "-D" or "-T"
    std::string DbAd;                // database name
    std::string LokasyonParam;       // parameter 4 ("-L" for a restore from the backup folder)
    std::string LokasyonAd;          // location: archive name or service name, lower-cased
    std::string LokasyonApiKey, LokasyonApiSecret, backupApi, restoreApi;  // never used
    std::string ydkYol;              // backup folder: program folder + "Yedekler", no trailing separator

    bool Automatic() const { return OtomatikYedekParam == "-E"; }
    bool Interactive() const { return OtomatikYedekParam == "-H"; }
    bool Backup() const { return GorevParam == "-B"; }
    bool Restore() const { return GorevParam == "-R"; }
};

struct ParameterProblem {
    int position;         // 1..4
    std::string message;  // the message for that parameter
};

// Checks the parameters in the order 1, 2, 3, 4 (only the first four are read) and returns the
// first one that is not accepted. "-T" followed by more text is not accepted.
std::optional<ParameterProblem> CheckParameters(const std::vector<std::string>& args);

// Fills the job record from accepted parameters; `programFolder` is the folder of the program file.
TParam MakeParam(const std::vector<std::string>& args, const std::filesystem::path& programFolder);

// Process exit codes.
enum ExitCode : int {
    kExitOk = 0,                // the job was done
    kExitParameter = 1,         // a parameter was rejected
    kExitDatabase = 2,          // a known database error ended the program
    kExitRunFailed = 3,         // the run stopped on an error or an archive could not be written
    kExitStatementErrors = 4,   // a restore ran to its end but some statements failed
    kExitNotRun = 5,            // the window was closed before the task ran
};

}  // namespace dorsan
