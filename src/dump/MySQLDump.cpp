#include "dump/MySQLDump.h"

#include <algorithm>
#include <ctime>

#include "dump/DumpNames.h"
#include "platform/Errors.h"
#include "platform/ScopeGuard.h"

namespace dump {

namespace {

// "'a', 'b'": the values as SQL strings, for an IN list.
std::string QuotedList(db::TMySQLConnection& con, const std::vector<std::string>& values) {
    std::string list;
    for (const std::string& v : values) list += (list.empty() ? "" : ", ") + con.QuoteString(v);
    return list;
}

// Does an ENUM or SET column type ("enum('','a''b')", as information_schema.COLUMNS writes it)
// have an empty member?
bool HasEmptyMember(std::string_view columnType) {
    const std::size_t open = columnType.find('(');
    if (open == std::string_view::npos) return false;
    for (std::size_t i = open + 1; i < columnType.size() && columnType[i] == '\'';) {
        std::size_t end = i + 1;
        // A quote inside a member is written twice.
        while (end < columnType.size() && (columnType[end] != '\'' ||
                                           (end + 1 < columnType.size() && columnType[end + 1] == '\'')))
            end += columnType[end] == '\'' ? 2 : 1;
        if (end == i + 1) return true;
        i = end + 2;  // past the closing quote and the comma
    }
    return false;
}

// Session settings a run reads under, whatever the session had (put back afterwards).
struct TRunSetting {
    const char* name;
    const char* value;
    int mariaDbSince;  // 0: every server has it; else MariaDB from this version on (100600: 10.6.0)
};
constexpr TRunSetting kRunSettings[] = {
    // Time stamps are read in UTC; the script sets the same zone before its rows.
    {"time_zone", "'+00:00'", 0},
    // The server writes create texts in the session's SQL mode: ANSI_QUOTES would quote names with
    // double quotes, NO_TABLE_OPTIONS and the like would leave parts out, and the script restores
    // in a mode of its own. The run reads everything in the default form.
    {"sql_mode", "''", 0},
    // With sql_quote_show_create off the server leaves names bare that it takes for plain words, a
    // column named 1e5 among them, which no longer reads as a name.
    {"sql_quote_show_create", "1", 0},
    // Limits a server may give every session: sql_select_limit would silently cut every table's rows
    // to its number, max_join_size would refuse a large table, and MariaDB's max_statement_time (a
    // guard against runaway queries) would stop the reading of one halfway.
    {"sql_select_limit", "18446744073709551615", 0},
    {"sql_big_selects", "1", 0},
    {"max_statement_time", "0", 100100},
    // The run's session waits, idle, while a table outside the snapshot is read on the session that
    // holds it still (LockTablesOutsideSnapshot), and that session waits while the others are read.
    {"wait_timeout", "GREATEST(@@session.wait_timeout, 28800)", 0},
    // MariaDB ends a session whose transaction stays idle longer than these; the run's snapshot is
    // one transaction, idle while the target is slow or another session reads.
    {"idle_transaction_timeout", "0", 100300},
    {"idle_readonly_transaction_timeout", "0", 100300},
    // A moment the server gives every session to read versioned tables as of would have the run
    // read those tables' rows of that moment, or none.
    {"system_versioning_asof", "DEFAULT", 100400},
    // The run's queries name utf8 collations (utf8_unicode_ci); where the server was told that utf8
    // means utf8mb4 (old_mode without UTF8_IS_UTF8MB3) they would fail against information_schema.
    {"old_mode", "CONCAT_WS(',', NULLIF(@@session.old_mode, ''), 'UTF8_IS_UTF8MB3')", 100600},
};

constexpr TMySQLDumpObject kAllObjects[] = {doDatabase, doUsers,   doStoredProcs, doTables,
                                            doData,     doViews,   doTriggers,    doEvents};
constexpr std::string_view kObjectNames[] = {"doDatabase", "doUsers",  "doStoredProcs", "doTables",
                                             "doData",     "doViews", "doTriggers",    "doEvents"};

// Length of a statement head in characters: UTF-8 sequences count once when the bytes are UTF-8.
std::size_t CharLength(std::string_view bytes, bool utf8) {
    if (!utf8) return bytes.size();
    std::size_t n = 0;
    for (char c : bytes)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// The server's code for a table whose definition changed after the snapshot began.
constexpr int kDefinitionChanged = 1412;
constexpr int kNoSuchGrant = 1141;  // SHOW GRANTS for an account that does not exist

// The columns of information_schema.COLUMNS that make up a column's definition (after its name).
constexpr std::string_view kDefinitionColumns =
    "ORDINAL_POSITION, COLUMN_TYPE, COLUMN_DEFAULT, IS_NULLABLE, COLLATION_NAME, EXTRA, GENERATION_EXPRESSION";
constexpr std::size_t kDefinitionColumnCount = 7;

// Appends the definition of the column in the query's current row: its name (column `nameColumn`)
// and the definition columns from `first` on, NULL told apart from every text.
void AppendColumnDefinition(std::string& out, const db::TMySQLQuery& q, std::size_t nameColumn, std::size_t first) {
    out += q.AsString(nameColumn);
    for (std::size_t i = first; i < first + kDefinitionColumnCount; ++i) {
        out += '\x1F';
        if (q.IsNull(i))
            out += '\x01';
        else
            out += q.AsString(i);
    }
    out += '\x1E';
}

// The run's error for a table whose definition changed meanwhile (name as the script writes it).
db::EDatabaseError DefinitionChanged(std::string_view table) {
    return db::EDatabaseError(kDefinitionChanged,
                              "Table definition has changed, please retry transaction (table " + CommentText(table) + ")");
}

bool ParseBool(std::string_view v, bool& out) {
    const std::string s = AsciiLower(v);
    if (s == "true" || s == "1" || s == "on" || s == "yes") return out = true, true;
    if (s == "false" || s == "0" || s == "off" || s == "no") return out = false, true;
    return false;
}

}  // namespace

std::string_view DumpObjectName(TMySQLDumpObject member) { return kObjectNames[static_cast<int>(member)]; }

bool ParseDumpObjects(std::string_view text, TMySQLDumpObjects& out, std::string& unknown) {
    TMySQLDumpObjects set;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != ',') continue;
        const std::string_view piece = TrimBlanks(text.substr(start, i - start));
        start = i + 1;
        if (piece.empty()) continue;
        bool found = false;
        for (auto m : kAllObjects) {
            if (SameTextAscii(piece, DumpObjectName(m))) {
                set.Include(m);
                found = true;
            }
        }
        if (!found) {
            unknown = std::string(piece);
            return false;
        }
    }
    out = set;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Options

void TMySQLDumpOptions::Assign(const TBaseDumpOptions& source) {
    TBaseDumpOptions::Assign(source);
    if (const auto* s = dynamic_cast<const TMySQLDumpOptions*>(&source); s && s != this) {
        SetAddLock(s->FAddLock);
        SetDisableKeys(s->FDisableKeys);
        SetHexBlob(s->FHexBlob);
        SetUseExtSyntax(s->FUseExtSyntax);
        SetUseDelayedIns(s->FUseDelayedIns);
        SetCommitBatchSize(s->FCommitBatchSize);
        SetInsertType(s->FInsertType);
        SetFieldsAsString(s->FFieldsAsString);
    }
}

void TMySQLDumpOptions::Push(int code, const platform::Variant& value) {
    if (auto* d = dynamic_cast<TMySQLDump*>(FOwner)) d->PushToProcessor(code, value);
}

void TMySQLDumpOptions::SetAddLock(bool v) { FAddLock = v; Push(dpAddLock, v); }
void TMySQLDumpOptions::SetDisableKeys(bool v) { FDisableKeys = v; Push(dpDisableKeys, v); }
void TMySQLDumpOptions::SetHexBlob(bool v) { FHexBlob = v; Push(dpHexBlob, v); }
void TMySQLDumpOptions::SetUseExtSyntax(bool v) { FUseExtSyntax = v; Push(dpUseExtSyntax, v); }
void TMySQLDumpOptions::SetUseDelayedIns(bool v) { FUseDelayedIns = v; Push(dpUseDelayedIns, v); }
void TMySQLDumpOptions::SetCommitBatchSize(std::int32_t v) { FCommitBatchSize = v; Push(dpCommitBatchSize, v); }
void TMySQLDumpOptions::SetInsertType(TMySQLInsertType v) { FInsertType = v; Push(dpInsertType, static_cast<int>(v)); }
void TMySQLDumpOptions::SetFieldsAsString(bool v) { FFieldsAsString = v; Push(dpFieldsAsString, v); }

bool TMySQLDumpOptions::SetByName(std::string_view name, std::string_view value, std::string& error) {
    const std::string n(name);
    if (n == "CommitBatchSize") {
        try {
            std::size_t used = 0;
            const long long v = std::stoll(std::string(value), &used);
            if (used != value.size() || v < INT32_MIN || v > INT32_MAX) throw std::out_of_range("");
            SetCommitBatchSize(static_cast<std::int32_t>(v));
            return true;
        } catch (const std::exception&) {
            error = "CommitBatchSize needs a 32-bit integer, not \"" + std::string(value) + "\"";
            return false;
        }
    }
    if (n == "InsertType") {
        static constexpr std::pair<std::string_view, TMySQLInsertType> kTypes[] = {
            {"itInsert", itInsert}, {"itInsertIgnore", itInsertIgnore}, {"itReplaceInto", itReplaceInto}};
        for (const auto& [text, type] : kTypes) {
            if (SameTextAscii(value, text)) {
                SetInsertType(type);
                return true;
            }
        }
        error = "InsertType is one of itInsert, itInsertIgnore, itReplaceInto, not \"" + std::string(value) + "\"";
        return false;
    }
    bool b = false;
    using Setter = void (*)(TMySQLDumpOptions&, bool);
    static const std::pair<std::string_view, Setter> kBools[] = {
        {"GenerateHeader", [](TMySQLDumpOptions& o, bool v) { o.GenerateHeader = v; }},
        {"AddDrop", [](TMySQLDumpOptions& o, bool v) { o.AddDrop = v; }},
        {"QuoteNames", [](TMySQLDumpOptions& o, bool v) { o.QuoteNames = v; }},
        {"CompleteInsert", [](TMySQLDumpOptions& o, bool v) { o.CompleteInsert = v; }},
        {"AddLock", [](TMySQLDumpOptions& o, bool v) { o.SetAddLock(v); }},
        {"DisableKeys", [](TMySQLDumpOptions& o, bool v) { o.SetDisableKeys(v); }},
        {"HexBlob", [](TMySQLDumpOptions& o, bool v) { o.SetHexBlob(v); }},
        {"UseExtSyntax", [](TMySQLDumpOptions& o, bool v) { o.SetUseExtSyntax(v); }},
        {"UseDelayedIns", [](TMySQLDumpOptions& o, bool v) { o.SetUseDelayedIns(v); }},
        {"FieldsAsString", [](TMySQLDumpOptions& o, bool v) { o.SetFieldsAsString(v); }},
    };
    for (const auto& [text, setter] : kBools) {
        if (text == name) {
            if (!ParseBool(value, b)) {
                error = std::string(name) + " needs True or False, not \"" + std::string(value) + "\"";
                return false;
            }
            setter(*this, b);
            return true;
        }
    }
    error = "Unknown option \"" + n + "\"";
    return false;
}

// ---------------------------------------------------------------------------------------------
// Component

TMySQLDump::TMySQLDump() { InitOptions(); }

TMySQLDump::~TMySQLDump() = default;

void TMySQLDump::Assign(const TBaseDump& source) {
    TBaseDump::Assign(source);
    if (const auto* s = dynamic_cast<const TMySQLDump*>(&source); s && s != this) {
        SetObjects(s->FObjects);
        FStoredProcNames = s->FStoredProcNames;
        FTriggerNames = s->FTriggerNames;
    }
}

void TMySQLDump::SetObjects(TMySQLDumpObjects objects) {
    FObjects = objects;
    PushToProcessor(dpBackupTables, objects.Contains(doTables));
    PushToProcessor(dpBackupViews, objects.Contains(doViews));
    PushToProcessor(dpBackupData, objects.Contains(doData));
    PushToProcessor(dpBackupTriggers, objects.Contains(doTriggers));
    PushToProcessor(dpBackupStoredProcs, objects.Contains(doStoredProcs));
    PushToProcessor(dpBackupEvents, objects.Contains(doEvents));
}

void TMySQLDump::PushToProcessor(int code, const platform::Variant& value) {
    if (FProcessor) FProcessor->SetProp(code, value);
}

const std::type_info& TMySQLDump::GetProcessorClass() const { return typeid(TMySQLDumpProcessor); }

std::unique_ptr<TBaseDumpProcessor> TMySQLDump::NewProcessor() { return std::make_unique<TMySQLDumpProcessor>(*this); }

std::unique_ptr<TBaseDumpOptions> TMySQLDump::CreateOptions() { return std::make_unique<TMySQLDumpOptions>(this); }

void TMySQLDump::SetProcessor(std::unique_ptr<TBaseDumpProcessor> processor) {
    TBaseDump::SetProcessor(std::move(processor));
    if (!FProcessor) return;
    SetObjects(FObjects);
    const TMySQLDumpOptions& o = MySQLOptions();
    PushToProcessor(dpAddLock, o.AddLock());
    PushToProcessor(dpDisableKeys, o.DisableKeys());
    PushToProcessor(dpHexBlob, o.HexBlob());
    PushToProcessor(dpUseExtSyntax, o.UseExtSyntax());
    PushToProcessor(dpUseDelayedIns, o.UseDelayedIns());
    PushToProcessor(dpCommitBatchSize, static_cast<int>(o.CommitBatchSize()));
    PushToProcessor(dpInsertType, static_cast<int>(o.InsertType()));
    PushToProcessor(dpFieldsAsString, o.FieldsAsString());
}

std::string TMySQLDump::GetHeaderText() {
    db::TMySQLConnection& con = *FConnection;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::string text;
    text += "-- Dump writer version: " + std::string(kVersion) + "\r\n";
    text += "-- MySQL server version: " + con.ServerVersionText() + "\r\n";
    text += "-- MySQL client version: " + db::TMySQLConnection::ClientVersionText() + "\r\n";
    text += "-- Script date " + ScriptDateText(local) + "\r\n";
    text += "-- " + std::string(70, '-') + " \r\n";
    text += "-- Server: " + con.HostInfo() + "\r\n";
    text += "-- Database: " + CommentText(con.CurrentDatabase()) + "\r\n";
    text += "\r\n";
    return text;
}

// ---------------------------------------------------------------------------------------------
// Processor: settings, run, start and end settings

TCustomMySQLDumpProcessor::TCustomMySQLDumpProcessor(TBaseDump& owner) : TBaseDumpProcessor(owner) {}

TCustomMySQLDumpProcessor::~TCustomMySQLDumpProcessor() = default;

void TCustomMySQLDumpProcessor::SetProp(int code, const platform::Variant& value) {
    switch (code) {
        case dpBackupTables: FBackupTables = value.AsBoolean(); break;
        case dpBackupViews: FBackupViews = value.AsBoolean(); break;
        case dpBackupData: FBackupData = value.AsBoolean(); break;
        case dpBackupTriggers: FBackupTriggers = value.AsBoolean(); break;
        case dpBackupStoredProcs: FBackupStoredProcs = value.AsBoolean(); break;
        case dpAddLock: FAddLock = value.AsBoolean(); break;
        case dpDisableKeys: FDisableKeys = value.AsBoolean(); break;
        case dpHexBlob: FHexBlob = value.AsBoolean(); break;
        case dpUseExtSyntax: FUseExtSyntax = value.AsBoolean(); break;
        case dpUseDelayedIns: FUseDelayedIns = value.AsBoolean(); break;
        case dpCommitBatchSize: FCommitBatchSize = static_cast<std::int32_t>(value.AsInteger()); break;
        case dpInsertType: FInsertType = static_cast<TMySQLInsertType>(value.AsInteger()); break;
        case dpFieldsAsString: FFieldsAsString = value.AsBoolean(); break;
        case dpBackupEvents: FBackupEvents = value.AsBoolean(); break;
        default: TBaseDumpProcessor::SetProp(code, value);
    }
}

platform::Variant TCustomMySQLDumpProcessor::GetProp(int code) const {
    switch (code) {
        case dpBackupTables: return FBackupTables;
        case dpBackupViews: return FBackupViews;
        case dpBackupData: return FBackupData;
        case dpBackupTriggers: return FBackupTriggers;
        case dpBackupStoredProcs: return FBackupStoredProcs;
        case dpAddLock: return FAddLock;
        case dpDisableKeys: return FDisableKeys;
        case dpHexBlob: return FHexBlob;
        case dpUseExtSyntax: return FUseExtSyntax;
        case dpUseDelayedIns: return FUseDelayedIns;
        case dpCommitBatchSize: return static_cast<int>(FCommitBatchSize);
        case dpInsertType: return static_cast<int>(FInsertType);
        case dpFieldsAsString: return FFieldsAsString;
        case dpBackupEvents: return FBackupEvents;
        default: return TBaseDumpProcessor::GetProp(code);
    }
}

void TCustomMySQLDumpProcessor::ProcessBackup(std::string_view query) {
    FIConnection = FOwner.Connection();
    FUseUnicode = Con().UseUnicode;
    FCharset = FUseUnicode ? std::string("utf8") : AsciiLower(Con().Charset);
    FExactSchemaNames = -1;
    FQueryViewFetched = false;
    FWriter.SetStream(FOwner.TargetStream());
    FWriter.SetLines(&FOwner.SQLLines());
    FWriter.SetUnicodeSource(FUseUnicode);
    if (FOwner.TargetStream()) {
        FEncoding = ChooseEncoding(FUseUnicode, Con().Charset);
        FWriter.SetEncoding(FEncoding);
        FWriter.WriteByteOrderMark();
    }
    // The script carries the server's bytes unchanged unless it is a UTF-8 or UTF-16 file.
    FRawObjectTexts = !FUseUnicode && !(FOwner.TargetStream() && FEncoding == TDumpEncoding::deUtf8);
    platform::ScopeExit detach([this] { FWriter.SetStream(nullptr); });
    // On failure what was written stays in the target (a flush error then is dropped); the run's
    // error is what the caller sees.
    platform::ScopeExit abandon([this] {
        EndSession(false);
        FWriter.Flush();
    });
    FDatabase = Con().CurrentDatabase();
    BeginSession(query.empty() && FBackupData);
    TBaseDumpProcessor::ProcessBackup(query);
    EndSession(true);
    FWriter.Flush();
    abandon.Dismiss();
}

void TCustomMySQLDumpProcessor::BeginSession(bool tableRows) {
    FSessionStarted = false;
    FDefinitions.clear();
    FRawCharsets.reset();
    if (Con().ServerMajor() < 5) return;
    const int mariaDb = Con().ServerVersionText().find("MariaDB") == std::string::npos
                            ? -1
                            : Con().ServerMajor() * 10000 + Con().ServerMinor() * 100 + Con().ServerRelease();
    auto has = [mariaDb](const TRunSetting& setting) { return setting.mariaDbSince == 0 || mariaDb >= setting.mariaDbSince; };
    std::string ask = "SELECT @@session.character_set_results";
    for (const TRunSetting& setting : kRunSettings)
        if (has(setting)) ask += std::string(", @@session.") + setting.name;
    std::vector<std::optional<std::string>> saved;
    {
        db::TMySQLQuery q(Con());
        q.SetSQL(ask);
        q.Open(true);
        for (std::size_t i = 0; !q.Eof() && i < q.FieldCount(); ++i)
            saved.push_back(q.IsNull(i) ? std::nullopt : std::optional<std::string>(q.AsString(i)));
    }
    FSavedResultsCharset = !saved.empty() && saved[0] ? *saved[0] : std::string();
    FSavedSettings.clear();
    std::vector<std::string> runSettings;
    std::size_t column = 1;
    for (const TRunSetting& setting : kRunSettings) {
        if (!has(setting)) continue;
        const std::optional<std::string> value = column < saved.size() ? saved[column] : std::nullopt;
        ++column;
        runSettings.push_back(std::string("SET ") + setting.name + " = " + setting.value);
        Con().ExecSQL(std::string_view(runSettings.back()));
        // A value is put back as a number when it is one, else as text (system_versioning_asof's
        // DEFAULT is a word of its own).
        if (!value) continue;
        const bool bare = *value == "DEFAULT" ||
                          (!value->empty() && value->find_first_not_of("0123456789.") == std::string::npos);
        FSavedSettings.push_back(std::string("SET ") + setting.name + " = " + (bare ? *value : Con().QuoteString(*value)));
    }
    FSessionStarted = true;
    // One consistent snapshot for the whole run, without a global read lock: rows written meanwhile
    // are not seen, and a table changed by DDL meanwhile fails its read ("Table definition has
    // changed").
    Con().ExecSQL(std::string_view("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"));
    // The definitions are taken before the snapshot: a change made between the two fails the run
    // (needlessly, but clearly), while definitions taken after it would miss a change made between
    // the snapshot and their reading.
    if (tableRows) {
        LockTablesOutsideSnapshot(runSettings);
        ReadDefinitions();
    }
    Con().ExecSQL(std::string_view("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY"));
}

std::vector<std::string> TCustomMySQLDumpProcessor::RunDatabases() const {
    std::vector<std::string> databases = {FDatabase};
    for (const TDumpName& n : FOwner.TableNameList()) {
        if (!n.database.empty() && std::find(databases.begin(), databases.end(), n.database) == databases.end())
            databases.push_back(n.database);
    }
    return databases;
}

void TCustomMySQLDumpProcessor::LockTablesOutsideSnapshot(const std::vector<std::string>& runSettings) {
    const std::vector<std::string> databases = RunDatabases();
    const std::string in = QuotedList(Con(), databases);
    // Tables whose rows live elsewhere or nowhere are read for their structure only.
    std::vector<std::pair<std::string, std::string>> tables;
    {
        db::TMySQLQuery q(Con());
        q.SetSQL("SELECT t.TABLE_SCHEMA, t.TABLE_NAME FROM information_schema.TABLES t "
                 "JOIN information_schema.ENGINES e ON e.ENGINE = t.ENGINE WHERE t.TABLE_SCHEMA IN (" + in +
                 ") AND t.TABLE_TYPE IN ('BASE TABLE', 'SYSTEM VERSIONED') AND COALESCE(e.TRANSACTIONS, '') <> 'YES' "
                 "AND UPPER(t.ENGINE) NOT IN ('MRG_MYISAM', 'FEDERATED', 'SPIDER', 'BLACKHOLE')");
        q.Open(true);
        for (; !q.Eof(); q.Next()) tables.emplace_back(q.AsString(0), q.AsString(1));
    }
    // The listing compares names without case; only the run's own tables, by their exact names.
    const std::vector<TDumpName>& listed = FOwner.TableNameList();
    std::set<std::pair<std::string, std::string>> locked;
    std::string lock;
    for (auto& [database, table] : tables) {
        if (std::find(databases.begin(), databases.end(), database) == databases.end()) continue;
        if (!listed.empty() && std::none_of(listed.begin(), listed.end(), [&](const TDumpName& n) {
                return n.object == table && (n.database.empty() ? FDatabase : n.database) == database;
            }))
            continue;
        lock += (lock.empty() ? "LOCK TABLES " : ", ") + QuoteIdentifier(database, true) + "." +
                QuoteIdentifier(table, true) + " READ";
        locked.emplace(std::move(database), std::move(table));
    }
    if (lock.empty()) return;
    // The session reads those tables under the run's settings and character sets.
    std::string charsets;
    {
        db::TMySQLQuery q(Con());
        q.SetSQL(std::string("SELECT @@session.character_set_client, @@session.collation_connection, "
                             "@@session.character_set_results"));
        q.Open(true);
        if (!q.Eof()) {
            charsets = "SET character_set_client = " + Con().QuoteString(q.AsString(0)) +
                       ", collation_connection = " + Con().QuoteString(q.AsString(1)) +
                       ", character_set_results = " + (q.IsNull(2) ? std::string("NULL") : Con().QuoteString(q.AsString(2)));
        }
    }
    try {
        auto session = Con().NewWithSameSettings();
        session->Connect();
        if (!FDatabase.empty()) session->SetCurrentDatabase(FDatabase);
        for (const std::string& set : runSettings) session->ExecSQL(std::string_view(set));
        if (!charsets.empty()) session->ExecSQL(std::string_view(charsets));
        session->ExecSQL(std::string_view(lock));
        FLockSession = std::move(session);
        FLockedTables = std::move(locked);
    } catch (const db::EDatabaseError&) {
        // The run reads them unlocked on its own session.
    }
}

db::TMySQLConnection& TCustomMySQLDumpProcessor::ReadingSession(const std::string& name) {
    if (!FLockSession) return Con();
    const TDumpName parts = SplitName(name);
    return FLockedTables.count({parts.database.empty() ? FDatabase : parts.database, parts.object}) ? *FLockSession
                                                                                                      : Con();
}

void TCustomMySQLDumpProcessor::ReadDefinitions() {
    const std::vector<std::string> databases = RunDatabases();
    const std::string in = QuotedList(Con(), databases);
    db::TMySQLQuery q(Con());
    q.SetSQL("SELECT TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, " + std::string(kDefinitionColumns) +
             " FROM information_schema.COLUMNS WHERE TABLE_SCHEMA IN (" + in +
             ") ORDER BY TABLE_SCHEMA, TABLE_NAME, ORDINAL_POSITION");
    q.Open(true);
    for (; !q.Eof(); q.Next()) {
        // The listing compares names without case; the map keeps them exactly.
        std::string database = q.AsString(0);
        if (std::find(databases.begin(), databases.end(), database) == databases.end()) continue;
        AppendColumnDefinition(FDefinitions[{std::move(database), q.AsString(1)}], q, 2, 3);
    }
}

void TCustomMySQLDumpProcessor::EndSession(bool completed) noexcept {
    if (!FSessionStarted) return;
    FSessionStarted = false;
    // After an error the connection may be gone or busy (the transaction then ends with it); the
    // caller has its error already, so the connection's error event is not raised again.
    db::TConnectionErrorEvent onError = std::move(Con().OnError);
    Con().OnError = nullptr;
    auto run = [this](const std::string& sql) {
        try {
            Con().ExecSQL(std::string_view(sql));
            return true;
        } catch (...) {
            return false;
        }
    };
    if (FDataQuery) FDataQuery->Close();
    if (FQuery) FQuery->Close();
    if (run(completed ? "COMMIT" : "ROLLBACK")) {
        for (const std::string& set : FSavedSettings) run(set);
    }
    // Ending the second session releases its lock.
    FLockSession.reset();
    FLockedTables.clear();
    Con().OnError = std::move(onError);
}

std::unique_ptr<db::TMySQLQuery> TCustomMySQLDumpProcessor::CreateQuery() {
    return std::make_unique<db::TMySQLQuery>(Con());
}

void TCustomMySQLDumpProcessor::DropConnection() noexcept {
    FLockSession.reset();
    FLockedTables.clear();
    FQueryView.reset();
    FDataQuery.reset();
    FQueryViewFetched = false;
    FViewStatus.clear();
    FIConnection = nullptr;
    TBaseDumpProcessor::DropConnection();
}

void TCustomMySQLDumpProcessor::WriteStartSettings() {
    if (!FCharset.empty()) {
        WriteLine("/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;");
        WriteLine("/*!40101 SET @OLD_CHARACTER_SET_RESULTS=@@CHARACTER_SET_RESULTS */;");
        WriteLine("/*!40101 SET @OLD_COLLATION_CONNECTION=@@COLLATION_CONNECTION */;");
        WriteLine("/*!40101 SET NAMES " + FCharset + " */;");
    }
    if (AnyTableSection()) {
        WriteLine("/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */;");
        WriteLine("/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;");
        // Rows go back as they were:
        // - a date the server was allowed to store ("2026-02-30" under ALLOW_INVALID_DATES) would
        //   otherwise become 0000-00-00, with no more than a warning;
        // - a row that a CHECK constraint refuses can be in a table (written while the checks were
        //   off, or before the constraint was enforced), like one a foreign key would refuse, and
        //   it would take the other rows of its statement with it (MariaDB only: MySQL reads /*M!
        //   as a comment);
        // - a table InnoDB took in its lenient mode (options it ignores, such as KEY_BLOCK_SIZE
        //   without compression, or a row size over its limit) is refused by its strict mode, the
        //   server's default, and would be lost with its rows;
        // - the create texts are read as the server wrote them: without explicit defaults for
        //   TIMESTAMP a `ts timestamp NOT NULL` column would become one set on every update
        //   (written for MariaDB 10.11 and later: an older server may not let a session choose, and
        //   MySQL reads /*M! as a comment).
        WriteLine("/*!50002 SET SQL_MODE='NO_AUTO_VALUE_ON_ZERO,ALLOW_INVALID_DATES' */;");
        WriteLine("/*M!100201 SET @OLD_CHECK_CONSTRAINT_CHECKS=@@CHECK_CONSTRAINT_CHECKS, CHECK_CONSTRAINT_CHECKS=0 */;");
        WriteLine("/*!50500 SET @OLD_INNODB_STRICT_MODE=@@INNODB_STRICT_MODE, INNODB_STRICT_MODE=0 */;");
        WriteLine("/*M!101100 SET @OLD_EXPLICIT_DEFAULTS_FOR_TIMESTAMP=@@EXPLICIT_DEFAULTS_FOR_TIMESTAMP, "
                  "EXPLICIT_DEFAULTS_FOR_TIMESTAMP=1 */;");
        // Time stamps are written in UTC.
        WriteLine("/*!40103 SET @OLD_TIME_ZONE=@@TIME_ZONE, TIME_ZONE='+00:00' */;");
    }
}

void TCustomMySQLDumpProcessor::WriteEndSettings() {
    if (AnyTableSection()) {
        WriteLine("/*M!100201 SET CHECK_CONSTRAINT_CHECKS=@OLD_CHECK_CONSTRAINT_CHECKS */;");
        WriteLine("/*!50500 SET INNODB_STRICT_MODE=@OLD_INNODB_STRICT_MODE */;");
        WriteLine("/*M!101100 SET EXPLICIT_DEFAULTS_FOR_TIMESTAMP=@OLD_EXPLICIT_DEFAULTS_FOR_TIMESTAMP */;");
        WriteLine("/*!40014 SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS */;");
        WriteLine("/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;");
        WriteLine("/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */;");
    }
    if (!FCharset.empty()) {
        WriteLine("/*!40101 SET CHARACTER_SET_CLIENT=@OLD_CHARACTER_SET_CLIENT */;");
        WriteLine("/*!40101 SET CHARACTER_SET_RESULTS=@OLD_CHARACTER_SET_RESULTS */;");
        WriteLine("/*!40101 SET COLLATION_CONNECTION=@OLD_COLLATION_CONNECTION */;");
    }
}

void TMySQLDumpProcessor::DumpObjects(std::string_view query) {
    if (!FQuery)
        FQuery = CreateQuery();
    else
        FQuery->SetConnection(Con());
    platform::ScopeExit close([this] { FQuery->Close(); });
    if (Owner().Objects().Contains(doDatabase)) DumpDatabase();
    if (Owner().Objects().Contains(doUsers)) DumpUsers();
    TCustomMySQLDumpProcessor::DumpObjects(query);
}

void TCustomMySQLDumpProcessor::DumpObjects(std::string_view query) {
    if (!FIConnection) throw platform::EAssertionFailed("The run has no connection");
    if (!FQuery) FQuery = CreateQuery();
    if (FBackupStoredProcs) DumpRoutines();
    FBrokenViews.clear();
    if (AnyTableSection()) DumpTables(query);
    if (FBackupTriggers) DumpTriggers();
    if (FBackupEvents) DumpEvents();
    // A view whose tables are gone fails its CREATE on restore, and a restore may stop there: it
    // comes after everything else, so that everything else is restored first.
    for (const TBrokenView& v : FBrokenViews) {
        FOwner.DoBackupProgress(v.name, v.position, v.count, 0);
        DumpTable(std::string_view(), v.name, v.position, v.count, true);
    }
    FBrokenViews.clear();
}

db::TMySQLQuery& TCustomMySQLDumpProcessor::OpenMeta(const std::string& sql) {
    FQuery->Close();
    FQuery->SetSQL(sql);
    FQuery->Open(true);
    return *FQuery;
}

void TCustomMySQLDumpProcessor::WriteComment(std::string_view templ, std::string_view name) {
    if (FOwner.Options().GenerateHeader) WriteFormatted(templ, {CommentText(name)});
}

void TCustomMySQLDumpProcessor::WriteServerText(std::string_view text, bool backslashEscapes) {
    for (std::string_view line : SplitSqlLines(text, backslashEscapes).lines) WriteLine(line);
}

void TCustomMySQLDumpProcessor::WriteTerminated(std::string_view text, bool backslashEscapes,
                                                const std::string& delimiter) {
    const TSqlLines split = SplitSqlLines(text, backslashEscapes);
    if (split.lines.empty()) {
        WriteLine(" " + delimiter);
        return;
    }
    for (std::size_t i = 0; i + 1 < split.lines.size(); ++i) WriteLine(split.lines[i]);
    if (split.endsInLineComment) {
        WriteLine(split.lines.back());
        WriteLine(delimiter);
    } else {
        WriteLine(std::string(split.lines.back()) + " " + delimiter);
    }
}

void TCustomMySQLDumpProcessor::WriteCreate(const TObjectText& object, const std::string& delimiter) {
    const bool backslashEscapes = !SqlModeHas(object.sqlMode, "NO_BACKSLASH_ESCAPES");
    bool backslashInQuotes = false;
    if (!backslashEscapes) {
        ScanSql(object.text, false, [&](std::size_t i, TSqlPlace place) {
            backslashInQuotes = backslashInQuotes || (place == TSqlPlace::spQuoted && object.text[i] == '\\');
        });
    }
    if (!backslashInQuotes || Con().ServerVersionText().find("MariaDB") == std::string::npos) {
        WriteTerminated(object.text, backslashEscapes, delimiter);
        return;
    }
    const std::string& charset = object.charsetClient.empty() ? FCharset : object.charsetClient;
    std::string statement = "EXECUTE IMMEDIATE ";
    if (!charset.empty()) statement += "CONVERT(";
    AppendHex(statement, object.text);
    if (!charset.empty()) statement += " USING " + charset + ")";
    WriteLine(statement + " " + delimiter);
}

TCustomMySQLDumpProcessor::TObjectText TCustomMySQLDumpProcessor::ReadObjectText(const std::string& sql, int textColumn,
                                                                                 int modeColumn, int charsetColumn,
                                                                                 int collationColumn,
                                                                                 int timeZoneColumn) {
    TObjectText object;
    const bool raw = FRawObjectTexts && FSessionStarted;
    const std::string resultsBack = FSavedResultsCharset.empty()
                                        ? std::string("SET character_set_results = NULL")
                                        : "SET character_set_results = " + Con().QuoteString(FSavedResultsCharset);
    if (raw) Con().ExecSQL(std::string_view("SET character_set_results = binary"));
    {
        // The results' character set goes back before the text is returned (after a good read,
        // an error doing so is the caller's).
        platform::ScopeExit putBack([&] {
            if (raw) Con().ExecSQL(std::string_view(resultsBack));
        });
        db::TMySQLQuery& q = OpenMeta(sql);
        if (!q.Eof()) {
            auto column = [&q](int i) {
                return i >= 0 && static_cast<std::size_t>(i) < q.FieldCount() ? q.AsString(static_cast<std::size_t>(i))
                                                                                : std::string();
            };
            object.text = column(textColumn);
            // A routine is listed to an account that may run it, but its text only shows to its
            // definer and to accounts that may read mysql.proc: the script would drop it and never
            // create it again.
            if (textColumn >= 0 && static_cast<std::size_t>(textColumn) < q.FieldCount() &&
                q.IsNull(static_cast<std::size_t>(textColumn)))
                throw EDumpError(sql + " gave no definition: the account may not read it");
            object.sqlMode = column(modeColumn);
            // Without the raw bytes the text is in the script's character set and is read under it.
            if (raw) object.charsetClient = column(charsetColumn);
            object.collation = column(collationColumn);
            object.timeZone = column(timeZoneColumn);
        }
        q.Close();
    }
    return object;
}

std::string TCustomMySQLDumpProcessor::ObjectSettings(const TObjectText& object) {
    std::string set = "SET @OLD_OBJECT_SQL_MODE=@@SQL_MODE, SQL_MODE=" + Con().QuoteString(object.sqlMode);
    if (!object.charsetClient.empty())
        set += ", @OLD_OBJECT_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT, CHARACTER_SET_CLIENT=" +
               Con().QuoteString(object.charsetClient);
    if (!object.collation.empty())
        set += ", @OLD_OBJECT_COLLATION_CONNECTION=@@COLLATION_CONNECTION, COLLATION_CONNECTION=" +
               Con().QuoteString(object.collation);
    if (!object.timeZone.empty())
        set += ", @OLD_OBJECT_TIME_ZONE=@@TIME_ZONE, TIME_ZONE=" + Con().QuoteString(object.timeZone);
    return VersionComment("50003", set);
}

std::string TCustomMySQLDumpProcessor::ObjectSettingsBack(const TObjectText& object) {
    std::string set = "SET SQL_MODE=@OLD_OBJECT_SQL_MODE";
    if (!object.charsetClient.empty()) set += ", CHARACTER_SET_CLIENT=@OLD_OBJECT_CHARACTER_SET_CLIENT";
    if (!object.collation.empty()) set += ", COLLATION_CONNECTION=@OLD_OBJECT_COLLATION_CONNECTION";
    if (!object.timeZone.empty()) set += ", TIME_ZONE=@OLD_OBJECT_TIME_ZONE";
    return VersionComment("50003", set);
}

std::string TCustomMySQLDumpProcessor::ChooseDelimiter(const std::vector<const TObjectText*>& objects) {
    for (const char* delimiter : {"$$", ";;", "//", "%%%"}) {
        bool fits = true;
        for (const TObjectText* o : objects) {
            if (OccursInCode(o->text, delimiter, !SqlModeHas(o->sqlMode, "NO_BACKSLASH_ESCAPES"))) {
                fits = false;
                break;
            }
        }
        if (fits) return delimiter;
    }
    throw EDumpError("No statement delimiter fits the create statements of the block");
}

bool TCustomMySQLDumpProcessor::SchemaNamesExact() {
    if (FExactSchemaNames < 0) FExactSchemaNames = TMySQLMetaService::SchemaNamesExact(*FQuery) ? 1 : 0;
    return FExactSchemaNames == 1;
}

// ---------------------------------------------------------------------------------------------
// Database and user sections

void TCustomMySQLDumpProcessor::DumpDatabase() {
    const std::string n = QuoteName(FDatabase);
    // The database's own character set, collation and comment, as the server has them.
    std::string options;
    if (Con().ServerMajor() >= 5 && !FDatabase.empty()) {
        db::TMySQLQuery& q = OpenMeta("SELECT * FROM information_schema.SCHEMATA WHERE " +
                                      TMySQLMetaService::SchemaCondition(Con(), "SCHEMA_NAME", FDatabase,
                                                                         SchemaNamesExact()));
        if (!q.Eof()) {
            auto column = [&q](std::string_view name) {
                const int i = q.FieldIndex(name);
                return i < 0 || q.IsNull(static_cast<std::size_t>(i)) ? std::string() : q.AsString(static_cast<std::size_t>(i));
            };
            const std::string charset = column("DEFAULT_CHARACTER_SET_NAME");
            const std::string collation = column("DEFAULT_COLLATION_NAME");
            const std::string comment = column("SCHEMA_COMMENT");
            if (!charset.empty()) {
                std::string clause = "DEFAULT CHARACTER SET " + charset;
                if (!collation.empty()) clause += " COLLATE " + collation;
                options += " " + VersionComment("40100", clause);
            }
            if (!comment.empty()) options += " COMMENT " + Con().QuoteString(comment);
        }
        q.Close();
    }
    WriteComment("-- \r\n-- Database %s structure\r\n-- \r\n\r\n", n);
    if (FOwner.Options().AddDrop) {
        WriteLine("USE mysql;");
        WriteLine("DROP DATABASE IF EXISTS " + n + ";");
    }
    WriteLine("CREATE DATABASE " + n + options + ";");
    WriteLine("USE " + n + ";");
    WriteLine();
}

std::vector<std::string> TCustomMySQLDumpProcessor::ListAccounts() {
    // Names from the server are always quoted afresh (one that looks quoted is a name like any other).
    auto quote = [](const std::string& v) { return BackquoteName(v); };
    std::vector<std::string> accounts;
    db::TMySQLQuery& q = OpenMeta("SELECT * FROM mysql.user");
    const int user = q.FieldIndex("User");
    const int host = q.FieldIndex("Host");
    const int role = q.FieldIndex("is_role");  // MariaDB's roles have no host: SHOW GRANTS names them alone
    if (user < 0 || host < 0) throw platform::EAssertionFailed("mysql.user without User and Host columns");
    for (; !q.Eof(); q.Next()) {
        std::string account = quote(q.AsString(static_cast<std::size_t>(user)));
        if (role < 0 || q.AsString(static_cast<std::size_t>(role)) != "Y")
            account += "@" + quote(q.AsString(static_cast<std::size_t>(host)));
        accounts.push_back(std::move(account));
    }
    q.Close();
    return accounts;
}

void TCustomMySQLDumpProcessor::DumpUsers() {
    WriteComment("-- \r\n-- User permissions\r\n-- \r\n\r\n", "");
    for (const std::string& account : ListAccounts()) {
        try {
            db::TMySQLQuery& q = OpenMeta("SHOW GRANTS FOR " + account);
            for (; !q.Eof(); q.Next()) WriteServerText(q.AsString(0) + ";");
            q.Close();
        } catch (const db::EDatabaseError& e) {
            // An account dropped since the listing has no grants left to keep.
            if (e.ErrorCode() != kNoSuchGrant) throw;
        }
    }
    WriteLine();
}

// ---------------------------------------------------------------------------------------------
// Routines

std::vector<TRoutineEntry> TCustomMySQLDumpProcessor::ListRoutines() {
    std::vector<TRoutineEntry> list;
    TMySQLMetaService::GetStoredProcNames(Con(), *FQuery, list, FDatabase);
    return list;
}

void TCustomMySQLDumpProcessor::DumpRoutines() {
    // Each entry: the name as the script writes it (quoted, possibly qualified), the bare name the
    // type query compares, and the type when the listing gave it.
    std::vector<TRoutineEntry> list;
    std::vector<std::string> bareNames;
    const auto& given = Dump().StoredProcNameList();
    if (!given.empty()) {
        for (const TDumpName& n : given) {
            list.push_back({NormalizeName(n, FOwner.Options().QuoteNames), std::string()});
            bareNames.push_back(n.object);
        }
    } else {
        for (TRoutineEntry& r : ListRoutines()) {
            bareNames.push_back(r.name);
            list.push_back({QuoteName(r.name), r.type});
        }
    }
    const int count = static_cast<int>(list.size());
    for (int i = 0; i < count; ++i) {
        FOwner.DoBackupProgress(list[i].name, i, count, 0);
        std::vector<std::string> types;
        if (!list[i].type.empty()) {
            types.push_back(list[i].type);
        } else {
            // A name given by the caller: every routine of that name (a procedure and a function
            // may share it).
            const std::string sql =
                "SELECT ROUTINE_TYPE FROM information_schema.routines WHERE (" +
                TMySQLMetaService::SchemaCondition(Con(), "routine_schema", FDatabase, SchemaNamesExact()) +
                ") AND (routine_name = " + Con().QuoteString(bareNames[i]) + ") ORDER BY ROUTINE_TYPE";
            db::TMySQLQuery& q = OpenMeta(sql);
            for (; !q.Eof(); q.Next()) types.push_back(q.AsString(0));
            q.Close();
            if (types.empty()) types.emplace_back();
        }
        for (std::size_t k = 0; k < types.size(); ++k) {
            if (k > 0) WriteLine();
            DumpRoutine({list[i].name, types[k]});
        }
        WriteLine();
    }
}

void TCustomMySQLDumpProcessor::DumpRoutine(const TRoutineEntry& routine) {
    // The name is already as the script writes it.
    const std::string& n = routine.name;
    const std::string& t = routine.type;
    WriteComment("-- \r\n-- StoredProc %s\r\n-- \r\n\r\n", n);
    // SHOW CREATE PROCEDURE|FUNCTION: name, sql_mode, create statement, character_set_client,
    // collation_connection, database collation.
    const TObjectText object = ReadObjectText("SHOW CREATE " + t + " " + n, 2, 1, 3, 4, -1);
    const std::string d = ChooseDelimiter({&object});
    WriteLine("DELIMITER " + d);
    // Packages exist only under the ORACLE SQL mode, where their DROP is understood: they are
    // dropped after the object's own mode is set. Other routines are dropped first.
    const bool dropUnderOwnMode = t == "PACKAGE" || t == "PACKAGE BODY";
    const std::string drop = "DROP " + t + " IF EXISTS " + n + " " + d;
    if (FOwner.Options().AddDrop && !dropUnderOwnMode) WriteLine(drop);
    WriteLine(ObjectSettings(object) + " " + d);
    if (FOwner.Options().AddDrop && dropUnderOwnMode) WriteLine(drop);
    WriteCreate(object, d);
    WriteLine(ObjectSettingsBack(object) + " " + d);
    WriteLine("DELIMITER ;");
    WriteLine();
}

// ---------------------------------------------------------------------------------------------
// Tables and views

bool TCustomMySQLDumpProcessor::IsView(const std::string& name, const std::vector<std::string>& list) {
    if (Con().ServerMajor() <= 4 || name.empty()) return false;
    const TDumpName parts = SplitName(name);
    if (!FQueryViewFetched) {
        const std::string& database = parts.database.empty() ? FDatabase : parts.database;
        std::string sql = "SHOW TABLE STATUS FROM " + QuoteName(database);
        if (!FOwner.TableNameList().empty() && !list.empty()) {
            sql += "\rWHERE NAME IN (";
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (i > 0) sql += ',';
                sql += Con().QuoteString(SplitName(list[i]).object);
            }
            sql += ")";
        }
        FQueryView->Close();
        FQueryView->SetSQL(sql);
        FQueryView->Open(true);
        FQueryViewFetched = true;
        FViewStatus.clear();
        const int nameCol = FQueryView->FieldIndex("Name");
        const int engineCol = FQueryView->FieldIndex("Engine");
        for (; !FQueryView->Eof(); FQueryView->Next()) {
            const bool view = engineCol < 0 || FQueryView->AsString(static_cast<std::size_t>(engineCol)).empty();
            FViewStatus.emplace_back(FQueryView->AsString(static_cast<std::size_t>(nameCol < 0 ? 0 : nameCol)), view);
        }
    }
    // The entry of exactly this name first: a case-sensitive server may hold both t and T.
    for (const auto& [tableName, view] : FViewStatus)
        if (tableName == parts.object) return view;
    for (const auto& [tableName, view] : FViewStatus)
        if (SameTextAscii(tableName, parts.object)) return view;
    return false;
}

