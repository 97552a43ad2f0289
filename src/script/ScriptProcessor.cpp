#include "script/ScriptProcessor.h"

#include <algorithm>

#include "platform/Errors.h"
#include "platform/ScopeGuard.h"
#include "platform/Text.h"

namespace script {

namespace {

bool IsBlankChar(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

bool HasLineEnd(std::u16string_view s) {
    return s.find(u'\r') != std::u16string_view::npos || s.find(u'\n') != std::u16string_view::npos;
}

}  // namespace

// ---- Owner ------------------------------------------------------------------------------------------

std::u16string TScriptProcessorOwner::SQLText() const {
    std::u16string text;
    for (const auto& line : SQLLines()) {
        text += line;
        text += u"\r\n";
    }
    return text;
}

// ---- Pre-split list ---------------------------------------------------------------------------------

TScriptStatement& TScriptStatements::Add() {
    FItems.push_back(std::make_unique<TScriptStatement>(*this));
    return *FItems.back();
}

std::u16string TScriptStatement::SQL() const {
    const auto& lines = FList->Owner().SQLLines();
    std::u16string out;
    if (StartLine < 0 || lines.empty()) return out;
    const auto count = static_cast<std::int64_t>(lines.size());
    const std::int64_t last = std::min(EndLine, count - 1);
    for (std::int64_t l = StartLine; l <= last; ++l) {
        const std::u16string& line = lines[static_cast<std::size_t>(l)];
        const auto len = static_cast<std::int64_t>(line.size());
        std::int64_t from = l == StartLine ? StartOffset : 0;
        std::int64_t to = l == EndLine ? static_cast<std::int64_t>(EndOffset) + 1 : len;  // exclusive
        from = std::clamp<std::int64_t>(from, 0, len);
        to = std::clamp<std::int64_t>(to, from, len);
        if (l > StartLine) out += u"\r\n";
        out.append(line, static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    }
    return out;
}

TScriptParams& TScriptStatement::Params() {
    if (!FParams) {
        FParams = std::make_unique<TScriptParams>();
        FList->Owner().ScanStatementParams(SQL(), *FParams);
    }
    return *FParams;
}

void TScriptStatement::Execute() {
    TBaseScriptProcessor* processor = FList->Owner().Processor();
    if (!processor) throw platform::EAssertionFailed("TScriptStatement::Execute: the script has no processor");
    bool stop = false;
    bool omit = Omit;
    processor->ExecuteStatement(SQL(), FStatementType, &Params(), stop, omit);
}

// ---- TBaseScriptProcessor -----------------------------------------------------------------------

TBaseScriptProcessor::TBaseScriptProcessor(TScriptProcessorOwner& owner) : FOwner(&owner) {
    SetCurrDelimiter(owner.Delimiter());
    FCurrentStatementIdx = -1;
}

TBaseScriptProcessor::~TBaseScriptProcessor() = default;

const TParserClass& TBaseScriptProcessor::GetParserClass() const {
    throw platform::EAssertionFailed("Should be overriden");
}

void TBaseScriptProcessor::SetCurrDelimiter(const std::u16string& delimiter) {
    FCurrDelimiter = delimiter;
    FCurrDelimiterLength = delimiter.size();
    FDelimiterState = dsNone;
}

void TBaseScriptProcessor::ResetProcessor() { FParser.reset(); }

void TBaseScriptProcessor::ConfigureParser() {
    FParser->SetOmitBlank(false);
    FParser->SetOmitComment(false);
    FParser->SetUppered(false);
    FParser->SetQuotedString(true);
    FParser->SetAdvancedStringParsing(true);
}

void TBaseScriptProcessor::Init(std::istream& stream) {
    const TParserClass& cls = GetParserClass();
    stream.clear();
    stream.seekg(0);
    unsigned char bom[2] = {0, 0};
    stream.read(reinterpret_cast<char*>(bom), 2);
    const std::streamsize got = stream.gcount();
    TEncoding encoding = TEncoding::Default;
    std::streamoff start = 0;
    if (got == 2 && bom[0] == 0xFF && bom[1] == 0xFE) {
        encoding = TEncoding::UTF16LE;
        start = 2;
    } else if (got == 2 && bom[0] == 0xEF && bom[1] == 0xBB) {
        encoding = TEncoding::UTF8;
        start = 3;  // the third byte of the mark is skipped unchecked
    }
    stream.clear();
    stream.seekg(start);
    if (!stream) {  // a stream shorter than its mark: nothing to read
        stream.clear();
        stream.seekg(0, std::ios::end);
    }
    FParser = cls.FromStream(stream, -1, encoding);
    ConfigureParser();
}

std::optional<TEncoding> TBaseScriptProcessor::GetEncoding() const {
    if (!FParser) return std::nullopt;
    return FParser->Encoding();
}

void TBaseScriptProcessor::CreateParser() {
    if (std::istream* stream = FOwner->Stream()) {
        Init(*stream);
        return;
    }
    std::u16string text = FOwner->SQLText();
    std::size_t n = text.size();
    while (n > 0 && IsBlankChar(text[n - 1])) --n;
    text.resize(n);
    FParser = GetParserClass().FromText(std::move(text));
    ConfigureParser();
}

void TBaseScriptProcessor::CheckLexem(int code, int& statementType, bool& /*omit*/) {
    if (code == TokenBlank) return;
    if (statementType == stNone && code == TokenComment) {
        statementType = stComment;
        return;
    }
    if ((statementType == stNone || statementType == stComment) && code != TokenComment) statementType = stCode;
}

bool TBaseScriptProcessor::IsInsideBlock(int statementType) { return statementType == stRoutine; }

bool TBaseScriptProcessor::CanBatch(const std::u16string& sql, int /*statementType*/) const {
    return sql.size() + FOwner->BatchBufferLength() < 0xFFFF;
}

void TBaseScriptProcessor::PrepareStatementExecute(int statementType, bool& omit) {
    if (statementType == stComment) omit = true;
}

void TBaseScriptProcessor::CreateStatement(int statementType, bool omit) {
    TScriptStatements* list = FOwner->PreSplitStatements();
    if (!list) return;
    TScriptStatement& s = list->Add();
    s.Omit = omit;
    s.FStatementType = statementType;
    s.StartPos = FOwner->FStartPos;
    s.EndPos = FOwner->FEndPos;
    s.StartLine = FOwner->FStartLine;
    s.EndLine = FOwner->FEndLine;
    s.StartOffset = static_cast<std::int32_t>(FOwner->FStartOffset);
    s.EndOffset = static_cast<std::int32_t>(FOwner->FEndOffset);
}

void TBaseScriptProcessor::ExecuteStatement(const std::u16string& sql, int statementType, TScriptParams* params,
                                            bool& stop, bool& omit) {
    stop = false;
    if (FStatementsPopulating) {
        CreateStatement(statementType, omit);
        return;
    }
    FOwner->ExecuteStatementHook(*this, sql, statementType, params, stop, omit);
}

void TBaseScriptProcessor::TStatementBuffer::Grow(std::size_t need) {
    const std::size_t cap = std::max<std::size_t>({need, 2 * Capacity, 4096});
    auto data = std::make_unique_for_overwrite<char16_t[]>(cap);
    if (Size > 0) std::memcpy(data.get(), Data.get(), Size * sizeof(char16_t));
    Data = std::move(data);
    Capacity = cap;
}

bool TBaseScriptProcessor::ExecutePreSplitEntry() {
    TScriptStatements& list = *FOwner->PreSplitStatements();
    if (FCurrentStatementIdx < 0) FCurrentStatementIdx = 0;
    if (static_cast<std::size_t>(FCurrentStatementIdx) >= list.Count()) {
        FCurrentStatementIdx = -1;
        return false;
    }
    TScriptStatement& entry = list[static_cast<std::size_t>(FCurrentStatementIdx)];
    ++FCurrentStatementIdx;
    bool stop = false;
    bool omit = entry.Omit;
    ExecuteStatement(entry.SQL(), entry.FStatementType, &entry.Params(), stop, omit);
    return !stop;
}

bool TBaseScriptProcessor::ExecuteNextStatement() {
    std::lock_guard<std::recursive_mutex> lock(FOwner->BreakLock());
    if (!FStatementsPopulating && FOwner->PreSplitStatements() && !FOwner->Stream()) return ExecutePreSplitEntry();
    if (!FParser) CreateParser();
    FOwner->BeginStatementRead();
    platform::ScopeExit endRead([owner = FOwner] { owner->EndStatementRead(); });
    return ReadStatement();
}

// ---- Reading one statement ----------------------------------------------------------------------
//
// ReadStatement is the token loop of the splitter. Its phases:
//   BeginStatement   resets the statement's state; the statement starts at the lexer's position
//   ReadToken        notes whether the next token stands at a line start and reads it (right after
//                    the word DELIMITER: the command's argument, the rest of its line)
//   EndsHere         the end test: the end of the text, a DELIMITER command read, the delimiter
//                    (not inside a routine body while ";" is the delimiter), a slash line
//   AddToken         the statement analysis (CheckLexem) and the token's text into the statement
//   FinishStatement  hands the statement on (or drops an empty one); the next one starts after it

void TBaseScriptProcessor::BeginStatement() {
    const TParser& parser = *FParser;
    TScriptProcessorOwner& owner = *FOwner;
    FStatement.Size = 0;
    FReading = TReading{};
    FDelimiterState = dsNone;
    FNewDelimiter.clear();
    FPrevLexemLength = 0;
    FPrevLexemFirst = 0;
    owner.FErrorOffset = 0;
    owner.FStartPos = parser.CurrPos();
    owner.FStartLine = parser.CurrLine();
    owner.FStartOffset = parser.CurrCol();
    owner.FStmtOffset = owner.FStartPos;
    ResetLexemAnalysis();
}

inline int TBaseScriptProcessor::ReadToken(int lastCode) {
    TParser& parser = *FParser;
    // Line start and the previous significant lexem (blanks and comments do not count).
    if (lastCode == TokenBlank || lastCode == TokenComment) {
        if (parser.CurrLine() > parser.PrevLine()) FReading.AtLineStart = true;
    } else {
        FPrevLexemLength = FSt.size();
        FPrevLexemFirst = FSt.empty() ? char16_t(0) : FSt[0];
        FReading.AtLineStart = false;
    }
    if (FDelimiterState == dsDelimiter) return ReadDelimiterArgument();
    const int c = parser.GetNextToken();
    FSt = parser.LexemView();
    return c;
}

namespace {

// The argument of a DELIMITER command is read one character at a time, then the end of its line.
enum TArgEvent { aeBlank, aeQuote, aeBackslash, aeOther, aeLineEnd, aeEventCount };

// What a transition does with the character: nothing, keep it in the value, or open a quoted value
// (the quote is remembered: only it closes the value).
enum TArgAction { aaSkip, aaKeep, aaOpen };

struct TArgTransition {
    TDelimiterState next;
    TArgAction action;
};

struct TArgRow {
    TDelimiterState state;
    TArgTransition on[aeEventCount];
};

// The DELIMITER command's argument as the server's client reads it. Blanks are space and tab. While
// no value has begun, each of ' " ` is a quote; inside a quoted value only its own quote is one.
// dsSet and dsMissing end the reading; the rest of the line is ignored.
constexpr TArgRow kDelimiterArgument[] = {
    //             blank                quote                 backslash            other                line end
    {dsDelimiter, {{dsBlank, aaSkip},   {dsQuoted, aaOpen},   {dsValue, aaKeep},   {dsValue, aaKeep},   {dsMissing, aaSkip}}},
    {dsBlank,     {{dsBlank, aaSkip},   {dsQuoted, aaOpen},   {dsValue, aaKeep},   {dsValue, aaKeep},   {dsMissing, aaSkip}}},
    {dsValue,     {{dsSet, aaSkip},     {dsValue, aaKeep},    {dsValue, aaKeep},   {dsValue, aaKeep},   {dsSet, aaSkip}}},
    {dsQuoted,    {{dsQuoted, aaKeep},  {dsQuoteEnd, aaSkip}, {dsEscaped, aaSkip}, {dsQuoted, aaKeep},  {dsMissing, aaSkip}}},
    {dsEscaped,   {{dsQuoted, aaKeep},  {dsQuoted, aaKeep},   {dsQuoted, aaKeep},  {dsQuoted, aaKeep},  {dsMissing, aaSkip}}},
    {dsQuoteEnd,  {{dsSet, aaSkip},     {dsQuoted, aaKeep},   {dsSet, aaSkip},     {dsSet, aaSkip},     {dsSet, aaSkip}}},
};

const TArgTransition& ArgTransition(TDelimiterState state, TArgEvent event) {
    for (const TArgRow& row : kDelimiterArgument)
        if (row.state == state) return row.on[event];
    throw platform::EAssertionFailed("ScriptProcessor: no DELIMITER transition from this state");
}

TArgEvent ArgEvent(TDelimiterState state, char16_t c, char16_t quote) {
    if (c == u' ' || c == u'\t') return aeBlank;
    if (c == u'\\') return aeBackslash;
    const bool opening = state == dsDelimiter || state == dsBlank;
    if (opening ? (c == u'\'' || c == u'"' || c == u'`') : c == quote) return aeQuote;
    return aeOther;
}

// Reads the value out of a DELIMITER command's argument: dsSet with the value, or dsMissing when
// the argument holds none (nothing, an empty quoted value or one that is not closed on the line).
//   " $$ x" -> dsSet "$$";   " ':'" -> dsSet ":";   " 'a''b'" -> dsSet "a'b";   "  " -> dsMissing
TDelimiterState ReadDelimiterValue(std::u16string_view argument, std::u16string& value) {
    value.clear();
    TDelimiterState state = dsDelimiter;
    char16_t quote = 0;
    for (std::size_t i = 0; state != dsSet && state != dsMissing; ++i) {
        const bool inLine = i < argument.size();
        const char16_t c = inLine ? argument[i] : char16_t(0);
        const TArgTransition& t = ArgTransition(state, inLine ? ArgEvent(state, c, quote) : aeLineEnd);
        if (t.action == aaKeep) value += c;
        else if (t.action == aaOpen) quote = c;
        state = t.next;
    }
    return state == dsSet && value.empty() ? dsMissing : state;
}

}  // namespace

// The rest of the DELIMITER command's line. The command's text runs up to the last character of the
// line that is not a blank; the blanks after it and the line end belong to no statement.
int TBaseScriptProcessor::ReadDelimiterArgument() {
    TParser& parser = *FParser;
    TScriptProcessorOwner& owner = *FOwner;
    const int c = parser.GetLineRest();
    FSt = parser.LexemView();
    std::size_t used = FSt.size();
    while (used > 0 && (FSt[used - 1] == u' ' || FSt[used - 1] == u'\t')) --used;
    if (used > 0) {
        FStatement.Append(FSt.substr(0, used));
        const auto after = static_cast<std::int64_t>(FSt.size() - used);
        owner.FEndPos = parser.CurrPos() - 1 - after;
        owner.FEndLine = parser.CurrLine();
        owner.FEndOffset = parser.CurrCol() - 1 - after;
    }
    FDelimiterState = ReadDelimiterValue(FSt, FNewDelimiter);
    return c;
}

inline bool TBaseScriptProcessor::EndsHere(int& c) {
    if (FDelimiterState == dsSet || FDelimiterState == dsMissing || c == TokenEnd || IsTerminatorLexem(c)) return true;
    if (c == TokenString) return false;  // a string never ends a statement
    if (IsDelimiter()) {
        // A delimiter other than ";" always ends the statement; the BEGIN/END count keeps a routine
        // body together only while ";" is the delimiter.
        const bool semicolon = FCurrDelimiterLength == 1 && FCurrDelimiter[0] == u';';
        if (!IsInsideBlock(FReading.Type) || !semicolon) return true;
    }
    return c == CodeSlash && FCurrDelimiter == FOwner->Delimiter() && EndsAtSlashLine(c);
}

// A "/" alone on its line (in column 0 unless SlashMayBeIndented) ends the statement before it, while
// no DELIMITER command has changed the delimiter. The token after it is read ahead: a blank holding a
// line end (or the end of the text) is taken with the slash; anything else is given back.
bool TBaseScriptProcessor::EndsAtSlashLine(int& c) {
    TParser& parser = *FParser;
    if (!SlashMayBeIndented()) FReading.AtLineStart = parser.PrevCol() == 0;
    if (!FReading.AtLineStart) return false;
    // Reading ahead may move the lexer's window: keep the slash's text.
    FSlashText.assign(FSt);
    FSt = FSlashText;
    const int next = parser.GetNextToken();
    if (next == TokenEnd || (next == TokenBlank && HasLineEnd(parser.LexemView()))) {
        c = next;
        return true;
    }
    parser.Back();
    return false;
}

inline void TBaseScriptProcessor::AddToken(int c) {
    if (FReading.CheckLexems) {
        CheckLexem(c, FReading.Type, FReading.Omit);
        FReading.CheckLexems = LexemCheckNeeded(FReading.Type);
    }
    const TParser& parser = *FParser;
    TScriptProcessorOwner& owner = *FOwner;
    if (c != TokenBlank || FStatement.Size > 0) {
        FStatement.Append(FSt);
        owner.FEndPos = parser.CurrPos() - 1;
        owner.FEndLine = parser.CurrLine();
        owner.FEndOffset = parser.CurrCol() - 1;
    } else {
        // A blank before the statement's first token is not kept: the statement starts after it.
        owner.FStmtOffset += static_cast<std::int64_t>(FSt.size());
        owner.FStartLine = parser.CurrLine();
        owner.FStartPos = parser.CurrPos();
        owner.FStartOffset = parser.CurrCol();
    }
}

TBaseScriptProcessor::TFinish TBaseScriptProcessor::FinishStatement(int c) {
    TScriptProcessorOwner& owner = *FOwner;
    const TParser* const parser = FParser.get();
    // The first half of a two-character delimiter that came as two tokens is not part of the text.
    if (c != TokenEnd && FDelimiterState == dsNone && FCurrDelimiterLength > 1 && FStatement.Size > 0 &&
        FStatement.Data[FStatement.Size - 1] == FCurrDelimiter[0]) {
        const std::size_t cut = std::min(FCurrDelimiterLength - 1, FStatement.Size);
        FStatement.Size -= cut;
        owner.FEndPos -= static_cast<std::int64_t>(cut);
        owner.FEndOffset -= static_cast<std::int64_t>(cut);
    }
    const std::u16string_view text = FStatement.View();
    if (platform::TrimBlanks(text).empty() && !IsTerminatorLexem(c)) {
        // Nothing to run: the text (at most the first half of a delimiter) is dropped and the
        // reading goes on with the same statement state.
        FStatement.Size = 0;
        MoveStartPastRead();
        return TFinish::Empty;
    }
    // A DELIMITER command is never sent: a valid one sets the delimiter for what follows, one without
    // a value is handed on as an error of the script for the runner to report.
    int type = FReading.Type;
    bool omit = FReading.Omit || FDelimiterState == dsSet || FDelimiterState == dsMissing;
    if (FDelimiterState == dsSet) {
        FCurrDelimiter = FNewDelimiter;
        FCurrDelimiterLength = FNewDelimiter.size();
    } else if (FDelimiterState == dsMissing) {
        type = stDelimiterError;
    }
    bool stop = false;
    FStatementText.assign(text);
    ExecuteStatement(FStatementText, type, nullptr, stop, omit);
    if (!omit && stop) {
        FParser.reset();
        return TFinish::Stopped;
    }
    // The statement's handler may have stopped the script itself (BreakExec on this thread frees the
    // lexer): nothing more to read here.
    if (FParser.get() != parser) return TFinish::Handled;
    MoveStartPastRead();
    return TFinish::Handled;
}

void TBaseScriptProcessor::MoveStartPastRead() {
    const TParser& parser = *FParser;
    TScriptProcessorOwner& owner = *FOwner;
    owner.FStmtOffset = parser.CurrPos();
    owner.FStartPos = parser.CurrPos();
    owner.FStartLine = parser.CurrLine();
    owner.FStartOffset = parser.CurrCol();
}

bool TBaseScriptProcessor::ReadStatement() {
    BeginStatement();
    int c = TokenBlank;
    while (c != TokenEnd) {
        c = ReadToken(c);
        if (!EndsHere(c)) {
            AddToken(c);
            continue;
        }
        switch (FinishStatement(c)) {
            case TFinish::Handled: return true;
            case TFinish::Stopped: return false;
            case TFinish::Empty: break;  // an empty statement between two delimiters is skipped
        }
    }
    FParser.reset();
    return false;
}

// ---- TMySQLScriptProcessor ----------------------------------------------------------------------

TMySQLScriptProcessor::TMySQLScriptProcessor(TScriptProcessorOwner& owner) : TBaseScriptProcessor(owner) {}

const TParserClass& TMySQLScriptProcessor::GetParserClass() const { return MySQLParserClass(); }

void TMySQLScriptProcessor::ResetLexemAnalysis() {
    FLexemNo = 1;
    FBeginCount = 0;
    FPrevCode = 0;
    FLeadingDashes = 0;
}

void TMySQLScriptProcessor::CheckLexem(int code, int& statementType, bool& /*omit*/) {
    if (FLexemNo >= 3 && statementType != stRoutine) return;  // nothing more to learn about this statement
    if (FLexemNo == 1) {
        // A "--" line before the first token is a comment line (see FLeadingDashes).
        if (code == TokenSymbol && FSt.size() == 1 && FSt[0] == u'-' && FLeadingDashes < 2) {
            ++FLeadingDashes;
            return;
        }
        if (FLeadingDashes > 0) {
            const bool commentLine = FLeadingDashes == 2 && code == TokenBlank && HasLineEnd(FSt);
            const int dashes = FLeadingDashes;
            FLeadingDashes = 0;
            if (!commentLine) {
                // They were minus signs after all: the first token of the statement is a symbol.
                for (int k = 0; k < dashes; ++k) AnalyseToken(TokenSymbol, statementType);
            }
        }
    }
    if (code == TokenBlank || code == TokenComment) return;
    AnalyseToken(code, statementType);
}

void TMySQLScriptProcessor::AnalyseToken(int code, int& statementType) {
    // DELIMITER is the client command only as the first significant token of a statement.
    if (code == CodeDelimiter && FLexemNo == 1 && statementType != stRoutine) {
        FDelimiterState = dsDelimiter;
        statementType = stDelimiter;
    }
    if (FLexemNo == 1) {
        FFirstCode = code;
        FLexemNo = 2;
        return;
    }
    if (FLexemNo == 2) {
        if (FFirstCode == CodeCreate || FFirstCode == CodeAlter) {
            if (code >= 1000) {
                FLexemNo = 3;
                if (code == CodeFunction || code == CodeProcedure || code == CodeTrigger) statementType = stRoutine;
            }
        } else {
            FLexemNo = 3;
        }
        return;
    }
    if (statementType != stRoutine) return;
    if (code == CodeBegin) {
        ++FBeginCount;
    } else if (code == CodeSemicolon && FPrevCode == CodeEnd) {
        if (!(FSt == FCurrDelimiter)) --FBeginCount;
    }
    if (code == TokenSymbol || IsSymbolCode(code)) return;
    FPrevCode = code;
}

bool TMySQLScriptProcessor::IsInsideBlock(int statementType) {
    if (FPrevCode == CodeEnd) --FBeginCount;
    return statementType == stRoutine && FBeginCount > 0;
}

bool TMySQLScriptProcessor::CanBatch(const std::u16string& sql, int statementType) const {
    return TBaseScriptProcessor::CanBatch(sql, statementType) && FOwner->Protocol41();
}

void TMySQLScriptProcessor::PrepareStatementExecute(int statementType, bool& omit) {
    TBaseScriptProcessor::PrepareStatementExecute(statementType, omit);
    if (omit || !FParser || !FParser->GetStream()) return;
    bool useUnicode = false;
    bool isUtf8 = false;
    if (!FOwner->GetConnectionTextFlags(useUnicode, isUtf8)) return;
    FOldUseUnicode = useUnicode;
    FOldisUTF8 = isUtf8;
    const bool unicode = FParser->Encoding() != TEncoding::Default;
    FOwner->SetConnectionTextFlags(unicode, unicode);
}

void TMySQLScriptProcessor::FinishStatementExecute() {
    if (!FParser || !FParser->GetStream()) return;
    bool useUnicode = false;
    bool isUtf8 = false;
    if (FOwner->GetConnectionTextFlags(useUnicode, isUtf8)) FOwner->SetConnectionTextFlags(FOldUseUnicode, FOldisUTF8);
    FOldUseUnicode = false;
    FOldisUTF8 = false;
}

}  // namespace script
