// Script runner: TBaseScript runs an SQL script against a database connection one statement at a
// time, with the events BeforeExecute, AfterExecute and OnError around each statement.
//
//   script::TMySQLScript s;               // MySQLScript.h
//   s.SetConnection(&connection);
//   s.SetSQLText(u"CREATE TABLE t (a INT);\r\nINSERT INTO t VALUES (1);");
//   s.OnError = [](TBaseScript&, const std::exception&, const std::u16string&, TErrorAction& a) {
//       a = eaContinue;
//   };
//   s.Execute();                          // or: while (s.ExecuteNext()) {}
//
// Statements are cut by the statement processor (ScriptProcessor.h) from the SQL lines or from a
// lent stream. Each one is then, in order: expanded (macros), shown to BeforeExecute (which may
// change it or omit it), prepared by the processor (the connection's text flags for a script read
// from a stream), sent through the script's command, finished (flags put back, also when sending
// failed) and shown to AfterExecute. A statement that the server rejects goes to OnError; the
// action then decides (ScriptEvents.h):
//   eaAbort      the script stops quietly (ExecuteNext returns false, Execute returns normally)
//   eaFail       the error is raised to the caller
//   eaException  the error goes to the script's ExceptionHandler (a program shows it) and the script
//                goes on; without a handler the error is raised
//   eaContinue   the error is ignored
// The silent abort (platform::EAbort) and anything that is not a std::exception pass untouched,
// without OnError. A DELIMITER command without a value (statement type stDelimiterError) is never
// sent: it fails through OnError with EClientCommandError ("DELIMITER must be followed by a
// 'delimiter' character or string") and the same actions apply; the delimiter stays as it was.
//
// A statement without parameter values and macro values reaches the server exactly as it stands
// in the script: macros and parameter markers change a text only when values were given.
//
// Batching (UseOptimization) joins statements into requests of up to 65,535 characters; only
// Execute batches. The break lock makes BreakExec, called from another thread, wait for the
// statement being read or sent.
//
// A statement sender (TStatementSender, below) may take over the sending of the statements the
// splitter reads (the dump restore groups transactions and runs data on further connections that
// way); it reports the failures of statements it ran elsewhere or later through
// ReportStatementError, with the position each one had in the script.
#pragma once

#include <atomic>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "db/MySQL.h"
#include "script/Macros.h"
#include "script/ScriptEvents.h"
#include "script/ScriptProcessor.h"

namespace script {

class TBaseScript;

// Where a statement lies in the script: the positions the splitter records for it (see
// TScriptProcessorOwner), kept for a statement whose outcome is known only later.
struct TStatementPosition {
    std::int64_t StmtOffset = 0;  // where its text begins (ErrorOffset when it fails)
    std::int64_t StartPos = 0;
    std::int64_t StartLine = 0;
    std::int64_t StartOffset = 0;
    std::int64_t EndPos = 0;
    std::int64_t EndLine = 0;
    std::int64_t EndOffset = 0;
};

// Takes over the sending of a script's statements (those the splitter reads; pre-split entries with
// parameter values and batches are sent as usual). Send is called where the script would send the
// statement, after macros, BeforeExecute and the connection's text flags for it. It may send the
// statement here (TBaseScript::SendHere), hold it back or hand it to another connection; `stop` as
// for a statement whose error action is eaAbort. Exceptions leave the script untouched.
class TStatementSender {
public:
    virtual ~TStatementSender() = default;
    virtual void Send(TBaseScript& script, const std::u16string& sql, bool& stop) = 0;
};

// Asks its connection to tell it when the connection is destroyed (db::TConnectionObserver) and then
// clears Connection and its command; a run after that fails with "Connection is not defined".
class TBaseScript : public TScriptProcessorOwner, private db::TConnectionObserver {
public:
    TBaseScript();
    ~TBaseScript() override;
    TBaseScript(const TBaseScript&) = delete;
    TBaseScript& operator=(const TBaseScript&) = delete;

    // ---- The script text (property SQL) ----
    const std::vector<std::u16string>& SQL() const { return FSQL; }
    // Replaces the lines. A change scans the text for macro names, stops a run (BreakExec), frees
    // the pre-split list and marks the text as changed.
    void SetSQL(std::vector<std::u16string> lines);
    // Replaces the lines with a text split at CR LF, CR and LF.
    void SetSQLText(std::u16string_view text);
    bool SQLActual() const { return FSQLActual; }

