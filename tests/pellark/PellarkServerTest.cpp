// Pellark against a real, freshly initialised MariaDB server on port 3314 (root without a password),
// with the installed MariaDB client linked as `mysql` next to a copy of Pellark. The test starts
// and stops its own server (scripts/mariadb-sandbox) in the build folder; ctest keeps it apart from
// other users of port 3314 with a resource lock.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ProcessHelpers.h"
#include "codec/CredentialCodec.h"
#include "pellark/Provisioning.h"
#include "platform/Config.h"

namespace {

namespace fs = std::filesystem;
using pellark_test::ProcessResult;
using pellark_test::RunProgram;
using pellark_test::TempFolder;

const std::string kBannerLines = "**** Tervana MariaDB v.10.11.15 ****\n\n";
constexpr int kPort = 3314;

// A folder that ctest names in the environment, or the one this test was built for.
std::string FolderSetting(const char* name, const char* builtFor) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? v : builtFor;
}

std::string Hex(const std::string& bytes) {
    std::string out;
    char buf[3];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        out += buf;
    }
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The sandbox server of this test: fresh on start, stopped when the object goes.
class Sandbox {
public:
    Sandbox()
        : script_(fs::path(FolderSetting("DORSAN_SOURCE_DIR", PELLARK_SOURCE_DIR)) / "scripts" / "mariadb-sandbox"),
          dir_(fs::path(FolderSetting("DORSAN_BINARY_DIR", PELLARK_BINARY_DIR)) / "pellark-sandbox") {
        Command("stop");  // a server left behind by an interrupted run
        const ProcessResult r = Command("start", true);
        if (r.exitCode != 0) throw std::runtime_error("sandbox did not start: " + r.out + r.err);
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;
    ~Sandbox() {
        Command("stop");
        // The data folder is kept for a look after a failure; a passing run leaves nothing behind.
        if (!::testing::Test::HasFailure()) {
            std::error_code ec;
            fs::remove_all(dir_ / "data", ec);
        }
    }

private:
    ProcessResult Command(const char* verb, bool fresh = false) {
        std::vector<std::string> argv = {script_.string(), verb, "--port", std::to_string(kPort), "--dir",
                                         dir_.string()};
        if (fresh) argv.push_back("--fresh");
        return RunProgram(argv);
    }
    fs::path script_;
    fs::path dir_;
};

// Runs SQL through the MariaDB client over TCP, without option files. Output is tab separated,
// without column names.
ProcessResult Sql(const std::string& user, const std::string& password, const std::string& sql) {
    return RunProgram({PELLARK_MARIADB_CLIENT, "--no-defaults", "--protocol=tcp", "-h127.0.0.1",
                       "-P" + std::to_string(kPort), "-u" + user, "--password=" + password, "-N", "-B", "-e", sql});
}

class PellarkServer : public ::testing::Test {
protected:
    void SetUp() override {
        // Dorsan's settings and the net password come from the build's defaults here.
        unsetenv("DORSAN_DB_PASSWORD");
        unsetenv("DORSAN_DB_USER");
        unsetenv("PELLARK_NET_PASSWORD");
        pellark_ = pellark_test::CopyProgram(PELLARK_EXE, folder_.path(), "pellark");
        fs::create_symlink(PELLARK_MARIADB_CLIENT, folder_.path() / "mysql");
    }

    ProcessResult RunPellark() {
        pellark_test::EnvChanges env;
        env["PELLARK_SUPPORT_PASSWORD"] = codec::Encode(support_);
        env["PELLARK_LOCAL_PASSWORD"] = codec::Encode(local_);
        env["PELLARK_AGENT_PASSWORD"] = codec::Encode(agent_);
        env["PELLARK_ADMIN_PASSWORD"] = codec::Encode(admin_);
        env["PELLARK_NET_PASSWORD"] = std::nullopt;
        return RunProgram({pellark_.string()}, env);
    }

    ProcessResult AsRoot(const std::string& sql) { return Sql("root", admin_, sql); }

