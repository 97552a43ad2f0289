// SQL lexer family: the generic TParser, the SQL flavour TSQLParser and the MySQL dialect
// TMySQLParser, with their lexem tables.
//
// The lexer cuts a text into tokens. GetNextToken returns an integer code: negative kind codes
// (TokenIdent, TokenString, ...), positive table codes (symbols 1..28, keywords 29 and up) and
// TokenEnd (0) at the end of the text. The lexem of every token is an exact, contiguous piece of the
// source, so with blanks and comments returned, QuotedString on and Uppered off the lexems of all
// tokens concatenate back to the input.
//
//   TMySQLParser p(u"SELECT 1;");
//   p.SetOmitBlank(false);
//   p.GetNextToken();   // 147 (SELECT), p.Lexem() == u"SELECT"
//   p.GetNextToken();   // TokenBlank
//   p.GetNextToken();   // TokenNumber, "1"
//   p.GetNextToken();   // 17 (";")
//   p.GetNextToken();   // TokenEnd
//
// Sources. A lexer reads either a text held in memory or a stream, which it decodes in blocks of
// 65,536 bytes (UTF-16LE: the bytes are the code units; UTF-8: a multi-byte sequence cut by the
// block boundary is completed from the next block; default: each byte becomes the code unit of the
// same value, so the bytes come back unchanged). Blocks that lie wholly before the token being
// scanned are freed at every token, so a stream lexer holds the longest token plus two blocks.
//
// Positions. Text is UTF-16; positions count code units. The public positions (CurrPos, PrevPos,
// ...) are 0-based, 64-bit and absolute in the whole text or stream (after its byte order mark);
// lines and columns count from 0. CR, LF and CR LF each end one line, also inside strings, quoted
// names and comments.
//
// Dialects change the lexer only through the virtual character-class operations and the tables
// they install in InitParser. The character-class operations answer from the character alone: the
// classes of the 256 single-byte code units are taken from them once per dialect and comment start
// and kept in a table every lexer of that dialect copies when it is set up; other code units ask
// the virtual operations directly.
//
// Errors. A character that is neither blank, letter, digit, symbol nor quote outside strings and
// comments raises EParserError "Parser: The unknown symbol $000C  '\f'" (code as four upper-case
// hex digits, two blanks, the character in quotes); the lexer is then left at that character.
// Unterminated strings, quoted names and block comments run to the end of the text.
//
// Scanning. ScanToken switches on the kind of the character at Pos (a character-class table, see
// TCharKind); every run of characters (blanks, a name, a string, a comment) is scanned by ScanRun,
// the one loop that walks the window and reads the next block of a stream when it reaches its end.
//
// Threads: a lexer belongs to one thread. The lexem tables are shared; see TLexemList.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace script {

// ---- Token codes -------------------------------------------------------------------------------

constexpr int TokenEnd = 0;         // end of the text
constexpr int TokenSymbol = -102;   // a single symbol character the symbol table does not hold
constexpr int TokenIdent = -103;    // identifier, or quoted identifier (quotes in the lexem)
constexpr int TokenNumber = -105;   // unsigned decimal number, optional fraction
constexpr int TokenString = -106;   // quoted string
constexpr int TokenBlank = -107;    // run of blanks and line ends
constexpr int TokenComment = -108;  // line comment or block comment

// True exactly for the symbol codes 1..28.
constexpr bool IsSymbolCode(int code) { return code >= 1 && code <= 28; }

// Table codes the statement splitter relies on.
constexpr int CodeSemicolon = 17;
constexpr int CodeSlash = 15;
constexpr int CodeOpenParen = 8;
constexpr int CodeCloseParen = 9;
constexpr int CodeBegin = 103;
constexpr int CodeEnd = 112;
constexpr int CodeAlter = 1000;
constexpr int CodeCreate = 1003;
constexpr int CodeDelimiter = 1005;
constexpr int CodeFunction = 1011;
constexpr int CodeProcedure = 1016;
constexpr int CodeTrigger = 1023;

