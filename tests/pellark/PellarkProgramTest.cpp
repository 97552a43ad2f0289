// The Pellark program with a stand-in client: a copy of Pellark and the stand-in (named `mysql`)
// in a temporary folder. PELLARK_EXE and PELLARK_STANDIN_CLIENT are the built programs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExpectedStatements.h"
#include "ProcessHelpers.h"
#include "codec/CredentialCodec.h"
#include "pellark/Provisioning.h"

namespace {

namespace fs = std::filesystem;
using pellark_test::CopyProgram;
using pellark_test::EnvChanges;
using pellark_test::ReadFile;
using pellark_test::RunProgram;
using pellark_test::TempFolder;

const std::string kBannerLines = "**** Tervana MariaDB v.10.11.15 ****\n\n";

// Passwords that would change the statements if they were inserted as they are.
struct Password {
    const char* variable;
    std::string clear;
    // Written out by hand, so the expected text does not depend on the escaping code under test.
    std::string escaped;
};
// Quotes and backslashes are doubled, while double quotes and line breaks stay: \'); -- becomes
// \\''); --. The first test picks entries by index, so their order must stay support, local,
// agent, net, administrator.
const Password kPasswords[] = {
    {"PELLARK_SUPPORT_PASSWORD", "it's", "it''s"},
    {"PELLARK_LOCAL_PASSWORD", "C:\\dir\\", "C:\\\\dir\\\\"},
    {"PELLARK_AGENT_PASSWORD", "\"$(touch x)\"", "\"$(touch x)\""},
    {"PELLARK_NET_PASSWORD", "two\nlines'; DROP USER root; --", "two\nlines''; DROP USER root; --"},
    {"PELLARK_ADMIN_PASSWORD", "\\'); --", "\\\\''); --"},
};

class PellarkProgram : public ::testing::Test {
protected:
    void SetUp() override { pellark_ = CopyProgram(PELLARK_EXE, folder_.path(), "pellark"); }

    // Left to each test rather than SetUp, because two tests need the client missing or unusable.
    void AddStandin() { CopyProgram(PELLARK_STANDIN_CLIENT, folder_.path(), "mysql"); }

    pellark_test::ProcessResult Run(EnvChanges env = {}) {
        // The passwords are set last and replace any entry of the same name that a test passes in.
        for (const Password& p : kPasswords) env[p.variable] = codec::Encode(p.clear);
        return RunProgram({pellark_.string()}, env);
    }

    std::string Recorded(const char* name) const { return ReadFile(folder_.path() / name); }

