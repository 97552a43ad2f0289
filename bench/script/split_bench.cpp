// Splitter benchmark: generates a backup-shaped script (no byte order mark, CR LF line ends,
// header comments, executable-comment settings, extended INSERT statements of about 16 KiB with
// escaped strings, NULLs, numbers and dates framed by BEGIN;/COMMIT;, stored routines and triggers in
// DELIMITER $$ blocks) and splits it through the stream path, as a restore reads it.
//
//   split_bench [--tiny] [--mb N] [--keep]
//
// --tiny: a 2 MB script (a quick check that the benchmark still runs); default 220 MB. The script
// is written to a temporary file under the build folder and removed afterwards unless --keep.
//
// Printed: script size, statements, split time, MB/s (target >= 300), the largest statement and the
// process's peak resident memory (VmHWM; target: bounded by the largest statement plus the lexer's
// two 64 KiB blocks, plus the program itself), before and after the split.
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "script/ScriptProcessor.h"

namespace {

// Finds the line that holds the field name followed directly by a colon and returns its number, or
// -1 when no line matches or the file cannot be opened. For "VmHWM:    5120 kB", atol skips the
// blanks after the colon and stops at " kB", giving 5120.
long ReadStatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line)) {
        // The colon test keeps a name from matching a longer one that merely starts with it.
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
    }
    return -1;
}

// A xorshift generator with a fixed seed, so runs with the same size split the same data and their
// figures can be compared. The seed must not be 0: shifts and XORs of 0 give 0 forever.
struct Rng {
    std::uint64_t s = 0x9E3779B97F4A7C15ULL;
    std::uint64_t Next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
};

// The body holds semicolons after statements, in strings and beside a comment, so it stays in one
// piece only if the splitter honours DELIMITER $$. The closing DELIMITER line is needed because
// the INSERT statements that follow end with a plain semicolon.
void WriteRoutineBlock(std::string& out, int n) {
    out += "-- \r\n-- StoredProc p" + std::to_string(n) + "\r\n-- \r\n\r\n";
    out += "DELIMITER $$\r\n";
    out += "DROP PROCEDURE IF EXISTS p" + std::to_string(n) + " $$\r\n";
    out += "CREATE DEFINER=`root`@`localhost` PROCEDURE `p" + std::to_string(n) + "`(IN a INT)\r\n";
    out += "BEGIN\r\n  DECLARE x INT DEFAULT 0;\r\n  IF a > 0 THEN\r\n    SET x = a * 2; -- double it\r\n";
    out += "  ELSE\r\n    SET x = CASE WHEN a = 0 THEN 1 ELSE 2 END;\r\n  END IF;\r\n";
    out += "  SELECT x, 'it''s; done', \"a \\\"b\\\" ;\" FROM dual;\r\nEND $$\r\n";
    out += "DELIMITER ;\r\n\r\n\r\n";
}

// Unlike in the routine block, the comment lines stand after the DELIMITER line, so they precede
// CREATE TRIGGER while $$ is already in force.
void WriteTriggerBlock(std::string& out, int n) {
    out += "DELIMITER $$\r\n-- \r\n-- Trigger tr" + std::to_string(n) + "\r\n-- \r\n\r\n";
    out += "CREATE TRIGGER tr" + std::to_string(n) + " BEFORE INSERT ON t" + std::to_string(n) + " FOR EACH ROW\r\n";
    out += "BEGIN\r\n  SET NEW.ad = UPPER(NEW.ad);\r\n  SET NEW.tutar = IFNULL(NEW.tutar, 0);\r\nEND $$\r\n\r\n";
    out += "DELIMITER ;\r\n\r\n";
}

