// The dump component, dialect-free layer: options, name list, backup operations, progress event,
// and the processor that does the work of a run.
//
//   dump::TMySQLDump d;                 // MySQL layer, see MySQLDump.h
//   d.SetConnection(&connection);
//   d.BackupToFile("lumora_db.sql", "");
//
// The restore side of the component (Restore, RestoreFromStream, RestoreFromFile, CreateScript) is
// declared here and defined in DumpRestore.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "db/MySQL.h"
#include "dump/DumpNames.h"
#include "dump/DumpText.h"
#include "platform/Variant.h"
#include "script/ScriptEvents.h"

namespace dump {

// Errors of the dump component itself ("Connection is not defined", ...).
class EDumpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TBaseDump;
class TBaseDumpProcessor;

// Progress of a backup: the object worked on, its 0-based position in the list being worked
// through, the length of that list, and 0..100.
using TBackupProgressEvent =
    std::function<void(TBaseDump& Sender, const std::string& ObjectName, int ObjectNum, int ObjectCount, int Percent)>;
// Progress of a restore (0..100).
using TRestoreProgressEvent = std::function<void(TBaseDump& Sender, int Percent)>;
// A statement of a restore failed (the script runner's event, handed to the script a restore makes).
using script::TErrorAction;
using script::TExceptionHandler;
using script::TOnErrorEvent;

// Options every dialect has. Assigning copies the values.
class TBaseDumpOptions {
public:
    explicit TBaseDumpOptions(TBaseDump* owner = nullptr) : FOwner(owner) {}
    virtual ~TBaseDumpOptions() = default;
    TBaseDumpOptions(const TBaseDumpOptions&) = delete;
    TBaseDumpOptions& operator=(const TBaseDumpOptions& source) {
        Assign(source);
        return *this;
    }
    virtual void Assign(const TBaseDumpOptions& source);

    bool GenerateHeader = true;  // header comment and a comment block before every section
    bool AddDrop = true;         // drop statements before every create statement
    bool QuoteNames = false;     // quote every name, not only those that need quotes
    bool CompleteInsert = false; // INSERT statements carry a column list

protected:
    TBaseDump* FOwner;
};

// Asks its connection to tell it when the connection is destroyed (db::TConnectionObserver) and then
// clears Connection; a run after that fails with "Connection is not defined".
class TBaseDump : private db::TConnectionObserver {
public:
    TBaseDump();
    ~TBaseDump() override;
    TBaseDump(const TBaseDump&) = delete;
    TBaseDump& operator=(const TBaseDump&) = delete;

    // Copies TableNames, Connection, SQL, Debug and Options (and the MySQL layer's own settings).
    virtual void Assign(const TBaseDump& source);

    // The connection is not owned. It is cleared when the connection is destroyed; the connection
    // must not be destroyed while a run of the component uses it.
    db::TMySQLConnection* Connection() const { return FConnection; }
    void SetConnection(db::TMySQLConnection* connection);

    // The script held in memory: Backup() writes into it, Restore() runs it.
    const std::vector<std::u16string>& SQL() const { return FSQL; }
    void SetSQL(const std::vector<std::u16string>& lines);
    std::vector<std::u16string>& SQLLines() { return FSQL; }

    // Table list: set as text ("a, db.b; `c d`"), stored unquoted, read back joined with ",".
    std::string TableNames() const { return GetTableNames(); }
    void SetTableNames(std::string_view text) { SetTableNames_(text); }
    const std::vector<TDumpName>& TableNameList() const { return FTableNames; }

    bool Debug = false;  // handed to the script executor by a restore

    TBaseDumpOptions& Options() { return *FOptions; }
    const TBaseDumpOptions& Options() const { return *FOptions; }
    void SetOptions(const TBaseDumpOptions& options) { FOptions->Assign(options); }

    TBackupProgressEvent OnBackupProgress;
    TRestoreProgressEvent OnRestoreProgress;
    TOnErrorEvent OnError;
    // Where a restore statement's error goes when its action is eaException (a program shows it);
    // empty: the error is raised. Handed to the script a restore makes, like OnError.
    TExceptionHandler ExceptionHandler;
    // Connections a restore of the dump writer's own scripts may load table data on at once
    // (RestoreRouter.h); 0: one per processor core; at most kMaxRestoreJobs.
    int RestoreJobs = 0;
    // Statement text of one table's data block that one connection loads before the next part of
    // the block may go to another (tables kept in key order only; RestoreRouter.h); 0: kPartBytes.
    std::size_t RestorePartBytes = 0;

    // Backup operations. Query is a SELECT text or empty (empty: the database as selected).
    void Backup();
    void BackupToStream(std::ostream& Stream, std::string_view Query);
    void BackupToFile(const std::string& FileName, std::string_view Query);
    void BackupQuery(std::string_view Query);