// The unknown-symbol error of the lexer (message in UTF-8).
class EParserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Encoding of a stream source. Default is the system default code page of scripts without a byte
// order mark: the byte-transparent single-byte decoding (byte b <-> code unit b).
enum class TEncoding { Default, UTF8, UTF16LE };

// ---- Lexem tables ------------------------------------------------------------------------------

struct TLexem {
    std::u16string Text;  // upper case
    int Code = 0;
};

// A list of (text, code) pairs, texts in upper case and unique, kept sorted by text (ASCII letters
// compared case-insensitively, everything else by code unit). Beside it a per-length index is built
// lazily, on first use, under the list's lock (tested again after the lock is taken, so only one
// thread builds it); any change of the list discards the index under the same lock. Changing a table
// while lexers use it is not supported.
class TLexemList {
public:
    TLexemList() = default;
    TLexemList(std::initializer_list<TLexem> items);
    TLexemList(const TLexemList& other);
    TLexemList& operator=(const TLexemList&) = delete;

    // Adds a pair (the text is upper-cased on ASCII letters); a text already present gets the new code.
    void Add(std::u16string_view text, int code);
    void Clear();
    std::size_t Count() const { return FItems.size(); }
    const TLexem& operator[](std::size_t i) const { return FItems[i]; }

    // The positions (into the sorted list) of the entries of text length `len`, in sorted order;
    // nullptr when len is below 1 or exceeds the greatest length.
    const std::vector<int>* GetIndex(std::size_t len) const;
    // Greatest text length (0 for an empty list).
    std::size_t MaxLength() const;
    // Binary search among the entries of length `len` for `upper` (already upper-cased on ASCII
    // letters). Returns the entry or nullptr.
    const TLexem* Find(const char16_t* upper, std::size_t len) const;
    // The same for one character below 0x80 (upper case).
    const TLexem* FindAscii(char16_t upper) const;
    // Text of the first entry with `code`, empty when none.
    std::u16string TextByCode(int code) const;

private:
    void Invalidate();
    void BuildIndex() const;

    std::vector<TLexem> FItems;
    mutable std::vector<std::vector<int>> FIndexes;  // per length: positions into FItems
    mutable std::size_t FMaxLength = 0;
    mutable int FAsciiCode[128] = {};                // single-character entries below 0x80: position + 1
    mutable std::atomic<bool> FIndexBuilt{false};
    mutable std::mutex FLock;
};

// The process-wide tables, built on first use (at the latest when the first lexer is set up) and
// shared by all lexers.
TLexemList& CommonSymbolLexems();   // the 28 ASCII symbol characters, codes 1..28
TLexemList& CommonKeywordLexems();  // AND 29, NOT 30, OR 31
TLexemList& SQLSymbolLexems();      // ( ) * , . / : ; = ? @ with the common codes
TLexemList& SQLKeywordLexems();     // 50 SQL keywords, codes 100..157
TLexemList& MySQLKeywordLexems();   // the SQL keywords plus 28 MySQL words, codes 1000..1027

// ---- Lexers ------------------------------------------------------------------------------------

class TParser {
public:
    static constexpr std::size_t DefaultBlockBytes = 65536;

    // Over a text held in memory.
    explicit TParser(std::u16string text);
    // Over `stream` from its current position: `size` bytes (-1: up to the end of the stream).
    // The stream must outlive the lexer. `blockBytes` is the read block size (65,536; smaller
    // values exist for tests of block boundaries and must be even and at least 8).
    TParser(std::istream& stream, TEncoding encoding = TEncoding::Default);
    TParser(std::istream& stream, std::int64_t size, TEncoding encoding,
            std::size_t blockBytes = DefaultBlockBytes);
    virtual ~TParser();
    TParser(const TParser&) = delete;
    TParser& operator=(const TParser&) = delete;

    // Replaces the text (in-memory lexers) and restarts at its beginning.
    void SetText(std::u16string text);
    // Restarts: positions 1, lines 0, token TokenBlank, empty lexem. A stream is not rewound, so
    // this is meant for a fresh lexer or an in-memory text.
    void ToBegin();