// One extended INSERT statement (about 16 KiB) framed by BEGIN; and COMMIT;.
void WriteInsert(std::string& out, Rng& rng, std::int64_t& id) {
    // The words carry UTF-8 letters, semicolons, comment openers and quotes, all of which must
    // count as plain text inside a string. Literals such as "\xC5\x9F" "e" are split because e is
    // a hex digit and would otherwise be read as part of the escape.
    static const char* words[] = {"Ahmet", "Ay\xC5\x9F" "e", "\xC3\x87" "i\xC3\xA7" "ek", "Da\xC4\x9F", "\xC4\xB0stanbul",
                                  "O'Brien", "kalem;defter", "a\\\\b", "\"quoted\"", "--not a comment", "/*x*/", "line\\r\\nnext"};
    out += "BEGIN;\r\nINSERT INTO `musteri` VALUES\r\n";
    std::size_t length = 0;
    for (;;) {
        std::string row = " (" + std::to_string(++id) + ",'";
        const int nw = 3 + static_cast<int>(rng.Next() % 6);
        for (int w = 0; w < nw; ++w) {
            const char* word = words[rng.Next() % (sizeof words / sizeof *words)];
            for (const char* p = word; *p; ++p) {
                // Only quotes are escaped here: O'Brien becomes O\'Brien. The backslashes in the
                // word list are already in SQL form and must be copied as they are.
                if (*p == '\'') row += "\\'";
                else if (*p == '"') row += "\\\"";
                else row += *p;
            }
            row += ' ';
        }
        row += "',";
        // The conditional binds weaker than +, so NULL replaces the whole number, fraction
        // included.
        row += (rng.Next() % 5 == 0) ? "NULL" : std::to_string(rng.Next() % 100000) + "." + std::to_string(rng.Next() % 100);
        // Months run from 01 to 09 and days from 10 to 19, so each date exists in the calendar.
        row += ",'2024-0" + std::to_string(1 + rng.Next() % 9) + "-1" + std::to_string(rng.Next() % 10) + " 13:05:00',";
        row += (rng.Next() % 3 == 0) ? "_binary 'A\\0B\\Z'" : std::to_string(rng.Next() % 2);
        row += ")";
        length += row.size() + 2;
        // The statement ends once fewer than two more rows of this size would fit. With rows of 98
        // bytes, counted as 100, the limit is 16384 - 200 = 16184, so row 162 (16200) is the last.
        const bool last = length > 16384 - 2 * (row.size() + 2);
        out += row;
        out += last ? ";\r\nCOMMIT;\r\n" : ",\r\n";
        if (last) return;
    }
}

// Collects the script in memory, writes it out in pieces of a little over 1 MiB and returns the
// bytes produced. The size passes the target slightly, by the rest of the last INSERT and the
// closing triggers.
std::uint64_t GenerateScript(const std::string& path, std::uint64_t targetBytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    std::string out;
    out += "-- Dump writer version: 1.0.0\r\n-- MySQL server version: 10.11.6-MariaDB\r\n-- \r\n\r\n";
    out += "/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;\r\n/*!40101 SET NAMES utf8mb4 */;\r\n";
    out += "/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */;\r\n";
    out += "USE mysql;\r\nDROP DATABASE IF EXISTS bench;\r\nCREATE DATABASE bench;\r\nUSE bench;\r\n\r\n";
    for (int r = 0; r < 20; ++r) WriteRoutineBlock(out, r);
    Rng rng;
    std::int64_t id = 0;
    std::uint64_t written = 0;
    int table = 0;
    // Bytes still in the buffer count too, or the script could overshoot by a whole piece.
    while (written + out.size() < targetBytes) {
        // On the first pass id is 0, so a table definition precedes the first INSERT.
        if (id % 20000 == 0) {
            out += "-- \r\n-- Table structure for table t" + std::to_string(table) + "\r\n-- \r\n\r\n";
            out += "DROP TABLE IF EXISTS t" + std::to_string(table) + ";\r\nCREATE TABLE `t" + std::to_string(table) +
                   "` (\r\n  `id` int(11) NOT NULL,\r\n  `ad` varchar(100) DEFAULT NULL,\r\n  PRIMARY KEY (`id`)\r\n) "
                   "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;\r\n\r\nLOCK TABLES t" + std::to_string(table) +
                   " WRITE;\r\n/*!40000 ALTER TABLE t" + std::to_string(table) + " DISABLE KEYS */;\r\n";
            ++table;
        }
        WriteInsert(out, rng, id);
        // The small buffer matters for the measurement: VmHWM never falls, so a script held whole
        // in memory would hide what the split itself needs.
        if (out.size() > (1u << 20)) {
            f.write(out.data(), static_cast<std::streamsize>(out.size()));
            written += out.size();
            out.clear();
        }
    }
    for (int t = 0; t < 20; ++t) WriteTriggerBlock(out, t);
    out += "/*!40014 SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS */;\r\n";
    f.write(out.data(), static_cast<std::streamsize>(out.size()));
    written += out.size();
    return written;
}

