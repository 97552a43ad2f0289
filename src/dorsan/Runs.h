// The backup and restore runs of Dorsan, and the database error handlers, without a window.
//
// A run talks to its window only through RunView: the window enables, disables and shows; the run
// decides. Tests drive a run with a view of their own and an engine of their own.
//
//   TJobRunner runner(param, view, engine, settings, programFolder, clock);
//   runner.RunBackup();          // or RunRestore()
//   return runner.ExitCode();
#pragma once

#include <filesystem>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dorsan/Engine.h"
#include "dorsan/Naming.h"
#include "dorsan/Param.h"

namespace archive {
class ArchiveWriter;
}

namespace dorsan {

// What a run needs of the main window.
class RunView {
public:
    virtual ~RunView() = default;
    virtual void SetStartEnabled(bool enabled) = 0;          // "BAŞLAT"
    virtual void SetCloseEnabled(bool enabled) = 0;          // "KAPAT"
    virtual void SetBackupFolderReadOnly(bool readOnly) = 0; // B_Yol
    virtual void SetRestoreFileReadOnly(bool readOnly) = 0;  // R_Dosya
    virtual std::string BackupFolder() const = 0;            // text of B_Yol
    virtual std::string BackupFile() const = 0;              // text of B_Dosya
    virtual void SetBackupFile(const std::string& name) = 0; // B_Dosya, caret at the end
    virtual std::string RestoreFile() const = 0;             // text of R_Dosya
    virtual void SetStatus(const std::string& text) = 0;     // proglabel
    virtual void SetProgress(int percent) = 0;               // progBar, repainted at once
    virtual void SetProgressParts(int parts) = 0;            // progBar parts (a change resets to 0 %)
    virtual void ProcessMessages() = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    virtual void ErrorMessage(const std::string& text) = 0;  // ErrorMesaj_
    virtual void NormalMessage(const std::string& text) = 0; // NormalMesaj_
    virtual void ShowException(const std::string& text) = 0; // the application's standard error box
    // Ends the program with `exitCode` as soon as control returns to the message loop.
    virtual void EndProgram(int exitCode) = 0;
    virtual void CloseWindow() = 0;
};

enum class RunOutcome {
    NotRun,
    Completed,            // done; the window was closed
    CompletedWithErrors,  // a restore ran to its end but statements failed
    ArchiveFailed,        // a backup ran to its end but an archive (or, with "-T", a database) failed
    Stopped,              // the run ended early with a message; the window stays open
    Failed,               // an error ended the run (standard error box); the window stays open
    Terminated,           // a known database error ended the program
};

class TJobRunner {
public:
    // `settings` holds the server, port, user and the password's stored form (in `password`).
    TJobRunner(TParam& param, RunView& view, std::unique_ptr<DatabaseEngine> engine, ConnectionSettings settings,
               std::filesystem::path programFolder, std::function<Clock::time_point()> clock = Clock::now);

    void RunBackup();
    void RunRestore();

    // The connection's error event: a known code shows its message, ends the program and cancels
    // the operation silently; any other code is raised as usual.
    void MyConError(const db::EDatabaseError& error, bool& raise);
    // The dump component's statement error event (restore): the closing button and both file
    // boxes become usable again; the error then goes to the standard error box (the view's
    // ShowException) and the restore goes on.
    void SQLDump1Error(const std::exception& error, const std::string& statement);

    // Progress handlers.
    void SQLDump1BackupProgress(const std::string& objectName, int objectNum, int objectCount, int percent);
    void SQLDump1RestoreProgress(int percent);
    void Zip1Progress(const std::string& archive, int percent, int items);

    // Also end the program when an interactive run stops (nobody is there to close the window).
    void SetEndOnStop(bool on) { endOnStop_ = on; }
    // Back up each existing database a restore replaces before its first statement (on by default).
    void SetSafetyCopy(bool on) { safetyCopy_ = on; }
    // The archives the last restore made of the databases it replaced.
    const std::vector<std::string>& SafetyCopies() const { return safetyCopies_; }

    // When the window goes: deletes a loose script an interrupted backup left, the file the backup
    // group names (folder box and file box), when it is a regular file directly inside the backup
    // folder. Returns whether a file was deleted.
    bool RemoveLeftoverScript();

    RunOutcome Outcome() const { return outcome_; }
    // The program's exit code for the outcome (kExitNotRun before any run).
    int ExitCode() const;
    int StatementErrors() const { return statementErrors_; }

private:
    // A database whose backup did not give an archive: its name and the text reported for it.
    struct BackupFailure {
        std::string database;
        std::string text;
    };
    ConnectionSettings ConnectSettings(const std::string& database, bool unicode) const;
    bool ConnectOrStop(const ConnectionSettings& settings);
    void Backup();
    // Writes the archive of the current database into `folder`, named after `scriptName` (the next
    // free name, one millisecond on, when another run has it). A failure of the archive's last
    // steps (finishing, reading it back, naming it) is added to `failures`; every other failure is
    // raised.
    void BackupOne(const std::string& database, const std::string& folder, std::string scriptName,
                   std::vector<BackupFailure>& failures);
    // Dumps the current database of `engine` into `writer`'s stream; a stream that failed raises
    // the dump's error with the writer's reason on a second line.
    void DumpInto(DatabaseEngine& engine, archive::ArchiveWriter& writer);
    void Restore();
    // Restore steps (RestoreRun.cpp).
    bool StopRestore(const std::string& message);
    bool FitPacketLimit(std::uint64_t largestStatement);
    void PutPacketLimitBack() noexcept;
    void MakeSafetyCopies(const std::vector<std::string>& databases);
    std::string SafetyCopyLines() const;
    // The connection's error event while the restore's statements run; true when it was handled.
    bool RestoreConnectionError(const db::EDatabaseError& error, bool& raise);
    template <class Body>
    void Guarded(Body body);

    TParam& param_;
    RunView& view_;
    std::unique_ptr<DatabaseEngine> engine_;
    ConnectionSettings settings_;
    std::filesystem::path programFolder_;
    std::function<Clock::time_point()> clock_;
    RunOutcome outcome_ = RunOutcome::NotRun;
    bool terminated_ = false;
    bool endOnStop_ = false;
    // While an all-databases backup works through its list, a known database error shows its
    // message and ends that database only (the loop finds the message shown in knownError_).
    bool databaseErrorsEndDatabase_ = false;
    std::optional<std::string> knownError_;
    std::string lastObject_;       // the object the status line shows
    bool statusIsObject_ = false;  // the status line shows lastObject_
    int statementErrors_ = 0;
    bool safetyCopy_ = true;
    std::vector<std::string> safetyCopies_;
    bool restoring_ = false;                              // the restore's statements are being sent
    std::optional<std::uint64_t> packetLimitToRestore_;  // the server's global limit before the run raised it
};

}  // namespace dorsan
