// The restore side of the dump component: a script component made for the call runs the dump
// statement by statement on the component's (open) connection, with progress after each statement.
//
// A restore does not connect or disconnect and does not batch. A script of the dump writer's own
// format has its data frames joined into fewer transactions and its data blocks loaded on further
// connections (RestoreRouter.h); any other script goes out one request per statement, as written.
// The script, its processor and its lexer live only for the call and are freed on every way out; a
// lent stream is taken back first.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <streambuf>

#include "dump/BaseDump.h"
#include "dump/RestoreRouter.h"
#include "platform/Errors.h"
#include "platform/ScopeGuard.h"
#include "script/MySQLScript.h"

namespace dump {

namespace {

// Percent of `total` that `pos` is, truncated (computed in floating point).
int Percent(std::int64_t pos, std::int64_t total) {
    return static_cast<int>(std::trunc(static_cast<double>(pos) / static_cast<double>(total) * 100.0));
}

// A stream that is read forward only, seen as one that can go back to its start while only its
// first bytes (the byte order mark) have been read: the lexer's set-up reads them and starts again
// after the mark. Positions count from where the stream stood.
class TForwardOnlyBuf final : public std::streambuf {
public:
    explicit TForwardOnlyBuf(std::istream& source) : source_(source) {
        source_.read(head_, sizeof head_);
        headLength_ = static_cast<std::size_t>(std::max<std::streamsize>(0, source_.gcount()));
        setg(head_, head_, head_ + headLength_);
    }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        start_ = Position();
        source_.read(buffer_, sizeof buffer_);
        const std::streamsize n = source_.gcount();
        setg(buffer_, buffer_, buffer_ + std::max<std::streamsize>(0, n));
        return n > 0 ? traits_type::to_int_type(*gptr()) : traits_type::eof();
    }
    std::streamsize xsgetn(char* out, std::streamsize count) override {
        std::streamsize done = std::min<std::streamsize>(count, egptr() - gptr());
        std::memcpy(out, gptr(), static_cast<std::size_t>(done));
        gbump(static_cast<int>(done));
        if (done < count) {
            // The rest straight from the source, without a copy through the buffer.
            const std::int64_t at = Position();
            source_.read(out + done, count - done);
            const std::streamsize n = std::max<std::streamsize>(0, source_.gcount());
            done += n;
            start_ = at + n;
            setg(buffer_, buffer_, buffer_);
        }
        return done;
    }
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        if (dir == std::ios_base::cur && off == 0) return pos_type(Position());
        if (dir == std::ios_base::beg) return seekpos(pos_type(off), std::ios_base::in);
        return pos_type(off_type(-1));
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode) override {
        const auto to = static_cast<std::int64_t>(pos);
        if (to == Position()) return pos;
        if (eback() == head_ && to >= 0 && to <= static_cast<std::int64_t>(headLength_)) {
            setg(head_, head_ + to, head_ + headLength_);
            return pos;
        }
        return pos_type(off_type(-1));
    }

private:
    std::int64_t Position() const { return start_ + (gptr() - eback()); }

    std::istream& source_;
    char head_[4];
    std::size_t headLength_ = 0;
    char buffer_[16384];
    std::int64_t start_ = 0;  // position of eback()
};

}  // namespace

std::unique_ptr<script::TBaseScript> TBaseDump::CreateScript() { return std::make_unique<script::TMySQLScript>(); }

void TBaseDump::RestoreFromFile(const std::string& FileName) {
    std::ifstream file(FileName, std::ios::binary);
    if (!file) throw platform::EFileError("Cannot open file \"" + FileName + "\". " + std::strerror(errno));
    RestoreFromStream(file);
}

void TBaseDump::RestoreFromStream(std::istream& Stream) { RunRestore(Stream, std::nullopt); }

void TBaseDump::RestoreFromStream(std::istream& Stream, std::int64_t Size) {
    TForwardOnlyBuf forward(Stream);
    std::istream reader(&forward);
    RunRestore(reader, Size);
}

void TBaseDump::RunRestore(std::istream& Stream, std::optional<std::int64_t> declaredSize) {
    if (!FConnection) throw EDumpError("Connection is not defined");
    std::unique_ptr<script::TBaseScript> script = CreateScript();
    script->SetConnection(FConnection);
    script->SetDebug(Debug);
    if (OnError) script->OnError = OnError;
    if (ExceptionHandler) script->ExceptionHandler = ExceptionHandler;

    // The stream is taken back from the script on every way out of the restore.
    script::TScriptUtils::Open(*script, Stream);
    platform::ScopeExit takeBack([&script] { script::TScriptUtils::Close(*script); });
    script->CheckProcessor();
    script::TBaseScriptProcessor& processor = script->Processor();
    processor.Init(Stream);  // reads the byte order mark and creates the lexer

    // Characters (UTF-16) or bytes after the byte order mark.
    std::int64_t total = 0;
    if (const script::TParser* parser = processor.Parser()) {
        std::int64_t end = -1;
        if (declaredSize) {
            end = *declaredSize;
        } else {
            Stream.clear();
            const std::istream::pos_type here = Stream.tellg();
            Stream.seekg(0, std::ios::end);
            const std::istream::pos_type last = Stream.tellg();
            Stream.seekg(here);
            if (here != std::istream::pos_type(-1) && last != std::istream::pos_type(-1))
                end = static_cast<std::int64_t>(last);
        }
        if (end >= 0) {
            total = end - parser->StartStreamPosition();
            if (processor.GetEncoding() == script::TEncoding::UTF16LE) total /= 2;
        }
    }

    // Statements go out through the router, unless a handler has to see each one as it is sent.
    std::optional<TRestoreRouter> router;
    if (!script->AfterExecute) {
        router.emplace(RestoreJobs, RestorePartBytes);
        script->SetStatementSender(&*router);
    }
    // A restore that fails stops the further connections' work before its error goes on.
    platform::ScopeExit abortRouter([&router] {
        if (router) router->Abort();
    });
    int last = 0;
    while (script->ExecuteNext()) {
        if (OnRestoreProgress && total > 0) {
            last = Percent(script->StartPos(), total);
            OnRestoreProgress(*this, last);
        }
    }
    const bool completed = !router || router->Finish(*script);
    if (completed && OnRestoreProgress && total > 0 && last != 100 && script->StartPos() == total)
        OnRestoreProgress(*this, 100);
    abortRouter.Dismiss();
}

void TBaseDump::Restore() {
    if (!FConnection) throw EDumpError("Connection is not defined");
    std::unique_ptr<script::TBaseScript> script = CreateScript();
    script->SetConnection(FConnection);
    script->SetDebug(Debug);
    if (OnError) script->OnError = OnError;
    if (ExceptionHandler) script->ExceptionHandler = ExceptionHandler;
    script->SetSQL(FSQL);

    const auto total = static_cast<std::int64_t>(script->SQLText().size());
    while (script->ExecuteNext()) {
        if (OnRestoreProgress && total > 0) OnRestoreProgress(*this, Percent(script->StartPos(), total));
    }
}

}  // namespace dump
