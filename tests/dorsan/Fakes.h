// Test doubles for the runs: an engine that writes small scripts and records what it was asked,
// and a view that records what the run showed.
#pragma once

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dorsan/Engine.h"
#include "dorsan/Runs.h"
#include "platform/Errors.h"

namespace dorsan::testing {

class FakeEngine : public DatabaseEngine {
public:
    struct Log {
        std::vector<ConnectionSettings> connects;
        int databaseLists = 0;  // calls of ListBackupDatabases
        std::vector<std::string> currentDatabases;
        std::vector<std::string> executed;  // operations of the restore session, in order
        std::vector<std::string> sessionBackups;  // databases backed up on a second session
        std::vector<std::string> backups;  // the database each backup was written for
        std::vector<std::string> restores;  // the scripts restored, whole
    };

    explicit FakeEngine(Log& log) : log_(log) {}

    // Error to raise at Connect (through the hook, as the connection layer does).
    std::optional<db::EDatabaseError> connectError;
    // Errors of single statements during the restore, by statement number (0-based).
    std::map<int, db::EDatabaseError> statementErrors;
    int restoreStatements = 3;
    std::vector<std::string> schemaNames;
    // Raised by BackupToStream after part of the script was written.
    std::optional<std::string> backupFailure;
    // Database errors (through the hook, as the connection layer does) when the database is made
    // the current one.
    std::map<std::string, db::EDatabaseError> databaseErrors;
    // Called during a backup, after part of the script was written.
    std::function<void(const std::string& database)> duringBackup;
    // Written after the first lines of every backup script.
    std::string scriptFill;
    // The server's databases (ExistingDatabase answers for them) and its packet limits. Setting the
    // global limit raises `globalLimitRefusal` when set; a session takes the global limit when it
    // connects.
    std::vector<std::string> databases;
    std::uint64_t globalLimit = 16 * 1024 * 1024;
    std::uint64_t sessionLimit = 16 * 1024 * 1024;
    std::optional<db::EDatabaseError> globalLimitRefusal;
    // A session limit other than the global one (the global value changed after this session began).
    std::optional<std::uint64_t> sessionLimitAtConnect;
    // Databases whose backup on a second session fails (a damaged database).
    std::map<std::string, std::string> sessionBackupFailures;

    void SetErrorHook(DbErrorHook hook) override { hook_ = std::move(hook); }

    void Connect(const ConnectionSettings& settings) override {
        log_.connects.push_back(settings);
        if (connectError) Raise(*connectError);
        database_ = settings.database;
        sessionLimit = sessionLimitAtConnect.value_or(shared_->globalLimit);
    }

    void Disconnect() override {
        log_.executed.push_back("Disconnect");
    }

    std::unique_ptr<DatabaseEngine> NewSession() override {
        auto session = std::make_unique<FakeEngine>(log_);
        session->shared_ = shared_;
        session->second_ = true;
        return session;
    }

    void PrepareRestoreSession() override { log_.executed.push_back("PrepareRestoreSession"); }

    std::optional<std::string> ExistingDatabase(const std::string& name) override {
        for (const auto& d : shared_->databases)
            if (d == name) return d;
        return std::nullopt;
    }

    std::uint64_t SessionPacketLimit() override { return sessionLimit; }
    std::uint64_t GlobalPacketLimit() override { return shared_->globalLimit; }
    void SetGlobalPacketLimit(std::uint64_t bytes) override {
        log_.executed.push_back("SetGlobalPacketLimit " + std::to_string(bytes));
        if (shared_->globalLimitRefusal) Raise(*shared_->globalLimitRefusal);
        shared_->globalLimit = bytes;
    }

    std::vector<std::string> ListBackupDatabases() override {
        ++log_.databaseLists;
        return schemaNames;
    }

    void SetCurrentDatabase(const std::string& name) override {
        log_.currentDatabases.push_back(name);
        if (auto it = databaseErrors.find(name); it != databaseErrors.end()) Raise(it->second);
        database_ = name;
    }

