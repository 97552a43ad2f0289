// Script statement splitter: TBaseScriptProcessor and its MySQL dialect TMySQLScriptProcessor.
//
// A script component owns one processor. Each ExecuteNextStatement call reads tokens from the lexer
// (Parser.h) until one statement is complete and hands it to ExecuteStatement, which runs it,
// records it in the pre-split list, or skips it. Statements end at the current delimiter (";" or
// whatever a DELIMITER command set, one or two characters), at the end of the text, at a line
// holding only "/" in column 0 (while no DELIMITER command changed the delimiter), or right after a
// DELIMITER client command (which is handed on with omit set and never sent). Semicolons inside
// routine and trigger bodies do not end a statement while ";" is the delimiter (BEGIN/END count).
//
// A DELIMITER command is its line, as the server's client reads it: the word, then a value that is
// either bare (up to the next blank) or quoted ('...', "..." or `...`: the text inside, a backslash
// taking the next character as it is and a doubled quote standing for one); the rest of the line
// is ignored. A line without a value (or with an empty or unclosed quoted one) leaves the delimiter
// as it is and hands the command on with type stDelimiterError, so that the runner reports it.
//
// The owning script
// -----------------
// The processor talks to its script only through TScriptProcessorOwner below. The script runner
// derives its script component from it and implements ExecuteStatementHook (macros, BeforeExecute,
// sending, OnError, AfterExecute). In short, what the processor reads and writes:
//
//   reads   SQLText() / SQLLines()    the script held in memory (used when Stream() is null)
//           Stream()                  a lent stream (read from its first byte; byte order marks)
//           Delimiter()               the delimiter property (";" by default)
//           BreakLock()               held for the whole of each ExecuteNextStatement call
//           PreSplitStatements()      the pre-split list, when the script has one
//   writes  FStartPos FEndPos FStartLine FEndLine FStartOffset FEndOffset  the current statement
//           FStmtOffset               where the current statement's text begins
//           FErrorOffset              reset to 0 at the start of each statement
//   calls   ExecuteStatementHook      once per statement, with the out stop flag and var omit
//           BeginStatementRead / EndStatementRead  around the reading of a statement (data set's
//                                     debug flag)
//           Get/SetConnectionTextFlags, Protocol41, BatchBufferLength, ScanStatementParams
//                                     for the MySQL statement preparation, batching and parameters
//
// A minimal owner (as the tests use it):
//
//   struct Owner : script::TScriptProcessorOwner {
//       std::vector<std::u16string> lines;
//       std::vector<std::u16string> seen;
//       const std::vector<std::u16string>& SQLLines() const override { return lines; }
//       void ExecuteStatementHook(script::TBaseScriptProcessor&, const std::u16string& sql, int,
//                                 script::TScriptParams*, bool&, bool&) override { seen.push_back(sql); }
//   };
//   Owner o; o.lines = {u"SELECT 1;", u"SELECT 2;"};
//   script::TMySQLScriptProcessor p(o);
//   while (p.ExecuteNextStatement()) {}   // o.seen == {u"SELECT 1", u"SELECT 2"}
//
// Positions are 0-based, 64-bit, in UTF-16 code units of the decoded script (after its byte order
// mark); lines and columns count from 0 (see Parser.h).
#pragma once

#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Variant.h"
#include "script/Parser.h"

