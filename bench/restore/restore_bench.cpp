// Restore benchmark: the bench database (bench/common/BenchDatabase.h) backed up by our dump writer
// (`sqldump`) and by the installed `mariadb-dump`; each script is then restored by its own side,
// ours by `sqlrun`, the peer's by the installed `mariadb` client, into the dropped database of a
// private sandbox server, and the restored data is checked against the original every time.
//
//   restore_bench [--tiny] [--rows N] [--port P] [--dir D] [--jobs N] [--runs N]
//
//     --tiny   2,000 rows and one run, only to check that the benchmark still runs
//     --rows   rows in all (default 1,200,000)
//     --port   sandbox port (default 3351)
//     --dir    work folder (default <build>/bench-restore)
//     --jobs   passed on to sqlrun (default: sqlrun's own default)
//     --runs   runs of each side per setting (default 2; the faster run counts)
//
// The server starts with its default durability, innodb_flush_log_at_trx_commit = 1 (every COMMIT
// waits for the log on disk, as on users' servers); the same comparison then runs again with 2.
// The setting is read back from the server and printed with each figure.
//
// Printed per setting: both wall times (and the CPU time each program used itself), their ratio
// (sqlrun / client) and the peak resident memory of each. Targets: ratio <= 0.8 with the default
// durability, sqlrun peak <= 64 MB. The exit code is non-zero only when a program failed or the
// restored data differs from the original.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "common/BenchDatabase.h"
#include "common/RunProgram.h"

namespace {

namespace fs = std::filesystem;

using bench::ReadFile;
using bench::Run;
using bench::RunResult;

std::string Arg(int& i, int argc, char** argv) {
    if (i + 1 >= argc) {
        std::cerr << "restore_bench: " << argv[i] << " needs a value\n";
        std::exit(2);
    }
    return argv[++i];
}

struct Side {
    RunResult best;
    bool any = false;
    void Add(const RunResult& r) {
        if (!any || r.seconds < best.seconds) {
            const long rss = any ? std::max(best.maxRssKb, r.maxRssKb) : r.maxRssKb;
            best = r;
            best.maxRssKb = rss;
        } else {
            best.maxRssKb = std::max(best.maxRssKb, r.maxRssKb);
        }
        any = true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    long long rows = 1200000;
    int port = 3351;
    int runs = 2;
    std::string jobs;
    fs::path dir = fs::path(DORSAN_BINARY_DIR) / "bench-restore";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--tiny") rows = 2000, runs = 1;
        else if (a == "--rows") rows = std::atoll(Arg(i, argc, argv).c_str());
        else if (a == "--port") port = std::atoi(Arg(i, argc, argv).c_str());
        else if (a == "--dir") dir = Arg(i, argc, argv);
        else if (a == "--jobs") jobs = Arg(i, argc, argv);
        else if (a == "--runs") runs = std::max(1, std::atoi(Arg(i, argc, argv).c_str()));
        else {
            std::cerr << "usage: restore_bench [--tiny] [--rows N] [--port P] [--dir D] [--jobs N] [--runs N]\n";
            return 2;
        }
    }
    fs::create_directories(dir);
    dir = fs::canonical(dir);
    const std::string sandbox = std::string(DORSAN_SOURCE_DIR) + "/scripts/mariadb-sandbox";
    const std::string portText = std::to_string(port);
    const std::string sandboxDir = (dir / "sandbox").string();
    const std::string log = (dir / "sandbox.log").string();
    const std::string ourScript = (dir / "sqldump.sql").string();
    const std::string peerScript = (dir / "mariadb-dump.sql").string();
    const std::vector<std::string> env = {"DORSAN_DB_HOST=127.0.0.1", "DORSAN_DB_PORT=" + portText, "DORSAN_DB_USER=root",
                                          "DORSAN_DB_PASSWORD="};
    const std::vector<std::string> client = {"mariadb", "--no-defaults", "--protocol=tcp", "-h127.0.0.1", "-P" + portText,
                                             "-uroot", "--default-character-set=utf8mb4"};

    const RunResult started = Run({sandbox, "start", "--port", portText, "--dir", sandboxDir, "--fresh",
                                   "--flush-log-at-trx-commit", "1"},
                                  "", log, log + ".err");
    if (started.exitCode != 0) {
        std::cerr << "restore_bench: sandbox server did not start:\n" << ReadFile(log + ".err");
        return 1;
    }
    int status = 0;
    auto fail = [&](const std::string& what, const fs::path& errFile = {}) {
        std::cerr << "restore_bench: " << what << "\n";
        if (!errFile.empty()) std::cerr << ReadFile(errFile);
        status = 1;
    };
    // Runs statements through the client and returns what they print (-N -B).
    auto sql = [&](const std::string& statements) {
        auto args = client;
        args.insert(args.end(), {"-N", "-B", "-e", statements});
        const std::string out = (dir / "sql.out").string();
        const RunResult r = Run(args, "", out, out + ".err");
        if (r.exitCode != 0) fail("the client failed on: " + statements.substr(0, 80), out + ".err");
        return ReadFile(out);
    };

