// Restore benchmark: a large backup script restored by `sqlrun` and by the installed `mariadb`
// client, side by side, into fresh databases of a private sandbox server.
//
//   restore_bench [--tiny] [--rows N] [--port P] [--dir D]
//
// The script is written in the backup format (no byte order mark, CR LF line ends, header and
// setting lines, database section, a stored routine in a DELIMITER $$ block, extended INSERT
// statements of at most about 16 KiB framed by BEGIN;/COMMIT;, LOCK TABLES and DISABLE KEYS, a
// trigger block). Row values hold multi-byte UTF-8 text, escapes, NULLs and dates. The same script
// (with its database name changed) is restored by both programs; afterwards the CHECKSUM TABLE
// results of the two databases must agree.
//
// Printed: both wall times (and the CPU time each program used itself), their ratio (sqlrun /
// client), the peak resident memory of sqlrun and of the client. Targets: ratio <= 1.0, sqlrun peak <= 64 MB. The exit code is non-zero only when
// a restore failed or the two databases differ.
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/RunProgram.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using bench::ReadFile;
using bench::Run;
using bench::RunResult;

// --- the backup script ---------------------------------------------------------------------------

class ScriptWriter {
public:
    explicit ScriptWriter(const fs::path& p) : f_(p, std::ios::binary) { buf_.reserve(1 << 20); }
    ~ScriptWriter() { Flush(); }
    void Line(const std::string& s) {
        buf_ += s;
        buf_ += "\r\n";
        if (buf_.size() > (1 << 20)) Flush();
    }
    void Comment(const std::string& title) {
        Line("-- ");
        Line("-- " + title);
        Line("-- ");
        Line("");
    }
    void Flush() {
        f_.write(buf_.data(), static_cast<std::streamsize>(buf_.size()));
        buf_.clear();
    }
    bool Good() const { return f_.good(); }

private:
    std::ofstream f_;
    std::string buf_;
};

// Escapes bytes as the dump writer does (backslash escapes, quotes around).
std::string Quote(const std::string& s) {
    std::string r = "'";
    for (char c : s) {
        switch (c) {
            case '\0': r += "\\0"; break;
            case '\n': r += "\\n"; break;
            case '\r': r += "\\r"; break;
            case '\x1a': r += "\\Z"; break;
            case '"': r += "\\\""; break;
            case '\'': r += "\\'"; break;
            case '\\': r += "\\\\"; break;
            default: r += c;
        }
    }
    return r + "'";
}