namespace script {

// Where a DELIMITER command is in its reading. The command is the word DELIMITER as the first
// significant token of a statement, and its argument is the rest of that line (see
// ScriptProcessor.cpp for the transition table of the argument).
enum TDelimiterState {
    dsNone,       // no DELIMITER command seen in this statement
    dsDelimiter,  // the word DELIMITER has just been read
    dsBlank,      // blanks between the word and its value
    dsValue,      // a bare value is being collected: it runs up to the next blank
    dsSet,        // the new delimiter is complete; the statement ends here
    dsMissing,    // the line holds no value: the command is in error and the delimiter stays
    dsQuoted,     // a quoted value is being collected: it runs up to its closing quote
    dsEscaped,    // a backslash inside a quoted value: the next character is taken as it is
    dsQuoteEnd    // a quote inside a quoted value: it closes the value unless another one follows
};

// Statement types carried with each statement.
constexpr int stNone = 0;            // nothing classified (the normal value for MySQL statements)
constexpr int stDelimiter = 1;       // a DELIMITER client command
constexpr int stComment = 2;         // only comments so far (generic processor only)
constexpr int stCode = 3;            // contains code (generic processor only)
constexpr int stDelimiterError = 4;  // a DELIMITER command without a value (handed on omitted)
constexpr int stRoutine = 0x8000;    // CREATE or ALTER of a function, procedure or trigger (MySQL)

// A client command of the script that cannot be carried out. The script runner reports it as it
// reports a statement the server rejected (OnError) and goes on; it never reaches the server.
class EClientCommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The message of a DELIMITER command without a value, worded as the server's client words it.
inline constexpr const char* kDelimiterWithoutValue = "DELIMITER must be followed by a 'delimiter' character or string";

// Parameters of a statement (parameter markers found in its text), with their values.
struct TScriptParam {
    std::u16string Name;
    platform::Variant Value;
};
using TScriptParams = std::vector<TScriptParam>;

class TBaseScriptProcessor;
class TScriptStatements;

// The script as its processor sees it. The script component derives from this class.
class TScriptProcessorOwner {
public:
    virtual ~TScriptProcessorOwner() = default;

    // ---- The script's text ----
    // Lines of the script held in memory (property SQL).
    virtual const std::vector<std::u16string>& SQLLines() const = 0;
    // The script held in memory as one text: each line followed by CR LF.
    virtual std::u16string SQLText() const;
    // A stream lent to the script; when set, statements are read from it instead of the lines.
    virtual std::istream* Stream() const { return nullptr; }
    // The delimiter property.
    virtual const std::u16string& Delimiter() const { return FDefaultDelimiter; }
    // The processor that runs this script's statements (used by pre-split entries).
    virtual TBaseScriptProcessor* Processor() const { return nullptr; }
    // The pre-split statement list, when the script has one (it is being filled while the
    // processor's StatementsPopulating is set); nullptr otherwise.
    virtual TScriptStatements* PreSplitStatements() { return nullptr; }

    // ---- Statement execution ----
    // Runs one statement: macros, BeforeExecute, PrepareStatementExecute, sending, OnError,
    // FinishStatementExecute, AfterExecute. `stop` comes in false; set it to stop the script (the
    // processor then frees its lexer and ExecuteNextStatement returns false, unless omit is set).
    // `params` is null for statements read by the splitter and the entry's parameters for
    // pre-split entries. Exceptions pass through ExecuteNextStatement to its caller.
    virtual void ExecuteStatementHook(TBaseScriptProcessor& processor, const std::u16string& sql,
                                      int statementType, TScriptParams* params, bool& stop, bool& omit) = 0;
    // Around the reading of each statement from the lexer (the data set's debug flag is set to the
    // script's Debug and put back). EndStatementRead runs on every way out, exceptions included.
    virtual void BeginStatementRead() {}
    virtual void EndStatementRead() noexcept {}

    // ---- Connection services used by TMySQLScriptProcessor and CanBatch ----
    // The connection's UseUnicode and IsUtf8 flags; false when there is no connection.
    virtual bool GetConnectionTextFlags(bool& useUnicode, bool& isUtf8) const {
        useUnicode = isUtf8 = false;
        return false;
    }
    virtual void SetConnectionTextFlags(bool /*useUnicode*/, bool /*isUtf8*/) {}
    // The client and the server both speak protocol 4.1 or newer.
    virtual bool Protocol41() const { return false; }
    // Characters in the batch buffer.
    virtual std::size_t BatchBufferLength() const { return 0; }
    // Fills `params` with the parameter markers of `sql` (pre-split entries, on first use).
    virtual void ScanStatementParams(const std::u16string& /*sql*/, TScriptParams& /*params*/) {}