void TCustomMySQLDumpProcessor::DumpTables(std::string_view query) {
    if (!FQueryView)
        FQueryView = std::make_unique<db::TMySQLQuery>(Con());
    else
        FQueryView->SetConnection(Con());
    if (!FDataQuery)
        FDataQuery = CreateDataQuery();
    else
        FDataQuery->SetConnection(Con());
    FQueryViewFetched = false;
    FQueryTable.clear();
    FTmpBuf.reserve(8193);
    platform::ScopeExit finish([this] {
        FQueryView->Close();
        FDataQuery->Close();
        FQuery->Close();
        FViewStatus.clear();
        std::string().swap(FTmpBuf);
    });
    if (!query.empty()) {
        // The query's rows and metadata are read once, here; the data block uses them.
        FDataQuery->Close();
        FDataQuery->SetSQL(std::string(query));
        FDataQuery->Open(true);
        std::string name;
        bool view = false;
        for (std::size_t i = 0; i < FDataQuery->FieldCount(); ++i) {
            if (!FDataQuery->Field(i).orgTable.empty()) {
                FQueryTable = FDataQuery->Field(i).orgTable;
                name = QuoteName(FQueryTable);
                break;
            }
        }
        if (!name.empty()) view = IsView(name, {name});
        DumpTable(query, name, 0, 1, view);
        return;
    }
    std::vector<std::string> list;
    if (!FOwner.TableNameList().empty()) {
        for (const TDumpName& n : FOwner.TableNameList()) list.push_back(NormalizeName(n, FOwner.Options().QuoteNames));
    } else if (Con().ServerMajor() >= 5) {
        db::TMySQLQuery& q = OpenMeta(
            "SELECT cast('' as char(1)) TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE FROM "
            "information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() ORDER BY TABLE_SCHEMA, TABLE_NAME "
            "COLLATE utf8_unicode_ci ");
        for (; !q.Eof(); q.Next()) list.push_back(QuoteName(q.AsString(2)));
        q.Close();
    } else {
        db::TMySQLQuery& q = OpenMeta("SHOW TABLES");
        for (; !q.Eof(); q.Next()) list.push_back(QuoteName(q.AsString(0)));
        q.Close();
    }
    std::vector<bool> views(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) views[i] = IsView(list[i], list);
    const std::vector<std::string> sequences = SequenceNames();
    const int count = static_cast<int>(list.size());
    for (int pass = 0; pass < 2; ++pass) {
        const bool viewPass = pass == 1;
        if (viewPass ? !FBackupViews : !(FBackupTables || FBackupData)) continue;
        std::vector<std::size_t> positions;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (views[i] == viewPass) positions.push_back(i);
        // A view that selects from another view is created after it, whatever their names. The
        // sequences come before the other tables: a table whose default takes NEXTVAL of one can
        // only be created once it exists.
        std::set<std::size_t> broken;
        std::vector<std::size_t> order = viewPass ? ViewCreationOrder(list, positions, broken) : positions;
        if (!broken.empty()) {
            // Broken views wait for the end of the script (DumpObjects), in their order of creation,
            // and take the last positions.
            std::vector<std::size_t> kept;
            for (const std::size_t i : order)
                if (!broken.count(i)) kept.push_back(i);
            std::size_t at = kept.size();
            for (const std::size_t i : order)
                if (broken.count(i)) FBrokenViews.push_back({list[i], static_cast<int>(positions[at++]), count});
            order = std::move(kept);
        }
        if (!viewPass)
            std::stable_partition(order.begin(), order.end(), [&](std::size_t i) {
                return std::find(sequences.begin(), sequences.end(), list[i]) != sequences.end();
            });
        for (std::size_t k = 0; k < order.size(); ++k) {
            // Progress keeps counting up: the k-th object written takes the k-th position.
            const int at = static_cast<int>(positions[k]);
            FOwner.DoBackupProgress(list[order[k]], at, count, 0);
            DumpTable(std::string_view(), list[order[k]], at, count, viewPass);
        }
    }
}