    // Scans the next token; stores and returns its code. After TokenEnd it keeps returning TokenEnd.
    int GetNextToken();
    int GetNext(std::u16string& lexem);
    // Reads the rest of the current line as one token, the way the server's client reads a client
    // command's argument: from Pos up to, not including, the next CR or LF (or the end of the text),
    // with nothing recognised in it. Returns TokenIdent with that text as lexem (empty when Pos is at
    // a line end), TokenEnd at the end of the text. Back un-reads it like any token.
    //   "DELIMITER $$ x\n..."  after DELIMITER: TokenIdent " $$ x"
    int GetLineRest();
    // Un-reads the last token (one step): the next GetNextToken scans it again. Token and Lexem
    // keep the values of the token that was un-read.
    void Back();
    // Reads tokens until one has `code` (with skipSubQueries: only at parenthesis nesting 0) or the
    // end. Returns the code at which it stopped.
    int ToLexem(int code, bool skipSubQueries = false);
    // Reads until one of `codes` comes at nesting 0; with isNestedQuery also stops when the nesting
    // drops below 0.
    int ToLexem(const std::vector<int>& codes, bool isNestedQuery = false);

    int Token() const { return FToken; }
    std::u16string Lexem() const { return std::u16string(FLexem); }
    // The lexem without a copy; valid until the next GetNextToken/Back/SetText.
    std::u16string_view LexemView() const { return FLexem; }
    std::u16string GetSymbolByCode(int code) const;
    std::istream* GetStream() const { return FStream; }
    std::optional<TEncoding> Encoding() const;
    std::int64_t StartStreamPosition() const { return FStartStreamPosition; }
    // Characters of a stream source: an estimate until the end has been read; the text length in
    // memory.
    std::int64_t StreamLength() const { return FStream ? FStreamLength : FTextLength; }
    // Characters dropped from the front of the window.
    std::int64_t Offset() const { return FOffset; }

    // Positions (0-based, absolute), lines (from 0) and columns (0-based).
    std::int64_t CurrPos() const { return FPos + FOffset - 1; }
    std::int64_t PrevPos() const { return FOldPos + FOffset - 1; }
    std::int64_t PrevPrevPos() const { return FOldOldPos - 1; }
    std::int64_t CurrLine() const { return FCurrLine; }
    std::int64_t PrevLine() const { return FPrevLine; }
    std::int64_t CurrCol() const { return FPos - FCurrBegLine; }
    std::int64_t PrevCol() const { return FOldPos - FPrevBegLine; }

    // Options (published properties).
    bool OmitBlank() const { return FOmitBlank; }
    void SetOmitBlank(bool v) { FOmitBlank = v; }
    bool OmitComment() const { return FOmitComment; }
    void SetOmitComment(bool v) { FOmitComment = v; }
    bool OmitInlineComment() const { return FOmitInlineComment; }
    void SetOmitInlineComment(bool v) { FOmitInlineComment = v; }
    bool OmitKeywords() const { return FOmitKeywords; }
    void SetOmitKeywords(bool v) { FOmitKeywords = v; }
    bool Uppered() const { return FUppered; }
    void SetUppered(bool v) { FUppered = v; }
    bool QuotedString() const { return FQuotedString; }
    void SetQuotedString(bool v) { FQuotedString = v; }
    bool AdvancedStringParsing() const { return FAdvancedStringParsing; }
    void SetAdvancedStringParsing(bool v) { FAdvancedStringParsing = v; }
    char16_t DecSeparator() const { return FDecSeparator; }
    void SetDecSeparator(char16_t v) { FDecSeparator = v; }
    const std::u16string& CommentBegin() const { return FCommentBegin; }
    void SetCommentBegin(std::u16string v) {
        FCommentBegin = std::move(v);
        TakeCharClasses();
    }
    const std::u16string& CommentEnd() const { return FCommentEnd; }
    void SetCommentEnd(std::u16string v) { FCommentEnd = std::move(v); }
    const TLexemList* SymbolLexems() const { return FSymbolLexems; }
    void SetSymbolLexems(const TLexemList* v) { FSymbolLexems = v; }
    const TLexemList* KeywordLexems() const { return FKeywordLexems; }
    void SetKeywordLexems(const TLexemList* v) { FKeywordLexems = v; }

protected:
    // ---- Dialect operations (each class's constructor calls its InitParser) ----
    // Installs tables, comment markers and option defaults, takes the character classes, ToBegin.
    virtual void InitParser();
    virtual bool IsSymbolChar(char16_t ch) const;
    virtual bool IsLetterChar(char16_t ch) const;
    virtual bool IsDigitChar(char16_t ch) const;
    virtual bool IsStringQuoteChar(char16_t ch) const;
    // From Pos to the next `quote` (not taken), counting line ends; no escapes.
    virtual void SkipToQuoteCountingLines(char16_t quote);
    virtual void SkipToQuote(char16_t quote);
    virtual bool IsIdentQuoteChar(char16_t ch) const;
    // Does a line comment start at window position `pos` (1-based) whose character is `ch`?
    virtual bool IsInlineCommentStart(char16_t ch, std::int64_t pos);
    // Can a line comment begin with `ch`? A quick filter taken into the character classes, so that
    // IsInlineCommentStart is only asked where it can hold; it must be true wherever
    // IsInlineCommentStart can be.
    virtual bool IsInlineCommentLead(char16_t ch) const;
    // Is the block comment that begins at window position `pos` one whose text the server runs?
    // Inside such a comment quoted text and line comments are read as outside comments, so a comment
    // end marker inside them does not end it. Generic and SQL: never.
    virtual bool IsExecutableComment(std::int64_t pos);