// Writes the backup script of database `dbName` with `rows` rows in table `hareket` (and a tenth of
// that in `cari`).
void WriteScript(const fs::path& p, const std::string& dbName, long rows) {
    ScriptWriter w(p);
    w.Line("-- Dump writer version: 1.0.0");
    w.Line("-- MySQL server version: 10.11");
    w.Line("-- MySQL client version: 3.3");
    w.Line("-- Script date 16.12.2026 08:00:00");
    w.Line("-- " + std::string(70, '-') + " ");
    w.Line("-- Server: 127.0.0.1");
    w.Line("-- Database: " + dbName);
    w.Line("");
    w.Line("/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;");
    w.Line("/*!40101 SET @OLD_CHARACTER_SET_RESULTS=@@CHARACTER_SET_RESULTS */;");
    w.Line("/*!40101 SET @OLD_COLLATION_CONNECTION=@@COLLATION_CONNECTION */;");
    w.Line("/*!40101 SET NAMES utf8mb4 */;");
    w.Line("/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */;");
    w.Line("/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;");
    w.Comment("Database " + dbName + " structure");
    w.Line("USE mysql;");
    w.Line("DROP DATABASE IF EXISTS " + dbName + ";");
    w.Line("CREATE DATABASE " + dbName + ";");
    w.Line("USE " + dbName + ";");
    w.Line("");

    w.Comment("StoredProc bakiye");
    w.Line("DELIMITER $$");
    w.Line("DROP FUNCTION IF EXISTS bakiye $$");
    w.Line("CREATE DEFINER=`root`@`localhost` FUNCTION `bakiye`(p INT) RETURNS decimal(14,2)");
    w.Line("    READS SQL DATA");
    w.Line("BEGIN");
    w.Line("  DECLARE s DECIMAL(14,2);");
    w.Line("  SELECT SUM(tutar) INTO s FROM hareket WHERE cari_id = p;");
    w.Line("  RETURN IFNULL(s, 0);");
    w.Line("END $$");
    w.Line("DELIMITER ;");
    w.Line("");
    w.Line("");

    struct Table {
        std::string name;
        std::string create;
        long rows;
    };
    const long cariRows = rows / 10 > 0 ? rows / 10 : 1;
    std::vector<Table> tables = {
        {"cari",
         "CREATE TABLE `cari` (\r\n  `id` int(11) NOT NULL,\r\n  `unvan` varchar(80) NOT NULL,\r\n"
         "  `sehir` varchar(40) DEFAULT NULL,\r\n  PRIMARY KEY (`id`)\r\n) ENGINE=InnoDB DEFAULT "
         "CHARSET=utf8mb4 COLLATE=utf8mb4_turkish_ci;",
         cariRows},
        {"hareket",
         "CREATE TABLE `hareket` (\r\n  `id` int(11) NOT NULL,\r\n  `cari_id` int(11) NOT NULL,\r\n"
         "  `tarih` datetime NOT NULL,\r\n  `tutar` decimal(12,2) NOT NULL,\r\n  `aciklama` varchar(120) "
         "DEFAULT NULL,\r\n  PRIMARY KEY (`id`),\r\n  KEY `cari_id` (`cari_id`)\r\n) ENGINE=InnoDB DEFAULT "
         "CHARSET=utf8mb4 COLLATE=utf8mb4_turkish_ci;",
         rows},
    };
    static const char* const kCities[] = {"İstanbul", "Ankara", "İzmir", "Eskişehir", "Muğla", "Çanakkale",
                                           "Şanlıurfa", "Düzce", "Ağrı", "Kırşehir"};
    static const char* const kWords[] = {"ödeme", "tahsilat", "fatura \"KDV\"", "iade", "çek",
                                          "senet", "havale", "kasa", "O'Brien", "yedek\\parça"};
    for (const auto& t : tables) {
        w.Comment("Table structure for table " + t.name);
        w.Line("DROP TABLE IF EXISTS " + t.name + ";");
        std::string create = t.create;
        std::size_t pos = 0, next;
        while ((next = create.find("\r\n", pos)) != std::string::npos) {
            w.Line(create.substr(pos, next - pos));
            pos = next + 2;
        }
        w.Line(create.substr(pos));
        w.Line("");
        w.Comment("Dumping data for table " + t.name);
        w.Line("LOCK TABLES " + t.name + " WRITE;");
        w.Line("/*!40000 ALTER TABLE " + t.name + " DISABLE KEYS */;");
        const std::string head = "INSERT INTO " + t.name + " VALUES";
        long length = 0;
        bool open = false;
        for (long i = 1; i <= t.rows; ++i) {
            std::string row;
            if (t.name == "cari") {
                row = " (" + std::to_string(i) + "," + Quote(std::string("Firma ") + kWords[i % 10] + " " + std::to_string(i)) +
                      "," + (i % 7 == 0 ? std::string("NULL") : Quote(kCities[i % 10])) + ")";
            } else {
                char date[32];
                std::snprintf(date, sizeof date, "'20%02ld-%02ld-%02ld %02ld:%02ld:%02ld'", 10 + i % 16, 1 + i % 12,
                              1 + i % 28, i % 24, i % 60, (i * 7) % 60);
                char amount[32];
                std::snprintf(amount, sizeof amount, "%ld.%02ld", (i * 37) % 100000 - 50000, i % 100);
                std::string note = i % 5 == 0 ? std::string("NULL")
                                              : Quote(std::string(kWords[i % 10]) + " " + kCities[(i / 10) % 10] +
                                                      (i % 11 == 0 ? "\r\nikinci satır" : ""));
                row = " (" + std::to_string(i) + "," + std::to_string(1 + i % cariRows) + "," + date + "," + amount +
                      "," + note + ")";
            }
            if (!open) {
                w.Line("BEGIN;");
                w.Line(head);
                length = static_cast<long>(head.size()) + 2;
                open = true;
            }
            length += static_cast<long>(row.size()) + 2;
            const bool end = i == t.rows || length > 16384 - 2 * static_cast<long>(row.size());
            if (end) {
                w.Line(row + ";");
                w.Line("COMMIT;");
                open = false;
            } else {
                w.Line(row + ",");
            }
        }
        w.Line("/*!40000 ALTER TABLE " + t.name + " ENABLE KEYS */;");
        w.Line("UNLOCK TABLES;");
        w.Line("");
    }

    w.Line("DELIMITER $$");
    w.Comment("Trigger hareket_bi");
    w.Line("CREATE TRIGGER hareket_bi BEFORE INSERT ON hareket FOR EACH ROW");
    w.Line("BEGIN");
    w.Line("  IF NEW.aciklama IS NULL THEN SET NEW.aciklama = 'açıklama yok'; END IF;");
    w.Line("END $$");
    w.Line("");
    w.Line("DELIMITER ;");
    w.Line("");
    w.Line("/*!40014 SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS */;");
    w.Line("/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;");
    w.Line("/*!40101 SET CHARACTER_SET_CLIENT=@OLD_CHARACTER_SET_CLIENT */;");
    w.Line("/*!40101 SET CHARACTER_SET_RESULTS=@OLD_CHARACTER_SET_RESULTS */;");
    w.Line("/*!40101 SET COLLATION_CONNECTION=@OLD_COLLATION_CONNECTION */;");
    w.Flush();
    if (!w.Good()) throw std::runtime_error("cannot write " + p.string());
}