std::vector<std::string> TCustomMySQLDumpProcessor::SequenceNames() {
    std::vector<std::string> names;
    // Servers without sequences have no such table type.
    if (Con().ServerMajor() < 10) return names;
    db::TMySQLQuery& q = OpenMeta("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
                                  "AND TABLE_TYPE = 'SEQUENCE'");
    for (; !q.Eof(); q.Next()) names.push_back(QuoteName(q.AsString(0)));
    q.Close();
    return names;
}

std::vector<std::size_t> TCustomMySQLDumpProcessor::ViewCreationOrder(const std::vector<std::string>& list,
                                                                      const std::vector<std::size_t>& viewIndices,
                                                                      std::set<std::size_t>& broken) {
    std::vector<std::string> names, texts;
    for (const std::size_t i : viewIndices) {
        const std::string& name = list[i];
        const std::size_t dot = FindNameSeparator(name);
        names.push_back(UnquoteName(dot == std::string::npos ? std::string_view(name) : std::string_view(name).substr(dot + 1)));
        db::TMySQLQuery& q = OpenMeta("SHOW CREATE TABLE " + name);
        texts.push_back(q.Eof() ? std::string() : q.AsString(1));
        q.Close();
        // The server shows a view whose tables, columns or functions are gone with warning 1356.
        db::TMySQLQuery& w = OpenMeta("SHOW WARNINGS");
        for (; !w.Eof(); w.Next())
            if (w.AsString(1) == "1356") broken.insert(i);
        w.Close();
    }
    std::vector<std::size_t> order;
    for (const std::size_t k : OrderViewsByUse(names, texts)) order.push_back(viewIndices[k]);
    return order;
}

