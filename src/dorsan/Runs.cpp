/*
 * Runs a backup or a restore and settles its exit code, telling a RunView what to show and leaving
 * the database work to a DatabaseEngine. RunBackup and RunRestore hand their body to Guarded,
 * which turns exceptions and the terminated_ flag into one RunOutcome that ExitCode later maps to
 * a number. In a backup, the engine's dump goes straight into an ArchiveWriter's stream, and the
 * archive is committed only after the dump has ended without an exception. Database errors arrive
 * through the hook set in the constructor, and shared flags decide whether such an error ends the
 * program or just one database.
 */
#include "dorsan/Runs.h"

#include <system_error>

#include "archive/ArchiveWriter.h"
#include "archive/ZipFiles.h"
#include "codec/CredentialCodec.h"
#include "dorsan/DbErrors.h"
#include "dorsan/RestoreLog.h"
#include "dorsan/Texts.h"
#include "platform/Errors.h"
#include "platform/Text.h"

namespace dorsan {

namespace fs = std::filesystem;

// The hook captures this, so the object has to stay at its address for as long as the engine may
// call it.
TJobRunner::TJobRunner(TParam& param, RunView& view, std::unique_ptr<DatabaseEngine> engine, ConnectionSettings settings,
                       fs::path programFolder, std::function<Clock::time_point()> clock)
    : param_(param),
      view_(view),
      engine_(std::move(engine)),
      settings_(std::move(settings)),
      programFolder_(std::move(programFolder)),
      clock_(std::move(clock)) {
    engine_->SetErrorHook([this](const db::EDatabaseError& e, bool& raise) { MyConError(e, raise); });
}

int TJobRunner::ExitCode() const {
    switch (outcome_) {
        case RunOutcome::NotRun: return kExitNotRun;
        case RunOutcome::Completed: return kExitOk;
        case RunOutcome::CompletedWithErrors: return kExitStatementErrors;
        case RunOutcome::Terminated: return kExitDatabase;
        case RunOutcome::ArchiveFailed:
        case RunOutcome::Stopped:
        case RunOutcome::Failed: return kExitRunFailed;
    }
    return kExitRunFailed;
}

// RestoreConnectionError is asked first and can settle the matter alone. For an unknown code raise
// is left as it came.
void TJobRunner::MyConError(const db::EDatabaseError& error, bool& raise) {
    if (RestoreConnectionError(error, raise)) return;
    const auto message = KnownDbErrorMessage(error.ErrorCode(), error.Message());
    if (!message) return;
    view_.ErrorMessage(*message);
    raise = false;
    if (databaseErrorsEndDatabase_) {
        knownError_ = *message;
        return;
    }
    // Set before EndProgram so that Guarded, when the cancelled operation unwinds to it, reports
    // Terminated rather than Stopped or Failed.
    terminated_ = true;
    view_.EndProgram(kExitDatabase);
    raise = false;
}

void TJobRunner::SQLDump1Error(const std::exception&, const std::string&) {
    ++statementErrors_;
    view_.SetCloseEnabled(true);
    view_.SetBackupFolderReadOnly(false);
    view_.SetRestoreFileReadOnly(false);
}

void TJobRunner::SQLDump1BackupProgress(const std::string& objectName, int, int, int percent) {
    view_.ProcessMessages();
    // Called after every row: the status text is made again only when the object changes.
    if (objectName != lastObject_ || !statusIsObject_) {
        // The name alone is not enough: once Zip1Progress has put an archive path in the status
        // line, the next database may begin with a table named like the last one, and only the
        // flag brings the name back.
        lastObject_ = objectName;
        view_.SetStatus(texts::kTablePrefix + platform::AsciiUpper(objectName));
        statusIsObject_ = true;
    }
    view_.SetProgress(percent);
}

void TJobRunner::SQLDump1RestoreProgress(int percent) {
    view_.ProcessMessages();
    view_.SetProgress(percent);
}

void TJobRunner::Zip1Progress(const std::string& archive, int percent, int items) {
    statusIsObject_ = false;
    view_.SetStatus(archive);
    view_.SetProgress(percent);
    view_.SetProgressParts(items);
}

ConnectionSettings TJobRunner::ConnectSettings(const std::string& database, bool unicode) const {
    ConnectionSettings s = settings_;
    s.password = codec::Decode(settings_.password);
    s.database = database;
    s.unicode = unicode;
    s.charset = "utf8mb4";
    return s;
}

// A refused connection ends in a normal return with outcome_ already Stopped, so callers must
// return at once on false.
bool TJobRunner::ConnectOrStop(const ConnectionSettings& settings) {
    try {
        engine_->Connect(settings);
        return true;
    } catch (const db::EDatabaseError& e) {
        view_.ErrorMessage(e.Message());
        outcome_ = RunOutcome::Stopped;
        return false;
    }
}

bool TJobRunner::RemoveLeftoverScript() {
    const std::string folder = view_.BackupFolder();
    const std::string name = view_.BackupFile();
    if (folder.empty() || name.empty() || param_.ydkYol.empty()) return false;
    // Keeps the path directly inside the folder: a name such as "../x.sql" is refused before it is
    // joined.
    if (name.find('/') != std::string::npos || name == "." || name == "..") return false;
    std::error_code ec;
    // Compares the directories themselves, not their spelling, so "/a/b" and "/a/./b" match; an
    // error counts as a mismatch.
    if (!fs::equivalent(fs::path(folder), fs::path(param_.ydkYol), ec) || ec) return false;
    const fs::path file = fs::path(folder) / name;
    // symlink_status does not follow links, so a symbolic link is left alone even if it points to
    // a regular file.
    return fs::is_regular_file(fs::symlink_status(file, ec)) && fs::remove(file, ec);
}

template <class Body>
void TJobRunner::Guarded(Body body) {
    outcome_ = RunOutcome::NotRun;
    terminated_ = false;
    try {
        body();
    } catch (const platform::EAbort&) {
        outcome_ = terminated_ ? RunOutcome::Terminated : RunOutcome::Stopped;
    } catch (const std::exception& e) {
        if (terminated_) {
            outcome_ = RunOutcome::Terminated;
        } else {
            view_.ShowException(e.what());
            outcome_ = RunOutcome::Failed;
        }
    }
    // Covers a body that returned normally although a known error had already asked for the
    // program's end.
    if (terminated_) outcome_ = RunOutcome::Terminated;
    // An automatic job has nobody to close a window left open: it ends with the run's code.
    // (Interactive jobs keep the window open unless told otherwise.)
    if ((param_.Automatic() || endOnStop_) && (outcome_ == RunOutcome::Stopped || outcome_ == RunOutcome::Failed)) {
        // Terminated is not among the cases because MyConError has called EndProgram itself, nor
        // is ArchiveFailed, because Backup closes the window after reporting.
        view_.EndProgram(ExitCode());
    }
}

void TJobRunner::RunBackup() {
    Guarded([this] { Backup(); });
}

void TJobRunner::RunRestore() {
    Guarded([this] { Restore(); });
}

namespace {

// An archive failure as a file error: the text, and the system's reason on a line of its own.
std::string TextWithReason(const archive::ArchiveError& e) {
    const std::string reason = e.Reason();
    return reason.empty() ? e.Text() : e.Text() + "\r\n" + reason;
}

}  // namespace

void TJobRunner::DumpInto(DatabaseEngine& engine, archive::ArchiveWriter& writer) {
    try {
        engine.BackupToStream(writer.Stream(), [this](const std::string& n, int i, int c, int p) { SQLDump1BackupProgress(n, i, c, p); });
    } catch (const platform::EFileError& e) {
        // The dump only saw its stream fail; the writer knows why.
        if (const archive::ArchiveError* failure = writer.Failure()) {
            const std::string reason = failure->Reason();
            throw platform::EFileError(std::string(e.what()) + "\r\n" + (reason.empty() ? failure->what() : reason));
        }
        throw;
    }
}

void TJobRunner::BackupOne(const std::string& database, const std::string& folder, std::string scriptName,
                           std::vector<BackupFailure>& failures) {
    // The archive's name is claimed before the dump starts; a name another run has is passed over
    // for the next millisecond's.
    std::unique_ptr<archive::ArchiveWriter> writer;
    // Attempts 0 to 999 may each move on to the next name; a name taken at attempt 1000 ends the
    // search with an error, so at most 1001 names are tried.
    for (int attempt = 0;; ++attempt) {
        try {
            writer = std::make_unique<archive::ArchiveWriter>(JoinPath(folder, ChangeExtension(scriptName, ".zip")),
                                                              FileNamePart(scriptName));
            break;
        } catch (const archive::ArchiveError& e) {
            if (e.Kind() != archive::ErrorKind::NameTaken || attempt >= 1000) throw platform::EFileError(TextWithReason(e));
            scriptName = NextScriptName(scriptName);
            // The file box has to follow the name, since RemoveLeftoverScript reads it back later.
            view_.SetBackupFile(scriptName);
        }
    }
    const std::string archivePath = writer->ArchivePath().string();
    DumpInto(*engine_, *writer);
    Zip1Progress(archivePath, 0, 1);
    try {
        // A failed commit is recorded, not raised, so the caller can go on with other databases;
        // the step to 100 % is then skipped.
        writer->Commit();
    } catch (const archive::ArchiveError& e) {
        failures.push_back({database, std::to_string(e.Code()) + ":" + TextWithReason(e)});
        return;
    }
    Zip1Progress(archivePath, 100, 1);
}

void TJobRunner::Backup() {
    view_.SetStartEnabled(false);
    view_.SetCloseEnabled(false);
    view_.SetBackupFolderReadOnly(true);
    if (platform::AsciiLower(param_.DbAd) == "mysql") param_.DbAd.clear();
    if (!ConnectOrStop(ConnectSettings(param_.DbAd, false))) return;

    view_.SetBusyCursor(true);
    view_.SetProgress(0);
    view_.ProcessMessages();
    // Makes the first progress call write a table name over the reading text, even if lastObject_
    // happens to match.
    statusIsObject_ = false;
    view_.SetStatus(texts::kStatusReading);

    std::vector<BackupFailure> failures;
    if (param_.DbParam == "-D") {
        const std::string folder = view_.BackupFolder();
        archive::RemoveAbandonedTemporaries(folder);
        BackupOne(param_.DbAd, folder, view_.BackupFile(), failures);
    } else if (param_.DbParam == "-T") {
        archive::RemoveAbandonedTemporaries(param_.ydkYol);
        const std::vector<std::string> names = engine_->ListBackupDatabases();
        // One database failing does not stop the others: its message is shown as for a single
        // database, the run goes on, and the end names every database that failed.
        for (const std::string& name : names) {
            view_.ProcessMessages();
            // While set, MyConError stores the message in knownError_ instead of ending the
            // program. The reset below keeps one database's message from being charged to the
            // next.
            databaseErrorsEndDatabase_ = true;
            knownError_.reset();
            try {
                engine_->SetCurrentDatabase(name);
                const std::string script = ScriptName(name, clock_());
                view_.SetBackupFile(script);
                BackupOne(name, param_.ydkYol, script, failures);
            } catch (const platform::EAbort&) {
                databaseErrorsEndDatabase_ = false;
                // No stored message means the abort did not come from a known database error, so
                // it ends the whole run. The flag is cleared first because the throw skips the
                // line at the loop's end.
                if (!knownError_) throw;
                failures.push_back({name, *knownError_});
            } catch (const std::exception& e) {
                view_.ShowException(e.what());
                failures.push_back({name, e.what()});
            }
            databaseErrorsEndDatabase_ = false;
        }
    }

    if (!failures.empty()) {
        // Every failure is reported (with its database when several were backed up).
        std::string text = texts::kBackupFailed;
        for (std::size_t i = 0; i < failures.size(); ++i) {
            // Breaks go between entries only: two failures under -T read "a [db1]\r\nb [db2]".
            if (i) text += "\r\n";
            text += failures[i].text;
            if (param_.DbParam == "-T") text += " [" + failures[i].database + "]";
        }
        view_.ErrorMessage(text);
        outcome_ = RunOutcome::ArchiveFailed;
    } else {
        if (param_.Interactive()) view_.NormalMessage(param_.DbAd + texts::kBackupDone);
        outcome_ = RunOutcome::Completed;
    }
    view_.SetBusyCursor(false);
    view_.CloseWindow();
}

}  // namespace dorsan