    const bench::BenchRows n = bench::SplitRows(rows);
    const auto g0 = std::chrono::steady_clock::now();
    std::ofstream(dir / "setup.sql") << bench::SetupSql(n);
    if (Run(client, (dir / "setup.sql").string(), "", (dir / "setup.err").string()).exitCode != 0)
        fail("could not create the database", dir / "setup.err");
    const std::string before = sql(bench::StateSql());
    std::printf("restore_bench: %lld rows (musteri %lld, urun %lld, hareket %lld), generated in %.1f s\n", n.total(),
                n.customers, n.products, n.moves,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - g0).count());

    const RunResult ourDump = Run({SQLDUMP_PATH, "--database", "lumora_bench", "--out", ourScript}, "", "",
                                  (dir / "sqldump.err").string(), env);
    if (ourDump.exitCode != 0) fail("sqldump failed", dir / "sqldump.err");
    auto peerDumpArgs = client;
    peerDumpArgs[0] = "mariadb-dump";
    peerDumpArgs.insert(peerDumpArgs.end(), {"--routines", "--triggers", "--databases", "lumora_bench",
                                             "--result-file=" + peerScript});
    const RunResult peerDump = Run(peerDumpArgs, "", "", (dir / "mariadb-dump.err").string());
    if (peerDump.exitCode != 0) fail("mariadb-dump failed", dir / "mariadb-dump.err");
    if (status == 0) {
        std::printf("scripts: ours (sqldump) %.1f MB, peer (mariadb-dump) %.1f MB\n",
                    static_cast<double>(fs::file_size(ourScript)) / 1048576.0,
                    static_cast<double>(fs::file_size(peerScript)) / 1048576.0);
    }

    std::vector<std::string> sqlrunArgs = {SQLRUN_PATH};
    if (!jobs.empty()) sqlrunArgs.insert(sqlrunArgs.end(), {"--jobs", jobs});
    sqlrunArgs.push_back(ourScript);
    auto restoreClient = client;
    restoreClient.push_back("mysql");

    struct Figures {
        std::string setting;
        Side ours, peer;
    };
    std::vector<Figures> figures;
    for (const char* setting : {"1", "2"}) {
        if (status != 0) break;
        sql(std::string("SET GLOBAL innodb_flush_log_at_trx_commit = ") + setting);
        Figures f;
        f.setting = sql("SELECT @@GLOBAL.innodb_flush_log_at_trx_commit");
        while (!f.setting.empty() && (f.setting.back() == '\n' || f.setting.back() == '\r')) f.setting.pop_back();
        for (int run = 0; run < runs && status == 0; ++run) {
            sql("DROP DATABASE IF EXISTS lumora_bench");
            const RunResult ours = Run(sqlrunArgs, "", "", (dir / "sqlrun.err").string(), env);
            if (ours.exitCode != 0) fail("sqlrun ended with " + std::to_string(ours.exitCode), dir / "sqlrun.err");
            else if (sql(bench::StateSql()) != before) fail("the data restored by sqlrun differs from the original");
            f.ours.Add(ours);
            sql("DROP DATABASE IF EXISTS lumora_bench");
            const RunResult peer = Run(restoreClient, peerScript, "", (dir / "client.err").string());
            if (peer.exitCode != 0) fail("the client ended with " + std::to_string(peer.exitCode), dir / "client.err");
            else if (sql(bench::StateSql()) != before) fail("the data restored by the client differs from the original");
            f.peer.Add(peer);
        }
        figures.push_back(f);
    }
    Run({sandbox, "stop", "--port", portText, "--dir", sandboxDir}, "", log, log + ".err");
    std::error_code ec;
    fs::remove(ourScript, ec);
    fs::remove(peerScript, ec);

    for (const Figures& f : figures) {
        if (!f.ours.any || !f.peer.any) continue;
        const RunResult& o = f.ours.best;
        const RunResult& p = f.peer.best;
        const double ratio = p.seconds > 0 ? o.seconds / p.seconds : 0;
        const bool durable = f.setting == "1";
        std::printf("innodb_flush_log_at_trx_commit = %s%s\n", f.setting.c_str(),
                    durable ? " (the server's default durability)" : "");
        std::printf("  sqlrun, our script:          %8.2f s (cpu %6.2f s)   peak memory %7.1f MB\n", o.seconds,
                    o.cpuSeconds, static_cast<double>(o.maxRssKb) / 1024.0);
        std::printf("  mariadb client, peer script: %8.2f s (cpu %6.2f s)   peak memory %7.1f MB\n", p.seconds,
                    p.cpuSeconds, static_cast<double>(p.maxRssKb) / 1024.0);
        std::printf("  ratio sqlrun/client: %.2fx", ratio);
        if (durable) std::printf(" (target <= 0.8x: %s)", ratio <= 0.8 ? "met" : "missed");
        std::printf("; sqlrun peak %.1f MB (target <= 64 MB: %s)\n", static_cast<double>(o.maxRssKb) / 1024.0,
                    o.maxRssKb <= 64 * 1024 ? "met" : "missed");
    }
    if (status == 0) std::printf("restored data matches the original in every run (checksums, counts, objects)\n");
    return status;
}
