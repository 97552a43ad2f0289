#include "dorsan/MySQLEngine.h"

#include "db/MySQL.h"
#include "dump/MySQLDump.h"
#include "platform/Text.h"

namespace dorsan {
namespace {

class MySQLEngine : public DatabaseEngine {
public:
    MySQLEngine() : qSQL(MyCon) {
        MyCon.Charset = "utf8mb4";
        SQLDump1.SetConnection(&MyCon);
        // Views go with the rest: a restore drops the whole database first, so a backup without
        // them would lose every view.
        SQLDump1.SetObjects({dump::doDatabase, dump::doStoredProcs, dump::doTables, dump::doData, dump::doViews,
                             dump::doTriggers});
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
    }

    std::vector<std::string> QueryColumn(const std::string& sql) override {
        std::vector<std::string> values;
        qSQL.SetSQL(std::string(sql));
        qSQL.Open(true);
        while (!qSQL.Eof()) {
            values.push_back(qSQL.AsString(0));
            qSQL.Next();
        }
        qSQL.Close();
        return values;
    }

    void SetCurrentDatabase(const std::string& name) override { MyCon.SetCurrentDatabase(name); }

    void ExecSQL(const std::string& sql) override { MyCon.ExecSQL(std::string_view(sql)); }

    void BackupToFile(const std::filesystem::path& file, const BackupProgressEvent& progress) override {
        SQLDump1.OnBackupProgress = [&progress](dump::TBaseDump&, const std::string& name, int num, int count, int percent) {
            if (progress) progress(name, num, count, percent);
        };
        struct Reset {
            dump::TMySQLDump& d;
            ~Reset() { d.OnBackupProgress = nullptr; }
        } reset{SQLDump1};
        SQLDump1.BackupToFile(file.string(), "");
    }

    void RestoreFromFile(const std::filesystem::path& file, const RestoreProgressEvent& progress,
                         const RestoreErrorEvent& onError) override {
        SQLDump1.OnRestoreProgress = [&progress](dump::TBaseDump&, int percent) {
            if (progress) progress(percent);
        };
        // The action stays at the default: the error goes to the application's exception handler
        // and the restore goes on.
        SQLDump1.OnError = [&onError](script::TBaseScript&, const std::exception& e, const std::u16string& sql,
                                      dump::TErrorAction&) {
            std::string bytes;
            platform::Utf16ToLatin1(sql, bytes);
            if (onError) onError(e, bytes);
        };
        struct Reset {
            dump::TMySQLDump& d;
            ~Reset() {
                d.OnRestoreProgress = nullptr;
                d.OnError = nullptr;
            }
        } reset{SQLDump1};
        SQLDump1.RestoreFromFile(file.string());
    }

private:
    db::TMySQLConnection MyCon;
    db::TMySQLQuery qSQL;
    dump::TMySQLDump SQLDump1;
};

}  // namespace

std::unique_ptr<DatabaseEngine> MakeMySQLEngine() { return std::make_unique<MySQLEngine>(); }

}  // namespace dorsan
