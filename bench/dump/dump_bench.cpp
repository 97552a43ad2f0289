// Dump benchmark: a generated database dumped by `sqldump` and by the installed `mariadb-dump`,
// side by side, from a private sandbox server started for the run.
//
//   dump_bench [--tiny] [--rows N] [--port P] [--dir D]
//
//     --tiny   a few thousand rows (a quick check that the benchmark still runs)
//     --rows   rows of the main table (default 1,000,000)
//     --port   sandbox port (default 3341)
//     --dir    work folder (default <build>/bench-dump)
//
// The database holds a table of N rows with mixed column types (integers, DECIMAL, DOUBLE,
// dates, ENUM, text with Turkish letters, quotes, backslashes and line breaks, NULLs, short binary
// values) and a table of N/100 rows with 4 KiB binary large objects, a stored routine and a
// trigger. Both programs dump the whole database into a file; each runs twice (alternating) and
// its faster run counts.
//
// Printed: both wall times, their ratio (sqldump / mariadb-dump), both programs' CPU seconds, both
// file sizes and the peak resident memory of both programs. Targets: ratio <= 1.0, sqldump peak
// <= 64 MB. The exit code is non-zero only when a program failed.
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "common/RunProgram.h"

#include "db/MySQL.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using bench::ReadFile;
using bench::Run;
using bench::RunResult;

void Generate(db::TMySQLConnection& con, long rows) {
    const std::string n = std::to_string(rows);
    const std::string blobs = std::to_string(rows / 100 > 0 ? rows / 100 : 1);
    con.ExecSQL("SET SESSION sql_mode = ''");
    con.ExecSQL("DROP DATABASE IF EXISTS dump_bench");
    con.ExecSQL("CREATE DATABASE dump_bench DEFAULT CHARACTER SET utf8mb4");
    con.SetCurrentDatabase("dump_bench");
    con.ExecSQL(
        "CREATE TABLE hareket (id INT NOT NULL PRIMARY KEY, musteri VARCHAR(80), tutar DECIMAL(12,2), oran DOUBLE,"
        " tarih DATETIME, gun DATE, adet SMALLINT, durum ENUM('açık','kapalı','iptal'), aktif TINYINT(1),"
        " kod BINARY(16), aciklama TEXT, KEY (gun))");
    con.ExecSQL(
        "INSERT INTO hareket SELECT seq,"
        " CONCAT('Müşteri ', seq, ' Çağrı Şükrü İğdır ''ünlü'' \\\\ yol', IF(seq MOD 7 = 0, '\\nikinci satır', '')),"
        " (seq MOD 100000) / 100, seq / 7, '2024-01-01' + INTERVAL (seq MOD 100000) MINUTE,"
        " IF(seq MOD 50 = 0, '0000-00-00', '2024-01-01' + INTERVAL (seq MOD 1000) DAY), seq MOD 30000,"
        " ELT(1 + seq MOD 3, 'açık', 'kapalı', 'iptal'), seq MOD 2, UNHEX(MD5(seq)),"
        " IF(seq MOD 3 = 0, NULL, REPEAT('ödeme ', 1 + seq MOD 5)) FROM seq_1_to_" + n);
    con.ExecSQL("CREATE TABLE belge (id INT NOT NULL PRIMARY KEY, ad VARCHAR(40), icerik BLOB)");
    con.ExecSQL("INSERT INTO belge SELECT seq, CONCAT('belge_', seq, '.pdf'), RANDOM_BYTES(1024) || RANDOM_BYTES(1024)"
                " || RANDOM_BYTES(1024) || RANDOM_BYTES(1024) FROM seq_1_to_" + blobs);
    con.ExecSQL("CREATE PROCEDURE toplam(OUT t DECIMAL(20,2))\nBEGIN\n  SELECT SUM(tutar) INTO t FROM hareket;\nEND");
    con.ExecSQL("CREATE TRIGGER hareket_bi BEFORE INSERT ON hareket FOR EACH ROW SET NEW.adet = IFNULL(NEW.adet, 0)");
}

}  // namespace