    // Passwords that would break the statements if they were inserted unescaped.
    const std::string support_ = "De'stek\\26";
    const std::string local_ = "Lo\"kal $(id)\nline2";
    const std::string agent_ = "Ag'; DROP USER 'root'@'localhost'; --";
    const std::string admin_ = "Ro'ot\\\"(26)\n;";
    const std::string net_ = codec::Decode(platform::DorsanDbSettings().storedPassword);

    TempFolder folder_;
    fs::path pellark_;
};

TEST_F(PellarkServer, ProvisionsAFreshServerAndRefusesASecondRun) {
    Sandbox server;

    const ProcessResult first = RunPellark();
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    EXPECT_EQ(first.out, kBannerLines + "Gorev Sorunsuz Bitti.\n") << first.err;

    // Every account of the table, with the native password method and its decoded password.
    struct Account {
        std::string user, host, password;
    };
    std::vector<Account> accounts = {
        {"destek", "localhost", support_},      {"destek", "127.0.0.1", support_},
        {"lokal", "localhost", local_},         {"tervana_agent", "%", agent_},
        {"tervana_agent", "127.0.0.1", agent_}, {"tervana_agent", "::1", agent_},
        {"tervana_net", "%", net_},             {"tervana_net", "127.0.0.1", net_},
        {"tervana_net", "localhost", net_},     {"tervana_net", "::1", net_},
        {"root", "localhost", admin_},          {"root", "127.0.0.1", admin_},
        {"root", "::1", admin_},
    };
    const std::string computer = pellark::ComputerName();
    const ProcessResult hostRoot =
        AsRoot("SELECT COUNT(*) FROM mysql.global_priv WHERE User = 'root' AND Host = X'" + Hex(computer) + "'");
    ASSERT_EQ(hostRoot.exitCode, 0) << hostRoot.err;
    if (!computer.empty() && hostRoot.out == "1\n") accounts.push_back({"root", computer, admin_});

    for (const Account& a : accounts) {
        const ProcessResult r = AsRoot(
            "SELECT JSON_VALUE(Priv, '$.plugin'), JSON_VALUE(Priv, '$.authentication_string') = PASSWORD(X'" +
            Hex(a.password) + "') FROM mysql.global_priv WHERE User = '" + a.user + "' AND Host = X'" +
            Hex(a.host) + "'");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "mysql_native_password\t1\n") << a.user << "@" << a.host;
    }
    const ProcessResult dropped =
        AsRoot("SELECT COUNT(*) FROM mysql.global_priv WHERE User = 'tervana_agent' AND Host = 'localhost'");
    EXPECT_EQ(dropped.out, "0\n");

