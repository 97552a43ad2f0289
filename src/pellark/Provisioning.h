// Pellark's provisioning run, without the console: the statement text handed to the server's
// command-line client, the client's place and arguments, and the report lines of each outcome.
//
//   const auto text = pellark::BuildStatements(pellark::DecodeStoredPasswords(), pellark::ComputerName());
//   const auto run = pellark::RunClient(pellark::ClientPath(folder), pellark::ClientArguments(), text);
//   const auto report = pellark::ReportFor(run);   // lines to print, exit code
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pellark/ClientProcess.h"

namespace pellark {

inline constexpr std::string_view kBanner = "**** Tervana MariaDB v.10.11.15 ****";
inline constexpr std::string_view kClientName = "mysql";

// The five passwords in clear text (8-bit).
struct Passwords {
    std::string support;        // destek
    std::string local;          // lokal
    std::string agent;          // tervana_agent
    std::string net;            // tervana_net (Dorsan's account)
    std::string administrator;  // root
};

// The five configured passwords (platform::PellarkStoredPassword), decoded.
Passwords DecodeStoredPasswords();

// `text` for the inside of a single-quoted SQL string literal: each single quote and each
// backslash doubled, every other byte as it is. EscapeForSqlLiteral("O'Br\\n") == "O''Br\\\\n".
std::string EscapeForSqlLiteral(std::string_view text);

// This machine's host name with blanks trimmed; empty when it cannot be read.
std::string ComputerName();

// The statements, in order, written one after another, with the passwords and the computer name
// escaped and inserted. The root account at localhost is switched to the native password method
// with ALTER USER (mysql.user is a view on current MariaDB servers and cannot be updated).
std::string BuildStatements(const Passwords& passwords, std::string_view computerName);

// The client program in `folder`.
std::filesystem::path ClientPath(const std::filesystem::path& folder);

// The client's arguments after its own name: root without a password, 127.0.0.1, port 3314,
// default database `mysql`. The statements go to its standard input, never on its command line.
std::vector<std::string> ClientArguments();

// What the program prints after the banner, and its exit code.
struct Report {
    std::vector<std::string> lines;
    int exitCode = 0;
};

// Exit code of a run that ended with an unexpected error. Start failures end with the system's
// error number (at most a few hundred), a client killed by a signal with 128 + the signal.
inline constexpr int kGeneralErrorExitCode = 255;

// Report of a client run:
//   not started    "Uygulama çalıştıralamadı. CreateProcess komutu N kodu döndürdü",
//                  "CreateProcess Hata: N"; exit N (the system's error number)
//   exited with 0  "Gorev Sorunsuz Bitti."; exit 0
//   exited with N  "Görev tamamlanamadı. mysql istemcisi N kodu döndürdü."; exit N
//   signal S       "Görev tamamlanamadı. mysql istemcisi S sinyaliyle sonlandı."; exit 128 + S
Report ReportFor(const ClientRun& run);

// Report of an unexpected error anywhere in the run.
Report GeneralErrorReport();

}  // namespace pellark
