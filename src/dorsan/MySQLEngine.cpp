#include "dorsan/MySQLEngine.h"

#include "db/MySQL.h"
#include "dump/MySQLDump.h"
#include "dump/RestoreRouter.h"
#include "platform/ScopeGuard.h"
#include "platform/Text.h"

namespace dorsan {
namespace {

// The restore session's character set, in order.
constexpr const char* kRestoreSessionStatements[] = {
    "SET NAMES utf8mb4",
    "SET character_set_client = utf8mb4",
    "SET character_set_results = utf8mb4",
    "SET character_set_connection = utf8mb4",
    "SET collation_connection = utf8mb4_turkish_ci",
};

// The databases of an all-databases backup (the inner quotation marks are part of the text).
constexpr const char* kBackupDatabasesQuery =
    "SELECT `SCHEMA_NAME` from  `INFORMATION_SCHEMA`.`SCHEMATA` WHERE  LOCATE (\"lumora_\", SCHEMA_NAME);";

class MySQLEngine : public DatabaseEngine {
public:
    MySQLEngine() : qSQL(MyCon) {
        MyCon.Charset = "utf8mb4";
        SQLDump1.SetConnection(&MyCon);
        // Views and events go with the rest: a restore drops the whole database first, so a backup
        // without them would lose every view and event.
        SQLDump1.SetObjects({dump::doDatabase, dump::doStoredProcs, dump::doTables, dump::doData, dump::doViews,
                             dump::doTriggers, dump::doEvents});
        SQLDump1.MySQLOptions().SetDisableKeys(true);
        SQLDump1.MySQLOptions().SetCommitBatchSize(50);
    }
    ~MySQLEngine() override { SQLDump1.SetConnection(nullptr); }

    void SetErrorHook(DbErrorHook hook) override {
        MyCon.OnError = [hook = std::move(hook)](db::TMySQLConnection&, const db::EDatabaseError& e, bool& raise) {
            if (hook) hook(e, raise);
        };
    }

    void Connect(const ConnectionSettings& s) override {
        MyCon.Server = s.host;
        MyCon.Port = s.port;
        MyCon.Username = s.user;
        MyCon.Password = s.password;
        MyCon.Database = s.database;
        MyCon.Charset = s.charset;
        MyCon.UseUnicode = s.unicode;
        MyCon.IsUtf8 = s.unicode;
        MyCon.Connect();
        dump::KeepSessionWhileIdle(MyCon);
    }

    void Disconnect() override {
        qSQL.Close();
        MyCon.Disconnect();
    }

    std::unique_ptr<DatabaseEngine> NewSession() override { return std::make_unique<MySQLEngine>(); }

    void SetCurrentDatabase(const std::string& name) override { MyCon.SetCurrentDatabase(name); }

    void PrepareRestoreSession() override {
        for (const char* statement : kRestoreSessionStatements) MyCon.ExecSQL(std::string_view(statement));
        dump::SetRestoreSession(MyCon);
    }

    std::optional<std::string> ExistingDatabase(const std::string& name) override {
        // The listing compares without case; the server's own rule decides which name is the same
        // database: exactly equal where names are case-sensitive (lower_case_table_names 0).
        const std::vector<std::string> names =
            Rows("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = " + MyCon.QuoteString(name), 0);
        for (const std::string& n : names)
            if (n == name) return n;
        if (!names.empty() && Rows("SELECT @@lower_case_table_names", 0).at(0) != "0") return names.front();
        return std::nullopt;
    }

    std::uint64_t SessionPacketLimit() override { return Number("SELECT @@session.max_allowed_packet"); }
    std::uint64_t GlobalPacketLimit() override { return Number("SELECT @@global.max_allowed_packet"); }
    void SetGlobalPacketLimit(std::uint64_t bytes) override {
        MyCon.ExecSQL(std::string_view("SET GLOBAL max_allowed_packet = " + std::to_string(bytes)));
    }

    std::vector<std::string> ListBackupDatabases() override {
        // The listing's word stands in double quotes: under ANSI_QUOTES (which a server's default
        // mode may hold, also through ANSI or ORACLE) it would name a column. The listing runs in
        // the default mode, and the session gets its own back.
        const std::string mode = Rows("SELECT @@session.sql_mode", 0).at(0);
        MyCon.ExecSQL(std::string_view("SET SESSION sql_mode = ''"));
        platform::ScopeExit back([&] { MyCon.TryExecSQL("SET SESSION sql_mode = " + MyCon.QuoteString(mode)); });
        return Rows(kBackupDatabasesQuery, 0);
    }

    void BackupToStream(std::ostream& out, const BackupProgressEvent& progress) override {
        SQLDump1.OnBackupProgress = [&progress](dump::TBaseDump&, const std::string& name, int num, int count, int percent) {
            if (progress) progress(name, num, count, percent);
        };
        platform::ScopeExit reset([this] { SQLDump1.OnBackupProgress = nullptr; });
        SQLDump1.BackupToStream(out, "");
    }

    void RestoreFromStream(std::istream& script, const RestoreProgressEvent& progress,
                           const RestoreErrorEvent& onError, const ExceptionEvent& showError) override {
        SQLDump1.OnRestoreProgress = [&progress](dump::TBaseDump&, int percent) {
            if (progress) progress(percent);
        };
        // The action stays at the default (eaException): after the handler the error is shown and
        // the restore goes on.
        SQLDump1.OnError = [&onError](script::TBaseScript&, const std::exception& e, const std::u16string& sql,
                                      dump::TErrorAction&) {
            std::string bytes;
            platform::Utf16ToLatin1(sql, bytes);
            if (onError) onError(e, bytes);
        };
        SQLDump1.ExceptionHandler = [&showError](const std::exception& e) {
            if (showError) showError(e);
        };
        platform::ScopeExit reset([this] {
            SQLDump1.OnRestoreProgress = nullptr;
            SQLDump1.OnError = nullptr;
            SQLDump1.ExceptionHandler = nullptr;
        });
        SQLDump1.RestoreFromStream(script);
    }

private:
    // Column `column` of every row of a query.
    std::vector<std::string> Rows(const std::string& sql, std::size_t column) {
        std::vector<std::string> values;
        qSQL.SetSQL(std::string(sql));
        qSQL.Open(true);
        while (!qSQL.Eof()) {
            values.push_back(qSQL.AsString(column));
            qSQL.Next();
        }
        qSQL.Close();
        return values;
    }
    std::uint64_t Number(const std::string& sql) {
        qSQL.SetSQL(std::string(sql));
        qSQL.Open(true);
        const auto n = static_cast<std::uint64_t>(qSQL.AsInteger(0));
        qSQL.Close();
        return n;
    }

    db::TMySQLConnection MyCon;
    db::TMySQLQuery qSQL;
    dump::TMySQLDump SQLDump1;
};

}  // namespace

std::unique_ptr<DatabaseEngine> MakeMySQLEngine() { return std::make_unique<MySQLEngine>(); }

}  // namespace dorsan