void TCustomMySQLDumpProcessor::DumpTable(std::string_view query, const std::string& name, int objectNum,
                                          int objectCount, bool isView) {
    std::string n = name;
    const bool structure = isView ? FBackupViews : FBackupTables;
    if (structure && !n.empty()) {
        // A name of another database is written fully qualified, in the create text too.
        std::string search;
        const std::size_t dot = FindNameSeparator(n);
        if (dot != std::string::npos) {
            const std::string database = UnquoteName(std::string_view(n).substr(0, dot));
            if (database != FDatabase) {
                const std::string object = UnquoteName(std::string_view(n).substr(dot + 1));
                n = BackquoteName(database) + "." + BackquoteName(object);
                search = BackquoteName(object);
            }
        }
        WriteComment("-- \r\n-- Table structure for table %s\r\n-- \r\n\r\n", n);
        if (FOwner.Options().AddDrop) WriteLine((isView ? "DROP VIEW IF EXISTS " : "DROP TABLE IF EXISTS ") + n + ";");
        db::TMySQLQuery& q = OpenMeta("SHOW CREATE TABLE " + n);
        std::string text = q.Eof() ? std::string() : q.AsString(1);
        q.Close();
        text += ";";
        if (!search.empty()) {
            // The server already qualifies a view of another database ("VIEW `od`.`vv`"); only an
            // unqualified first occurrence gets the database part.
            const std::size_t at = text.find(search);
            const std::size_t dbPart = n.size() - search.size();
            const bool qualified = at != std::string::npos && at >= dbPart &&
                                   text.compare(at - dbPart, dbPart, n, 0, dbPart) == 0;
            if (at != std::string::npos && !qualified) text.replace(at, search.size(), n);
        }
        WriteServerText(text);
        WriteLine();
        FOwner.DoBackupProgress(name, objectNum, objectCount, 0);
    }
    if (!isView && FBackupData && (!query.empty() || HoldsOwnRows(n))) DumpTableData(query, n, name, objectNum, objectCount);
}