    // The break lock, held by the processor for each statement (a re-entrant critical section).
    std::recursive_mutex& BreakLock() { return FcsBreakMultiThread; }

    // ---- Positions of the current statement, written by the processor ----
    std::int64_t FErrorOffset = 0;  // index where the failing statement's text begins
    std::int64_t FStartPos = 0;     // index, line and column of the statement's first character
    std::int64_t FStartLine = 0;
    std::int64_t FStartOffset = 0;
    std::int64_t FEndPos = 0;       // index, line and column of its last character
    std::int64_t FEndLine = 0;
    std::int64_t FEndOffset = 0;
    std::int64_t FStmtOffset = 0;   // index where the statement's text begins

protected:
    std::recursive_mutex FcsBreakMultiThread;

private:
    std::u16string FDefaultDelimiter = u";";
};

// One entry of the pre-split statement list.
class TScriptStatement {
public:
    explicit TScriptStatement(TScriptStatements& list) : FList(&list) {}

    bool Omit = false;
    int FStatementType = stNone;
    std::int64_t StartPos = 0;
    std::int64_t EndPos = 0;
    std::int64_t StartLine = 0;
    std::int64_t EndLine = 0;
    std::int32_t StartOffset = 0;
    std::int32_t EndOffset = 0;

    // The text cut out of the script's lines: from column StartOffset of line StartLine to column
    // EndOffset of line EndLine (both included, 0-based), lines joined with CR LF.
    std::u16string SQL() const;
    // The entry's parameters, found on first use (owner's ScanStatementParams).
    TScriptParams& Params();
    // Runs this entry alone through the processor's ExecuteStatement.
    void Execute();

private:
    TScriptStatements* FList;
    std::unique_ptr<TScriptParams> FParams;
};

// The pre-split statement list of a script.
class TScriptStatements {
public:
    explicit TScriptStatements(TScriptProcessorOwner& owner) : FOwner(&owner) {}
    TScriptStatements(const TScriptStatements&) = delete;
    TScriptStatements& operator=(const TScriptStatements&) = delete;

    std::size_t Count() const { return FItems.size(); }
    TScriptStatement& operator[](std::size_t i) { return *FItems[i]; }
    const TScriptStatement& operator[](std::size_t i) const { return *FItems[i]; }
    TScriptStatement& Add();
    void Clear() { FItems.clear(); }
    TScriptProcessorOwner& Owner() const { return *FOwner; }

private:
    TScriptProcessorOwner* FOwner;
    std::vector<std::unique_ptr<TScriptStatement>> FItems;
};

// The generic statement processor.
class TBaseScriptProcessor {
public:
    explicit TBaseScriptProcessor(TScriptProcessorOwner& owner);
    virtual ~TBaseScriptProcessor();
    TBaseScriptProcessor(const TBaseScriptProcessor&) = delete;
    TBaseScriptProcessor& operator=(const TBaseScriptProcessor&) = delete;

