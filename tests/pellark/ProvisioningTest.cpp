/*
 * Checks Pellark's pieces one at a time inside the test process. Stored passwords come from the
 * environment and go into SQL text together with a computer name; RunClient starts a program and
 * feeds it text; ReportFor turns the outcome into lines and an exit code. Expected texts are
 * written out by hand or built by ExpectedStatements, while RunClient is tried on the real /bin/sh
 * and on programs that cannot start.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <cerrno>
#include <string>

#include "ExpectedStatements.h"
#include "ProcessHelpers.h"
#include "codec/CredentialCodec.h"
#include "pellark/Provisioning.h"

namespace {

using pellark::ClientRun;
using pellark_test::EscapedValues;
using pellark_test::ExpectedStatements;
using pellark_test::ReadFile;
using pellark_test::TempFolder;
using pellark_test::WriteFile;

TEST(PellarkEscape, DoublesQuotesAndBackslashesOnly) {
    struct Case {
        std::string in, out;
    };
    // Each quote and backslash is doubled on its own, whatever stands beside it: a\'b has four
    // characters and becomes a\\''b with six. Double quotes, dollar signs, line breaks and
    // wildcards pass unchanged.
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"'", "''"},
        {"\\", "\\\\"},
        {"''", "''''"},
        {"O'Brien\\PC", "O''Brien\\\\PC"},
        {"a\\'b", "a\\\\''b"},
        {"\"$(id)`;--\n\r\t%_", "\"$(id)`;--\n\r\t%_"},
        {"end'", "end''"},
        {"end\\", "end\\\\"},
    };
    for (const Case& c : cases) EXPECT_EQ(pellark::EscapeForSqlLiteral(c.in), c.out) << c.in;
}

TEST(PellarkStatements, AreTheThirtyNineRowsWithEscapedValues) {
    pellark::Passwords p;
    p.support = "Q'uote";
    // The last backslash matters: left single, it would escape the quote that closes the SQL
    // literal, and the text after it would be read as part of the password.
    p.local = R"(Back\slash\)";
    p.agent = R"~("$(rm -rf x)")~";
    p.net = "line1\nline2;--";
    p.administrator = "R'\\\"$()\n\\'";
    EscapedValues e;
    e.support = "Q''uote";
    e.local = R"(Back\\slash\\)";
    e.agent = R"~("$(rm -rf x)")~";
    e.net = "line1\nline2;--";
    e.administrator = "R''\\\\\"$()\n\\\\''";
    e.computerName = R"(O''Brien\\PC)";
    EXPECT_EQ(pellark::BuildStatements(p, R"(O'Brien\PC)"), ExpectedStatements(e));
}

TEST(PellarkStatements, PlainPasswordsAndEmptyComputerName) {
    pellark::Passwords p{"sup", "loc", "agt", "net", "adm"};
    const std::string text = pellark::BuildStatements(p, "");
    EXPECT_EQ(text, ExpectedStatements({"sup", "loc", "agt", "net", "adm", ""}));
    EXPECT_NE(text.find("ALTER USER IF EXISTS 'root'@'' IDENTIFIED VIA"), std::string::npos);
    EXPECT_EQ(text.find("UPDATE mysql.user"), std::string::npos);
    EXPECT_EQ(text.back(), ';');
}

TEST(PellarkPasswords, AreTheConfiguredStoredFormsDecoded) {
    const struct {
        const char* variable;
        std::string clear;
        std::string pellark::Passwords::*field;
    } settings[] = {
        {"PELLARK_SUPPORT_PASSWORD", "sup'1", &pellark::Passwords::support},
        {"PELLARK_LOCAL_PASSWORD", "lo\\cal", &pellark::Passwords::local},
        {"PELLARK_AGENT_PASSWORD", "ag\nent", &pellark::Passwords::agent},
        {"PELLARK_NET_PASSWORD", "n\"et", &pellark::Passwords::net},
        {"PELLARK_ADMIN_PASSWORD", "$(admin)", &pellark::Passwords::administrator},
    };
    // All five are set before the one decoding call, which fills the whole struct. Encode makes
    // the stored form, so this is a round trip, and the differing clear values show up a variable
    // decoded into the wrong field.
    for (const auto& s : settings) ASSERT_EQ(setenv(s.variable, codec::Encode(s.clear).c_str(), 1), 0);
    const pellark::Passwords p = pellark::DecodeStoredPasswords();
    for (const auto& s : settings) {
        EXPECT_EQ(p.*(s.field), s.clear) << s.variable;
        unsetenv(s.variable);
    }
}

TEST(PellarkClient, IsMysqlInTheGivenFolderWithRootAndServerOptionsOnly) {
    EXPECT_EQ(pellark::ClientPath("/opt/app"), std::filesystem::path("/opt/app/mysql"));
    const std::vector<std::string> expected = {"-uroot", "-h127.0.0.1", "-P3314", "mysql"};
    EXPECT_EQ(pellark::ClientArguments(), expected);
}

TEST(PellarkReport, LinesAndExitCodeOfEachOutcome) {
    using O = ClientRun::Outcome;
    struct Case {
        ClientRun run;
        std::vector<std::string> lines;
        int exitCode;
    };
    // A signal is reported as 128 plus its number, as shells do: 9 gives 137. When the program did
    // not start, the system's error number is itself the exit code and appears in both lines.
    const Case cases[] = {
        {{O::Exited, 0}, {"Gorev Sorunsuz Bitti."}, 0},
        {{O::Exited, 1}, {"Görev tamamlanamadı. mysql istemcisi 1 kodu döndürdü."}, 1},
        {{O::Exited, 42}, {"Görev tamamlanamadı. mysql istemcisi 42 kodu döndürdü."}, 42},
        {{O::Signaled, 9}, {"Görev tamamlanamadı. mysql istemcisi 9 sinyaliyle sonlandı."}, 137},
        {{O::NotStarted, 2},
         {"Uygulama çalıştıralamadı. CreateProcess komutu 2 kodu döndürdü", "CreateProcess Hata: 2"},
         2},
        {{O::NotStarted, 13},
         {"Uygulama çalıştıralamadı. CreateProcess komutu 13 kodu döndürdü", "CreateProcess Hata: 13"},
         13},
    };
    for (const Case& c : cases) {
        const pellark::Report r = pellark::ReportFor(c.run);
        EXPECT_EQ(r.lines, c.lines);
        EXPECT_EQ(r.exitCode, c.exitCode);
    }
}

TEST(PellarkReport, GeneralErrorKeepsTheLineAndFails) {
    const pellark::Report r = pellark::GeneralErrorReport();
    EXPECT_EQ(r.lines, std::vector<std::string>{"Hata oluştu. Veritabanının yeniden yüklenmesi gerek"});
    EXPECT_EQ(r.exitCode, 255);
}

// RunClient against the system shell: exit codes, signals, working folder, input, start failures.
TEST(PellarkRunClient, ReportsExitCodeAndFeedsInputInTheProgramsFolder) {
    TempFolder tmp;
    // cat returns only at the end of its input, so the script gets to exit 5 only if RunClient
    // closes its end after writing. pwd -P prints the folder with links resolved.
    const std::string script = "cat > '" + (tmp.path() / "in").string() + "'; pwd -P > '" +
                               (tmp.path() / "cwd").string() + "'; exit 5";
    const ClientRun run = pellark::RunClient("/bin/sh", {"-c", script}, "SELECT 'x';\nSELECT 2;");
    EXPECT_EQ(run.outcome, ClientRun::Outcome::Exited);
    EXPECT_EQ(run.code, 5);
    EXPECT_EQ(ReadFile(tmp.path() / "in"), "SELECT 'x';\nSELECT 2;");
    // /bin is a link to /usr/bin on many systems, hence canonical; the line break comes from pwd.
    EXPECT_EQ(ReadFile(tmp.path() / "cwd"), std::filesystem::canonical("/bin").string() + "\n");
}

TEST(PellarkRunClient, ReportsTheSignalThatEndedTheProgram) {
    const ClientRun run = pellark::RunClient("/bin/sh", {"-c", "kill -TERM $$"}, "");
    EXPECT_EQ(run.outcome, ClientRun::Outcome::Signaled);
    EXPECT_EQ(run.code, SIGTERM);
}

TEST(PellarkRunClient, ProgramThatIgnoresItsInputDoesNotEndTheCaller) {
    // Far more than a pipe holds: the write meets a reader that has gone.
    const std::string input(4 << 20, 'x');
    // Writing to a pipe without a reader raises SIGPIPE, which by default would end this test
    // process, so getting past this call is half the test. The failed write must not hide the exit
    // code either.
    const ClientRun run = pellark::RunClient("/bin/sh", {"-c", "exit 3"}, input);
    EXPECT_EQ(run.outcome, ClientRun::Outcome::Exited);
    EXPECT_EQ(run.code, 3);
    // Nothing of the refused write is left pending for the caller.
    sigset_t pending;
    // sigpending lists signals raised while blocked; one left there would strike as soon as the
    // caller unblocked it.
    sigemptyset(&pending);
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST(PellarkRunClient, StartFailuresGiveTheSystemErrorNumber) {
    TempFolder tmp;
    const auto notExecutable = tmp.path() / "mysql";
    WriteFile(notExecutable, "#!/bin/sh\nexit 0\n");
    struct Case {
        std::filesystem::path program;
        int error;
    };
    // The last file exists but was written without an execute bit, which gives EACCES even for
    // root. In the first case the program's folder is missing too, and the number must still be
    // ENOENT.
    const Case cases[] = {
        {tmp.path() / "missing" / "mysql", ENOENT},
        {tmp.path() / "mysql-missing", ENOENT},
        {notExecutable, EACCES},
    };
    for (const Case& c : cases) {
        const ClientRun run = pellark::RunClient(c.program, pellark::ClientArguments(), "x");
        EXPECT_EQ(run.outcome, ClientRun::Outcome::NotStarted) << c.program;
        EXPECT_EQ(run.code, c.error) << c.program;
    }
}

}  // namespace
