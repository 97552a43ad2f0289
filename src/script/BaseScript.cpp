/*
 * Runs a script statement by statement and sends the result to the connection. Execute drives the
 * processor; ExecuteStatementHook takes a statement through macro expansion and the BeforeExecute
 * event, then adds it to the batch in FBuffer or passes it to ExecuteSQL. FlushBatch and the
 * direct route meet in SendStatement, whose failures HandleStatementError turns into a stop, a
 * continuation or an exception. The processor, the command and the statement list are made on
 * demand or with the connection, and are dropped when what they depend on changes.
 */
#include "script/BaseScript.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>

#include "platform/Errors.h"
#include "platform/ScopeGuard.h"
#include "platform/Text.h"
#include "script/ScriptParams.h"

namespace script {

namespace {

// A hold on a connection (Hold) that is let go of only while the connection still exists: it is
// told when the connection is destroyed in the meantime.
class TConnectionHold final : public db::TConnectionObserver {
public:
    // Holds `connection` unless it is null.
    explicit TConnectionHold(db::TMySQLConnection* connection) {
        if (!connection) return;
        // Hold comes before the pointer is stored, so if it throws there is nothing recorded to
        // let go of.
        connection->Hold();
        FConnection = connection;
        connection->FreeNotification(this);
    }
    ~TConnectionHold() override { Release(); }
    TConnectionHold(const TConnectionHold&) = delete;
    TConnectionHold& operator=(const TConnectionHold&) = delete;

    void Release() noexcept {
        db::TMySQLConnection* connection = FConnection;
        if (!connection) return;
        // Cleared first, so the destructor's call after an explicit Release does nothing.
        FConnection = nullptr;
        connection->RemoveFreeNotification(this);
        // The method is noexcept, so an error let out here would end the program.
        try {
            connection->Release();
        } catch (...) {
        }
    }

private:
    // Release then finds a null pointer and does not touch the destroyed connection.
    void ConnectionDestroyed(db::TMySQLConnection&) noexcept override { FConnection = nullptr; }

    db::TMySQLConnection* FConnection = nullptr;
};

// Switches a connection to several statements per request and its text flags to those a batch was
// prepared with, and puts them back afterwards unless the connection was destroyed meanwhile.
class TBatchSettings final : public db::TConnectionObserver {
public:
    TBatchSettings(db::TMySQLConnection* connection, bool setFlags, bool useUnicode, bool isUtf8) {
        if (!connection) return;
        FMulti = connection->MultiStatements;
        FUseUnicode = connection->UseUnicode;
        FIsUtf8 = connection->IsUtf8;
        connection->FreeNotification(this);
        FConnection = connection;
        connection->MultiStatements = true;
        // When false, the connection's present text flags stay in force for the batch.
        if (setFlags) {
            connection->UseUnicode = useUnicode;
            connection->IsUtf8 = isUtf8;
        }
    }
    ~TBatchSettings() override {
        if (!FConnection) return;
        FConnection->RemoveFreeNotification(this);
        FConnection->MultiStatements = FMulti;
        FConnection->UseUnicode = FUseUnicode;
        FConnection->IsUtf8 = FIsUtf8;
    }
    TBatchSettings(const TBatchSettings&) = delete;
    TBatchSettings& operator=(const TBatchSettings&) = delete;

private:
    void ConnectionDestroyed(db::TMySQLConnection&) noexcept override { FConnection = nullptr; }