    // The lexer class of this dialect. Generic: an assertion failure "Should be overriden".
    virtual const TParserClass& GetParserClass() const;
    // Reads and handles the next statement: true when one was handled (run, recorded, or skipped
    // because of its omit flag), false at the end of the script or when running was stopped.
    virtual bool ExecuteNextStatement();
    // Runs one statement: clears stop; while the pre-split list is being filled records it
    // (CreateStatement); otherwise hands it to the owner's ExecuteStatementHook.
    virtual void ExecuteStatement(const std::u16string& sql, int statementType, TScriptParams* params,
                                  bool& stop, bool& omit);
    // Adds an entry with the type, omit flag and the owner's current positions to the pre-split list.
    virtual void CreateStatement(int statementType, bool omit);
    // Frees the lexer: the next call starts again at the beginning of the script.
    virtual void ResetProcessor();
    virtual void ResetLexemAnalysis() {}
    virtual void CheckLexem(int code, int& statementType, bool& omit);
    // Can CheckLexem still change anything in this statement? Once it answers false, CheckLexem is
    // not called again until the next statement. Default: true.
    virtual bool LexemCheckNeeded(int /*statementType*/) const { return true; }
    virtual bool IsTerminatorLexem(int /*code*/) const { return false; }
    virtual bool IsInsideBlock(int statementType);
    // May `sql` go into the batch: its length plus the batch buffer's is below 65,535.
    virtual bool CanBatch(const std::u16string& sql, int statementType) const;
    virtual bool SlashMayBeIndented() const { return false; }
    // Before a statement is sent: the generic processor omits statements of type stComment.
    virtual void PrepareStatementExecute(int statementType, bool& omit);
    // After a statement was sent (also when sending failed).
    virtual void FinishStatementExecute() {}

    // Creates the lexer over `stream` (byte order mark: FF FE UTF-16LE, EF BB x UTF-8, otherwise
    // the default code page) with the options the splitter needs.
    void Init(std::istream& stream);
    // The lexer's encoding; nothing without a lexer or for a text held in memory.
    std::optional<TEncoding> GetEncoding() const;

    // The delimiter now in force. Setting it (as assigning the script's Delimiter does) also puts
    // the DELIMITER state back to dsNone.
    const std::u16string& CurrDelimiter() const { return FCurrDelimiter; }
    void SetCurrDelimiter(const std::u16string& delimiter);
    TDelimiterState DelimiterState() const { return FDelimiterState; }

    int CurrentStatementIdx() const { return FCurrentStatementIdx; }
    void SetCurrentStatementIdx(int index) { FCurrentStatementIdx = index; }
    bool StatementsPopulating() const { return FStatementsPopulating; }
    void SetStatementsPopulating(bool value) { FStatementsPopulating = value; }
    TScriptProcessorOwner& Owner() const { return *FOwner; }
    // The lexer, while one exists.
    TParser* Parser() const { return FParser.get(); }

protected:
    // Creates the lexer over the owner's stream or its text (trailing blanks and line ends removed).
    void CreateParser();
    void ConfigureParser();
    // Does the token just read complete the current delimiter?
    bool IsDelimiter() const {
        const std::size_t n = FSt.size();
        if (n == FCurrDelimiterLength && n > 0 && FSt[0] == FCurrDelimiter[0] && FSt == FCurrDelimiter) return true;
        return FCurrDelimiterLength == 2 && n == 1 && FSt[0] == FCurrDelimiter[1] && FPrevLexemLength == 1 &&
               FPrevLexemFirst == FCurrDelimiter[0];
    }

    TScriptProcessorOwner* FOwner;
    std::unique_ptr<TParser> FParser;
    std::u16string FCurrDelimiter;
    std::size_t FCurrDelimiterLength = 0;
    TDelimiterState FDelimiterState = dsNone;
    std::u16string_view FSt;        // text of the token just read (valid until the next token)
    int FCurrentStatementIdx = -1;
    bool FStatementsPopulating = false;
    // The statement buffer: created once, emptied at every statement; each token's text is
    // appended once. FStatementText receives the finished text handed to ExecuteStatement.
    struct TStatementBuffer {
        std::unique_ptr<char16_t[]> Data;
        std::size_t Size = 0;
        std::size_t Capacity = 0;
        void Append(std::u16string_view text) {
            if (Size + text.size() > Capacity) Grow(Size + text.size());
            char16_t* out = Data.get() + Size;
            const char16_t* in = text.data();
            const std::size_t n = text.size();
            // Short tokens (most of them) with two overlapping fixed-size copies, longer ones by memcpy.
            if (n >= 4 && n <= 8) {
                std::memcpy(out, in, 8);
                std::memcpy(out + n - 4, in + n - 4, 8);
            } else if (n >= 2 && n < 4) {
                std::memcpy(out, in, 4);
                std::memcpy(out + n - 2, in + n - 2, 4);
            } else if (n == 1) {
                out[0] = in[0];
            } else if (n > 8) {
                std::memcpy(out, in, n * sizeof(char16_t));
            }
            Size += n;
        }
        void Grow(std::size_t need);
        std::u16string_view View() const { return {Data.get(), Size}; }
    };
    TStatementBuffer FStatement;
    std::u16string FStatementText;

