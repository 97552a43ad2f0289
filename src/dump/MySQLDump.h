// The dump component's MySQL layer: object selection, MySQL options, and the processor that writes
// the backup script of one database (database section, routines, table structure and rows,
// triggers, events) from one consistent snapshot.
//
//   dump::TMySQLDump d;
//   d.SetConnection(&connection);          // connected or not; the run holds it
//   d.SetObjects({doDatabase, doStoredProcs, doTables, doData, doTriggers});
//   d.MySQLOptions().SetDisableKeys(true);
//   d.MySQLOptions().SetCommitBatchSize(50);
//   d.BackupToFile("lumora_db.sql", "");
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dump/BaseDump.h"
#include "dump/DumpText.h"
#include "dump/MySQLServices.h"

namespace dump {

enum TMySQLDumpObject : int {
    doDatabase = 0,
    doUsers = 1,
    doStoredProcs = 2,
    doTables = 3,
    doData = 4,
    doViews = 5,
    doTriggers = 6,
    doEvents = 7,
};

// A set of TMySQLDumpObject (bit n for member n).
class TMySQLDumpObjects {
public:
    constexpr TMySQLDumpObjects() = default;
    constexpr TMySQLDumpObjects(std::initializer_list<TMySQLDumpObject> members) {
        for (auto m : members) bits_ |= Bit(m);
    }
    static constexpr TMySQLDumpObjects FromBits(unsigned bits) {
        TMySQLDumpObjects s;
        s.bits_ = bits & 0xFF;
        return s;
    }
    constexpr bool Contains(TMySQLDumpObject m) const { return (bits_ & Bit(m)) != 0; }
    constexpr void Include(TMySQLDumpObject m) { bits_ |= Bit(m); }
    constexpr void Exclude(TMySQLDumpObject m) { bits_ &= ~Bit(m); }
    constexpr unsigned Bits() const { return bits_; }
    constexpr bool operator==(const TMySQLDumpObjects&) const = default;

private:
    static constexpr unsigned Bit(TMySQLDumpObject m) { return 1u << static_cast<unsigned>(m); }
    unsigned bits_ = 0;
};

// Names of the members as written in option lists ("doTables"); ParseDumpObjects reads a list
// separated by "," (blanks allowed) and returns false for an unknown name.
std::string_view DumpObjectName(TMySQLDumpObject member);
bool ParseDumpObjects(std::string_view text, TMySQLDumpObjects& out, std::string& unknown);

// Codes of the processor settings (SetProp/GetProp).
enum TMySQLDumpProp : int {
    dpBackupTables = 1,
    dpBackupViews,
    dpBackupData,
    dpBackupTriggers,
    dpBackupStoredProcs,
    dpAddLock,
    dpDisableKeys,
    dpHexBlob,
    dpUseExtSyntax,
    dpUseDelayedIns,
    dpCommitBatchSize,
    dpInsertType,
    dpFieldsAsString,
    dpBackupEvents,
};

class TMySQLDump;

// MySQL options. Each setter hands the new value to the component's processor at once.
class TMySQLDumpOptions : public TBaseDumpOptions {
public:
    explicit TMySQLDumpOptions(TBaseDump* owner = nullptr) : TBaseDumpOptions(owner) {}
    using TBaseDumpOptions::operator=;
    void Assign(const TBaseDumpOptions& source) override;

    bool AddLock() const { return FAddLock; }
    bool DisableKeys() const { return FDisableKeys; }
    bool HexBlob() const { return FHexBlob; }
    bool UseExtSyntax() const { return FUseExtSyntax; }
    bool UseDelayedIns() const { return FUseDelayedIns; }
    std::int32_t CommitBatchSize() const { return FCommitBatchSize; }
    TMySQLInsertType InsertType() const { return FInsertType; }
    bool FieldsAsString() const { return FFieldsAsString; }

    void SetAddLock(bool v);
    void SetDisableKeys(bool v);
    void SetHexBlob(bool v);
    void SetUseExtSyntax(bool v);
    void SetUseDelayedIns(bool v);
    void SetCommitBatchSize(std::int32_t v);
    void SetInsertType(TMySQLInsertType v);
    void SetFieldsAsString(bool v);