    // ---- Settings ----
    const std::u16string& Delimiter() const override { return FDelimiter; }
    // Also sets the processor's current delimiter (and its DELIMITER state back to dsNone).
    void SetDelimiter(std::u16string delimiter);
    // Kept for the data set of the original component; this runner has no data set and no command
    // debug output, so the flag has no effect.
    bool Debug() const { return FDebug; }
    void SetDebug(bool value) { FDebug = value; }
    bool NoPreconnect() const { return FNoPreconnect; }
    void SetNoPreconnect(bool value) { FNoPreconnect = value; }
    // Passed to the command (default false: the script sends no COMMIT of its own).
    bool AutoCommit() const { return FAutoCommit; }
    void SetAutoCommit(bool value);
    // Parameter markers are recognised: listed in Params, and filled with the values of pre-split
    // entries (default true). With it off every text goes out as it stands.
    bool ScanParams() const { return FScanParams; }
    void SetScanParams(bool value) { FScanParams = value; }
    // Batching of statements into one request inside Execute (default false).
    bool UseOptimization() const { return FUseOptimization; }
    void SetUseOptimization(bool value) { FUseOptimization = value; }

    // The connection statements are sent on (not owned). Setting it (re)creates the command. It is
    // cleared, with the command, when the connection is destroyed.
    db::TMySQLConnection* Connection() const { return FConnection; }
    virtual void SetConnection(db::TMySQLConnection* connection);

    TMacros& Macros() { return FMacros; }
    TMacro* FindMacro(std::u16string_view name) { return FMacros.FindMacro(name); }
    TMacro& MacroByName(std::u16string_view name) { return FMacros.MacroByName(name); }

    // Parameters of the last statement sent (markers of its text, see ScriptParams.h) with their
    // values.
    TScriptParams& Params();

    // ---- Events ----
    TBeforeStatementExecuteEvent BeforeExecute;
    TAfterStatementExecuteEvent AfterExecute;
    TOnErrorEvent OnError;
    // Where eaException hands an error (ScriptEvents.h); empty: the error is raised.
    TExceptionHandler ExceptionHandler;

    // ---- Sending on the script's behalf ----
    // The sender that takes over sending (not owned; null: the script sends itself).
    TStatementSender* StatementSender() const { return FSender; }
    void SetStatementSender(TStatementSender* sender) { FSender = sender; }
    // Sends a statement the usual way, through the script's command on its connection, whatever
    // sender is set; a failure goes through OnError and its action. True when it was sent without
    // error.
    bool SendHere(const std::u16string& sql, bool& stop);
    // The positions of the statement being handled now.
    TStatementPosition CurrentPosition() const;
    // A statement that was sent elsewhere or later failed: it is reported as the failing statement
    // (positions and ErrorOffset of `at` while OnError runs), and its action applies: eaAbort sets
    // `stop`, eaFail raises `raised`, eaException hands `error` to ExceptionHandler (or raises).
    // The positions of the statement being handled are put back afterwards; ErrorOffset stays.
    void ReportStatementError(const std::exception& error, std::exception_ptr raised, const std::u16string& sql,
                              const TStatementPosition& at, bool& stop);

    // ---- Running ----
    // Runs the whole script: connects for the run (unless NoPreconnect), resets RowsAffected,
    // starts with the Delimiter property, stops at the end, at eaAbort or at BreakExec.
    virtual void Execute();
    // Handles the next statement; false at the end of the script (the next call starts again at
    // its beginning) or when it was stopped.
    virtual bool ExecuteNext();
    // Lends the stream for an Execute and takes it back, also on failure.
    void ExecuteStream(std::istream& stream);
    // Opens the file (platform::EFileError when it cannot) and runs ExecuteStream on it.
    void ExecuteFile(const std::string& fileName);
    // Stops a run: may be called from another thread, waits for the statement in progress, then
    // frees the lexer; the next ExecuteNext starts again at the beginning of the script.
    void BreakExec();
    bool BreakRequested() const { return FBreakExecution.load(); }

    // ---- State of the run ----
    // Sum of the affected-row counts of the statements sent by the last Execute.
    std::uint64_t RowsAffected() const { return FRowsAffected; }
    // Index (0-based, characters) where the statement that failed last begins.
    std::int64_t ErrorOffset() const { return FErrorOffset; }
    std::int64_t StartPos() const { return FStartPos; }
    std::int64_t EndPos() const { return FEndPos; }
    std::int64_t StartLine() const { return FStartLine; }
    std::int64_t EndLine() const { return FEndLine; }
    std::int64_t StartOffset() const { return FStartOffset; }
    std::int64_t EndOffset() const { return FEndOffset; }