bool TCustomMySQLDumpProcessor::HoldsOwnRows(const std::string& name) {
    if (Con().ServerMajor() < 5) return true;
    const TDumpName parts = SplitName(name);
    // The listing compares names without case; the table is the row with its exact name.
    db::TMySQLQuery& q = OpenMeta("SELECT TABLE_NAME, UPPER(ENGINE) FROM information_schema.TABLES WHERE TABLE_SCHEMA = " +
                                  Con().QuoteString(parts.database.empty() ? FDatabase : parts.database) +
                                  " AND TABLE_NAME = " + Con().QuoteString(parts.object));
    std::string engine;
    for (; !q.Eof(); q.Next())
        if (q.AsString(0) == parts.object) engine = q.AsString(1);
    q.Close();
    return engine != "MRG_MYISAM" && engine != "FEDERATED" && engine != "SPIDER" && engine != "BLACKHOLE";
}

void TCustomMySQLDumpProcessor::DumpTableData(std::string_view query, const std::string& n,
                                              const std::string& eventName, int objectNum, int objectCount) {
    try {
        WriteTableData(query, n, eventName, objectNum, objectCount);
    } catch (const db::EDatabaseError& e) {
        // The server's refusal of a table changed after the snapshot does not say which table.
        if (e.ErrorCode() == kDefinitionChanged) throw DefinitionChanged(n);
        throw;
    }
}