    // Sets an option of this class or of the base by its name ("AddLock", "CommitBatchSize",
    // "InsertType" with itInsert/itInsertIgnore/itReplaceInto ...). Booleans take True/False,
    // 1/0, on/off. Returns false with a reason for an unknown name or a bad value.
    bool SetByName(std::string_view name, std::string_view value, std::string& error);

private:
    void Push(int code, const platform::Variant& value);

    bool FAddLock = true;
    bool FDisableKeys = false;
    bool FHexBlob = false;
    bool FUseExtSyntax = true;
    bool FUseDelayedIns = false;
    std::int32_t FCommitBatchSize = 0;
    TMySQLInsertType FInsertType = itInsert;
    bool FFieldsAsString = false;
};

class TMySQLDump : public TBaseDump {
public:
    TMySQLDump();
    ~TMySQLDump() override;

    void Assign(const TBaseDump& source) override;

    TMySQLDumpObjects Objects() const { return FObjects; }
    void SetObjects(TMySQLDumpObjects objects);

    TMySQLDumpOptions& MySQLOptions() { return static_cast<TMySQLDumpOptions&>(*FOptions); }
    const TMySQLDumpOptions& MySQLOptions() const { return static_cast<const TMySQLDumpOptions&>(*FOptions); }

    std::string StoredProcNames() const { return JoinNameList(FStoredProcNames); }
    void SetStoredProcNames(std::string_view text) { FStoredProcNames = ParseNameList(text); }
    const std::vector<TDumpName>& StoredProcNameList() const { return FStoredProcNames; }
    std::string TriggerNames() const { return JoinNameList(FTriggerNames); }
    void SetTriggerNames(std::string_view text) { FTriggerNames = ParseNameList(text); }
    const std::vector<TDumpName>& TriggerNameList() const { return FTriggerNames; }

    // The dump writer's own version, written into the header.
    static constexpr std::string_view kVersion = "1.0.0";

    std::string GetHeaderText() override;

    // Hands one setting to the processor when there is one.
    void PushToProcessor(int code, const platform::Variant& value);

protected:
    const std::type_info& GetProcessorClass() const override;
    std::unique_ptr<TBaseDumpProcessor> NewProcessor() override;
    void SetProcessor(std::unique_ptr<TBaseDumpProcessor> processor) override;
    std::unique_ptr<TBaseDumpOptions> CreateOptions() override;

private:
    TMySQLDumpObjects FObjects{doTables, doData, doViews};
    std::vector<TDumpName> FStoredProcNames;
    std::vector<TDumpName> FTriggerNames;
};

// The MySQL processor with its settings; writes every section of the script.
class TCustomMySQLDumpProcessor : public TBaseDumpProcessor {
public:
    explicit TCustomMySQLDumpProcessor(TBaseDump& owner);
    ~TCustomMySQLDumpProcessor() override;

    void ProcessBackup(std::string_view query) override;
    std::unique_ptr<db::TMySQLQuery> CreateQuery() override;
    void DropConnection() noexcept override;
    void WriteStartSettings() override;
    void WriteEndSettings() override;
    void DumpObjects(std::string_view query) override;
    void SetProp(int code, const platform::Variant& value) override;
    platform::Variant GetProp(int code) const override;

    // Sections.
    void DumpDatabase();
    void DumpUsers();
    std::vector<std::string> ListAccounts();
    void DumpRoutines();
    std::vector<TRoutineEntry> ListRoutines();
    void DumpRoutine(const TRoutineEntry& routine);
    void DumpTables(std::string_view query);
    // The views of `list` at `viewIndices`, in the order to create them (each after the views it uses).
    // `broken` gets the views the server finds broken (their tables, columns or functions gone).
    std::vector<std::size_t> ViewCreationOrder(const std::vector<std::string>& list, const std::vector<std::size_t>& viewIndices,
                                               std::set<std::size_t>& broken);
    // The sequences of the current database, named as the table list names its tables.
    std::vector<std::string> SequenceNames();
    // Whether the table `name` keeps rows of its own: a MERGE table shows the rows of its member
    // tables, FEDERATED and SPIDER tables those of another server, and a BLACKHOLE table keeps none.
    // Writing such rows back would add them a second time to where they really are (or fail).
    bool HoldsOwnRows(const std::string& name);
    void DumpTable(std::string_view query, const std::string& name, int objectNum, int objectCount, bool isView);
    void DumpTriggers();
    std::vector<std::string> ListTriggers();
    void DumpTriggersFor(const std::string& name, bool isTable);
    void DumpEvents();
    std::vector<std::string> ListEvents();
    void DumpEvent(const std::string& name);
    bool IsView(const std::string& name, const std::vector<std::string>& list);