    // googletest builds a new fixture for each test, so no test can read the records of another.
    TempFolder folder_;
    fs::path pellark_;
};

TEST_F(PellarkProgram, HandsTheStatementsToTheClientOnItsStandardInput) {
    AddStandin();
    const auto r = Run();
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // The exact match also fixes the order: banner, client output, closing line.
    EXPECT_EQ(r.out, kBannerLines + "stand-in client output\nGorev Sorunsuz Bitti.\n");
    EXPECT_NE(r.err.find("stand-in client message"), std::string::npos) << r.err;

    pellark_test::EscapedValues values;
    values.support = kPasswords[0].escaped;
    values.local = kPasswords[1].escaped;
    values.agent = kPasswords[2].escaped;
    values.net = kPasswords[3].escaped;
    values.administrator = kPasswords[4].escaped;
    // This value depends on the machine, so it is computed with Pellark's own functions instead of
    // being written out.
    values.computerName = pellark::EscapeForSqlLiteral(pellark::ComputerName());
    EXPECT_EQ(Recorded("stdin.txt"), pellark_test::ExpectedStatements(values));
}

TEST_F(PellarkProgram, ClientGetsOnlyAccountAndServerOptionsAndRunsInItsFolder) {
    AddStandin();
    const auto r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

    const std::string argv = Recorded("argv.txt");
    std::vector<std::string> args;
    // Each recorded argument ends with a NUL, which keeps arguments with spaces or line breaks
    // whole. Text after the last NUL would be dropped.
    for (std::size_t start = 0, end; (end = argv.find('\0', start)) != std::string::npos; start = end + 1)
        args.push_back(argv.substr(start, end - start));
    const std::vector<std::string> expected = {(folder_.path() / "mysql").string(), "-uroot", "-h127.0.0.1",
                                               "-P3314", "mysql"};
    EXPECT_EQ(args, expected);
    for (const Password& p : kPasswords) {
        // Both forms are searched, since a password could leak before or after escaping.
        for (const std::string& a : args) {
            EXPECT_EQ(a.find(p.clear), std::string::npos) << p.variable;
            EXPECT_EQ(a.find(p.escaped), std::string::npos) << p.variable;
        }
    }
    // Resolving both paths keeps a symbolic link in the temporary path from failing the
    // comparison.
    EXPECT_EQ(fs::canonical(Recorded("cwd.txt")), fs::canonical(folder_.path()));
    // Standard input, output and error only: no other descriptor of Pellark reaches the client.
    EXPECT_EQ(Recorded("fds.txt"), "0\n1\n2\n");
}

TEST_F(PellarkProgram, ClientFailureIsReportedWithItsExitCode) {
    AddStandin();
    for (int code : {1, 7, 200}) {
        const auto r = Run({{"PELLARK_STANDIN_EXIT", std::to_string(code)}});
        EXPECT_EQ(r.exitCode, code);
        EXPECT_EQ(r.out, kBannerLines + "stand-in client output\nGörev tamamlanamadı. mysql istemcisi " +
                             std::to_string(code) + " kodu döndürdü.\n");
    }
}

TEST_F(PellarkProgram, ClientEndedBySignalIsAFailure) {
    AddStandin();
    const auto r = Run({{"PELLARK_STANDIN_SIGNAL", "15"}});
    // A signal is reported as 128 plus its number, here 143, as shells do, while the message shows
    // the bare 15.
    EXPECT_EQ(r.exitCode, 128 + 15);
    EXPECT_EQ(r.out, kBannerLines + "stand-in client output\nGörev tamamlanamadı. mysql istemcisi 15 sinyaliyle sonlandı.\n");
}

TEST_F(PellarkProgram, ClientThatStopsBeforeReadingItsInputIsReportedNormally) {
    // As the real client does when it cannot log in: it ends before reading any statement.
    AddStandin();
    const auto r = Run({{"PELLARK_STANDIN_NO_READ", "1"}, {"PELLARK_STANDIN_EXIT", "1"}});
    // Writing to a pipe whose reader has gone raises SIGPIPE, which by default would end Pellark
    // itself; zero shows that it ended normally.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, kBannerLines + "stand-in client output\nGörev tamamlanamadı. mysql istemcisi 1 kodu döndürdü.\n");
}

TEST_F(PellarkProgram, MissingClientGivesCode2) {
    // AddStandin is left out on purpose, so the folder holds no mysql.
    const auto r = Run();
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, kBannerLines +
                         "Uygulama çalıştıralamadı. CreateProcess komutu 2 kodu döndürdü\n"
                         "CreateProcess Hata: 2\n");
}

TEST_F(PellarkProgram, ClientThatCannotBeExecutedGivesTheSystemErrorNumber) {
    pellark_test::WriteFile(folder_.path() / "mysql", "not a program\n");
    // Without any execute bit the start fails with EACCES even for root, so the result does not
    // depend on the user running the test.
    fs::permissions(folder_.path() / "mysql", fs::perms::owner_read | fs::perms::owner_write);
    const auto r = Run();
    EXPECT_EQ(r.exitCode, EACCES);
    EXPECT_EQ(r.out, kBannerLines + "Uygulama çalıştıralamadı. CreateProcess komutu " + std::to_string(EACCES) +
                         " kodu döndürdü\nCreateProcess Hata: " + std::to_string(EACCES) + "\n");
}

}  // namespace