std::string Arg(int& i, int argc, char** argv) {
    if (i + 1 >= argc) {
        std::cerr << "restore_bench: " << argv[i] << " needs a value\n";
        std::exit(2);
    }
    return argv[++i];
}

}  // namespace

int main(int argc, char** argv) {
    long rows = 1000000;
    int port = 3351;
    fs::path dir = fs::path(DORSAN_BINARY_DIR) / "bench-restore";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--tiny") rows = 2000;
        else if (a == "--rows") rows = std::atol(Arg(i, argc, argv).c_str());
        else if (a == "--port") port = std::atoi(Arg(i, argc, argv).c_str());
        else if (a == "--dir") dir = Arg(i, argc, argv);
        else {
            std::cerr << "usage: restore_bench [--tiny] [--rows N] [--port P] [--dir D]\n";
            return 2;
        }
    }
    if (rows < 1) rows = 1;
    fs::create_directories(dir);
    dir = fs::canonical(dir);
    const std::string sandbox = std::string(DORSAN_SOURCE_DIR) + "/scripts/mariadb-sandbox";
    const std::string sqlrun = SQLRUN_PATH;
    const std::string portText = std::to_string(port);
    const std::string sandboxDir = (dir / "sandbox").string();
    const std::string log = (dir / "run.log").string();

    const std::string ourDb = "bench_sqlrun", clientDb = "bench_client";
    const fs::path ourScript = dir / (ourDb + ".sql"), clientScript = dir / (clientDb + ".sql");
    const auto g0 = std::chrono::steady_clock::now();
    WriteScript(ourScript, ourDb, rows);
    WriteScript(clientScript, clientDb, rows);
    const double genSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - g0).count();
    std::printf("restore benchmark: %ld rows (+%ld), script %.1f MB, generated in %.1f s\n", rows,
                rows / 10 > 0 ? rows / 10 : 1, static_cast<double>(fs::file_size(ourScript)) / 1048576.0, genSeconds);

    RunResult s = Run({sandbox, "start", "--port", portText, "--dir", sandboxDir, "--fresh"}, "", log, log + ".err");
    if (s.exitCode != 0) {
        std::cerr << "restore_bench: sandbox server did not start:\n" << ReadFile(log + ".err");
        return 1;
    }
    int rc = 0;
    const std::vector<std::string> client = {"mariadb", "--no-defaults", "--protocol=tcp", "-h127.0.0.1",
                                             "-P" + portText, "-uroot", "--default-character-set=utf8mb4"};
    // sqlrun first, on the colder server.
    RunResult ours = Run({sqlrun, ourScript.string()}, "", "", (dir / "sqlrun.err").string(),
                         {"DORSAN_DB_HOST=127.0.0.1", "DORSAN_DB_PORT=" + portText, "DORSAN_DB_USER=root",
                          "DORSAN_DB_PASSWORD="});
    auto clientArgs = client;
    clientArgs.push_back("mysql");
    RunResult theirs = Run(clientArgs, clientScript.string(), "", (dir / "client.err").string());

    auto checksum = [&](const std::string& db) {
        auto args = client;
        args.insert(args.end(), {"-N", "-B", "-e",
                                 "CHECKSUM TABLE " + db + ".cari, " + db + ".hareket; SELECT COUNT(*) FROM " + db +
                                     ".hareket; SELECT " + db + ".bakiye(3)"});
        const std::string out = (dir / (db + ".sum")).string();
        Run(args, "", out, out + ".err");
        std::string text = ReadFile(out);
        // Drop the database part of the table names so the two results compare.
        for (std::size_t p; (p = text.find(db + ".")) != std::string::npos;) text.erase(p, db.size() + 1);
        return text;
    };
    if (ours.exitCode != 0) {
        std::cerr << "restore_bench: sqlrun failed (exit " << ours.exitCode << "):\n" << ReadFile(dir / "sqlrun.err");
        rc = 1;
    }
    if (theirs.exitCode != 0) {
        std::cerr << "restore_bench: the mariadb client failed (exit " << theirs.exitCode << "):\n"
                  << ReadFile(dir / "client.err");
        rc = 1;
    }
    if (rc == 0) {
        const std::string a = checksum(ourDb), b = checksum(clientDb);
        if (a != b || a.empty()) {
            std::cerr << "restore_bench: the databases differ:\nsqlrun:\n" << a << "client:\n" << b;
            rc = 1;
        } else {
            std::printf("databases agree (CHECKSUM TABLE, row count, routine result)\n");
        }
    }
    Run({sandbox, "stop", "--port", portText, "--dir", sandboxDir}, "", log, log + ".err");

    const double ratio = theirs.seconds > 0 ? ours.seconds / theirs.seconds : 0;
    const double ourMb = static_cast<double>(ours.maxRssKb) / 1024.0;
    std::printf("sqlrun:          %8.2f s (cpu %6.2f s)   peak memory %7.1f MB\n", ours.seconds, ours.cpuSeconds,
                ourMb);
    std::printf("mariadb client:  %8.2f s (cpu %6.2f s)   peak memory %7.1f MB\n", theirs.seconds,
                theirs.cpuSeconds, static_cast<double>(theirs.maxRssKb) / 1024.0);
    std::printf("ratio sqlrun/client: %.2fx (target <= 1.0x: %s), sqlrun peak %.1f MB (target <= 64 MB: %s)\n", ratio,
                ratio <= 1.0 ? "met" : "missed", ourMb, ourMb <= 64.0 ? "met" : "missed");
    std::error_code ec;
    fs::remove(ourScript, ec);
    fs::remove(clientScript, ec);
    return rc;
}
