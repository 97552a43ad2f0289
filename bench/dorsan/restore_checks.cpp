// restore_checks ARCHIVE.zip
//
// Makes the checks Dorsan's restore makes before its first statement, on ARCHIVE.zip, and nothing
// else: the script entry read to its end through the archive reader (size, CRC-32) and the restore's
// splitter, without a server. dorsan_bench times it to print what the checks cost. Prints what the
// checks found; exit code 0 when the script passes them, 1 when it does not, 2 on a bad command line.
#include <cstdio>
#include <exception>

#include "archive/EntryReader.h"
#include "dump/RestoreCheck.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: restore_checks ARCHIVE.zip\n");
        return 2;
    }
    try {
        archive::EntryReader script(argv[1]);
        const dump::TScriptSurvey s =
            dump::SurveyScript(script.Stream(), {}, static_cast<std::int64_t>(script.DeclaredSize()));
        script.ReadToEndAndCheck();
        std::printf("restore_checks: %llu bytes, %llu statements, largest %llu bytes, %llu client commands in error, %s\n",
                    static_cast<unsigned long long>(script.DeclaredSize()), static_cast<unsigned long long>(s.Statements),
                    static_cast<unsigned long long>(s.LargestStatementBytes),
                    static_cast<unsigned long long>(s.CommandErrors), s.Incomplete() ? "incomplete" : "complete");
        return s.Incomplete() || s.CommandErrors > 0 ? 1 : 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "restore_checks: %s\n", e.what());
        return 1;
    }
}
