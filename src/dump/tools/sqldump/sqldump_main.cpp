// sqldump: writes the backup script of one database, as the backup run does.
//
//   sqldump --database D [--out FILE | --zip ARCHIVE] [--objects LIST] [--option Name=Value]...
//           [--tables LIST] [--charset C] [--unicode] [--query SQL]
//
// The server, port, account and stored password come from DORSAN_DB_HOST, DORSAN_DB_PORT,
// DORSAN_DB_USER and DORSAN_DB_PASSWORD (the build's settings when unset). Without --out the script
// goes to standard output. --zip writes the backup archive ARCHIVE instead, as Dorsan's backup does
// (one entry, the script named after the archive, streamed into the compressor; the archive appears
// only when complete and never replaces a file). Without --objects and --option the script is the one the backup run
// writes: objects doDatabase,doStoredProcs,doTables,doData,doViews,doTriggers,doEvents, DisableKeys on,
// CommitBatchSize 50, character set utf8mb4, Unicode mode off.
//
// Exit codes: 0 done; 1 the dump failed (the error text is on standard error); 2 bad arguments.
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "archive/ArchiveWriter.h"
#include "archive/EntryReader.h"
#include "codec/CredentialCodec.h"
#include "dump/MySQLDump.h"
#include "platform/Config.h"
#include "platform/Errors.h"

namespace {

constexpr const char* kUsage =
    "usage: sqldump --database D [--out FILE | --zip ARCHIVE] [--objects LIST] [--option Name=Value]...\n"
    "               [--tables LIST] [--charset C] [--unicode] [--query SQL]\n";

struct Arguments {
    std::string database;
    std::string out;
    std::string zip;
    std::string objects;
    bool objectsGiven = false;
    std::vector<std::string> options;
    std::string tables;
    std::string charset = "utf8mb4";
    bool unicode = false;
    std::string query;
};

int Usage(const std::string& message) {
    std::cerr << "sqldump: " << message << "\n" << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& target) {
            if (i + 1 >= argc) return false;
            target = argv[++i];
            return true;
        };
        bool ok = true;
        if (arg == "--database") ok = value(a.database);
        else if (arg == "--out") ok = value(a.out);
        else if (arg == "--zip") ok = value(a.zip);
        else if (arg == "--objects") ok = value(a.objects), a.objectsGiven = true;
        else if (arg == "--option") {
            std::string v;
            ok = value(v);
            a.options.push_back(v);
        } else if (arg == "--tables") ok = value(a.tables);
        else if (arg == "--charset") ok = value(a.charset);
        else if (arg == "--unicode") a.unicode = true;
        else if (arg == "--query") ok = value(a.query);
        else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else
            return Usage("unknown argument " + arg);
        if (!ok) return Usage(arg + " needs a value");
    }

    if (!a.out.empty() && !a.zip.empty()) return Usage("--out and --zip exclude each other");

    dump::TMySQLDump d;
    d.SetObjects({dump::doDatabase, dump::doStoredProcs, dump::doTables, dump::doData, dump::doViews, dump::doTriggers,
                  dump::doEvents});
    d.MySQLOptions().SetDisableKeys(true);
    d.MySQLOptions().SetCommitBatchSize(50);
    if (a.objectsGiven) {
        dump::TMySQLDumpObjects objects;
        std::string unknown;
        if (!dump::ParseDumpObjects(a.objects, objects, unknown)) return Usage("unknown object kind " + unknown);
        d.SetObjects(objects);
    }
    for (const std::string& o : a.options) {
        const auto eq = o.find('=');
        if (eq == std::string::npos) return Usage("--option needs Name=Value, not " + o);
        std::string error;
        if (!d.MySQLOptions().SetByName(o.substr(0, eq), o.substr(eq + 1), error)) return Usage(error);
    }
    d.SetTableNames(a.tables);

    try {
        const platform::DbSettings settings = platform::DorsanDbSettings();
        db::TMySQLConnection con;
        con.Server = settings.host;
        con.Port = settings.port;
        con.Username = settings.user;
        con.Password = codec::Decode(settings.storedPassword);
        con.Database = a.database;
        con.Charset = a.charset;
        con.UseUnicode = a.unicode;
        con.Connect();
        d.SetConnection(&con);
        if (!a.zip.empty()) {
            archive::ArchiveWriter writer(a.zip, archive::ScriptEntryName(a.zip));
            try {
                d.BackupToStream(writer.Stream(), a.query);
            } catch (const platform::EFileError& e) {
                // The dump only saw its stream fail; the writer knows why.
                if (const archive::ArchiveError* failure = writer.Failure()) throw *failure;
                throw;
            }
            writer.Commit();
        } else if (a.out.empty()) {
            std::ios::sync_with_stdio(false);
            d.BackupToStream(std::cout, a.query);
            std::cout.flush();
            if (!std::cout) throw platform::EFileError("Cannot write to standard output");
        } else {
            d.BackupToFile(a.out, a.query);
        }
        d.SetConnection(nullptr);
    } catch (const platform::EAbort&) {
        std::cerr << "sqldump: aborted\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "sqldump: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