    // The character set named in the script ("" for none).
    const std::string& Charset() const { return FCharset; }

    // The create statement of a routine, trigger or event with the settings it was created under
    // (an empty setting is not written).
    struct TObjectText {
        std::string text;          // the create statement
        std::string sqlMode;
        std::string charsetClient;
        std::string collation;     // collation_connection
        std::string timeZone;      // events only
    };

    // How the stored (non-generated) columns of a table are read and written: the select list of
    // the data query and the column list of the INSERT head ("" for none). `plain` when the table
    // reads as SELECT * and needs no column list (every column visible and stored, no FLOAT, no
    // text in a character set of RawCharsets). `hex`: per selected column, its values are read as
    // raw bytes and written as hexadecimal literals.
    struct TColumnPlan {
        bool plain = true;
        std::string selectList;
        std::string insertColumns;
        std::vector<bool> hex;
    };

protected:
    TMySQLDump& Dump() const { return static_cast<TMySQLDump&>(FOwner); }
    db::TMySQLConnection& Con() const { return *FIConnection; }
    // A metadata query on the work query, read whole.
    db::TMySQLQuery& OpenMeta(const std::string& sql);
    // The comment block of a section; control characters of the name become visible escapes.
    void WriteComment(std::string_view templ, std::string_view name);
    // A server text (create statement, grant) as script lines; line breaks inside quotes stay.
    void WriteServerText(std::string_view text, bool backslashEscapes = true);
    // An object's create statement ended by the block's delimiter: after its last line, or on a line
    // of its own when the last line ends in a "-- " or "#" comment.
    void WriteTerminated(std::string_view text, bool backslashEscapes, const std::string& delimiter);
    // An object's create statement in its block. A text created under NO_BACKSLASH_ESCAPES whose
    // quoted texts hold a backslash reads differently to a reader that takes the backslash for an
    // escape (the quotes would pair up otherwise and the rest of the script shift); on MariaDB it
    // is written as EXECUTE IMMEDIATE of its bytes in hexadecimal, which every reader reads alike.
    void WriteCreate(const TObjectText& object, const std::string& delimiter);
    // Reads an object's create statement ("SHOW CREATE ..."): column numbers of the text and of each
    // setting (-1: none). Taken as the server stores it (raw bytes in the object's own character
    // set) when the script carries the server's bytes unchanged.
    TObjectText ReadObjectText(const std::string& sql, int textColumn, int modeColumn, int charsetColumn,
                               int collationColumn, int timeZoneColumn);
    // The statements that switch to an object's own settings before its create statement and back
    // after it (version-conditional comments).
    std::string ObjectSettings(const TObjectText& object);
    std::string ObjectSettingsBack(const TObjectText& object);
    // The first of the block delimiters "$$", ";;", "//", "%%%" that none of the texts holds outside
    // quotes and comments.
    static std::string ChooseDelimiter(const std::vector<const TObjectText*>& objects);
    // The column plan of a table of the current run (name as the script writes it). Its columns are
    // read while the run holds the table (after its first read), so it also checks that the table's
    // definition is still the one the snapshot began with.
    TColumnPlan PlanColumns(const std::string& name);
    // The character sets whose text does not come back unchanged through the session's results
    // character set (the server sends what it cannot map as "?"): single-byte sets some of whose
    // 256 bytes fail the trip there and back, the multi-byte sets of East Asia, and Unicode sets
    // the results set cannot hold whole. Text in them is read as raw bytes. Asked of the server
    // once per session.
    const std::set<std::string>& RawCharsets();
    // The run's session: REPEATABLE READ snapshot, time zone UTC; put back at the end. With
    // `tableRows` the definitions of the tables whose rows may be read are taken first.
    void BeginSession(bool tableRows);
    // The column definitions of every table of the databases the run reads, just before its
    // snapshot begins (TDefinitions).
    void ReadDefinitions();
    // The databases the run reads: the connection's and those the table list names.
    std::vector<std::string> RunDatabases() const;
    // Rows of engines without transactions (MyISAM, Aria, MEMORY, ...) are not in the snapshot: a
    // second session holds the run's tables of such engines under a read lock from just before the
    // snapshot to the end of the run, so that their rows are of one moment with the rest. Writers to
    // them wait meanwhile; InnoDB tables stay free. Where the lock cannot be had (no LOCK TABLES
    // right, no further session), the run reads them unlocked.
    // `runSettings`: the SET statements of the run's own session.
    void LockTablesOutsideSnapshot(const std::vector<std::string>& runSettings);
    // The session that reads the rows of the table `name` (as the script writes it).
    db::TMySQLConnection& ReadingSession(const std::string& name);
    void EndSession(bool completed) noexcept;
    bool AnyTableSection() const { return FBackupTables || FBackupData || FBackupViews; }
    // The connection's current database (read once per run).
    const std::string& CurrentDatabase() const { return FDatabase; }
    bool SchemaNamesExact();
    // The data block; `name` as the script writes it, `eventName` as progress reports it.
    void DumpTableData(std::string_view query, const std::string& name, const std::string& eventName, int objectNum,
                       int objectCount);
    void WriteTableData(std::string_view query, const std::string& name, const std::string& eventName, int objectNum,
                        int objectCount);
    void AppendRowValues(db::TMySQLQuery& data, const std::vector<std::size_t>& columns, const std::vector<bool>& hex,
                         std::string& buffer);
    void WriteRows(db::TMySQLQuery& data, const std::string& head, std::uint64_t rowCount,
                   const std::vector<std::size_t>& columns, const std::vector<bool>& hex, const std::string& name,
                   int objectNum, int objectCount);

