#include "dorsan/Runs.h"

#include <system_error>

#include "codec/CredentialCodec.h"
#include "dorsan/DbErrors.h"
#include "dorsan/RestoreLog.h"
#include "dorsan/Texts.h"
#include "platform/Errors.h"

namespace dorsan {

namespace fs = std::filesystem;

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

void TJobRunner::MyConError(const db::EDatabaseError& error, bool& raise) {
    const auto message = KnownDbErrorMessage(error.ErrorCode(), error.Message());
    if (!message) return;
    view_.ErrorMessage(*message);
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
        lastObject_ = objectName;
        view_.SetStatus(texts::kTablePrefix + AsciiUpper(objectName));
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
    if (terminated_) outcome_ = RunOutcome::Terminated;
    // An automatic job has nobody to close a window left open: it ends with the run's code.
    // (Interactive jobs keep the window open unless told otherwise.)
    if ((param_.Automatic() || endOnStop_) && (outcome_ == RunOutcome::Stopped || outcome_ == RunOutcome::Failed)) {
        view_.EndProgram(ExitCode());
    }
}

void TJobRunner::RunBackup() {
    Guarded([this] { Backup(); });
}

void TJobRunner::RunRestore() {
    Guarded([this] { Restore(); });
}

void TJobRunner::BackupOne(const std::string& database, const std::string& scriptPath, const std::string& archivePath,
                           std::vector<ArchiveFailure>& failures) {
    engine_->BackupToFile(scriptPath, [this](const std::string& n, int i, int c, int p) { SQLDump1BackupProgress(n, i, c, p); });
    const archive::ZipResult r =
        archive::AddFile(archivePath, scriptPath, [this](const std::string& a, int p, int n) { Zip1Progress(a, p, n); });
    std::error_code ec;
    fs::remove(scriptPath, ec);
    if (!r.ok()) failures.push_back({database, r});
}

void TJobRunner::Backup() {
    view_.SetStartEnabled(false);
    view_.SetCloseEnabled(false);
    view_.SetBackupFolderReadOnly(true);
    if (AsciiLower(param_.DbAd) == "mysql") param_.DbAd.clear();
    if (!ConnectOrStop(ConnectSettings(param_.DbAd, false))) return;

    view_.SetBusyCursor(true);
    view_.SetProgress(0);
    view_.ProcessMessages();
    statusIsObject_ = false;
    view_.SetStatus(texts::kStatusReading);

    std::vector<ArchiveFailure> failures;
    if (param_.DbParam == "-D") {
        const std::string folder = view_.BackupFolder();
        const std::string file = view_.BackupFile();
        BackupOne(param_.DbAd, JoinPath(folder, file), JoinPath(folder, ChangeExtension(file, ".zip")), failures);
    } else if (param_.DbParam == "-T") {
        const std::vector<std::string> names = engine_->QueryColumn(texts::kSchemaQuery);
        for (const std::string& name : names) {
            view_.ProcessMessages();
            engine_->SetCurrentDatabase(name);
            const std::string script = ScriptName(name, clock_());
            view_.SetBackupFile(script);
            BackupOne(name, JoinPath(param_.ydkYol, script), JoinPath(param_.ydkYol, ChangeExtension(script, ".zip")),
                      failures);
        }
    }

    if (!failures.empty()) {
        // Every archive that failed is reported (with its database when several were backed up).
        std::string text = texts::kBackupFailed;
        for (std::size_t i = 0; i < failures.size(); ++i) {
            if (i) text += "\r\n";
            text += std::to_string(failures[i].result.code) + ":" + failures[i].result.text;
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

void TJobRunner::Restore() {
    view_.SetStartEnabled(false);
    view_.SetCloseEnabled(false);
    view_.SetRestoreFileReadOnly(true);
    const std::string archive = view_.RestoreFile();
    WriteRestoreLog(programFolder_, archive, clock_());

    const fs::path folder = param_.ydkYol;
    const fs::path leftover = folder / "DB.sql";
    std::error_code ec;
    if (fs::exists(leftover, ec)) fs::remove(leftover, ec);

    if (Trim(archive).empty()) {
        view_.ErrorMessage(texts::kNoSelection);
        outcome_ = RunOutcome::Stopped;
        return;
    }
    if (archive::EntryCount(archive) == 0) {
        view_.ErrorMessage(texts::kNotZip);
        outcome_ = RunOutcome::Stopped;
        return;
    }
    const archive::ZipResult extracted =
        archive::ExtractAll(archive, folder, [this](const std::string& a, int p, int n) { Zip1Progress(a, p, n); });
    if (!extracted.ok()) {
        view_.ErrorMessage(texts::kExtractFailed);
        outcome_ = RunOutcome::Stopped;
        return;
    }

    statusIsObject_ = false;
    view_.SetStatus(texts::kStatusRestoring);
    // The system database by its real name: database names are case-sensitive on this server.
    if (!ConnectOrStop(ConnectSettings("mysql", true))) return;
    view_.SetProgressParts(0);
    for (const char* statement : texts::kRestoreSetStatements) engine_->ExecSQL(statement);

    // The entries went into the backup folder, so the script is read (and deleted) there, also for
    // an archive chosen elsewhere.
    const fs::path script = folder / ChangeExtension(FileNamePart(archive), ".sql");
    if (!fs::is_regular_file(script, ec)) {
        throw platform::EFileError("Cannot open file \"" + script.string() + "\". No such file or directory");
    }
    statementErrors_ = 0;
    engine_->RestoreFromFile(
        script, [this](int p) { SQLDump1RestoreProgress(p); },
        [this](const std::exception& e, const std::string& sql) { SQLDump1Error(e, sql); });

    if (fs::exists(leftover, ec)) fs::remove(leftover, ec);
    if (param_.Interactive()) view_.NormalMessage(param_.DbAd + texts::kRestoreDone);
    if (fs::exists(script, ec)) fs::remove(script, ec);
    outcome_ = statementErrors_ > 0 ? RunOutcome::CompletedWithErrors : RunOutcome::Completed;
    view_.CloseWindow();
}

}  // namespace dorsan