// CPU time of the whole process, all threads together; only the difference of two readings means
// anything here.
double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Stands in for a restore's owner: it hands the processor the stream and counts each statement
// instead of executing it. The stream is held by reference and must outlive this object.
class CountingOwner : public script::TScriptProcessorOwner {
public:
    explicit CountingOwner(std::istream& in) : in_(in) {}
    const std::vector<std::u16string>& SQLLines() const override { return lines_; }
    std::istream* Stream() const override { return &in_; }
    // Reads omit without changing it, so the processor's own decision stands. Omitted statements
    // are counted in statements as well, and sizes are in UTF-16 units, not bytes.
    void ExecuteStatementHook(script::TBaseScriptProcessor&, const std::u16string& sql, int type,
                              script::TScriptParams*, bool&, bool& omit) override {
        ++statements;
        if (omit) ++omitted;
        if (type == script::stRoutine) ++routines;
        chars += sql.size();
        if (sql.size() > largest) largest = sql.size();
    }
    std::uint64_t statements = 0, omitted = 0, routines = 0, chars = 0, largest = 0;

private:
    std::istream& in_;
    // Stays empty, as the text comes from the stream; it is a member because SQLLines() returns a
    // reference.
    std::vector<std::u16string> lines_;
};

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t mb = 220;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A --mb without a value fails its own test and ends in the usage message.
        if (a == "--tiny") mb = 2;
        else if (a == "--mb" && i + 1 < argc) mb = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--keep") keep = true;
        else {
            std::fprintf(stderr, "usage: split_bench [--tiny] [--mb N] [--keep]\n");
            return 2;
        }
    }
    const std::filesystem::path dir = std::filesystem::path(DORSAN_BINARY_DIR) / "bench-tmp";
    std::filesystem::create_directories(dir);
    // The process id keeps runs at the same time from overwriting each other's script.
    const std::string path = (dir / ("split_bench_" + std::to_string(getpid()) + ".sql")).string();
    // Megabytes are decimal here and in the speed below: 220 MB in 0.55 s gives 400 MB/s.
    const std::uint64_t bytes = GenerateScript(path, mb * 1000 * 1000);
    // Taken after generating, so a rise by the second reading belongs to the split.
    const long hwmBefore = ReadStatusKb("VmHWM");

    std::ifstream in(path, std::ios::binary);
    CountingOwner owner(in);
    script::TMySQLScriptProcessor processor(owner);
    const auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = CpuSeconds();
    processor.Init(in);
    // Each call takes the next statement and reports it through the hook; false ends the script.
    while (processor.ExecuteNextStatement()) {
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = CpuSeconds() - cpu0;
    const long hwmAfter = ReadStatusKb("VmHWM");
    if (!keep) std::filesystem::remove(path);
    else std::printf("script kept: %s\n", path.c_str());

    const double mbps = static_cast<double>(bytes) / 1e6 / secs;
    std::printf("split_bench: script %.1f MB, %llu statements (%llu omitted, %llu routines/triggers)\n",
                static_cast<double>(bytes) / 1e6, static_cast<unsigned long long>(owner.statements),
                static_cast<unsigned long long>(owner.omitted), static_cast<unsigned long long>(owner.routines));
    std::printf("split_bench: split in %.3f s: %.1f MB/s (target >= 300)\n", secs, mbps);
    std::printf("split_bench: process CPU time %.3f s: %.1f MB/s per CPU second (the figure when the machine is busy)\n",
                cpu, static_cast<double>(bytes) / 1e6 / cpu);
    std::printf("split_bench: largest statement %llu characters; peak memory (VmHWM) %.1f MB before the split, %.1f MB after\n",
                static_cast<unsigned long long>(owner.largest), hwmBefore / 1024.0, hwmAfter / 1024.0);
    // A missed speed target does not fail the run; only a split that found no statement does.
    return owner.statements > 0 ? 0 : 1;
}
