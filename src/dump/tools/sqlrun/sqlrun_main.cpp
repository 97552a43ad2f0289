// sqlrun [--jobs N] FILE: restores a backup script into the server the way Dorsan's restore run does.
// sqlrun [--jobs N] ARCHIVE.zip: the same with the script of a backup archive (the entry named after
// the archive, archive::EntryReader), read straight from the archive.
//
// Connects with the DORSAN_DB_HOST / DORSAN_DB_PORT / DORSAN_DB_USER / DORSAN_DB_PASSWORD settings
// (password in the credential codec's stored form), without a current database (a script that
// names none fails as it does in the server's client, and never lands in the system database),
// character set utf8mb4 in Unicode mode, sends the five SET statements of the restore run and the
// restore session's own settings (dump::SetRestoreSession), and then runs the file through the dump
// component's RestoreFromFile. --jobs N: connections that load table data at once
// in a script of the dump writer's own format (default: one per processor core, at most 4; 1: the
// one connection only); any other script runs statement by statement on the one connection.
//
// Standard error gets the progress ("sqlrun: 42%", one line whenever the percent changes) and one
// report per failing statement (line, ErrorOffset, server error code and message, the start of the
// statement); the restore goes on after a failing statement. When the connection to the server is
// lost the restore stops at that statement.
//
// Exit codes: 0 every statement succeeded; 1 at least one statement failed; 2 bad command line (also a
// --jobs value that is not a whole number of at least 1) or settings; 3 the connection or a SET
// statement failed; 4 the restore ended with an error (file missing or unreadable, an unreadable
// character in the script, the connection lost, an archive that is not a zip, is damaged or does
// not hold its script).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "archive/EntryReader.h"
#include "codec/CredentialCodec.h"
#include "db/MySQL.h"
#include "dump/MySQLDump.h"
#include "dump/RestoreRouter.h"
#include "platform/Config.h"
#include "platform/Errors.h"
#include "platform/Text.h"
#include "script/BaseScript.h"

namespace {

// A backup archive rather than a script: the name ends in ".zip" (any case).
bool IsArchive(const std::string& file) {
    return file.size() >= 4 && platform::SameTextAscii(std::string_view(file).substr(file.size() - 4), ".zip");
}

// Error codes that mean the connection is gone (client: server gone, connection lost; server: this
// connection was killed).
constexpr int kServerGone = 2006;
constexpr int kServerLost = 2013;
constexpr int kConnectionKilled = 1927;

// The statement text as bytes for the terminal: a script without byte order mark holds the file's
// bytes one per code unit; a UTF-8 or UTF-16 script holds real characters.
std::string Printable(script::TBaseScript& script, const std::u16string& sql) {
    std::u16string head = sql.substr(0, 120);
    for (auto& c : head)
        if (c == u'\r' || c == u'\n' || c == u'\t') c = u' ';
    std::string out;
    const auto encoding = script.Processor().GetEncoding();
    if (!encoding || *encoding == script::TEncoding::Default) {
        if (!platform::Utf16ToLatin1(head, out)) out = platform::Utf16ToUtf8(head);
    } else {
        out = platform::Utf16ToUtf8(head);
    }
    if (sql.size() > head.size()) out += " ...";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    auto usage = [] {
        std::fprintf(stderr, "usage: sqlrun [--jobs N] FILE|ARCHIVE.zip\n");
        return 2;
    };
    int jobs = 0;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--jobs") {
            if (i + 1 >= argc) return usage();
            const std::string v = argv[++i];
            char* end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || n < 1 || n > 1000) return usage();
            jobs = static_cast<int>(n);
        } else if (a.empty() || a[0] == '-' || !file.empty()) {
            return usage();
        } else {
            file = a;
        }
    }
    if (file.empty()) return usage();

    platform::DbSettings settings;
    try {
        settings = platform::DorsanDbSettings();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sqlrun: %s\n", e.what());
        return 2;
    }

    db::TMySQLConnection con;
    con.Server = settings.host;
    con.Port = settings.port;
    con.Username = settings.user;
    con.Password = codec::Decode(settings.storedPassword);
    con.Charset = "utf8mb4";
    con.UseUnicode = true;
    con.IsUtf8 = true;
    try {
        con.Connect();
        for (const char* sql : {"SET NAMES utf8mb4", "SET character_set_client = utf8mb4",
                                "SET character_set_results = utf8mb4", "SET character_set_connection = utf8mb4",
                                "SET collation_connection = utf8mb4_turkish_ci"})
            con.ExecSQL(std::string_view(sql));
        dump::SetRestoreSession(con);
    } catch (const db::EDatabaseError& e) {
        std::fprintf(stderr, "sqlrun: cannot connect to %s:%d as %s: error %d: %s\n", settings.host.c_str(),
                     settings.port, settings.user.c_str(), e.ErrorCode(), e.what());
        return 3;
    }

    dump::TMySQLDump dump;
    dump.SetConnection(&con);
    dump.RestoreJobs = jobs;
    int lastPercent = -1;
    dump.OnRestoreProgress = [&](dump::TBaseDump&, int percent) {
        if (percent == lastPercent) return;
        lastPercent = percent;
        std::fprintf(stderr, "sqlrun: %d%%\n", percent);
    };
    long failures = 0;
    dump.OnError = [&](script::TBaseScript& sender, const std::exception& error, const std::u16string& sql,
                       script::TErrorAction& action) {
        ++failures;
        const auto* dbError = dynamic_cast<const db::EDatabaseError*>(&error);
        const int code = dbError ? dbError->ErrorCode() : 0;
        std::fprintf(stderr, "sqlrun: statement at line %lld (offset %lld) failed: error %d: %s\n  %s\n",
                     static_cast<long long>(sender.StartLine() + 1), static_cast<long long>(sender.ErrorOffset()),
                     code, error.what(), Printable(sender, sql).c_str());
        const bool gone = code == kServerGone || code == kServerLost || code == kConnectionKilled;
        action = gone ? script::eaFail : script::eaContinue;
    };

    try {
        if (IsArchive(file)) {
            archive::EntryReader script(file);
            dump.RestoreFromStream(script.Stream());
        } else {
            dump.RestoreFromFile(file);
        }
    } catch (const platform::EFileError& e) {
        std::fprintf(stderr, "sqlrun: %s\n", e.what());
        return 4;
    } catch (const platform::EAbort&) {
        std::fprintf(stderr, "sqlrun: restore cancelled\n");
        return 4;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sqlrun: restore stopped: %s\n", e.what());
        return 4;
    }
    if (failures > 0) {
        std::fprintf(stderr, "sqlrun: %ld statement(s) failed\n", failures);
        return 1;
    }
    return 0;
}