    // The previous token that was neither blank nor comment: its length and first character (only
    // that much is ever compared, with the first half of a two-character delimiter).
    std::size_t FPrevLexemLength = 0;
    char16_t FPrevLexemFirst = 0;

private:
    bool ExecutePreSplitEntry();

    // ---- Reading one statement (ScriptProcessor.cpp describes the phases) ----
    // The statement being read.
    struct TReading {
        int Type = stNone;
        bool Omit = false;
        bool AtLineStart = true;   // the next token stands at the start of a line
        bool CheckLexems = true;   // CheckLexem can still learn something about the statement
    };
    enum class TFinish {
        Handled,  // a statement was run, recorded or skipped
        Stopped,  // running was stopped
        Empty     // nothing to hand on: reading goes on
    };
    // The phases that run at every token are inlined into the loop; the others are rare.
    bool ReadStatement();
    void BeginStatement();
    [[gnu::always_inline]] inline int ReadToken(int lastCode);
    int ReadDelimiterArgument();
    [[gnu::always_inline]] inline bool EndsHere(int& code);
    bool EndsAtSlashLine(int& code);
    [[gnu::always_inline]] inline void AddToken(int code);
    TFinish FinishStatement(int code);
    void MoveStartPastRead();

    TReading FReading;
    std::u16string FNewDelimiter;  // the value of the DELIMITER command being read
    std::u16string FSlashText;     // the text of a slash while the token after it is read
};

// The MySQL dialect of the processor: TMySQLParser, DELIMITER commands, routine and trigger bodies.
class TMySQLScriptProcessor : public TBaseScriptProcessor {
public:
    explicit TMySQLScriptProcessor(TScriptProcessorOwner& owner);

    const TParserClass& GetParserClass() const override;
    void ResetLexemAnalysis() override;
    void CheckLexem(int code, int& statementType, bool& omit) override;
    bool LexemCheckNeeded(int statementType) const override {
        return FLexemNo < 3 || statementType == stRoutine || FLeadingDashes > 0;
    }
    bool IsInsideBlock(int statementType) override;
    bool CanBatch(const std::u16string& sql, int statementType) const override;
    // Before sending a statement read from a stream: keeps the connection's text flags and sends in
    // UTF-8 for a UTF-8 or UTF-16 script, in the default code page otherwise.
    void PrepareStatementExecute(int statementType, bool& omit) override;
    // Puts the connection's text flags back.
    void FinishStatementExecute() override;

    // Analysis of the statement being read (reset by ResetLexemAnalysis).
    int FLexemNo = 1;      // 1-based number of the next significant token
    int FFirstCode = 0;    // code of the first significant token
    int FPrevCode = 0;     // code of the last significant non-symbol token of a routine
    int FBeginCount = 0;   // open BEGIN blocks
    // Dashes read at the start of a statement: "--" directly followed by a line end is a comment
    // line for the server (the lexer returns two symbols), so it does not count as a token here.
    int FLeadingDashes = 0;
    // Connection text flags kept while a statement is sent.
    bool FOldUseUnicode = false;
    bool FOldisUTF8 = false;

private:
    // The analysis of one significant token (DELIMITER, token numbers, BEGIN/END count).
    void AnalyseToken(int code, int& statementType);
};

}  // namespace script