    // The pre-split statement list: the first read runs the whole script once, recording each
    // statement instead of sending it (no connection needed).
    TScriptStatements& Statements();
    // The statement processor (created when missing).
    TBaseScriptProcessor& Processor();
    // Creates the processor when it is missing or of another class than the script wants.
    void CheckProcessor();

    // ---- TScriptProcessorOwner ----
    const std::vector<std::u16string>& SQLLines() const override { return FSQL; }
    std::istream* Stream() const override { return FStream; }
    TBaseScriptProcessor* Processor() const override { return FProcessor.get(); }
    TScriptStatements* PreSplitStatements() override { return FStatements.get(); }
    void ExecuteStatementHook(TBaseScriptProcessor& processor, const std::u16string& sql, int statementType,
                              TScriptParams* params, bool& stop, bool& omit) override;
    bool GetConnectionTextFlags(bool& useUnicode, bool& isUtf8) const override;
    void SetConnectionTextFlags(bool useUnicode, bool isUtf8) override;
    bool Protocol41() const override;
    std::size_t BatchBufferLength() const override { return FBuffer.size(); }
    void ScanStatementParams(const std::u16string& sql, TScriptParams& params) override;

protected:
    // The processor this script wants, and whether `processor` is of that class.
    virtual std::unique_ptr<TBaseScriptProcessor> CreateProcessor() = 0;
    virtual bool IsWantedProcessor(const TBaseScriptProcessor& processor) const = 0;
    // Sends one text (statement or batch); errors go through OnError and the action (see above).
    // A statement sender, when set, takes statements without parameters instead.
    virtual void ExecuteSQL(const std::u16string& sql, bool& stop, TScriptParams* params);
    // Sends through the command; a failure goes through HandleStatementError. True when sent.
    bool SendStatement(const std::u16string& sql, bool& stop, TScriptParams* params);
    // OnError and the action for a failure of the current statement (`raised` is the error).
    void HandleStatementError(const std::exception& error, std::exception_ptr raised, const std::u16string& sql,
                              bool& stop);
    void SetPosition(const TStatementPosition& at);
    // Sends what the batch buffer holds and empties it.
    void FlushBatch(bool& stop);
    void SetErrorOffset() { FErrorOffset = FStmtOffset; }
    std::u16string QuoteText(const std::u16string& text) const;

    friend class TScriptUtils;

    std::unique_ptr<TBaseScriptProcessor> FProcessor;
    std::vector<std::u16string> FSQL;
    bool FSQLActual = false;
    std::istream* FStream = nullptr;
    db::TMySQLConnection* FConnection = nullptr;
    std::unique_ptr<db::TMySQLCommand> FCommand;
    TMacros FMacros;
    std::unique_ptr<TScriptStatements> FStatements;
    std::u16string FDelimiter = u";";
    bool FDebug = false;
    bool FNoPreconnect = false;
    bool FAutoCommit = false;
    bool FScanParams = true;
    bool FUseOptimization = false;
    bool FAllowOptimization = false;
    bool FDesignCreate = false;
    TStatementSender* FSender = nullptr;
    std::u16string FBuffer;  // the batch buffer
    // The connection's text flags in force when the first statement of the batch was prepared.
    bool FBatchFlagsKept = false;
    bool FBatchUseUnicode = false;
    bool FBatchIsUtf8 = false;
    std::atomic<bool> FBreakExecution{false};
    std::uint64_t FRowsAffected = 0;

    // Params: the markers of the last statement, read from FParamsText on first use.
    TScriptParams FParams;
    std::u16string FParamsText;
    bool FParamsStale = false;

private:
    void ConnectionDestroyed(db::TMySQLConnection& connection) noexcept override;
};

// Plain accessors used by the dump component and tools.
class TScriptUtils {
public:
    // Lends a stream to a script, which must not hold one already (assertion failure otherwise).
    static void Open(TBaseScript& script, std::istream& stream);
    // Takes the stream back.
    static void Close(TBaseScript& script);
    static db::TMySQLConnection* UsedConnection(const TBaseScript& script) { return script.FConnection; }
    static db::TMySQLCommand* GetCommand(const TBaseScript& script) { return script.FCommand.get(); }
    static void SetCommand(TBaseScript& script, std::unique_ptr<db::TMySQLCommand> command);
    static bool GetDesignCreate(const TBaseScript& script) { return script.FDesignCreate; }
    static void SetDesignCreate(TBaseScript& script, bool value) { script.FDesignCreate = value; }
};

}  // namespace script