    // Restore operations, defined in DumpRestore.cpp.
    //
    // RestoreFromStream runs the script a stream holds (read from its first byte, whatever its
    // position was) on the component's open connection, statement by statement, with
    // OnRestoreProgress after each statement (the share of the script read), OnError for each
    // failing statement, and the error action deciding what follows (script/BaseScript.h).
    // RestoreFromFile does the same on a file. A script of the dump writer's own format (its header
    // comment first) has the frames of its data blocks joined into fewer transactions and, with
    // RestoreJobs above 1, its data blocks loaded on further connections while the rest runs in
    // script order on the component's connection (RestoreRouter.h); every other script goes out one
    // statement per request, exactly as written. Handlers are called on the calling thread. With an
    // AfterExecute handler on the script (CreateScript), every script goes out as written.
    void Restore();
    void RestoreFromStream(std::istream& Stream);
    // The same for a stream that can only be read forward (an archive's entry while it is being
    // inflated): the script starts at the stream's current position and is read once; `Size` is its
    // length in bytes as declared, the whole against which the progress is measured.
    void RestoreFromStream(std::istream& Stream, std::int64_t Size);
    void RestoreFromFile(const std::string& FileName);
    virtual std::unique_ptr<script::TBaseScript> CreateScript();

    // The header comment of the script.
    virtual std::string GetHeaderText() = 0;

    // Calls OnBackupProgress when it is set.
    void DoBackupProgress(const std::string& name, int number, int count, int percent);

    // The target stream of the current run (set only while BackupToStream runs).
    std::ostream* TargetStream() const { return FStream; }
    TBaseDumpProcessor* Processor() const { return FProcessor.get(); }

protected:
    // The processor class runs use, and a new processor of that class.
    virtual const std::type_info& GetProcessorClass() const = 0;
    virtual std::unique_ptr<TBaseDumpProcessor> NewProcessor() = 0;
    // Attaches a processor and pushes the settings into it.
    virtual void SetProcessor(std::unique_ptr<TBaseDumpProcessor> processor);
    virtual std::string GetTableNames() const;
    virtual void SetTableNames_(std::string_view text);
    virtual std::unique_ptr<TBaseDumpOptions> CreateOptions();
    virtual void BeginConnection();
    virtual void EndConnection();

    // Creates the options object; derived constructors call it once more for their own class.
    void InitOptions() { FOptions = CreateOptions(); }
    void CheckProcessor();
    void InternalBackup(std::string_view query);

    db::TMySQLConnection* FConnection = nullptr;
    std::vector<std::u16string> FSQL;
    std::vector<TDumpName> FTableNames;
    std::unique_ptr<TBaseDumpOptions> FOptions;
    std::unique_ptr<TBaseDumpProcessor> FProcessor;
    std::ostream* FStream = nullptr;
    bool FHeld = false;

private:
    void ConnectionDestroyed(db::TMySQLConnection& connection) noexcept override;
    // RestoreFromStream; `declaredSize`: the script's length when the stream cannot be measured.
    void RunRestore(std::istream& Stream, std::optional<std::int64_t> declaredSize);
};

// Does the work of one run for its component.
class TBaseDumpProcessor {
public:
    explicit TBaseDumpProcessor(TBaseDump& owner) : FOwner(owner) {}
    virtual ~TBaseDumpProcessor();
    TBaseDumpProcessor(const TBaseDumpProcessor&) = delete;
    TBaseDumpProcessor& operator=(const TBaseDumpProcessor&) = delete;

    TBaseDump& Owner() const { return FOwner; }

    // One text line (bytes in the connection's character set or ASCII), with CR LF.
    virtual void WriteLine(std::string_view text);
    void WriteLine() { WriteLine(std::string_view()); }
    // One row line (bytes in the connection's character set), with CR LF.
    void WriteRawLine(std::string_view bytes);
    // Splits the text into lines and writes each.
    void WriteText(std::string_view text);
    void WriteFormatted(std::string_view templ, std::initializer_list<std::string_view> args) {
        WriteText(FormatTemplate(templ, args));
    }
    void WriteLines(const std::vector<std::string>& lines);
    // The header, when GenerateHeader is on.
    void WriteHeader();

    virtual void ProcessBackup(std::string_view query);
    virtual void CheckQuery(std::string_view query);
    virtual std::unique_ptr<db::TMySQLQuery> CreateQuery();
    virtual std::unique_ptr<db::TMySQLQuery> CreateDataQuery();
    // Frees the queries and anything else bound to the connection of the last run: that connection
    // is going away or is no longer the component's. The next run makes them afresh.
    virtual void DropConnection() noexcept;
    virtual void WriteStartSettings();
    virtual void WriteEndSettings();
    virtual void DumpObjects(std::string_view query) = 0;
    // True when the name needs quotes (identifier rules of the dialect).
    virtual bool NameRules(std::string_view name);
    // The naming rule, with the component's QuoteNames option, for a bare name (never one already
    // quoted: a name from the server that begins and ends with a backquote is quoted like any other).
    virtual std::string QuoteName(std::string_view name);
    // One setting by its code; a code no layer knows is a programming error.
    virtual void SetProp(int code, const platform::Variant& value);
    virtual platform::Variant GetProp(int code) const;

protected:
    TBaseDump& FOwner;
    std::unique_ptr<db::TMySQLQuery> FQuery;  // the work query
    TDumpLineWriter FWriter;
};

}  // namespace dump