    bool FUseUnicode = false;
    std::string FCharset;
    db::TMySQLConnection* FIConnection = nullptr;
    std::unique_ptr<db::TMySQLQuery> FQueryView;
    bool FQueryViewFetched = false;
    std::vector<std::pair<std::string, bool>> FViewStatus;  // table status: name, is a view
    std::string FTmpBuf;  // the row buffer
    bool FBackupTables = false;
    bool FBackupViews = false;
    bool FBackupData = true;
    bool FBackupTriggers = false;
    bool FBackupStoredProcs = false;
    bool FAddLock = false;
    bool FDisableKeys = false;
    bool FHexBlob = false;
    bool FUseExtSyntax = false;
    bool FUseDelayedIns = false;
    std::int32_t FCommitBatchSize = 0;
    TMySQLInsertType FInsertType = itInsert;
    bool FFieldsAsString = false;
    bool FBackupEvents = false;
    TDumpEncoding FEncoding = TDumpEncoding::deAnsi;

    std::unique_ptr<db::TMySQLQuery> FDataQuery;
    std::string FDatabase;
    std::string FQueryTable;  // the table a query backup reads
    int FExactSchemaNames = -1;  // -1 unknown, 0 compare in lower case, 1 compare exactly
    // The run's session (BeginSession/EndSession).
    bool FSessionStarted = false;
    std::vector<std::string> FSavedSettings;  // SET statements that put the session's settings back
    std::unique_ptr<db::TMySQLConnection> FLockSession;  // holds LockTablesOutsideSnapshot's lock
    // Views the server finds broken, written after the triggers and events: name, progress position, count.
    struct TBrokenView {
        std::string name;
        int position;
        int count;
    };
    std::vector<TBrokenView> FBrokenViews;
    std::set<std::pair<std::string, std::string>> FLockedTables;  // database, table: held by FLockSession
    std::string FSavedResultsCharset;  // "" when the setting was NULL
    bool FRawObjectTexts = false;      // object texts are read and written as the server's raw bytes
    // Table definitions (database and table name -> its columns as text) when the snapshot began.
    // The server itself refuses to read a table rebuilt after the snapshot (1412), but a change
    // made in place (a column added, dropped, renamed or given another default) would pair the
    // snapshot's rows with the new definition: such a table fails the run the same way.
    std::map<std::pair<std::string, std::string>, std::string> FDefinitions;
    std::optional<std::set<std::string>> FRawCharsets;  // RawCharsets, once asked
};

class TMySQLDumpProcessor : public TCustomMySQLDumpProcessor {
public:
    explicit TMySQLDumpProcessor(TBaseDump& owner) : TCustomMySQLDumpProcessor(owner) {}
    void DumpObjects(std::string_view query) override;
    TMySQLDump& Owner() const { return static_cast<TMySQLDump&>(FOwner); }
};

}  // namespace dump
