// What a restore checks of its script before the first statement reaches the server: the script is
// read to its end through the same splitter the restore runs it with, without a server, and
// described.
//
//   std::ifstream in("lumora_db_15012026_093005_042.sql", std::ios::binary);
//   const dump::TScriptSurvey s = dump::SurveyScript(in);   // script::EParserError: it does not split
//   if (s.Incomplete()) ...                  // a dump of ours that lacks its closing lines
//   s.LargestStatementBytes                  // compare with the server's max_allowed_packet
//   s.Databases                              // what the script drops, creates or uses
//   s.CommandErrors                          // client commands the restore would report as failing
//   s.FirstStatementWithoutDatabaseLine      // -1, or where a script that names no database first needs one
//
// The survey reads the stream once, from its first byte (byte order marks as the restore reads them),
// and leaves it at its end. Errors of the stream (a damaged archive entry, for one) pass through.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

namespace dump {

struct TScriptSurvey {
    // Statements that would go to the server (DELIMITER commands are not sent and not counted).
    std::uint64_t Statements = 0;
    // The largest of them in bytes as sent (UTF-8 for a script with a UTF-8 or UTF-16 byte order
    // mark, the script's own bytes otherwise), and the 0-based line where it starts.
    std::uint64_t LargestStatementBytes = 0;
    std::int64_t LargestStatementLine = 0;
    // The first line is the dump writer's header line "-- Dump writer version: ".
    bool DumpFormat = false;
    // The script saves session settings at its start ("/*!40101 SET @OLD_..."): our dump writer then
    // puts them back in its very last lines.
    bool SavesSettings = false;
    // Its last statement is a closing line of the kind its saved settings call for: the collation
    // line when it saved the collation (the character-set lines come last), otherwise a line that
    // puts a saved setting back ("/*!40101 SET SQL_MODE=@OLD_SQL_MODE */").
    bool Closed = false;
    // Databases named by DROP DATABASE/SCHEMA, CREATE DATABASE/SCHEMA and USE statements (a script
    // may drop and replace a database's tables one by one after its USE), each once, in the order
    // they first appear; bytes as the server will get them (quotes removed).
    std::vector<std::string> Databases;
    // The 0-based line of the first statement that works in the current database (a table's DROP,
    // CREATE or rows) before any USE names one, or -1: another program's dump of one database, made
    // without the statements that choose it. The restore's session has no current database.
    std::int64_t FirstStatementWithoutDatabaseLine = -1;
    // Client commands in error (a DELIMITER command without a value): never sent, the script runner
    // reports each one as a failing statement (OnError) and goes on. Their number, and the first one:
    // the 0-based line where it starts and the runner's message for it.
    std::uint64_t CommandErrors = 0;
    std::int64_t FirstCommandErrorLine = -1;
    std::string FirstCommandError;

    // A dump of ours that was cut short: it saved its settings and never put them back.
    bool Incomplete() const { return DumpFormat && SavesSettings && !Closed; }
};

// Reads `script` to its end. `progress` gets the share read (0..100) whenever it changes.
// `size` is the script's size in bytes when known (-1: ask the stream, which must then be seekable).
TScriptSurvey SurveyScript(std::istream& script, const std::function<void(int percent)>& progress = {},
                           std::int64_t size = -1);

}  // namespace dump