    // ---- Window access for dialects ----
    // Character at window position `index` (1-based); 0 beyond the end of the text. Reads further
    // blocks of a stream as needed.
    char16_t CharAt(std::int64_t index) {
        return index <= FBufLen ? FBuf[index - 1] : CharAtSlow(index);
    }
    // True when window position `index` holds a character (reading blocks as needed).
    bool Have(std::int64_t index) { return index <= FBufLen || HaveSlow(index); }
    // Steps over the line end at Pos (CR, LF or CR LF) and starts a new line.
    void SkipLineEnd();
    // Takes the character classes of the 256 single-byte code units from the virtual operations.
    void TakeCharClasses();

    // ---- The scan loop ----
    // What a scan run does with one character (see ScanRun).
    enum class TStep : std::uint8_t {
        Take,   // it belongs to the run: step over it
        Stop,   // the run ends before it (Pos is left on it)
        Handle  // the run's handler deals with it
    };
    struct NoHandle {
        bool operator()() const { return false; }
    };
    struct NoSkip {
        std::int64_t operator()(const char16_t*, std::int64_t i, std::int64_t) const { return i; }
    };
    // Scans forward from Pos over the window, reading further blocks of a stream as it reaches the end
    // of the window, until a character stops the run or the text ends. `look(ch)` tells what to do with
    // each character (a TStep). On Handle, `handle()` is called with Pos on that character; it moves
    // Pos itself (it may read blocks and so move the window, which the loop notices) and returns false
    // to end the run there. `skip(data, i, n)` may jump over characters that need no look: it returns
    // the first window position from i on that `look` must see (n + 1 when none up to n). Defined in
    // Parser.cpp, where all its users are.
    template <class Look, class Handle = NoHandle, class Skip = NoSkip>
    [[gnu::always_inline]] inline void ScanRun(Look look, Handle handle = {}, Skip skip = {});