    // The privileges of each account.
    struct Grants {
        std::string account;
        std::vector<std::string> linePrefixes;
    };
    const Grants grants[] = {
        {"'destek'@'localhost'",
         {"GRANT SHOW DATABASES ON *.* TO `destek`@`localhost`",
          "GRANT ALL PRIVILEGES ON `teknik_servis_db`.* TO `destek`@`localhost`"}},
        {"'destek'@'127.0.0.1'",
         {"GRANT SHOW DATABASES ON *.* TO `destek`@`127.0.0.1`",
          "GRANT ALL PRIVILEGES ON `teknik_servis_db`.* TO `destek`@`127.0.0.1`"}},
        {"'lokal'@'localhost'",
         {"GRANT SHOW DATABASES ON *.* TO `lokal`@`localhost`",
          "GRANT SELECT ON `teknik_servis_db`.* TO `lokal`@`localhost`"}},
        {"'tervana_agent'@'%'", {"GRANT ALL PRIVILEGES ON *.* TO `tervana_agent`@`%`"}},
        {"'tervana_agent'@'127.0.0.1'", {"GRANT ALL PRIVILEGES ON *.* TO `tervana_agent`@`127.0.0.1`"}},
        {"'tervana_agent'@'::1'", {"GRANT ALL PRIVILEGES ON *.* TO `tervana_agent`@`::1`"}},
        {"'tervana_net'@'%'", {"GRANT ALL PRIVILEGES ON *.* TO `tervana_net`@`%`"}},
        {"'tervana_net'@'127.0.0.1'", {"GRANT ALL PRIVILEGES ON *.* TO `tervana_net`@`127.0.0.1`"}},
        {"'tervana_net'@'localhost'", {"GRANT ALL PRIVILEGES ON *.* TO `tervana_net`@`localhost`"}},
        {"'tervana_net'@'::1'", {"GRANT ALL PRIVILEGES ON *.* TO `tervana_net`@`::1`"}},
    };
    for (const Grants& g : grants) {
        const ProcessResult r = AsRoot("SHOW GRANTS FOR " + g.account);
        ASSERT_EQ(r.exitCode, 0) << g.account << ": " << r.err;
        const std::vector<std::string> lines = Lines(r.out);
        EXPECT_EQ(lines.size(), g.linePrefixes.size()) << g.account << ":\n" << r.out;
        for (const std::string& prefix : g.linePrefixes) {
            bool found = false;
            for (const std::string& line : lines) found = found || line.rfind(prefix, 0) == 0;
            EXPECT_TRUE(found) << g.account << " lacks: " << prefix << "\n" << r.out;
        }
    }

    // Each account logs in over TCP with its password; a wrong password is refused.
    struct Login {
        std::string user, password;
    };
    const Login logins[] = {
        {"destek", support_}, {"lokal", local_}, {"tervana_agent", agent_}, {"tervana_net", net_}, {"root", admin_},
    };
    for (const Login& l : logins) {
        const ProcessResult r = Sql(l.user, l.password, "SELECT CURRENT_USER()");
        EXPECT_EQ(r.exitCode, 0) << l.user << ": " << r.err;
        EXPECT_EQ(r.out.rfind(l.user + "@", 0), 0u) << r.out;
        const ProcessResult wrong = Sql(l.user, l.password + "x", "SELECT 1");
        EXPECT_NE(wrong.exitCode, 0) << l.user;
    }
    const ProcessResult noPassword = Sql("root", "", "SELECT 1");
    EXPECT_NE(noPassword.exitCode, 0);

    // Dorsan's account, with Dorsan's own settings, can do its work.
    const platform::DbSettings dorsan = platform::DorsanDbSettings();
    EXPECT_EQ(dorsan.user, "tervana_net");
    const ProcessResult work =
        Sql(dorsan.user, codec::Decode(dorsan.storedPassword),
            "CREATE DATABASE pellark_net_check; CREATE TABLE pellark_net_check.t (a INT); "
            "INSERT INTO pellark_net_check.t VALUES (1); SELECT a FROM pellark_net_check.t; "
            "DROP DATABASE pellark_net_check");
    EXPECT_EQ(work.exitCode, 0) << work.err;
    EXPECT_EQ(work.out, "1\n");

    // A second run: root has a password now, the client cannot log in and Pellark says so.
    const ProcessResult second = RunPellark();
    EXPECT_NE(second.exitCode, 0);
    EXPECT_EQ(second.out, kBannerLines + "Görev tamamlanamadı. mysql istemcisi " +
                              std::to_string(second.exitCode) + " kodu döndürdü.\n");
    EXPECT_NE(second.err.find("Access denied"), std::string::npos) << second.err;
    const ProcessResult still = Sql("root", admin_, "SELECT 1");
    EXPECT_EQ(still.exitCode, 0) << still.err;
}

TEST_F(PellarkServer, NoServerIsAClientFailure) {
    // Nothing listens on the port while this test holds it.
    const ProcessResult r = RunPellark();
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.out, kBannerLines + "Görev tamamlanamadı. mysql istemcisi " + std::to_string(r.exitCode) +
                         " kodu döndürdü.\n");
    EXPECT_NE(r.err.find("Can't connect"), std::string::npos) << r.err;
}

}  // namespace