void TCustomMySQLDumpProcessor::WriteTableData(std::string_view query, const std::string& n,
                                               const std::string& eventName, int objectNum, int objectCount) {
    const TBaseDumpOptions& options = FOwner.Options();
    WriteComment("-- \r\n-- Dumping data for table %s\r\n-- \r\n\r\n", n);
    bool truncated = false;
    if (options.AddDrop && !FBackupTables) {
        WriteLine("TRUNCATE TABLE " + n + ";");
        truncated = true;
    }
    std::uint64_t rowCount = 0;
    // A table held still by the run's second session is read there: its lock covers the reading,
    // while a reading of its own would queue behind DDL that waits for that lock.
    db::TMySQLConnection& session = query.empty() ? ReadingSession(n) : Con();
    if (query.empty()) {
        db::TMySQLQuery q(session);
        q.SetSQL("SELECT COUNT(*) FROM " + n);
        q.Open(true);
        rowCount = q.Eof() ? 0 : static_cast<std::uint64_t>(q.AsInteger(0));
    }
    FOwner.DoBackupProgress(eventName, objectNum, objectCount, 0);
    if (!query.empty() || rowCount > 0) {
        const bool lock = FAddLock && !FUseDelayedIns;
        TColumnPlan plan;
        if (query.empty()) plan = PlanColumns(n);
        if (lock) WriteLine("LOCK TABLES " + n + " WRITE;");
        if (FDisableKeys) WriteLine(VersionComment("40000", "ALTER TABLE " + n + " DISABLE KEYS") + ";");
        db::TMySQLQuery& data = *FDataQuery;
        const bool elsewhere = &session != &Con();
        if (elsewhere) data.SetConnection(session);
        platform::ScopeExit back([&] {
            if (elsewhere) data.SetConnection(Con());
        });
        std::vector<std::size_t> columns;
        if (query.empty()) {
            data.Close();
            data.SetSQL("SELECT " + (plan.plain ? std::string("*") : plan.selectList) + " FROM " + n);
            data.Open(false);  // rows are streamed: nothing else runs on the connection meanwhile
            for (std::size_t i = 0; i < data.FieldCount(); ++i) columns.push_back(i);
        } else {
            if (!data.Active()) {
                data.SetSQL(std::string(query));
                data.Open(true);
            }
            rowCount = data.RecordCount();
            for (std::size_t i = 0; i < data.FieldCount(); ++i)
                if (FQueryTable.empty() || data.Field(i).orgTable == FQueryTable) columns.push_back(i);
        }
        std::string head(InsertHead(FInsertType, FUseDelayedIns));
        head += n;
        if (!plan.insertColumns.empty()) {
            head += '(' + plan.insertColumns + ") VALUES";
        } else if (options.CompleteInsert || !query.empty()) {
            head += '(';
            for (std::size_t k = 0; k < columns.size(); ++k) {
                if (k > 0) head += ", ";
                const db::TFieldInfo& f = data.Field(columns[k]);
                head += QuoteName(f.orgName.empty() ? f.name : f.orgName);
            }
            head += ") VALUES";
        } else {
            head += " VALUES";
        }
        WriteRows(data, head, rowCount, columns, plan.hex, eventName, objectNum, objectCount);
        data.Close();
        if (FDisableKeys) WriteLine(VersionComment("40000", "ALTER TABLE " + n + " ENABLE KEYS") + ";");
        if (lock) WriteLine("UNLOCK TABLES;");
        WriteLine();
    } else if (truncated) {
        WriteLine();
    }
    FOwner.DoBackupProgress(eventName, objectNum, objectCount, 100);
}