    // ---- The character-class table ----
    // Each code unit has one kind: what a token scanned at it is. The kinds are decided in this order:
    // blank, letter, digit, not a symbol character (unknown), string quote, identifier quote, symbol.
    // Beside the kind a few flags tell what the character continues or may begin.
    enum TCharKind : std::uint8_t {
        ckUnknown = 0,      // the unknown-symbol error
        ckBlank = 1,        // space, tab, CR, LF: a blank run
        ckLetter = 2,       // an identifier
        ckDigit = 3,        // a number
        ckStringQuote = 4,  // a string
        ckIdentQuote = 5,   // a quoted identifier
        ckSymbol = 6,       // a symbol: the longest match in the symbol table
        ckKindMask = 7
    };
    enum : std::uint8_t {
        cfSymbol = 8,       // a symbol character (quotes are symbol characters too)
        cfDigit = 16,       // a digit: continues a number
        cfIdentPart = 32,   // a letter, a digit or "$": continues an identifier
        cfCommentLead = 64  // may begin a line comment or a block comment
    };
    std::uint8_t CharClass(char16_t ch) const { return ch < 256 ? FCharClass[ch] : WideCharClass(ch); }
    static TCharKind Kind(std::uint8_t cls) { return static_cast<TCharKind>(cls & ckKindMask); }
    std::uint8_t WideCharClass(char16_t ch) const;

    // ---- State (see the field table of the lexer) ----
    bool FOmitBlank = true;
    bool FOmitComment = false;
    bool FOmitInlineComment = false;
    bool FOmitKeywords = false;
    bool FUppered = true;
    bool FQuotedString = false;
    bool FAdvancedStringParsing = false;
    char16_t FDecSeparator = u'.';
    std::u16string FCommentBegin = u"/*";
    std::u16string FCommentEnd = u"*/";
    const TLexemList* FSymbolLexems = nullptr;
    const TLexemList* FKeywordLexems = nullptr;

    std::int64_t FPos = 1;         // `Pos`: next character to read (1-based in the window)
    std::int64_t FOldPos = 1;      // `OldPos`: where the scan of the last token began
    std::int64_t FOldOldPos = 1;   // `OldOldPos`: the same for the token before it, absolute 1-based
    std::int64_t FCurrLine = 0;
    std::int64_t FPrevLine = 0;
    std::int64_t FCurrBegLine = 1;
    std::int64_t FPrevBegLine = 1;
    std::int64_t FLexemPos = -1;
    std::int64_t FLexemLength = 0;
    std::int64_t FSavedPos = -1;
    int FToken = TokenBlank;
    std::u16string_view FLexem;    // `FLexem`: into the window, or into FLexemStore
    std::u16string FLexemStore;    // upper-cased keyword lexems
    std::int64_t FTextLength = 0;  // `TextLength`: characters of the text (stream: estimate - Offset)

    // Window: the text in memory, or the kept blocks of a stream followed by its current block.
    char16_t* FBuf = nullptr;         // first character of the window (inside FBufStore)
    std::int64_t FBufLen = 0;         // characters in the window
    std::int64_t FBufBase = 0;        // FBuf - FBufStore: dropped characters not yet compacted away
    std::int64_t FBufCap = 0;         // capacity of FBufStore
    std::unique_ptr<char16_t[]> FBufStore;

    // Stream source.
    std::istream* FStream = nullptr;
    TEncoding FEncoding = TEncoding::Default;
    std::int64_t FStartStreamPosition = 0;
    std::int64_t FStreamSize = -1;     // bytes to read; -1: unknown, read to the end
    std::int64_t FStreamRead = 0;      // bytes taken from the stream so far
    std::int64_t FStreamLength = 0;    // `StreamLength`
    std::int64_t FOffset = 0;          // `Offset`
    std::int64_t FBlockOffset = 1;     // window position of the current block
    std::int64_t FBlockSize = 0;       // its length
    std::deque<std::int64_t> FStoredBlocks;  // lengths of the kept blocks, oldest first
    std::size_t FBlockBytes = DefaultBlockBytes;
    std::unique_ptr<unsigned char[]> FTmpBuffer;  // raw read buffer
    std::size_t FCarry = 0;            // bytes of an unfinished sequence kept at the buffer's front
    bool FStreamEnd = false;           // every byte has been read and decoded

private:
    // The token scan: ScanToken marks where the token starts, passes blanks and comments (returning
    // them unless they are omitted) and then switches on the kind of the character at Pos.
    [[gnu::always_inline]] inline int ScanToken();
    [[gnu::always_inline]] inline void BeginToken();
    // Sets the lexem range from `start` to Pos and returns `code`.
    int Token(std::int64_t start, int code) {
        FLexemPos = start;
        FLexemLength = FPos - start;
        return code;
    }
    void SkipBlanks();
    // A line or block comment at Pos: scans it and returns true; false when none begins here.
    bool ScanComment();
    void ScanInlineComment();
    bool IsCommentBegin();
    void ScanBlockComment(bool executable);
    [[gnu::always_inline]] inline int ScanIdentifier(std::int64_t start);
    [[gnu::always_inline]] inline int ScanNumber(std::int64_t start);
    [[gnu::always_inline]] inline void SkipDigits();
    [[gnu::always_inline]] inline int ScanQuoted(std::int64_t start, char16_t quote, bool ident);
    [[gnu::always_inline]] inline int ScanSymbol(std::int64_t start, char16_t ch);
    const TLexem* FindLexem(std::int64_t pos, std::int64_t len, const TLexemList& table);
    [[noreturn]] void RaiseUnknownSymbol(char16_t ch);

