// The restore log "Logs/Restore.Log" in the program's folder: one line per restore attempt,
//   "15.01.2026 09:30:05|/opt/tervana/Yedekler/lumora_db_15012026_093005_042.zip"
// (date "dd.MM.yyyy", then a blank and "hh:nn:ss" unless the time is exactly midnight), UTF-8 with
// CR LF line ends. Whenever appending makes the file 500 lines or more, its first line is removed
// (one per run), so a log kept only by this program never holds more than 499 lines after a run.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "dorsan/Naming.h"
#include "platform/Errors.h"

namespace dorsan {

// An I/O error with the operating-system code in the numbering operators know from the Windows
// program (3: path not found, 5: access denied...), whatever the platform; text "IOError: <code>".
class EInOutError : public platform::EFileError {
public:
    explicit EInOutError(int code) : platform::EFileError("IOError: " + std::to_string(code)), code_(code) {}
    int ErrorCode() const { return code_; }

private:
    int code_;
};

// The Windows code for an errno value of a failed open or create.
int WindowsIoCode(int err);

// "dd.MM.yyyy hh:nn:ss" in local time; the time part is left out at exactly midnight.
std::string LogDateTime(Clock::time_point t);

// Appends one line for `text` to programFolder/Logs/Restore.Log (created when missing) and trims
// the file as described above. Throws EInOutError when the file cannot be opened or created.
void WriteRestoreLog(const std::filesystem::path& programFolder, const std::string& text, Clock::time_point now);

}  // namespace dorsan
