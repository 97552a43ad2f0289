/*
 * Appends a line to the restore log, then reads the whole file back and rewrites it with uniform
 * line ends and, once it is long enough, without its oldest line. Failures to open, write or
 * replace the file leave as EInOutError, mostly with a code translated from errno. The append
 * comes first, so the new line is already in the log if the trimming fails.
 */
#include "dorsan/RestoreLog.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

namespace dorsan {

int WindowsIoCode(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
            return 3;  // path not found
        case EACCES:
        case EPERM:
        case EISDIR:
            return 5;  // access denied
        case EMFILE:
        case ENFILE:
            return 4;  // too many open files
        case EROFS:
            return 19;  // write protected
        case ENOSPC:
            return 112;  // disk full
        default:
            return 5;
    }
}

std::string LogDateTime(Clock::time_point t) {
    const std::time_t secs = Clock::to_time_t(t);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
    std::tm tm{};
    localtime_r(&secs, &tm);
    char buf[96];
    // Milliseconds count too: half a second after midnight still prints "00:00:00".
    if (tm.tm_hour == 0 && tm.tm_min == 0 && tm.tm_sec == 0 && ms == 0) {
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
    } else {
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900,
                      tm.tm_hour, tm.tm_min, tm.tm_sec);
    }
    return buf;
}

namespace {

// Splits at CR LF, LF or CR; a final line end does not start another line.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            // Skips the LF of a CR LF pair, which would otherwise add an empty line after each
            // one.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

}  // namespace

void WriteRestoreLog(const std::filesystem::path& programFolder, const std::string& text, Clock::time_point now) {
    const std::filesystem::path path = programFolder / "Logs" / "Restore.Log";
    {
        // Append mode creates the file but not the Logs folder; without that folder the open fails
        // with ENOENT, reported as code 3.
        std::FILE* f = std::fopen(path.c_str(), "ab");
        if (!f) throw EInOutError(WindowsIoCode(errno));
        const std::string line = LogDateTime(now) + "|" + text + "\r\n";
        const bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
        // Closing flushes the buffer, so a full disk may show only here. The file is closed even
        // after a short write.
        const bool closed = std::fclose(f) == 0;
        if (!ok || !closed) throw EInOutError(WindowsIoCode(errno));
    }
    std::string content;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw EInOutError(WindowsIoCode(errno));
        std::ostringstream ss;
        ss << in.rdbuf();
        content = ss.str();
    }
    std::vector<std::string> lines = SplitLines(content);
    // With 499 lines before the append there are now 500, and 499 remain. A longer file does not
    // shrink: 600 lines become 601, then 600 again.
    if (lines.size() >= 500) lines.erase(lines.begin());
    std::string out;
    out.reserve(content.size());
    for (const auto& l : lines) out += l + "\r\n";
    // Written to a new file beside the log and moved over it, so an interrupted write never
    // leaves half a log.
    const std::filesystem::path tmp = path.string() + ".tmp";
    {
        std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
        if (!o) throw EInOutError(WindowsIoCode(errno));
        o.write(out.data(), static_cast<std::streamsize>(out.size()));
        // Closed before the check so that errors from flushing the last bytes are seen too.
        o.close();
        if (!o) {
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            throw EInOutError(WindowsIoCode(errno));
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        // This call overwrites ec, so the reason for the failed rename is gone and a fixed code 5
        // is thrown.
        std::filesystem::remove(tmp, ec);
        throw EInOutError(5);
    }
}

}  // namespace dorsan
