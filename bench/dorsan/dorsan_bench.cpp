// Times Dorsan's whole backup and whole restore of a generated database against the server's own
// tools run the same way, on a private sandbox server started for the run:
//   backup:   dorsan -E -B -D<db> -Lx               vs  mariadb-dump ... > x.sql && zip -9 x.zip x.sql
//   restore:  dorsan -E -R -T -L<archive>           vs  unzip x.zip && mariadb < x.sql
// and prints the times, the ratios (backup target: at most 0.5), the archive sizes (target: at most
// 1.0), Dorsan's peak memory in the backup (target: 64 MB) and the peak extra disk of each backup (the
// most that its files in the backup folder held at one time). Each side runs twice, alternating, and
// its faster run counts. The server runs with its default durability (innodb_flush_log_at_trx_commit
// = 1); the restores run again with 2, and each figure names the setting it was taken with.
// Restore targets: at most 0.75x the peer with 1, 0.9x with 2; Dorsan's peak memory at most 64 MB.
// Each side's CPU seconds and peak extra disk are printed beside its times (on a shared machine the
// wall times follow the load). Those restores make the checks before their first statement and no
// safety copy (the database was dropped); then it prints what the checks cost (restore_checks alone)
// and what the safety copy costs (Dorsan restoring over the database in place, with the copy and
// without it).
//
//   dorsan_bench [--tiny] [--rows N] [--port P] [--dir D]
//     --tiny   2,000 rows, only to check that the benchmark still runs
//     --rows   rows in all (default 1,200,000)
//     --port   sandbox port (default 3372)
//     --dir    work folder (default <build>/bench-dorsan)
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <atomic>
#include <thread>

#include "codec/CredentialCodec.h"
#include "common/BenchDatabase.h"
#include "common/RunProgram.h"

namespace fs = std::filesystem;

namespace {

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Timed {
    int exitCode;
    double seconds;
};

Timed Shell(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(("bash -c " + Quote(command)).c_str());
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, s};
}