TCustomMySQLDumpProcessor::TColumnPlan TCustomMySQLDumpProcessor::PlanColumns(const std::string& name) {
    TColumnPlan plan;
    if (Con().ServerMajor() < 5) return plan;
    const TDumpName parts = SplitName(name);
    const std::string& database = parts.database.empty() ? FDatabase : parts.database;
    struct Column {
        std::string name;
        bool isFloat;
        bool generated;
        bool invisible;
        std::string textCharset;  // a text column's character set, else ""
        bool byNumber;             // an ENUM or SET with an empty member
        bool raw = false;
    };
    std::vector<Column> all;
    db::TMySQLQuery& q = OpenMeta(
        "SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE, EXTRA, " + std::string(kDefinitionColumns) +
        ", CHARACTER_SET_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = " + Con().QuoteString(database) +
        " AND TABLE_NAME = " + Con().QuoteString(parts.object) + " ORDER BY ORDINAL_POSITION");
    std::string definition;
    auto hasWord = [](std::string_view words, std::string_view word) {
        for (std::size_t start = 0; start < words.size();) {
            std::size_t end = words.find(' ', start);
            if (end == std::string_view::npos) end = words.size();
            if (SameTextAscii(words.substr(start, end - start), word)) return true;
            start = end + 1;
        }
        return false;
    };
    for (; !q.Eof(); q.Next()) {
        // The listing compares names without case; a case-sensitive server may hold t and T.
        if (q.AsString(0) != parts.object) continue;
        const std::string extra = q.AsString(3);
        const std::string type = q.AsString(2);
        // ENUM and SET values are names of the definition's members: they stay text.
        static constexpr std::string_view kTextTypes[] = {"char", "varchar", "tinytext", "text", "mediumtext", "longtext"};
        const bool text = std::any_of(std::begin(kTextTypes), std::end(kTextTypes),
                                      [&type](std::string_view t) { return SameTextAscii(type, t); });
        const std::size_t charsetColumn = 4 + kDefinitionColumnCount;
        const bool members = SameTextAscii(type, "enum") || SameTextAscii(type, "set");
        all.push_back({q.AsString(1), SameTextAscii(type, "float"), hasWord(extra, "GENERATED"),
                       hasWord(extra, "INVISIBLE"),
                       text && !q.IsNull(charsetColumn) ? q.AsString(charsetColumn) : std::string(),
                       members && HasEmptyMember(q.AsString(5))});
        AppendColumnDefinition(definition, q, 1, 4);
    }
    q.Close();
    bool raw = false;
    for (Column& c : all) {
        if (c.textCharset.empty() || c.generated) continue;
        c.raw = RawCharsets().count(platform::AsciiLower(c.textCharset)) > 0;
        raw = raw || c.raw;
    }
    // A table the run knew when its snapshot began must still have that definition; one created
    // after it the server refuses to read.
    if (const auto known = FDefinitions.find({database, parts.object}); known != FDefinitions.end()) {
        if (known->second != definition) throw DefinitionChanged(name);
    }
    bool floats = false, listed = false;
    bool byNumber = false;
    for (const Column& c : all) {
        floats = floats || (c.isFloat && !c.generated);
        listed = listed || c.generated || c.invisible;
        byNumber = byNumber || (c.byNumber && !c.generated);
    }
    if (!floats && !listed && !raw && !byNumber) return plan;
    plan.plain = false;
    for (const Column& c : all) {
        // Generated columns (virtual, stored, the row start and end of system versioning) are
        // computed by the server and never written as values.
        if (c.generated) continue;
        if (!plan.selectList.empty()) plan.selectList += ", ";
        const std::string quoted = BackquoteName(c.name);
        if (c.isFloat) {
            // The server sends a FLOAT with 6 significant digits; as a DOUBLE it comes exactly, and
            // its text gives the same FLOAT back. A negative zero is read as -1e-50, the literal
            // that gives it back (the server stores a zero literal as +0, while -1e-50 underflows
            // to the FLOAT -0).
            plan.selectList += "IF(" + quoted + " = 0 AND ATAN2(" + quoted + ", -1) < 0, -1e-50, CAST(" + quoted +
                               " AS DOUBLE)) AS " + quoted;
        } else if (c.raw) {
            // The column's own bytes; a hexadecimal literal gives them back to a column of any
            // single-byte character set unchanged.
            plan.selectList += "CAST(" + quoted + " AS BINARY) AS " + quoted;
        } else if (c.byNumber) {
            // Its empty member and the empty value non-strict mode stores for an invalid one
            // (ENUM index 0, the empty SET) both read as '', and '' gives the member back: the
            // number (index or bits) gives each back as it was.
            plan.selectList += "(" + quoted + " + 0) AS " + quoted;
        } else {
            plan.selectList += quoted;
        }
        plan.hex.push_back(c.raw);
        if (listed) {
            if (!plan.insertColumns.empty()) plan.insertColumns += ", ";
            plan.insertColumns += QuoteName(c.name);
        }
    }
    if (plan.selectList.empty()) plan.plain = true;  // no stored column: nothing to name
    return plan;
}

void TCustomMySQLDumpProcessor::AppendRowValues(db::TMySQLQuery& data, const std::vector<std::size_t>& columns,
                                                const std::vector<bool>& hex, std::string& buffer) {
    db::TMySQLConnection& con = Con();
    auto quote = [&con](std::string_view v) { return con.QuoteString(v); };
    for (std::size_t k = 0; k < columns.size(); ++k) {
        if (k > 0) buffer += ',';
        const std::size_t i = columns[k];
        AppendFieldValue(buffer, data.Field(i), data.IsNull(i), data.Value(i), FHexBlob || (k < hex.size() && hex[k]),
                         quote);
    }
}

