// The restore run: every check that can be made before the first statement reaches the server is
// made first (the archive's script entry read in full with its CRC, the script split to its end
// without a client command in error, a dump of ours complete, the largest statement within the
// server's packet limit), then the databases the script replaces are backed up beside the archive
// (the safety copy), then the script runs.
#include <algorithm>
#include <cerrno>
#include <system_error>

#include "archive/EntryReader.h"
#include "archive/ArchiveWriter.h"
#include "archive/ZipFiles.h"
#include "dorsan/DbErrors.h"
#include "dorsan/RestoreLog.h"
#include "dorsan/Runs.h"
#include "dorsan/Texts.h"
#include "dump/RestoreCheck.h"
#include "platform/Errors.h"
#include "platform/ScopeGuard.h"
#include "platform/Text.h"
#include "script/Parser.h"

namespace dorsan {

namespace fs = std::filesystem;

namespace {

// The protocol's largest packet: the highest max_allowed_packet a server takes.
constexpr std::uint64_t kProtocolMaxPacket = 1024ULL * 1024ULL * 1024ULL;
// The restore session's current database: none (see RunRestore).
const std::string kNoDatabase;

// max_allowed_packet a statement of `bytes` needs: the statement and its command byte, in the
// server's steps of 1024.
std::uint64_t PacketNeeded(std::uint64_t bytes) { return (bytes + 1 + 1023) / 1024 * 1024; }

bool IsConnectionLost(int code) {
    // Server gone, connection lost during a query, and the packet too large, after which the
    // server closes the connection.
    return code == 2006 || code == 2013 || code == 1153;
}

// The server's own databases: never replaced by a backup of ours.
bool IsSystemDatabase(const std::string& name) {
    for (const char* system : {"mysql", "information_schema", "performance_schema", "sys"})
        if (platform::SameTextAscii(name, system)) return true;
    return false;
}

// The message for an archive whose script cannot be read: the texts operators know, and what
// happened on a line of its own.
std::string ArchiveMessage(const archive::ArchiveError& e) {
    using archive::ErrorKind;
    switch (e.Kind()) {
        case ErrorKind::NotZip: return texts::kNotZip;
        case ErrorKind::System:
            // No such file: as the selection of a file that is no archive.
            if (e.SystemError() == ENOENT) return std::string(texts::kNotZip) + "\r\n" + e.what();
            return std::string(texts::kExtractFailed) + "\r\n" + e.what();
        case ErrorKind::Encrypted: return std::string(texts::kExtractFailed) + "\r\n" + texts::kEntryEncrypted + e.what();
        case ErrorKind::EntryMissing: return std::string(texts::kExtractFailed) + "\r\n" + texts::kEntryMissing + e.what();
        case ErrorKind::EntryDuplicated:
            return std::string(texts::kExtractFailed) + "\r\n" + texts::kEntryDuplicated + e.what();
        case ErrorKind::TooLarge: return std::string(texts::kExtractFailed) + "\r\n" + texts::kEntryTooLarge + e.what();
        default: return std::string(texts::kExtractFailed) + "\r\n" + texts::kArchiveDamaged + e.what();
    }
}

}  // namespace

std::string TJobRunner::SafetyCopyLines() const {
    std::string text;
    for (const std::string& copy : safetyCopies_) text += std::string("\r\n") + texts::kSafetyCopyNamed + copy;
    return text;
}

bool TJobRunner::RestoreConnectionError(const db::EDatabaseError& error, bool& raise) {
    if (!restoring_) return false;
    std::string message;
    if (IsConnectionLost(error.ErrorCode())) {
        message = std::string(texts::kConnectionLost) + "\r\n" + error.Message();
    } else if (const auto known = KnownDbErrorMessage(error.ErrorCode(), error.Message())) {
        message = *known;
    } else {
        return false;
    }
    view_.ErrorMessage(message + SafetyCopyLines());
    terminated_ = true;
    view_.EndProgram(kExitDatabase);
    raise = false;
    return true;
}

bool TJobRunner::StopRestore(const std::string& message) {
    view_.ErrorMessage(message);
    outcome_ = RunOutcome::Stopped;
    return false;
}

bool TJobRunner::FitPacketLimit(std::uint64_t largest) {
    const std::uint64_t needed = PacketNeeded(largest);
    // This session's limit, and the global one that any further session of the restore gets.
    const std::uint64_t session = engine_->SessionPacketLimit();
    const std::uint64_t global = engine_->GlobalPacketLimit();
    if (session >= needed && global >= needed) return true;
    auto refuse = [&] {
        return StopRestore(texts::kPacketTooSmall + std::to_string(largest) + texts::kPacketNeeded +
                           std::to_string(needed) + texts::kPacketEnd);
    };
    if (needed > kProtocolMaxPacket) return refuse();
    if (global < needed) {
        try {
            engine_->SetGlobalPacketLimit(needed);
        } catch (const db::EDatabaseError&) {
            return refuse();  // the account may not change global settings
        }
        packetLimitToRestore_ = global;
    }
    if (session >= needed) return true;
    // A session takes the global limit when it starts: this one starts again.
    engine_->Disconnect();
    engine_->Connect(ConnectSettings(kNoDatabase, true));
    engine_->PrepareRestoreSession();
    if (engine_->SessionPacketLimit() < needed) return refuse();
    return true;
}

void TJobRunner::PutPacketLimitBack() noexcept {
    if (!packetLimitToRestore_) return;
    const std::uint64_t value = *packetLimitToRestore_;
    packetLimitToRestore_.reset();
    // On a session of its own: the restore's may be gone, and its error hook ends the program.
    try {
        std::unique_ptr<DatabaseEngine> session = engine_->NewSession();
        session->Connect(ConnectSettings("mysql", false));
        session->SetGlobalPacketLimit(value);
        session->Disconnect();
    } catch (...) {
        // The server is gone: it starts again with its configured value.
    }
}

void TJobRunner::MakeSafetyCopies(const std::vector<std::string>& databases) {
    for (const std::string& named : databases) {
        const std::optional<std::string> database = engine_->ExistingDatabase(named);
        if (!database) continue;
        if (IsSystemDatabase(*database)) continue;
        const std::string base = DatabaseFileName(*database) + texts::kSafetyCopyTag + "_" + TimeStamp(clock_());
        const fs::path copy = fs::path(param_.ydkYol) / (base + ".zip");
        try {
            std::unique_ptr<DatabaseEngine> session = engine_->NewSession();
            session->Connect(ConnectSettings(*database, false));
            // Streamed into the archive as the backup run does; a failed copy leaves nothing.
            archive::ArchiveWriter writer(copy, base + ".sql");
            DumpInto(*session, writer);
            session->Disconnect();
            writer.Commit();
            safetyCopies_.push_back(copy.string());
        } catch (const platform::EAbort&) {
            throw;
        } catch (const std::exception& e) {
            // A database the restore is to repair may not back up: the restore goes on.
            view_.ErrorMessage(texts::kSafetyCopyFailed + *database + "\r\n" + e.what());
        }
    }
}

void TJobRunner::Restore() {
    view_.SetStartEnabled(false);
    view_.SetCloseEnabled(false);
    view_.SetRestoreFileReadOnly(true);
    const std::string archivePath = view_.RestoreFile();
    WriteRestoreLog(programFolder_, archivePath, clock_());
    safetyCopies_.clear();

    const fs::path folder = param_.ydkYol;
    const fs::path leftover = folder / "DB.sql";
    std::error_code ec;
    if (fs::exists(leftover, ec)) fs::remove(leftover, ec);

    if (platform::TrimBlanks(archivePath).empty()) {
        StopRestore(texts::kNoSelection);
        return;
    }

    // Only the archive's script entry is read, straight from the archive, twice: once here, to its
    // end with its CRC, through the splitter, and once for the restore. Nothing is written to disk.
    statusIsObject_ = false;
    view_.SetStatus(texts::kStatusChecking);
    view_.SetProgressParts(0);
    dump::TScriptSurvey survey;
    try {
        archive::EntryReader script(archivePath);
        survey = dump::SurveyScript(script.Stream(), [this](int p) { SQLDump1RestoreProgress(p); },
                                    static_cast<std::int64_t>(script.DeclaredSize()));
        script.ReadToEndAndCheck();
    } catch (const archive::ArchiveError& e) {
        StopRestore(ArchiveMessage(e));
        return;
    } catch (const script::EParserError& e) {
        StopRestore(std::string(texts::kScriptUnreadable) + "\r\n" + e.what());
        return;
    }
    // A client command in error would be reported mid-way, after the script dropped what it replaces.
    if (survey.CommandErrors > 0) {
        std::string message = std::string(texts::kScriptUnreadable) + "\r\n" + texts::kScriptLine +
                              std::to_string(survey.FirstCommandErrorLine + 1) + ": " + survey.FirstCommandError;
        if (survey.CommandErrors > 1) message += std::string("\r\n") + texts::kCommandErrors + std::to_string(survey.CommandErrors);
        StopRestore(message);
        return;
    }
    // Without a USE its statements would all fail: the restore's session has no current database.
    if (survey.FirstStatementWithoutDatabaseLine >= 0) {
        StopRestore(std::string(texts::kNoDatabaseNamed) + "\r\n" + texts::kScriptLine +
                    std::to_string(survey.FirstStatementWithoutDatabaseLine + 1));
        return;
    }
    if (survey.Incomplete()) {
        StopRestore(texts::kIncompleteBackup);
        return;
    }

    view_.SetStatus(texts::kStatusRestoring);
    // Without a current database, as the server's client starts: no statement lands in the system
    // database unless the script names it (a script that works in a database before any USE was
    // refused above). Our scripts say USE before anything else.
    if (!ConnectOrStop(ConnectSettings(kNoDatabase, true))) return;
    view_.SetProgressParts(0);
    engine_->PrepareRestoreSession();

    platform::ScopeExit packetLimitBack([this] { PutPacketLimitBack(); });
    if (!FitPacketLimit(survey.LargestStatementBytes)) return;
    if (safetyCopy_) MakeSafetyCopies(survey.Databases);
    view_.SetStatus(texts::kStatusRestoring);
    view_.SetProgressParts(0);

    statementErrors_ = 0;
    restoring_ = true;
    {
        platform::ScopeExit restored([this] { restoring_ = false; });
        try {
            archive::EntryReader script(archivePath);
            engine_->RestoreFromStream(
                script.Stream(), [this](int p) { SQLDump1RestoreProgress(p); },
                [this](const std::exception& e, const std::string& sql) { SQLDump1Error(e, sql); },
                [this](const std::exception& e) { view_.ShowException(e.what()); });
        } catch (const platform::EAbort&) {
            throw;
        } catch (const std::exception& e) {
            if (safetyCopies_.empty()) throw;
            throw std::runtime_error(e.what() + SafetyCopyLines());
        }
    }

    if (fs::exists(leftover, ec)) fs::remove(leftover, ec);
    if (statementErrors_ > 0 && !safetyCopies_.empty()) {
        view_.ErrorMessage(texts::kStatementsFailed + std::to_string(statementErrors_) + SafetyCopyLines());
    }
    if (param_.Interactive()) view_.NormalMessage(param_.DbAd + texts::kRestoreDone);
    outcome_ = statementErrors_ > 0 ? RunOutcome::CompletedWithErrors : RunOutcome::Completed;
    view_.CloseWindow();
}

}  // namespace dorsan