std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* p = popen(("bash -c " + Quote(command)).c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// User and system CPU seconds of the children waited for so far.
double ChildrenCpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_CHILDREN, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The most that the files directly in `folder` held at one time while `work` ran (sampled).
template <class Work>
std::uintmax_t PeakDisk(const fs::path& folder, Work work) {
    std::atomic<bool> done{false};
    std::uintmax_t peak = 0;
    std::thread sampler([&] {
        while (!done.load()) {
            std::uintmax_t total = 0;
            std::error_code ec;
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                std::error_code sizeError;
                const auto size = it->is_regular_file(sizeError) ? fs::file_size(it->path(), sizeError) : 0;
                if (!sizeError) total += size;
            }
            peak = std::max(peak, total);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    work();
    done = true;
    sampler.join();
    return peak;
}

std::string Newest(const fs::path& folder, const std::string& prefix) {
    fs::path best;
    fs::file_time_type bestTime{};
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string n = e.path().filename().string();
        if (n.rfind(prefix, 0) == 0 && e.path().extension() == ".zip" && (best.empty() || e.last_write_time() > bestTime)) {
            best = e.path();
            bestTime = e.last_write_time();
        }
    }
    return best.string();
}

}  // namespace

int main(int argc, char** argv) {
    long long rows = 1200000;
    int port = 3372;
    fs::path dir = fs::path(DORSAN_BINARY_DIR) / "bench-dorsan";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--tiny") rows = 2000;
        else if (a == "--rows" && i + 1 < argc) rows = std::atoll(argv[++i]);
        else if (a == "--port" && i + 1 < argc) port = std::atoi(argv[++i]);
        else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
        else {
            std::cerr << "usage: dorsan_bench [--tiny] [--rows N] [--port P] [--dir D]\n";
            return 2;
        }
    }
    const std::string sandbox = std::string(DORSAN_SOURCE_DIR) + "/scripts/mariadb-sandbox";
    const std::string p = std::to_string(port);
    fs::remove_all(dir / "app");
    fs::remove_all(dir / "peer");
    fs::create_directories(dir / "app" / "Yedekler");
    fs::create_directories(dir / "app" / "Logs");
    fs::create_directories(dir / "peer");
    fs::copy_file(DORSAN_EXE, dir / "app" / "dorsan", fs::copy_options::overwrite_existing);

    const std::string log = (dir / "sandbox.log").string();
    if (Shell(Quote(sandbox) + " start --fresh --flush-log-at-trx-commit 1 --port " + p + " --dir " + Quote((dir / "sandbox").string()) + " > " + Quote(log) + " 2>&1")
            .exitCode != 0) {
        std::cerr << "dorsan_bench: the sandbox server did not start, see " << log << "\n";
        return 1;
    }
    const std::string client = "mariadb --no-defaults --protocol=tcp -h127.0.0.1 -P" + p + " -uroot --default-character-set=utf8mb4";
    int status = 0;
    auto fail = [&](const std::string& what) {
        std::cerr << "dorsan_bench: " << what << "\n";
        status = 1;
    };

    // The database: customers, products and movements (85 % of the rows), a view, a routine and a
    // trigger, through the server's sequence tables.
    const bench::BenchRows rowsOf = bench::SplitRows(rows);
    const long long customers = rowsOf.customers, products = rowsOf.products, moves = rowsOf.moves;
    std::ofstream(dir / "setup.sql") << bench::SetupSql(rowsOf);
    if (Shell(client + " < " + Quote((dir / "setup.sql").string())).exitCode != 0) fail("could not create the database");
    const std::string checksum = bench::StateSql();
    const std::string before = Capture(client + " -N -e " + Quote(checksum));

    const std::string dorsanEnv = "cd " + Quote((dir / "app").string()) +
                                  " && env -u DISPLAY -u WAYLAND_DISPLAY DORSAN_DB_HOST=127.0.0.1 DORSAN_DB_PORT=" + p +
                                  " DORSAN_DB_USER=root DORSAN_DB_PASSWORD=" + Quote(codec::Encode("")) + " ./dorsan ";
    const std::string peerSql = (dir / "peer" / "lumora_bench_peer.sql").string();
    const std::string peerZip = (dir / "peer" / "lumora_bench_peer.zip").string();

    // Each side runs twice, alternating, and its faster run counts: a restore is bound by the
    // server's disk work, which varies by more than the programs differ.
    auto faster = [](const Timed& a, const Timed& b) { return b.exitCode == 0 && b.seconds < a.seconds ? b : a; };
    constexpr int kRuns = 2;

    // Backup: Dorsan streams the script into the archive; the peer writes the script, zips it and
    // deletes it. Between runs the backup folder is emptied, so each run's disk use is its own.
    Timed dorsanBackup{-1, 0}, peerBackup{-1, 0};
    long dorsanBackupRssKb = 0;
    double dorsanBackupCpu = 0, peerBackupCpu = 0;  // CPU seconds of the counted runs (server not included)
    std::uintmax_t dorsanDisk = 0, peerDisk = 0;
    const std::vector<std::string> dorsanBackupArgs = {
        "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "DORSAN_DB_HOST=127.0.0.1", "DORSAN_DB_PORT=" + p, "DORSAN_DB_USER=root",
        "DORSAN_DB_PASSWORD=" + codec::Encode(""), (dir / "app" / "dorsan").string(), "-E", "-B", "-Dlumora_bench", "-Lx"};
    for (int run = 0; run < kRuns; ++run) {
        if (run > 0)
            for (const auto& e : fs::directory_iterator(dir / "app" / "Yedekler")) fs::remove(e.path());
        bench::RunResult r;
        dorsanDisk = std::max(dorsanDisk, PeakDisk(dir / "app" / "Yedekler", [&] { r = bench::Run(dorsanBackupArgs, "", "", ""); }));
        if (r.exitCode != 0) fail("dorsan backup ended with " + std::to_string(r.exitCode));
        const Timed d{r.exitCode, r.seconds};
        if (run == 0 || faster(dorsanBackup, d).seconds != dorsanBackup.seconds) dorsanBackupCpu = r.cpuSeconds;
        dorsanBackup = run == 0 ? d : faster(dorsanBackup, d);
        dorsanBackupRssKb = std::max(dorsanBackupRssKb, r.maxRssKb);
        fs::remove(peerZip);
        Timed m{-1, 0};
        const double childCpuBefore = ChildrenCpuSeconds();
        peerDisk = std::max(peerDisk, PeakDisk(dir / "peer", [&] {
            m = Shell("mariadb-dump --no-defaults --protocol=tcp -h127.0.0.1 -P" + p +
                      " -uroot --default-character-set=utf8mb4 --routines --triggers --databases lumora_bench > " + Quote(peerSql) +
                      " && zip -q -9 -j " + Quote(peerZip) + " " + Quote(peerSql) + " && rm " + Quote(peerSql));
        }));
        if (m.exitCode != 0) fail("mariadb-dump + zip ended with " + std::to_string(m.exitCode));
        if (run == 0 || faster(peerBackup, m).seconds != peerBackup.seconds) peerBackupCpu = ChildrenCpuSeconds() - childCpuBefore;
        peerBackup = run == 0 ? m : faster(peerBackup, m);
    }
    const std::string archive = Newest(dir / "app" / "Yedekler", "lumora_bench_");
    const auto dorsanSize = archive.empty() ? 0 : fs::file_size(archive);
    const auto peerSize = fs::exists(peerZip) ? fs::file_size(peerZip) : 0;
    // The two scripts differ; zip -9 of Dorsan's own script shows what the compression alone gives.
    const std::string ownSql = (dir / "peer" / "dorsan_own.sql").string(), ownZip = (dir / "peer" / "dorsan_own.zip").string();
    fs::remove(ownZip);
    std::uintmax_t ownScriptSize = 0, ownZipSize = 0;
    if (!archive.empty() && Shell("unzip -p " + Quote(archive) + " > " + Quote(ownSql) + " && zip -q -9 -j " + Quote(ownZip) + " " +
                                  Quote(ownSql))
                                    .exitCode == 0) {
        ownScriptSize = fs::file_size(ownSql);
        ownZipSize = fs::file_size(ownZip);
    }
    fs::remove(ownSql);
    fs::remove(ownZip);

    // Restore: each side restores its own archive into the dropped database, first with the server's
    // default durability (innodb_flush_log_at_trx_commit = 1, what users' servers run with), then
    // with 2; the setting is read back from the server and printed with the figures.
    struct RestoreFigures {
        std::string setting;
        Timed dorsan{-1, 0}, peer{-1, 0};
        double dorsanCpu = 0, peerCpu = 0;  // CPU seconds of the counted runs (server not included)
        long dorsanPeakKb = 0;
        std::uintmax_t dorsanDisk = 0, peerDisk = 0;  // peak extra disk: files in the backup folder / the peer's folder
    };
    std::vector<RestoreFigures> restores;
    std::string afterDorsan, afterPeer;
    const std::vector<std::string> dorsanRestoreArgs = {(dir / "app" / "dorsan").string(), "-E", "-R", "-T",
                                                        "-L" + fs::path(archive).filename().string()};
    const std::vector<std::string> dorsanRunEnv = {"QT_QPA_PLATFORM=offscreen", "DORSAN_DB_HOST=127.0.0.1",
                                                   "DORSAN_DB_PORT=" + p, "DORSAN_DB_USER=root",
                                                   "DORSAN_DB_PASSWORD=" + codec::Encode("")};
    for (const char* setting : {"1", "2"}) {
        Shell(client + " -e 'SET GLOBAL innodb_flush_log_at_trx_commit = " + setting + "'");
        RestoreFigures f;
        f.setting = Capture(client + " -N -e 'SELECT @@GLOBAL.innodb_flush_log_at_trx_commit'");
        for (int run = 0; run < kRuns; ++run) {
            Shell(client + " -e 'DROP DATABASE lumora_bench'");
            // The archives in the backup folder are there before the run; what the run adds is its own.
            std::uintmax_t archives = 0;
            for (const auto& e : fs::directory_iterator(dir / "app" / "Yedekler"))
                if (e.is_regular_file()) archives += e.file_size();
            bench::RunResult r;
            const std::uintmax_t disk = PeakDisk(dir / "app" / "Yedekler", [&] {
                r = bench::Run(dorsanRestoreArgs, "", (dir / "restore.out").string(), (dir / "restore.err").string(),
                               dorsanRunEnv);
            });
            f.dorsanDisk = std::max(f.dorsanDisk, disk > archives ? disk - archives : 0);
            const Timed d{r.exitCode, r.seconds};
            if (d.exitCode != 0) fail("dorsan restore ended with " + std::to_string(d.exitCode));
            if (run == 0 || faster(f.dorsan, d).seconds != f.dorsan.seconds) f.dorsanCpu = r.cpuSeconds;
            f.dorsan = run == 0 ? d : faster(f.dorsan, d);
            f.dorsanPeakKb = std::max(f.dorsanPeakKb, r.maxRssKb);
            afterDorsan = Capture(client + " -N -e " + Quote(checksum));
            if (afterDorsan != before) fail("the data restored by dorsan differs from the original");
            Shell(client + " -e 'DROP DATABASE lumora_bench'");
            const std::uintmax_t peerArchive = fs::file_size(peerZip);
            const double childCpuBefore = ChildrenCpuSeconds();
            Timed m{-1, 0};
            const std::uintmax_t peerPeak = PeakDisk(dir / "peer", [&] {
                m = Shell("unzip -q -o -j " + Quote(peerZip) + " -d " + Quote((dir / "peer").string()) + " && " + client +
                          " < " + Quote(peerSql));
            });
            f.peerDisk = std::max(f.peerDisk, peerPeak > peerArchive ? peerPeak - peerArchive : 0);
            if (m.exitCode != 0) fail("unzip + mariadb ended with " + std::to_string(m.exitCode));
            if (run == 0 || faster(f.peer, m).seconds != f.peer.seconds) f.peerCpu = ChildrenCpuSeconds() - childCpuBefore;
            f.peer = run == 0 ? m : faster(f.peer, m);
            afterPeer = Capture(client + " -N -e " + Quote(checksum));
            if (afterPeer != before) fail("the data restored by the client differs from the original");
            fs::remove(peerSql);
        }
        restores.push_back(f);
    }

    // What the restore's safety measures cost on this database. The checks before the first
    // statement (the archive's script read to its end with its CRC-32 and split, no server) are part
    // of every restore above; restore_checks makes them alone. The safety copy is made only when a
    // restore replaces a database that exists, which the restores above (into a dropped database)
    // never do: here Dorsan restores over the database in place with the copy and without it (each
    // twice, alternating, the faster run counts), and the difference is what the copy costs.
    Timed checks{-1, 0};
    for (int run = 0; run < kRuns; ++run) {
        const bench::RunResult r = bench::Run({RESTORE_CHECKS_EXE, archive}, "", (dir / "checks.out").string(),
                                              (dir / "checks.err").string());
        if (r.exitCode != 0) fail("restore_checks ended with " + std::to_string(r.exitCode));
        const Timed t{r.exitCode, r.seconds};
        checks = run == 0 ? t : faster(checks, t);
    }
    const std::string copySetting = Capture(client + " -N -e 'SELECT @@GLOBAL.innodb_flush_log_at_trx_commit'");
    std::vector<std::string> noCopyEnv = dorsanRunEnv;
    noCopyEnv.push_back("DORSAN_RESTORE_SAFETY_COPY=0");
    Timed withCopy{-1, 0}, withoutCopy{-1, 0};
    std::uintmax_t copySize = 0;
    for (int run = 0; run < kRuns; ++run) {
        for (const bool copy : {true, false}) {
            const bench::RunResult r = bench::Run(dorsanRestoreArgs, "", (dir / "restore.out").string(),
                                                  (dir / "restore.err").string(), copy ? dorsanRunEnv : noCopyEnv);
            const Timed d{r.exitCode, r.seconds};
            if (d.exitCode != 0) fail("dorsan restore over the database ended with " + std::to_string(d.exitCode));
            Timed& counted = copy ? withCopy : withoutCopy;
            counted = run == 0 ? d : faster(counted, d);
            if (Capture(client + " -N -e " + Quote(checksum)) != before)
                fail("the data restored by dorsan over the database differs from the original");
            // The copy of the database as it was, which the next run must not find.
            int copies = 0;
            for (const auto& e : fs::directory_iterator(dir / "app" / "Yedekler")) {
                if (e.path().filename().string().rfind("lumora_bench_geri_yukleme_oncesi_", 0) != 0) continue;
                ++copies;
                copySize = fs::file_size(e.path());
                fs::remove(e.path());
            }
            if (copies != (copy ? 1 : 0)) fail("dorsan made " + std::to_string(copies) + " safety copies");
        }
    }

    Shell(Quote(sandbox) + " stop --port " + p + " --dir " + Quote((dir / "sandbox").string()) + " >> " + Quote(log) + " 2>&1");

    std::printf("dorsan_bench: %lld rows (musteri %lld, urun %lld, hareket %lld)\n", customers + products + moves, customers,
                products, moves);
    std::printf("  backup   dorsan %8.2f s   mariadb-dump + zip -9 %8.2f s   ratio %.2fx (target <= 0.5x)\n",
                dorsanBackup.seconds, peerBackup.seconds, peerBackup.seconds > 0 ? dorsanBackup.seconds / peerBackup.seconds : 0.0);
    std::printf("           cpu: dorsan %.2f s   mariadb-dump + zip -9 %.2f s (the server's own work not counted)\n",
                dorsanBackupCpu, peerBackupCpu);
    std::printf("  archive  dorsan %10llu bytes   mariadb-dump + zip -9 %10llu bytes   ratio %.4fx (target <= 1.0x)\n",
                static_cast<unsigned long long>(dorsanSize), static_cast<unsigned long long>(peerSize),
                peerSize ? static_cast<double>(dorsanSize) / static_cast<double>(peerSize) : 0.0);
    std::printf("           zip -9 of Dorsan's own script (%llu bytes): %llu bytes, Dorsan's archive %.4fx of it\n",
                static_cast<unsigned long long>(ownScriptSize), static_cast<unsigned long long>(ownZipSize),
                ownZipSize ? static_cast<double>(dorsanSize) / static_cast<double>(ownZipSize) : 0.0);
    std::printf("  backup peak memory: dorsan %.1f MB (target <= 64 MB)\n", static_cast<double>(dorsanBackupRssKb) / 1024.0);
    std::printf("  backup peak extra disk: dorsan %llu bytes (%.2fx its archive)   mariadb-dump + zip -9 %llu bytes\n",
                static_cast<unsigned long long>(dorsanDisk), dorsanSize ? static_cast<double>(dorsanDisk) / static_cast<double>(dorsanSize) : 0.0,
                static_cast<unsigned long long>(peerDisk));
    for (const RestoreFigures& f : restores) {
        const bool durable = f.setting == "1";
        const double ratio = f.peer.seconds > 0 ? f.dorsan.seconds / f.peer.seconds : 0.0;
        std::printf("  restore  innodb_flush_log_at_trx_commit = %s%s\n", f.setting.c_str(),
                    durable ? " (the server's default durability)" : "");
        std::printf("           dorsan %8.2f s   unzip + mariadb       %8.2f s   ratio %.2fx (target <= %s: %s)\n",
                    f.dorsan.seconds, f.peer.seconds, ratio, durable ? "0.75x" : "0.9x",
                    ratio <= (durable ? 0.75 : 0.9) ? "met" : "missed");
        std::printf("           cpu: dorsan %.2f s   unzip + mariadb %.2f s (the server's own work not counted)\n",
                    f.dorsanCpu, f.peerCpu);
        std::printf("           dorsan peak memory %.1f MB (target <= 64 MB: %s)\n",
                    static_cast<double>(f.dorsanPeakKb) / 1024.0, f.dorsanPeakKb <= 64 * 1024 ? "met" : "missed");
        std::printf("           peak extra disk: dorsan %llu bytes   unzip + mariadb %llu bytes (the unpacked script)\n",
                    static_cast<unsigned long long>(f.dorsanDisk), static_cast<unsigned long long>(f.peerDisk));
    }
    const double durableRestore = restores.empty() ? 0.0 : restores.front().dorsan.seconds;
    std::printf("  restore checks (the script read with its CRC-32 and split, no server; in every restore above)\n");
    std::printf("           %8.2f s   %.1f %% of dorsan's restore with innodb_flush_log_at_trx_commit = %s\n", checks.seconds,
                durableRestore > 0 ? 100.0 * checks.seconds / durableRestore : 0.0,
                restores.empty() ? "?" : restores.front().setting.c_str());
    std::printf("  safety copy (dorsan restoring over the database in place, innodb_flush_log_at_trx_commit = %s)\n",
                copySetting.c_str());
    std::printf("           with the copy %8.2f s   without %8.2f s   the copy costs %.2f s (%+.1f %%), an archive of %llu bytes\n",
                withCopy.seconds, withoutCopy.seconds, withCopy.seconds - withoutCopy.seconds,
                withoutCopy.seconds > 0 ? 100.0 * (withCopy.seconds - withoutCopy.seconds) / withoutCopy.seconds : 0.0,
                static_cast<unsigned long long>(copySize));
    std::printf("  restored data matches the original: dorsan %s, client %s\n", afterDorsan == before ? "yes" : "NO",
                afterPeer == before ? "yes" : "NO");
    return status;
}