const std::set<std::string>& TCustomMySQLDumpProcessor::RawCharsets() {
    if (FRawCharsets) return *FRawCharsets;
    FRawCharsets.emplace();
    // Names go into the probe only when they are plain words (they come from the server).
    auto plain = [](const std::string& name) {
        return !name.empty() && std::all_of(name.begin(), name.end(), [](char ch) {
            return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
        });
    };
    auto unicode = [](const std::string& name) { return name.rfind("utf", 0) == 0 || name == "ucs2"; };
    db::TMySQLQuery q(Con());
    q.SetSQL(std::string("SELECT LOWER(@@session.character_set_results)"));
    q.Open(true);
    const std::string results = q.Eof() || q.IsNull(0) ? std::string() : q.AsString(0);
    q.Close();
    // Without a results character set the server sends every column's own bytes.
    if (results.empty() || results == "binary" || !plain(results)) return *FRawCharsets;
    // Every Unicode character comes through utf8mb4, utf16 and utf32; utf8mb3 and ucs2 have only
    // the first 65,536.
    const bool allUnicode = results == "utf8mb4" || results == "utf16" || results == "utf16le" || results == "utf32";
    q.SetSQL(std::string("SELECT LOWER(CHARACTER_SET_NAME), MAXLEN FROM information_schema.CHARACTER_SETS"));
    q.Open(true);
    std::vector<std::string> singleByte;
    for (; !q.Eof(); q.Next()) {
        const std::string name = q.AsString(0);
        if (!plain(name) || name == "binary" || name == results) continue;
        if (unicode(name)) {
            if (!allUnicode) FRawCharsets->insert(name);
        } else if (q.AsInteger(1) == 1) {
            singleByte.push_back(name);
        } else {
            // The multi-byte sets of East Asia hold codes the server stores but maps to no
            // character, and codes that map to a character another code comes back as (sjis
            // 0x5C, the backslash, returns as 0x815F).
            FRawCharsets->insert(name);
        }
    }
    q.Close();
    if (singleByte.empty()) return *FRawCharsets;
    std::string all;
    AppendHex(all, [] {
        std::string bytes(256, '\0');
        for (int b = 0; b < 256; ++b) bytes[static_cast<std::size_t>(b)] = static_cast<char>(b);
        return bytes;
    }());
    // A single-byte set keeps its text when all of its 256 bytes come back unchanged.
    std::string probe;
    for (const std::string& cs : singleByte) {
        probe += probe.empty() ? "SELECT " : " UNION ALL SELECT ";
        probe += "'" + cs + "', CAST(CONVERT(CONVERT(_" + cs + " " + all + " USING " + results + ") USING " + cs +
                 ") AS BINARY) = " + all;
    }
    q.SetSQL(probe);
    q.Open(true);
    for (; !q.Eof(); q.Next())
        if (q.IsNull(1) || q.AsInteger(1) == 0) FRawCharsets->insert(q.AsString(0));
    q.Close();
    return *FRawCharsets;
}

void TCustomMySQLDumpProcessor::WriteRows(db::TMySQLQuery& data, const std::string& head, std::uint64_t rowCount,
                                          const std::vector<std::size_t>& columns, const std::vector<bool>& hex,
                                          const std::string& n, int objectNum, int objectCount) {
    const bool batch = FCommitBatchSize > 0;
    std::string& row = FTmpBuf;
    std::uint64_t recNo = 0;
    // Moves to the next row; when fetching fails, the row in hand is written as if more followed.
    auto next = [&data, &row, this](char pendingEnd) {
        platform::ScopeExit writeRow([&] {
            if (pendingEnd) {
                row += pendingEnd;
                WriteRawLine(row);
            }
        });
        data.Next();
        writeRow.Dismiss();
    };
    if (FUseExtSyntax) {
        const bool utf8 = FUseUnicode || FCharset.rfind("utf8", 0) == 0;
        const std::size_t headLength = CharLength(head, utf8);
        TStatementSizer sizer;
        bool open = false;
        while (!data.Eof()) {
            ++recNo;
            if (!open) {
                if (batch) WriteLine("BEGIN;");
                WriteLine(head);
                sizer.Start(headLength);
                open = true;
            }
            row.assign(" (");
            AppendRowValues(data, columns, hex, row);
            row += ')';
            // A statement ends when it is full or when no row follows.
            bool last = sizer.AddRow(row.size());
            if (last) {
                row += ';';
                WriteRawLine(row);
                next('\0');
            } else {
                next(',');
                last = data.Eof();
                row += last ? ';' : ',';
                WriteRawLine(row);
            }
            if (last) {
                if (batch) WriteLine("COMMIT;");
                open = false;
            }
            FOwner.DoBackupProgress(n, objectNum, objectCount, RowPercent(recNo, rowCount));
        }
    } else {
        const auto groupSize = static_cast<std::uint64_t>(batch ? FCommitBatchSize : 0);
        while (!data.Eof()) {
            ++recNo;
            if (batch && (recNo - 1) % groupSize == 0) WriteLine("BEGIN;");
            row.assign(head);
            row += " (";
            AppendRowValues(data, columns, hex, row);
            row += ");";
            WriteRawLine(row);
            next('\0');
            if (batch && (recNo % groupSize == 0 || data.Eof())) WriteLine("COMMIT;");
            FOwner.DoBackupProgress(n, objectNum, objectCount, RowPercent(recNo, rowCount));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Triggers

std::vector<std::string> TCustomMySQLDumpProcessor::ListTriggers() {
    std::vector<std::string> list;
    TMySQLMetaService::GetTriggerNames(Con(), *FQuery, false, list, FDatabase);
    return list;
}

void TCustomMySQLDumpProcessor::DumpTriggers() {
    const auto& tables = FOwner.TableNameList();
    const auto& triggers = Dump().TriggerNameList();
    if (!tables.empty() && triggers.empty()) {
        const int count = static_cast<int>(tables.size());
        for (int i = 0; i < count; ++i) {
            const std::string& table = tables[static_cast<std::size_t>(i)].object;
            FOwner.DoBackupProgress(table, i, count, 0);
            DumpTriggersFor(table, true);
        }
        return;
    }
    std::vector<std::string> names;
    if (!triggers.empty()) {
        for (const TDumpName& t : triggers) names.push_back(t.object);
    } else {
        names = ListTriggers();
    }
    const int count = static_cast<int>(names.size());
    for (int i = 0; i < count; ++i) {
        FOwner.DoBackupProgress(names[static_cast<std::size_t>(i)], i, count, 0);
        DumpTriggersFor(names[static_cast<std::size_t>(i)], false);
    }
}

void TCustomMySQLDumpProcessor::DumpTriggersFor(const std::string& name, bool isTable) {
    const std::string sql = isTable ? "SHOW TRIGGERS LIKE " + Con().QuoteString(EscapeLikePattern(name))
                                    : "SHOW TRIGGERS WHERE `trigger` = " + Con().QuoteString(name);
    std::vector<std::string> triggers;
    db::TMySQLQuery& q = OpenMeta(sql);
    for (; !q.Eof(); q.Next()) triggers.push_back(q.AsString(0));
    q.Close();
    if (triggers.empty()) return;
    // SHOW CREATE TRIGGER: name, sql_mode, the create statement (with its definer), character_set_client,
    // collation_connection, database collation, created.
    std::vector<TObjectText> objects;
    for (const std::string& trigger : triggers)
        objects.push_back(ReadObjectText("SHOW CREATE TRIGGER " + QuoteName(trigger), 2, 1, 3, 4, -1));
    std::vector<const TObjectText*> all;
    for (const TObjectText& o : objects) all.push_back(&o);
    const std::string d = ChooseDelimiter(all);
    const TBaseDumpOptions& options = FOwner.Options();
    WriteLine("DELIMITER " + d);
    for (std::size_t i = 0; i < triggers.size(); ++i) {
        const TObjectText& object = objects[i];
        WriteComment("-- \r\n-- Trigger %s\r\n-- \r\n\r\n", triggers[i]);
        if (options.AddDrop && !FBackupTables) WriteLine("DROP TRIGGER IF EXISTS " + QuoteName(triggers[i]) + " " + d);
        WriteLine(ObjectSettings(object) + " " + d);
        WriteCreate(object, d);
        WriteLine(ObjectSettingsBack(object) + " " + d);
        WriteLine();
    }
    WriteLine("DELIMITER ;");
    WriteLine();
}

// ---------------------------------------------------------------------------------------------
// Events

std::vector<std::string> TCustomMySQLDumpProcessor::ListEvents() {
    std::vector<std::string> list;
    if (Con().ServerMajor() < 5 || (Con().ServerMajor() == 5 && Con().ServerMinor() == 0)) return list;
    db::TMySQLQuery& q = OpenMeta("SELECT EVENT_NAME FROM information_schema.EVENTS WHERE " +
                                  TMySQLMetaService::SchemaCondition(Con(), "EVENT_SCHEMA", FDatabase, SchemaNamesExact()) +
                                  " ORDER BY EVENT_NAME");
    for (; !q.Eof(); q.Next()) list.push_back(q.AsString(0));
    q.Close();
    return list;
}

void TCustomMySQLDumpProcessor::DumpEvents() {
    const std::vector<std::string> names = ListEvents();
    const int count = static_cast<int>(names.size());
    for (int i = 0; i < count; ++i) {
        FOwner.DoBackupProgress(names[static_cast<std::size_t>(i)], i, count, 0);
        DumpEvent(names[static_cast<std::size_t>(i)]);
    }
}

void TCustomMySQLDumpProcessor::DumpEvent(const std::string& name) {
    const std::string n = QuoteName(name);
    WriteComment("-- \r\n-- Event %s\r\n-- \r\n\r\n", n);
    // SHOW CREATE EVENT: name, sql_mode, time_zone, the create statement, character_set_client,
    // collation_connection, database collation. Its times are in the event's own time zone.
    const TObjectText object = ReadObjectText("SHOW CREATE EVENT " + n, 3, 1, 4, 5, 2);
    const std::string d = ChooseDelimiter({&object});
    WriteLine("DELIMITER " + d);
    if (FOwner.Options().AddDrop) WriteLine("DROP EVENT IF EXISTS " + n + " " + d);
    WriteLine(ObjectSettings(object) + " " + d);
    WriteCreate(object, d);
    WriteLine(ObjectSettingsBack(object) + " " + d);
    WriteLine("DELIMITER ;");
    WriteLine();
}

}  // namespace dump