int main(int argc, char** argv) {
    bool tiny = false;
    long rows = 1000000;
    int port = 3341;
    fs::path dir = fs::path(DORSAN_BINARY_DIR) / "bench-dump";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--tiny") tiny = true, rows = 3000;
        else if (a == "--rows" && i + 1 < argc) rows = std::atol(argv[++i]);
        else if (a == "--port" && i + 1 < argc) port = std::atoi(argv[++i]);
        else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
        else {
            std::cerr << "usage: dump_bench [--tiny] [--rows N] [--port P] [--dir D]\n";
            return 2;
        }
    }
    fs::create_directories(dir);
    const std::string sandbox = std::string(DORSAN_SOURCE_DIR) + "/scripts/mariadb-sandbox";
    const std::string portText = std::to_string(port);
    const std::string sandboxDir = (dir / "sandbox").string();
    const std::string log = (dir / "sandbox.log").string();
    RunResult s = Run({sandbox, "start", "--port", portText, "--dir", sandboxDir, "--fresh"}, "", log, log + ".err");
    if (s.exitCode != 0) {
        std::cerr << "dump_bench: sandbox server did not start:\n" << ReadFile(log + ".err");
        return 1;
    }
    int status = 0;
    try {
        db::TMySQLConnection con;
        con.Server = "127.0.0.1";
        con.Port = port;
        con.Username = "root";
        con.Charset = "utf8mb4";
        con.Connect();
        const auto g0 = std::chrono::steady_clock::now();
        Generate(con, rows);
        std::printf("generated %ld rows (+%ld blob rows) in %.1f s\n", rows, rows / 100 > 0 ? rows / 100 : 1,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - g0).count());
        con.Disconnect();

        const std::string ours = (dir / "sqldump.sql").string();
        const std::string theirs = (dir / "mariadb-dump.sql").string();
        const std::vector<std::string> sqldumpArgs = {SQLDUMP_PATH, "--database", "dump_bench", "--out", ours};
        const std::vector<std::string> env = {"DORSAN_DB_HOST=127.0.0.1", "DORSAN_DB_PORT=" + portText,
                                              "DORSAN_DB_USER=root", "DORSAN_DB_PASSWORD="};
        const std::vector<std::string> mariadbDumpArgs = {
            "mariadb-dump", "--protocol=tcp", "-h127.0.0.1", "-P" + portText, "-uroot",
            "--default-character-set=utf8mb4", "--routines", "--triggers", "--databases", "dump_bench",
            "--result-file=" + theirs};
        RunResult best[2];
        const int rounds = tiny ? 1 : 2;
        for (int round = 0; round < rounds; ++round) {
            const RunResult m = Run(mariadbDumpArgs, "", (dir / "mariadb-dump.out").string(), (dir / "mariadb-dump.err").string());
            const RunResult q = Run(sqldumpArgs, "", (dir / "sqldump.out").string(), (dir / "sqldump.err").string(), env);
            if (m.exitCode != 0) {
                std::cerr << "dump_bench: mariadb-dump failed (" << m.exitCode << "):\n" << ReadFile((dir / "mariadb-dump.err").string());
                status = 1;
            }
            if (q.exitCode != 0) {
                std::cerr << "dump_bench: sqldump failed (" << q.exitCode << "):\n" << ReadFile((dir / "sqldump.err").string());
                status = 1;
            }
            if (status != 0) break;
            if (round == 0 || q.seconds < best[0].seconds) best[0] = q;
            if (round == 0 || m.seconds < best[1].seconds) best[1] = m;
            best[0].maxRssKb = std::max(best[0].maxRssKb, q.maxRssKb);
            best[1].maxRssKb = std::max(best[1].maxRssKb, m.maxRssKb);
        }
        if (status == 0) {
            const double oursMb = static_cast<double>(fs::file_size(ours)) / 1048576.0;
            const double theirsMb = static_cast<double>(fs::file_size(theirs)) / 1048576.0;
            std::printf("sqldump:      %8.2f s  %8.1f MB script  peak %6.1f MB\n", best[0].seconds, oursMb,
                        best[0].maxRssKb / 1024.0);
            std::printf("mariadb-dump: %8.2f s  %8.1f MB script  peak %6.1f MB\n", best[1].seconds, theirsMb,
                        best[1].maxRssKb / 1024.0);
            std::printf("ratio sqldump / mariadb-dump: %.2fx (target <= 1.0x)\n", best[0].seconds / best[1].seconds);
            // On a shared machine the wall times follow the load; the CPU seconds of the programs
            // (the server's own work not counted) say what each side costs.
            std::printf("cpu of the counted runs: sqldump %.2f s, mariadb-dump %.2f s (ratio %.2fx)\n",
                        best[0].cpuSeconds, best[1].cpuSeconds,
                        best[1].cpuSeconds > 0 ? best[0].cpuSeconds / best[1].cpuSeconds : 0.0);
            std::printf("sqldump peak memory: %.1f MB (target <= 64 MB)\n", best[0].maxRssKb / 1024.0);
        }
        fs::remove(ours);
        fs::remove(theirs);
    } catch (const std::exception& e) {
        std::cerr << "dump_bench: " << e.what() << "\n";
        status = 1;
    }
    Run({sandbox, "stop", "--port", portText, "--dir", sandboxDir}, "", log, log + ".err");
    return status;
}
