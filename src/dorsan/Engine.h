// What the backup and restore runs need of the database side: one connection with its error hook,
// the databases an all-databases backup writes, the dump writer, the restore session and the dump
// restore. The program uses the
// implementation over the connection layer and the dump component (MySQLEngine.h); tests may use
// their own.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <istream>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "db/MySQL.h"

namespace dorsan {

struct ConnectionSettings {
    std::string host;
    int port = 0;
    std::string user;
    std::string password;          // clear text, decoded just before use
    std::string database;          // default database; empty for none
    std::string charset = "utf8mb4";
    bool unicode = false;          // the connection's Unicode option (on for a restore)
};

// Called for every database error before it is raised (the connection layer's contract): clear
// `raise` to cancel the operation silently (platform::EAbort) instead.
using DbErrorHook = std::function<void(const db::EDatabaseError& error, bool& raise)>;
using BackupProgressEvent = std::function<void(const std::string& objectName, int objectNum, int objectCount, int percent)>;
using RestoreProgressEvent = std::function<void(int percent)>;
// A restore statement failed. After the handler the error goes to the ExceptionEvent given with
// it (the window shows it in the standard error box) and the restore goes on with the next
// statement.
using RestoreErrorEvent = std::function<void(const std::exception& error, const std::string& statement)>;
// Shows an error to the user (the standard error box); called on the thread that runs the restore.
using ExceptionEvent = std::function<void(const std::exception& error)>;

class DatabaseEngine {
public:
    virtual ~DatabaseEngine() = default;

    virtual void SetErrorHook(DbErrorHook hook) = 0;
    // Connects with the settings (never prompts for a login); nothing when already connected.
    virtual void Connect(const ConnectionSettings& settings) = 0;
    virtual void Disconnect() = 0;
    // A fresh engine of the same kind: not connected, without error hook (a second session beside
    // this one, for the safety copy before a restore).
    virtual std::unique_ptr<DatabaseEngine> NewSession() = 0;
    virtual void SetCurrentDatabase(const std::string& name) = 0;

    // ---- backup ----
    // The databases an all-databases backup ("-T") writes: every database whose name contains
    // "lumora_" anywhere, in the order the server lists them.
    virtual std::vector<std::string> ListBackupDatabases() = 0;
    // Writes the backup script of the current database into `out`: the database itself, routines,
    // tables with their rows, views and triggers. A stream that goes bad ends the backup with an
    // error.
    virtual void BackupToStream(std::ostream& out, const BackupProgressEvent& progress) = 0;

    // ---- restore ----
    // Fixes the character set of the restore session: utf8mb4 for client, results and connection,
    // collation utf8mb4_turkish_ci.
    virtual void PrepareRestoreSession() = 0;
    // The server's own name of the database a script names `name` (bytes), when it exists (the
    // server's rule for the case of names applies); nothing otherwise.
    virtual std::optional<std::string> ExistingDatabase(const std::string& name) = 0;
    // max_allowed_packet: this session's value (the largest statement the server takes from it) and
    // the server's global one, which sessions opened later get. Setting it needs the server's
    // right to change global settings; a refusal is raised as the server's error.
    virtual std::uint64_t SessionPacketLimit() = 0;
    virtual std::uint64_t GlobalPacketLimit() = 0;
    virtual void SetGlobalPacketLimit(std::uint64_t bytes) = 0;
    // Runs the script `script` (read from its first byte, as a file is) on the open connection
    // (dump/BaseDump.h): progress, each failing statement to `onError` and then to `showError`, and
    // the restore goes on. An error of the stream (a damaged archive entry) passes through.
    virtual void RestoreFromStream(std::istream& script, const RestoreProgressEvent& progress,
                                   const RestoreErrorEvent& onError, const ExceptionEvent& showError) = 0;
};

using EngineFactory = std::function<std::unique_ptr<DatabaseEngine>()>;

}  // namespace dorsan