    char16_t CharAtSlow(std::int64_t index);
    bool HaveSlow(std::int64_t index);
    bool ReadNextBlock();
    std::size_t FillRawBuffer(std::size_t want);
    void AppendChars(std::size_t count);  // grows the window by count characters (uninitialised)
    void DropConsumedBlocks();
    void InitStream(std::istream& stream, std::int64_t size, TEncoding encoding, std::size_t blockBytes);

    std::uint8_t FCharClass[256] = {};
};

// SQL flavour: SQL character classes and tables, "--" line comments, single-quoted strings and
// double-quoted identifiers. IsMacroAllowed is used by macro expansion.
class TSQLParser : public TParser {
public:
    explicit TSQLParser(std::u16string text);
    TSQLParser(std::istream& stream, TEncoding encoding = TEncoding::Default);
    TSQLParser(std::istream& stream, std::int64_t size, TEncoding encoding,
               std::size_t blockBytes = DefaultBlockBytes);

    virtual bool IsMacroAllowed(int code) const { return code != TokenString; }

protected:
    void InitParser() override;
    bool IsLetterChar(char16_t ch) const override;
    bool IsStringQuoteChar(char16_t ch) const override;
    void SkipToQuote(char16_t quote) override;
    bool IsIdentQuoteChar(char16_t ch) const override;
    bool IsInlineCommentStart(char16_t ch, std::int64_t pos) override;
    bool IsInlineCommentLead(char16_t ch) const override;
};

// MySQL dialect: MySQL keywords, "#" and "-- " line comments, backslash escapes inside quotes, both
// quote kinds as strings and the backquote as identifier quote. An executable comment ("/*!..." or
// "/*M!...") is one comment token, as any block comment, but it ends only at a "*/" outside the
// strings, quoted names and line comments of its text, as the server and its client read it:
//   /*!50001 CREATE VIEW `v*/x` AS SELECT 1 */   is one comment.
class TMySQLParser : public TSQLParser {
public:
    explicit TMySQLParser(std::u16string text);
    TMySQLParser(std::istream& stream, TEncoding encoding = TEncoding::Default);
    TMySQLParser(std::istream& stream, std::int64_t size, TEncoding encoding,
                 std::size_t blockBytes = DefaultBlockBytes);

protected:
    void InitParser() override;
    bool IsStringQuoteChar(char16_t ch) const override;
    void SkipToQuote(char16_t quote) override;
    bool IsIdentQuoteChar(char16_t ch) const override;
    bool IsInlineCommentStart(char16_t ch, std::int64_t pos) override;
    bool IsInlineCommentLead(char16_t ch) const override;
    // "/*!" and "/*M!": the server runs their text (from the version they name on).
    bool IsExecutableComment(std::int64_t pos) override;
};

// A lexer class: how a processor or a macro object creates lexers of one dialect.
struct TParserClass {
    std::unique_ptr<TParser> (*FromText)(std::u16string text);
    std::unique_ptr<TParser> (*FromStream)(std::istream& stream, std::int64_t size, TEncoding encoding);
};
const TParserClass& MySQLParserClass();

}  // namespace script
