// sqldump --zip: the backup script written straight into a new archive, as Dorsan's backup does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "archive/EntryReader.h"
#include "dump/DumpTestUtil.h"

namespace {

namespace fs = std::filesystem;
using dumptest::Scratch;

// Dumps one scratch database twice through the shell, to a plain file and into a zip, and compares
// the two scripts. SqlDump passes on the exit code and leaves the error text in a file for
// ReadFile, while WithoutDate removes the line that may differ. The later refusal checks need the
// archive that the first zip run made.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    // A shell has no escape inside single quotes, so each quote closes the string, adds \' and
    // reopens it: it's becomes 'it'\''s'.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

int SqlDump(const std::string& args, const fs::path& err) {
    // The arguments go into the command unquoted, so callers quote each value themselves.
    const std::string cmd = "DORSAN_DB_HOST=" + testdb::Host() + " DORSAN_DB_PORT=" + std::to_string(testdb::Port()) +
                            " DORSAN_DB_USER=root DORSAN_DB_PASSWORD= " + Quoted(DORSAN_SQLDUMP_PATH) + " " + args + " 2>" +
                            Quoted(err.string());
    const int status = std::system(cmd.c_str());
    // The -1 for an abnormal end matches none of the expected codes 0, 1 and 2.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The script without its date line (two runs are seconds apart).
std::string WithoutDate(std::string script) {
    const auto at = script.find("-- Script date ");
    // The line break stays, so both scripts keep an empty line here.
    if (at != std::string::npos) script.erase(at, script.find('\n', at) - at);
    return script;
}

TEST(SqldumpArchive, WritesTheScriptIntoANewArchiveOnly) {
    Scratch s;
    s.Exec("CREATE TABLE t (id INT PRIMARY KEY, ad VARCHAR(40)) DEFAULT CHARSET=utf8mb4");
    s.Exec("INSERT INTO t SELECT seq, CONCAT('Şükrü ', seq) FROM seq_1_to_5000");
    const fs::path dir = fs::temp_directory_path() / ("sqldump_zip_" + s.name());
    // A leftover archive would make the zip run fail, and other leftovers would upset the final
    // file count.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path err = dir / "err.txt";
    const std::string db = Quoted(s.name());

    ASSERT_EQ(SqlDump("--database " + db + " --out " + Quoted((dir / "plain.sql").string()), err), 0) << ReadFile(err);
    ASSERT_EQ(SqlDump("--database " + db + " --zip " + Quoted((dir / "yedek_1.zip").string()), err), 0) << ReadFile(err);
    archive::EntryReader r(dir / "yedek_1.zip");
    EXPECT_EQ(r.EntryName(), "yedek_1.sql");
    // Too large a declared size would leave trailing NULs and too small a one would cut the
    // script, so the comparison covers the size too.
    std::string script(r.DeclaredSize(), '\0');
    r.Stream().read(script.data(), static_cast<std::streamsize>(script.size()));
    r.ReadToEndAndCheck();
    EXPECT_EQ(WithoutDate(script), WithoutDate(ReadFile(dir / "plain.sql")));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "yedek_1.zip").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // An existing archive is never replaced; --out and --zip exclude each other.
    const auto size = fs::file_size(dir / "yedek_1.zip");
    // The shell truncates the error file on every run, so it holds this run's message only.
    EXPECT_EQ(SqlDump("--database " + db + " --zip " + Quoted((dir / "yedek_1.zip").string()), err), 1);
    EXPECT_NE(ReadFile(err).find("exists"), std::string::npos) << ReadFile(err);
    EXPECT_EQ(fs::file_size(dir / "yedek_1.zip"), size);
    EXPECT_EQ(SqlDump("--database " + db + " --out x.sql --zip y.zip", err), 2);
    // Nothing but the two results and the error text.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 3);
    fs::remove_all(dir);
}

}  // namespace