    void BackupToStream(std::ostream& out, const BackupProgressEvent& progress) override {
        log_.backups.push_back(database_);
        if (second_) {
            log_.sessionBackups.push_back(database_);
            auto failure = shared_->sessionBackupFailures.find(database_);
            if (failure != shared_->sessionBackupFailures.end()) throw db::EDatabaseError(1030, failure->second);
        }
        out << "-- backup of " << database_ << "\r\nCREATE TABLE t (a INT);\r\n";
        for (std::size_t at = 0; at < scriptFill.size() && out; at += 65536)
            out.write(scriptFill.data() + at, static_cast<std::streamsize>(std::min<std::size_t>(65536, scriptFill.size() - at)));
        if (duringBackup) duringBackup(database_);
        if (backupFailure) throw std::runtime_error(*backupFailure);
        // The dump writer's own check of its stream.
        if (!out) throw platform::EFileError("Cannot write to the dump stream");
        if (progress) {
            progress("`t`", 0, 1, 0);
            progress("`t`", 0, 1, 100);
        }
    }

    // A failing statement goes to `onError` and then, as the default error action does, to
    // `showError`; the restore goes on.
    void RestoreFromStream(std::istream& script, const RestoreProgressEvent& progress,
                           const RestoreErrorEvent& onError, const ExceptionEvent& showError) override {
        script.seekg(0);
        log_.restores.emplace_back(std::istreambuf_iterator<char>(script), std::istreambuf_iterator<char>());
        for (int i = 0; i < restoreStatements; ++i) {
            auto it = statementErrors.find(i);
            if (it != statementErrors.end()) {
                bool raise = true;
                if (hook_) hook_(it->second, raise);
                if (!raise) throw platform::EAbort();
                if (onError) onError(it->second, "statement " + std::to_string(i));
                if (showError) showError(it->second);
            }
            if (progress) progress((i + 1) * 100 / restoreStatements);
        }
    }

private:
    [[noreturn]] void Raise(const db::EDatabaseError& e) {
        bool raise = true;
        if (hook_) hook_(e, raise);
        if (!raise) throw platform::EAbort();
        throw e;
    }

    Log& log_;
    DbErrorHook hook_;
    std::string database_;
    FakeEngine* shared_ = this;  // the first engine: the server's state its sessions share
    bool second_ = false;
};

class RecordingView : public RunView {
public:
    bool startEnabled = true, closeEnabled = true;
    bool backupFolderReadOnly = true, restoreFileReadOnly = false;
    std::string backupFolder, backupFile, restoreFile, status;
    int progress = 0, parts = 0;
    std::vector<int> progressHistory;
    std::vector<std::string> statusHistory;
    std::vector<std::string> errors, infos, exceptions;
    std::vector<int> endCodes;
    bool busy = false;
    int closed = 0;
    int pumped = 0;

    void SetStartEnabled(bool e) override { startEnabled = e; }
    void SetCloseEnabled(bool e) override { closeEnabled = e; }
    void SetBackupFolderReadOnly(bool r) override { backupFolderReadOnly = r; }
    void SetRestoreFileReadOnly(bool r) override { restoreFileReadOnly = r; }
    std::string BackupFolder() const override { return backupFolder; }
    std::string BackupFile() const override { return backupFile; }
    void SetBackupFile(const std::string& n) override { backupFile = n; }
    std::string RestoreFile() const override { return restoreFile; }
    void SetStatus(const std::string& t) override {
        status = t;
        statusHistory.push_back(t);
    }
    void SetProgress(int p) override {
        progress = p;
        progressHistory.push_back(p);
    }
    void SetProgressParts(int n) override {
        if (n != parts) progress = 0;
        parts = n;
    }
    void ProcessMessages() override { ++pumped; }
    void SetBusyCursor(bool b) override { busy = b; }
    void ErrorMessage(const std::string& t) override { errors.push_back(t); }
    void NormalMessage(const std::string& t) override { infos.push_back(t); }
    void ShowException(const std::string& t) override { exceptions.push_back(t); }
    void EndProgram(int code) override { endCodes.push_back(code); }
    void CloseWindow() override { ++closed; }
};

}  // namespace dorsan::testing