    db::TMySQLConnection* FConnection = nullptr;
    bool FMulti = false;
    bool FUseUnicode = false;
    bool FIsUtf8 = false;
};

}  // namespace

TBaseScript::TBaseScript() = default;

TBaseScript::~TBaseScript() {
    if (FConnection) FConnection->RemoveFreeNotification(this);
}

// ---- Text and settings --------------------------------------------------------------------------

void TBaseScript::SetSQL(std::vector<std::u16string> lines) {
    FSQL = std::move(lines);
    FMacros.Scan(SQLText());
    // Also raises FBreakExecution, so a run in progress stops after its current statement instead
    // of carrying on into the new text. Execute lowers the flag again.
    BreakExec();
    FStatements.reset();
    FSQLActual = true;
}

// Splits at CR, LF or CRLF. A line end at the very end adds no empty line: "a\r\nb\n" gives "a"
// and "b", while "a\n\nb" keeps its empty middle line.
void TBaseScript::SetSQLText(std::u16string_view text) {
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    SetSQL(std::move(lines));
}

void TBaseScript::SetDelimiter(std::u16string delimiter) {
    FDelimiter = std::move(delimiter);
    if (FProcessor) FProcessor->SetCurrDelimiter(FDelimiter);
}

void TBaseScript::SetAutoCommit(bool value) {
    FAutoCommit = value;
    if (FCommand) FCommand->AutoCommit = value;
}

void TBaseScript::SetConnection(db::TMySQLConnection* connection) {
    // The same connection is let through when FCommand is null, as it is after SetCommand was
    // given null; a fresh command is then built.
    if (connection == FConnection && (FCommand || !connection)) return;
    // Registers only on a real change, so rebuilding the command does not register this script
    // twice.
    if (FConnection != connection) {
        if (FConnection) FConnection->RemoveFreeNotification(this);
        if (connection) connection->FreeNotification(this);
    }
    FConnection = connection;
    FCommand.reset();
    if (connection) {
        FCommand = std::make_unique<db::TMySQLCommand>(*connection);
        FCommand->AutoCommit = FAutoCommit;
    }
}

void TBaseScript::ConnectionDestroyed(db::TMySQLConnection& connection) noexcept {
    // A notice from a connection that is no longer the current one must not drop the present
    // command.
    if (&connection != FConnection) return;
    FConnection = nullptr;
    FCommand.reset();
}

TScriptParams& TBaseScript::Params() {
    if (FParamsStale) {
        // Lowered before the scan, so text that cannot be parsed is tried once and not again on
        // each read.
        FParamsStale = false;
        try {
            CheckProcessor();
            ScanParamMarkers(FProcessor->GetParserClass(), FParamsText, FParams);
        } catch (const EParserError&) {
            // The statement was sent as it stood; markers after the fault are not listed.
        }
        FParamsText.clear();
    }
    return FParams;
}

// ---- Processor ----------------------------------------------------------------------------------

void TBaseScript::CheckProcessor() {
    // Keeps the processor as long as IsWantedProcessor accepts it. A replacement starts with the
    // script's delimiter, and FMacros is pointed at its parser class because the old one went with
    // the old processor.
    if (FProcessor && IsWantedProcessor(*FProcessor)) return;
    FProcessor.reset();
    FProcessor = CreateProcessor();
    FProcessor->SetCurrDelimiter(FDelimiter);
    FMacros.SetParserClass(&FProcessor->GetParserClass());
}

TBaseScriptProcessor& TBaseScript::Processor() {
    CheckProcessor();
    return *FProcessor;
}

TScriptStatements& TBaseScript::Statements() {
    if (!FStatements) {
        CheckProcessor();
        FStatements = std::make_unique<TScriptStatements>(*this);
        // The list is filled by an ordinary Execute in populating mode, which needs no connection.
        FProcessor->SetStatementsPopulating(true);
        // A list that failed to fill is not kept.
        platform::ScopeExit dropList([this] { FStatements.reset(); });
        // Declared after dropList and so run before it: populating is switched off first, then a
        // failed list is dropped.
        platform::ScopeExit populated([this] { FProcessor->SetStatementsPopulating(false); });
        Execute();
        dropList.Dismiss();
    }
    return *FStatements;
}

// ---- Running ------------------------------------------------------------------------------------

void TBaseScript::Execute() {
    FBreakExecution = false;
    CheckProcessor();
    const bool populating = FProcessor->StatementsPopulating();
    if (!populating && !FConnection) throw db::EDatabaseError(0, "Connection is not defined");
    // Null makes an empty hold, which is what populating and FNoPreconnect ask for.
    TConnectionHold held(populating || FNoPreconnect ? nullptr : FConnection);
    // Runs on every way out, ahead of the destructor of `held` because it is declared later. It
    // discards unsent text and resets the processor under the mutex that BreakExec also takes. The
    // lambda is noexcept, so nothing in it may throw.
    platform::ScopeExit finish([&]() noexcept {
        FAllowOptimization = false;
        FBuffer.clear();
        {
            std::lock_guard<std::recursive_mutex> lock(FcsBreakMultiThread);
            if (FProcessor) FProcessor->ResetProcessor();
        }
        held.Release();
    });
    // Batching is allowed only for the length of this run, because Execute sends what is left in
    // the buffer at its end.
    FAllowOptimization = true;
    FRowsAffected = 0;
    FBuffer.clear();
    FProcessor->SetCurrDelimiter(FDelimiter);
    FProcessor->SetCurrentStatementIdx(-1);
    while (ExecuteNext()) {
        if (FBreakExecution) break;
    }
    // After a break the statements still waiting in FBuffer are not sent; `finish` discards them.
    if (!FBreakExecution) {
        bool stop = false;
        FlushBatch(stop);
    }
}

bool TBaseScript::ExecuteNext() {
    CheckProcessor();
    return FProcessor->ExecuteNextStatement();
}

void TBaseScript::ExecuteStream(std::istream& stream) {
    TScriptUtils::Open(*this, stream);
    // Created after Open has succeeded, so a refused Open does not take away the stream the script
    // already held.
    platform::ScopeExit takeBack([this] { TScriptUtils::Close(*this); });
    Execute();
}

void TBaseScript::ExecuteFile(const std::string& fileName) {
    std::ifstream file(fileName, std::ios::binary);
    if (!file) throw platform::EFileError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
    ExecuteStream(file);
}

void TBaseScript::BreakExec() {
    // Raised before waiting for the mutex, so the loop in Execute can see it meanwhile.
    FBreakExecution = true;
    std::lock_guard<std::recursive_mutex> lock(FcsBreakMultiThread);
    if (FProcessor) FProcessor->ResetProcessor();
    FStmtOffset = 0;
    FStartPos = 0;
    FStartLine = 0;
    FEndPos = 0;
    FEndLine = 0;
}

// ---- One statement ------------------------------------------------------------------------------

void TBaseScript::ExecuteStatementHook(TBaseScriptProcessor& processor, const std::u16string& sql, int statementType,
                                       TScriptParams* params, bool& stop, bool& omit) {
    if (sql.empty()) return;
    std::u16string text = sql;
    FMacros.Expand(text);
    // The handler gets the text with macros expanded, may change it, and may set `omit`; the
    // processor is told the final value below.
    if (BeforeExecute) BeforeExecute(*this, text, omit);
    processor.PrepareStatementExecute(statementType, omit);
    if (statementType == stDelimiterError) {
        // A client command in error never reaches the server: it fails as a rejected statement
        // does, so the action can stop the script (it is not a skipped statement).
        omit = false;
        // Thrown and caught on the spot so that std::current_exception has an object
        // HandleStatementError can rethrow.
        try {
            throw EClientCommandError(kDelimiterWithoutValue);
        } catch (const EClientCommandError& e) {
            HandleStatementError(e, std::current_exception(), text, stop);
        }
        return;
    }
    if (omit) return;
    bool dropped = false;  // the batch sent before it ended the script (eaAbort)
    {
        // Runs even when sending throws, and at the end of this block, so it is done before
        // AfterExecute is called.
        platform::ScopeExit finish([&processor] { processor.FinishStatementExecute(); });
        if (FUseOptimization && FAllowOptimization) {
            // A statement that cannot join sends the waiting ones first, which keeps the script's
            // order. With A and B waiting and C refused, A and B go out as one request and C
            // starts the next batch.
            if (!processor.CanBatch(text, statementType)) FlushBatch(stop);
            if (stop) {
                dropped = true;
            } else {
                // The batch goes out later, after the statement's text flags were put back: keep
                // the flags its statements were prepared with (one script has one encoding).
                if (FBuffer.empty()) FBatchFlagsKept = GetConnectionTextFlags(FBatchUseUnicode, FBatchIsUtf8);
                if (!FBuffer.empty()) {
                    // With the delimiter ";" two statements A and B become "A;\r\nB"; the last one
                    // gets no delimiter.
                    FBuffer += FDelimiter;
                    FBuffer += u"\r\n";
                }
                FBuffer += text;
            }
        } else {
            ExecuteSQL(text, stop, params);
        }
    }
    // For a batched statement this fires when it has joined the buffer, which may be before the
    // server has seen it.
    if (AfterExecute && !dropped) AfterExecute(*this, text);
}

void TBaseScript::FlushBatch(bool& stop) {
    if (FBuffer.empty()) return;
    // Emptied before sending, so a batch that fails is not sent a second time.
    std::u16string batch = std::move(FBuffer);
    FBuffer.clear();
    // A batch holds several statements in one request, sent with the text flags its statements
    // were prepared with.
    TBatchSettings settings(FConnection, FBatchFlagsKept, FBatchUseUnicode, FBatchIsUtf8);
    FBatchFlagsKept = false;
    SendStatement(batch, stop, nullptr);
}

std::u16string TBaseScript::QuoteText(const std::u16string& text) const {
    return FConnection ? FConnection->QuoteString(std::u16string_view(text)) : u"'" + text + u"'";
}

void TBaseScript::ExecuteSQL(const std::u16string& sql, bool& stop, TScriptParams* params) {
    // A statement with parameter values skips FSender, because the values are put into the text in
    // SendStatement.
    if (FSender && !params) {
        FSender->Send(*this, sql, stop);
        return;
    }
    SendStatement(sql, stop, params);
}

// Goes round FSender, so a sender may use it to send on this script's own connection without being
// called again.
bool TBaseScript::SendHere(const std::u16string& sql, bool& stop) { return SendStatement(sql, stop, nullptr); }

bool TBaseScript::SendStatement(const std::u16string& sql, bool& stop, TScriptParams* params) {
    try {
        // Thrown inside the try, so a missing connection reaches OnError just as a server error
        // does.
        if (!FCommand) throw db::EDatabaseError(0, "Connection is not defined");
        // A copy, because substitution changes it while error reports show the statement as it was
        // given.
        std::u16string text = sql;
        if (FScanParams) {
            if (params) {
                const TParserClass& parserClass = Processor().GetParserClass();
                // The scan must come first: it fills FParams with the markers of this text, which
                // then receive the caller's values and are replaced by them.
                ScanParamMarkers(parserClass, text, FParams);
                AssignParamValues(FParams, *params);
                FParamsStale = false;
                SubstituteParams(parserClass, text, FParams,
                                 [this](const std::u16string& s) { return QuoteText(s); });
            } else {
                // The markers are listed when Params is read; the text goes out as it stands.
                FParamsText = sql;
                FParamsStale = true;
            }
        }
        FCommand->SetSQL(std::move(text));
        FCommand->Execute();
        // Adds up over all requests that succeeded; Execute sets it back to zero at the start of a
        // run.
        FRowsAffected += FCommand->RowsAffected();
        return true;
    } catch (const platform::EAbort&) {
        // Passes straight to the caller without asking OnError. Handlers are tried in order, so
        // this one has to stand before the general one.
        throw;
    } catch (const std::exception& e) {
        HandleStatementError(e, std::current_exception(), sql, stop);
        return false;
    }
}

void TBaseScript::HandleStatementError(const std::exception& error, std::exception_ptr raised,
                                       const std::u16string& sql, bool& stop) {
    SetErrorOffset();
    // The action that applies when OnError is not set or leaves it alone: ExceptionHandler if
    // there is one, otherwise the error goes to the caller.
    TErrorAction action = eaException;
    if (OnError) OnError(*this, error, std::u16string(platform::TrimBlanks(sql)), action);
    switch (action) {
        case eaAbort:
            // The script ends without an exception; callers learn of it through `stop` alone.
            stop = true;
            return;
        case eaContinue:
            return;
        case eaException:
            // With a handler set the error counts as dealt with and the script goes on. eaFail
            // passes this by and always rethrows.
            if (ExceptionHandler) {
                ExceptionHandler(error);
                return;
            }
            break;
        case eaFail:
            break;
    }
    // Rethrows the original object, so the caller can still catch it by its own type.
    std::rethrow_exception(raised);
}

TStatementPosition TBaseScript::CurrentPosition() const {
    TStatementPosition at;
    at.StmtOffset = FStmtOffset;
    at.StartPos = FStartPos;
    at.StartLine = FStartLine;
    at.StartOffset = FStartOffset;
    at.EndPos = FEndPos;
    at.EndLine = FEndLine;
    at.EndOffset = FEndOffset;
    return at;
}

void TBaseScript::SetPosition(const TStatementPosition& at) {
    FStmtOffset = at.StmtOffset;
    FStartPos = at.StartPos;
    FStartLine = at.StartLine;
    FStartOffset = at.StartOffset;
    FEndPos = at.EndPos;
    FEndLine = at.EndLine;
    FEndOffset = at.EndOffset;
}

// Reports an error for a statement other than the current one. Its position is put in place while
// the handlers run, and the present one comes back even when the error is rethrown.
void TBaseScript::ReportStatementError(const std::exception& error, std::exception_ptr raised,
                                       const std::u16string& sql, const TStatementPosition& at, bool& stop) {
    const TStatementPosition now = CurrentPosition();
    SetPosition(at);
    platform::ScopeExit putBack([this, &now] { SetPosition(now); });
    HandleStatementError(error, raised, sql, stop);
}

// ---- TScriptProcessorOwner services -------------------------------------------------------------

bool TBaseScript::GetConnectionTextFlags(bool& useUnicode, bool& isUtf8) const {
    if (!FConnection) {
        // A false result makes FlushBatch leave the connection's flags alone, so these values are
        // not applied to a batch.
        useUnicode = isUtf8 = false;
        return false;
    }
    useUnicode = FConnection->UseUnicode;
    isUtf8 = FConnection->IsUtf8;
    return true;
}

void TBaseScript::SetConnectionTextFlags(bool useUnicode, bool isUtf8) {
    if (!FConnection) return;
    FConnection->UseUnicode = useUnicode;
    FConnection->IsUtf8 = isUtf8;
}

bool TBaseScript::Protocol41() const { return FConnection && FConnection->Protocol41(); }

void TBaseScript::ScanStatementParams(const std::u16string& sql, TScriptParams& params) {
    ScanParamMarkers(Processor().GetParserClass(), sql, params);
}

// ---- TScriptUtils -------------------------------------------------------------------------------

void TScriptUtils::Open(TBaseScript& script, std::istream& stream) {
    // A second stream is refused, not swapped in, so a nested run cannot take the stream from the
    // outer one.
    if (script.FStream) throw platform::EAssertionFailed("BaseScript: the script already holds a stream");
    // Only the address is kept, so the stream must live until Close.
    script.FStream = &stream;
}

void TScriptUtils::Close(TBaseScript& script) { script.FStream = nullptr; }

void TScriptUtils::SetCommand(TBaseScript& script, std::unique_ptr<db::TMySQLCommand> command) {
    script.FCommand = std::move(command);
    // The new command takes over the script's setting, as one built by SetConnection does. A null
    // command leaves sending to fail until another is set.
    if (script.FCommand) script.FCommand->AutoCommit = script.FAutoCommit;
}

}  // namespace script
