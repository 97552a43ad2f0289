// The restore side of the dump component: a script component made for the call runs the dump
// statement by statement on the component's (open) connection, with progress after each statement.
//
// A restore does not connect or disconnect, does not batch, sends one request per statement and
// nothing of its own (no transaction statements). The script, its processor and its lexer live
// only for the call and are freed on every way out; a lent stream is taken back first.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>

#include "dump/BaseDump.h"
#include "platform/Errors.h"
#include "script/MySQLScript.h"

namespace dump {

namespace {

// Percent of `total` that `pos` is, truncated (computed in floating point).
int Percent(std::int64_t pos, std::int64_t total) {
    return static_cast<int>(std::trunc(static_cast<double>(pos) / static_cast<double>(total) * 100.0));
}

// Takes the stream back from the script on every way out of the restore.
class StreamLoan {
public:
    StreamLoan(script::TBaseScript& script, std::istream& stream) : script_(script) {
        script::TScriptUtils::Open(script_, stream);
    }
    ~StreamLoan() { script::TScriptUtils::Close(script_); }
    StreamLoan(const StreamLoan&) = delete;
    StreamLoan& operator=(const StreamLoan&) = delete;

private:
    script::TBaseScript& script_;
};

}  // namespace

std::unique_ptr<script::TBaseScript> TBaseDump::CreateScript() { return std::make_unique<script::TMySQLScript>(); }

void TBaseDump::RestoreFromFile(const std::string& FileName) {
    std::ifstream file(FileName, std::ios::binary);
    if (!file) throw platform::EFileError("Cannot open file \"" + FileName + "\". " + std::strerror(errno));
    RestoreFromStream(file);
}

void TBaseDump::RestoreFromStream(std::istream& Stream) {
    if (!FConnection) throw EDumpError("Connection is not defined");
    std::unique_ptr<script::TBaseScript> script = CreateScript();
    script->SetConnection(FConnection);
    script->SetDebug(Debug);
    if (OnError) script->OnError = OnError;

    StreamLoan loan(*script, Stream);
    script->CheckProcessor();
    script::TBaseScriptProcessor& processor = script->Processor();
    processor.Init(Stream);  // reads the byte order mark and creates the lexer

    // Characters (UTF-16) or bytes after the byte order mark.
    std::int64_t total = 0;
    if (const script::TParser* parser = processor.Parser()) {
        Stream.clear();
        const std::istream::pos_type here = Stream.tellg();
        Stream.seekg(0, std::ios::end);
        const std::istream::pos_type end = Stream.tellg();
        Stream.seekg(here);
        if (here != std::istream::pos_type(-1) && end != std::istream::pos_type(-1)) {
            total = static_cast<std::int64_t>(end) - parser->StartStreamPosition();
            if (processor.GetEncoding() == script::TEncoding::UTF16LE) total /= 2;
        }
    }

    int last = 0;
    while (script->ExecuteNext()) {
        if (OnRestoreProgress && total > 0) {
            last = Percent(script->StartPos(), total);
            OnRestoreProgress(*this, last);
        }
    }
    if (OnRestoreProgress && total > 0 && last != 100 && script->StartPos() == total) OnRestoreProgress(*this, 100);
}

void TBaseDump::Restore() {
    if (!FConnection) throw EDumpError("Connection is not defined");
    std::unique_ptr<script::TBaseScript> script = CreateScript();
    script->SetConnection(FConnection);
    script->SetDebug(Debug);
    if (OnError) script->OnError = OnError;
    script->SetSQL(FSQL);

    const auto total = static_cast<std::int64_t>(script->SQLText().size());
    while (script->ExecuteNext()) {
        if (OnRestoreProgress && total > 0) OnRestoreProgress(*this, Percent(script->StartPos(), total));
    }
}

}  // namespace dump
