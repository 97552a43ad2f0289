/*
 * Cuts SQL text into tokens, from a whole text or from a stream read block by block. GetNextToken
 * drives the work: ScanToken classes the first character through FCharClass and picks a scanner,
 * the scanners move FPos over the window, mostly through ScanRun, and identifiers are then looked
 * up in a TLexemList of keywords. Positions count from 1 inside the window, so character p is
 * FBuf[p - 1], and adding FOffset gives the position in the whole text. The window may grow during
 * a token, but old blocks are dropped only when the next one begins.
 */
#include "script/Parser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <typeindex>
#include <typeinfo>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/Errors.h"
#include "platform/Text.h"

namespace script {

namespace {

// Orders texts by ASCII upper case, a shorter text before a longer one that it begins. FItems is
// kept in this order, and within one length it agrees with CompareUnits, which the binary search
// in Find needs.
bool LessText(const std::u16string& a, const std::u16string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t x = platform::AsciiUpper(a[i]);
        const char16_t y = platform::AsciiUpper(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

// Compares `len` code units (both sides upper case).
int CompareUnits(const char16_t* a, const char16_t* b, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

[[noreturn]] void Assert(const char* what) {
    throw platform::EAssertionFailed(std::string("Assertion failed (Parser.cpp): ") + what);
}

}  // namespace

// ---- TLexemList ------------------------------------------------------------------------------------

TLexemList::TLexemList(std::initializer_list<TLexem> items) {
    for (const auto& it : items) Add(it.Text, it.Code);
}

TLexemList::TLexemList(const TLexemList& other) {
    std::lock_guard<std::mutex> g(other.FLock);
    FItems = other.FItems;
}

// Called whenever FItems is about to change: the index holds positions in FItems, and an insertion
// shifts the ones behind it.
void TLexemList::Invalidate() {
    std::lock_guard<std::mutex> g(FLock);
    FIndexBuilt.store(false, std::memory_order_release);
    FIndexes.clear();
    FMaxLength = 0;
    std::fill(std::begin(FAsciiCode), std::end(FAsciiCode), 0);
}

// Stores the text in ASCII upper case, as the lookups expect it. A text already in the list gets
// the new code instead of a second entry. An insertion may move the entries, so a TLexem pointer
// from Find must not be held across it.
void TLexemList::Add(std::u16string_view text, int code) {
    std::u16string upper = platform::AsciiUpper(text);
    Invalidate();
    auto it = std::lower_bound(FItems.begin(), FItems.end(), upper,
                               [](const TLexem& e, const std::u16string& t) { return LessText(e.Text, t); });
    if (it != FItems.end() && it->Text == upper) {
        it->Code = code;
        return;
    }
    FItems.insert(it, TLexem{std::move(upper), code});
}

void TLexemList::Clear() {
    Invalidate();
    FItems.clear();
}

// Builds the per-length index on the first lookup after a change. The acquire load pairs with the
// release store at the end, so a thread that sees FIndexBuilt set also sees the finished tables;
// the second check under the lock is for a thread that waited while another one built them.
void TLexemList::BuildIndex() const {
    if (FIndexBuilt.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> g(FLock);
    if (FIndexBuilt.load(std::memory_order_relaxed)) return;
    std::size_t maxLen = 0;
    for (const auto& e : FItems) maxLen = std::max(maxLen, e.Text.size());
    FIndexes.assign(maxLen + 1, {});
    std::fill(std::begin(FAsciiCode), std::end(FAsciiCode), 0);
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        const auto& t = FItems[i].Text;
        FIndexes[t.size()].push_back(static_cast<int>(i));
        // The position is stored plus one because 0 means no entry: "(" comes first in the SQL
        // symbol table, at position 0, and is stored as 1.
        if (t.size() == 1 && t[0] < 128) FAsciiCode[t[0]] = static_cast<int>(i) + 1;
    }
    FMaxLength = maxLen;
    FIndexBuilt.store(true, std::memory_order_release);
}

const std::vector<int>* TLexemList::GetIndex(std::size_t len) const {
    BuildIndex();
    if (len < 1 || len > FMaxLength) return nullptr;
    return &FIndexes[len];
}

std::size_t TLexemList::MaxLength() const {
    BuildIndex();
    return FMaxLength;
}

const TLexem* TLexemList::Find(const char16_t* upper, std::size_t len) const {
    const std::vector<int>* index = GetIndex(len);
    if (!index) return nullptr;
    std::size_t lo = 0;
    std::size_t hi = index->size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        const TLexem& e = FItems[static_cast<std::size_t>((*index)[mid])];
        const int c = CompareUnits(e.Text.data(), upper, len);
        if (c == 0) return &e;
        if (c < 0) lo = mid + 1;
        else hi = mid;
    }
    return nullptr;
}

// The mask only keeps the subscript in range, so the caller must first check for a code below 128:
// 0x0141 would otherwise be looked up as 0x41, the letter A.
const TLexem* TLexemList::FindAscii(char16_t upper) const {
    BuildIndex();
    const int k = FAsciiCode[upper & 0x7F];
    return k > 0 ? &FItems[static_cast<std::size_t>(k - 1)] : nullptr;
}

std::u16string TLexemList::TextByCode(int code) const {
    for (const auto& e : FItems)
        if (e.Code == code) return e.Text;
    return {};
}

// ---- The tables --------------------------------------------------------------------------------

TLexemList& CommonSymbolLexems() {
    static TLexemList table = [] {
        TLexemList t;
        int code = 1;
        for (char16_t c = 0x21; c <= 0x60; ++c) {
            // Digits and letters are left out but the codes run on without gaps, so the 28
            // remaining characters get 1 to 28: "!" is 1, "(" is 8, "@" is 22 and "`" is 28.
            if ((c >= 0x30 && c <= 0x39) || (c >= 0x41 && c <= 0x5A)) continue;
            t.Add(std::u16string(1, c), code++);
        }
        return t;
    }();
    return table;
}

TLexemList& CommonKeywordLexems() {
    static TLexemList table{{u"AND", 29}, {u"NOT", 30}, {u"OR", 31}};
    return table;
}

TLexemList& SQLSymbolLexems() {
    // The codes are those of the generic table, so "(" is 8 and ";" is 17 in both. Characters not
    // listed here, such as "&" or "<", come back as TokenSymbol.
    static TLexemList table{{u"(", 8},  {u")", 9},  {u"*", 10}, {u",", 12}, {u".", 14}, {u"/", 15},
                            {u":", 16}, {u";", 17}, {u"=", 19}, {u"?", 21}, {u"@", 22}};
    return table;
}

namespace {
// The codes differ from those of the generic list (AND is 101 here and 29 there), so code that
// compares them must know which table the lexer uses.
const std::initializer_list<TLexem> kSQLKeywords = {
    {u"ALL", 100},       {u"AND", 101},      {u"AS", 102},         {u"BEGIN", 103},     {u"BY", 104},
    {u"CASE", 105},      {u"COMMIT", 106},   {u"DELETE", 108},     {u"DESC", 109},      {u"DISTINCT", 110},
    {u"ELSE", 111},      {u"END", 112},      {u"EXECUTE", 113},    {u"FETCH", 114},     {u"FOR", 115},
    {u"FROM", 116},      {u"FULL", 117},     {u"GROUP", 118},      {u"HAVING", 119},    {u"INNER", 120},
    {u"INSERT", 121},    {u"INTO", 123},     {u"IS", 124},         {u"JOIN", 125},      {u"LEFT", 126},
    {u"LIMIT", 127},     {u"LOCK", 128},     {u"MINUS", 129},      {u"NOT", 130},       {u"OFFSET", 131},
    {u"ON", 132},        {u"OR", 134},       {u"ORDER", 135},      {u"OUTER", 137},     {u"RELEASE", 142},
    {u"RETURNING", 143}, {u"RIGHT", 144},    {u"ROLLBACK", 145},   {u"SAVEPOINT", 146}, {u"SELECT", 147},
    {u"SET", 148},       {u"THEN", 149},     {u"TO", 150},         {u"TRANSACTION", 151}, {u"UNION", 152},
    {u"UPDATE", 153},    {u"WHEN", 154},     {u"WHERE", 155},      {u"WITH", 156},      {u"VALUES", 157}};

// A word's code is 1000 plus its place in this array: ALTER is 1000, DELIMITER 1005, WHILE 1027.
// Inserting a word anywhere but at the end changes the codes behind it.
const char16_t* const kMySQLWords[] = {
    u"ALTER",    u"CHARSET",   u"COLUMNS",     u"CREATE",     u"CROSS",   u"DELIMITER",     u"DESCRIBE",
    u"DISTINCTROW", u"ENGINES", u"EXPLAIN",    u"FORCE",      u"FUNCTION", u"HANDLER",      u"IGNORE",
    u"NATURAL",  u"PRIVILEGES", u"PROCEDURE",  u"PROCESSLIST", u"REPLACE", u"SHOW",          u"SLAVE",
    u"STATUS",   u"STRAIGHT_JOIN", u"TRIGGER", u"USE",        u"LOOP",    u"REPEAT",        u"WHILE"};
}  // namespace

TLexemList& SQLKeywordLexems() {
    static TLexemList table(kSQLKeywords);
    return table;
}

TLexemList& MySQLKeywordLexems() {
    static TLexemList table = [] {
        TLexemList t(kSQLKeywords);
        int code = 1000;
        for (const char16_t* w : kMySQLWords) t.Add(w, code++);
        return t;
    }();
    return table;
}

// ---- TParser: construction ---------------------------------------------------------------------

TParser::TParser(std::u16string text) {
    SetText(std::move(text));
    // Sets up the generic lexer; each derived constructor runs its own InitParser again, which
    // replaces the tables and character classes with those of its dialect.
    TParser::InitParser();
}

TParser::TParser(std::istream& stream, TEncoding encoding) {
    InitStream(stream, -1, encoding, DefaultBlockBytes);
    TParser::InitParser();
}

TParser::TParser(std::istream& stream, std::int64_t size, TEncoding encoding, std::size_t blockBytes) {
    InitStream(stream, size, encoding, blockBytes);
    TParser::InitParser();
}

TParser::~TParser() = default;

// The size is in bytes from the current stream position, and a negative one means up to the end.
// It is then measured by seeking when the stream allows it, and otherwise stays unknown until a
// short read shows the end.
void TParser::InitStream(std::istream& stream, std::int64_t size, TEncoding encoding, std::size_t blockBytes) {
    // The longest UTF-8 tail carried over is 5 bytes, so a block of 8 still has room for new ones;
    // an even size holds whole UTF-16 units.
    if (blockBytes < 8 || blockBytes % 2 != 0) Assert("block size must be even and at least 8");
    FStream = &stream;
    FEncoding = encoding;
    FBlockBytes = blockBytes;
    const std::istream::pos_type here = stream.tellg();
    FStartStreamPosition = here == std::istream::pos_type(-1) ? 0 : static_cast<std::int64_t>(here);
    if (size < 0 && here != std::istream::pos_type(-1)) {
        stream.seekg(0, std::ios::end);
        const std::istream::pos_type end = stream.tellg();
        stream.seekg(here);
        if (end != std::istream::pos_type(-1) && stream) size = static_cast<std::int64_t>(end) - FStartStreamPosition;
        else stream.clear();
    }
    FStreamSize = size;
    // The raw read buffer: one block, or less for a stream known to be shorter.
    const std::size_t bufferBytes =
        size >= 0 && static_cast<std::uint64_t>(size) < blockBytes ? static_cast<std::size_t>(size) + 8 : blockBytes;
    FTmpBuffer = std::make_unique_for_overwrite<unsigned char[]>(bufferBytes);
    // For UTF-8 the byte count is only an upper bound of the length, lowered block by block in
    // ReadNextBlock. An unknown size gets a huge value that still leaves room for sums, and the
    // exact length is set at the end of the stream.
    if (size < 0) FStreamLength = std::numeric_limits<std::int64_t>::max() / 2;
    else FStreamLength = encoding == TEncoding::UTF16LE ? size / 2 : size;
    FTextLength = FStreamLength;
}

void TParser::SetText(std::u16string text) {
    if (FStream) Assert("SetText on a stream lexer");
    FBufStore = std::make_unique<char16_t[]>(text.size() + 1);
    std::memcpy(FBufStore.get(), text.data(), text.size() * sizeof(char16_t));
    FBuf = FBufStore.get();
    FBufBase = 0;
    FBufLen = FBufCap = static_cast<std::int64_t>(text.size());
    FTextLength = FBufLen;
    ToBegin();
}

void TParser::InitParser() {
    FSymbolLexems = &CommonSymbolLexems();
    FKeywordLexems = &CommonKeywordLexems();
    FCommentBegin = u"/*";
    FCommentEnd = u"*/";
    FDecSeparator = u'.';
    FOmitBlank = true;
    FOmitComment = false;
    FOmitInlineComment = false;
    FOmitKeywords = false;
    FUppered = true;
    FQuotedString = false;
    FAdvancedStringParsing = false;
    // Comes after FCommentBegin is set, because the class table marks its first character as a
    // possible comment start.
    TakeCharClasses();
    ToBegin();
}

void TParser::ToBegin() {
    // Positions start at 1 and lines at 0. FCurrBegLine is the position where the current line
    // begins, so FPos - FCurrBegLine is the column, counted from 0.
    FPos = FOldPos = FOldOldPos = 1;
    FCurrLine = FPrevLine = 0;
    FCurrBegLine = FPrevBegLine = 1;
    FLexemPos = -1;
    FLexemLength = 0;
    FSavedPos = -1;
    FToken = TokenBlank;
    FLexem = {};
    if (FStream) {
        FBlockOffset = 1;
        FOffset = 0;
        FBlockSize = 0;
    }
}

void TParser::TakeCharClasses() {
    // The classes depend on the dialect (the class whose operations answer: during construction,
    // the class being constructed) and the comment start alone, so each dialect's table is worked
    // out once and copied afterwards: a lexer is made for every statement a restore classifies.
    using Key = std::pair<std::type_index, char16_t>;
    static std::mutex mutex;
    static std::map<Key, std::array<std::uint8_t, 256>> tables;
    const Key key{std::type_index(typeid(*this)), FCommentBegin.empty() ? u'\0' : FCommentBegin[0]};
    {
        std::lock_guard lock(mutex);
        if (const auto known = tables.find(key); known != tables.end()) {
            std::memcpy(FCharClass, known->second.data(), sizeof FCharClass);
            return;
        }
    }
    std::array<std::uint8_t, 256> table{};
    for (unsigned c = 0; c < 256; ++c) table[c] = WideCharClass(static_cast<char16_t>(c));
    std::memcpy(FCharClass, table.data(), sizeof FCharClass);
    std::lock_guard lock(mutex);
    tables.emplace(key, table);
}

// Gives a character one kind plus flags that are independent of it. In the MySQL lexer "#" has the
// kind letter with the symbol, identifier part and comment lead flags: ScanToken tries a comment
// first, so by default "#x" is a comment, while "a#b" is one identifier.
std::uint8_t TParser::WideCharClass(char16_t ch) const {
    const bool letter = IsLetterChar(ch);
    const bool digit = IsDigitChar(ch);
    const bool symbol = IsSymbolChar(ch);
    TCharKind kind = ckSymbol;
    if (ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n') kind = ckBlank;
    else if (letter) kind = ckLetter;
    else if (digit) kind = ckDigit;
    else if (!symbol) kind = ckUnknown;
    else if (IsStringQuoteChar(ch)) kind = ckStringQuote;
    else if (IsIdentQuoteChar(ch)) kind = ckIdentQuote;
    std::uint8_t cls = kind;
    if (symbol) cls |= cfSymbol;
    if (digit) cls |= cfDigit;
    if (letter || digit || ch == u'$') cls |= cfIdentPart;
    if (IsInlineCommentLead(ch) || (!FCommentBegin.empty() && ch == FCommentBegin[0])) cls |= cfCommentLead;
    return cls;
}

std::optional<TEncoding> TParser::Encoding() const {
    if (!FStream) return std::nullopt;
    return FEncoding;
}

// ---- Character classes of the generic lexer ----------------------------------------------------

bool TParser::IsSymbolChar(char16_t ch) const {
    return (ch >= 0x21 && ch <= 0x2F) || (ch >= 0x3A && ch <= 0x40) || (ch >= 0x5B && ch <= 0x5E) || ch == 0x60 ||
           (ch >= 0x7B && ch <= 0x7F);
}

bool TParser::IsLetterChar(char16_t ch) const {
    return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || ch == u'_' || ch > 0x7F;
}

bool TParser::IsDigitChar(char16_t ch) const { return ch >= u'0' && ch <= u'9'; }

bool TParser::IsStringQuoteChar(char16_t ch) const { return ch == u'"' || ch == u'\''; }

bool TParser::IsIdentQuoteChar(char16_t) const { return false; }

bool TParser::IsInlineCommentStart(char16_t ch, std::int64_t pos) {
    return ch == u'/' && CharAt(pos + 1) == u'/';
}

// The lead test is a quick flag in the class table. It has to hold for each character at which
// IsInlineCommentStart can say yes, or ScanToken never asks.
bool TParser::IsInlineCommentLead(char16_t ch) const { return ch == u'/'; }

bool TParser::IsExecutableComment(std::int64_t) { return false; }

// Expects FPos on a CR or LF. CR LF counts as one line end, also when the LF is the first
// character of the next block, which CharAt then loads; that can move the window, so FBuf must be
// read afresh afterwards.
void TParser::SkipLineEnd() {
    const char16_t c = FBuf[FPos - 1];
    ++FPos;
    if (c == u'\r' && CharAt(FPos) == u'\n') ++FPos;
    ++FCurrLine;
    FCurrBegLine = FPos;
}

// ---- The scan loop -----------------------------------------------------------------------------

template <class Look, class Handle, class Skip>
inline void TParser::ScanRun(Look look, Handle handle, Skip skip) {
    // Moves FPos over a run of characters. Stop leaves FPos on the character; Handle calls handle,
    // which must move FPos itself and returns false to end the run. skip may jump only over
    // characters that look would take. At the end of the text FPos is left one past the last
    // character.
    for (;;) {
        const char16_t* const d = FBuf;
        const std::int64_t n = FBufLen;
        std::int64_t i = FPos;
        for (;;) {
            i = skip(d, i, n);
            if (i > n) break;
            const TStep step = look(d[i - 1]);
            if (step == TStep::Take) {
                ++i;
                continue;
            }
            FPos = i;
            if (step == TStep::Stop || !handle()) return;
            i = FPos;
            if (d != FBuf || n != FBufLen) break;  // the handler moved the window
        }
        FPos = i;
        if (i <= FBufLen) continue;  // the window moved under the run: look again
        if (!Have(i)) return;        // the end of the text
    }
}

namespace {
constexpr bool IsLineEndChar(char16_t c) { return c == u'\r' || c == u'\n'; }
}  // namespace

void TParser::SkipToQuoteCountingLines(char16_t quote) {
    ScanRun([quote](char16_t c) { return c == quote ? TStep::Stop : IsLineEndChar(c) ? TStep::Handle : TStep::Take; },
            [this] {
                SkipLineEnd();
                return true;
            });
}

void TParser::SkipToQuote(char16_t quote) {
    // A whole text without advanced parsing needs only the plain search below, and line ends
    // inside such a string are then not counted. A stream must take the long way, since the quote
    // may lie in a block not yet loaded.
    if (FAdvancedStringParsing || FStream) {
        SkipToQuoteCountingLines(quote);
        return;
    }
    while (FPos <= FBufLen && FBuf[FPos - 1] != quote) ++FPos;
}

// ---- Window and stream -------------------------------------------------------------------------

char16_t TParser::CharAtSlow(std::int64_t index) {
    return HaveSlow(index) ? FBuf[index - 1] : char16_t(0);
}

// Loads as many blocks as it takes to bring the position into the window; false means that it lies
// past the end. Loading may move the buffer but does not renumber positions.
bool TParser::HaveSlow(std::int64_t index) {
    if (index < 1) return false;
    while (index > FBufLen) {
        if (!FStream || !ReadNextBlock()) return false;
    }
    return true;
}

// Makes room behind the window for count more characters without changing FBufLen. When they do
// not fit, the window moves to the front of the store, and a larger store is allocated only if
// that is not enough. Either move ends the validity of pointers into FBuf.
void TParser::AppendChars(std::size_t count) {
    const std::int64_t need = FBufLen + static_cast<std::int64_t>(count);
    if (FBufBase + need <= FBufCap) return;
    if (FBufBase > 0 && need <= FBufCap) {
        // Compact: move the live window to the front of the store (at most once per few blocks).
        std::memmove(FBufStore.get(), FBuf, static_cast<std::size_t>(FBufLen) * sizeof(char16_t));
        FBuf = FBufStore.get();
        FBufBase = 0;
        return;
    }
    // Room for a few blocks once whole blocks come, so that compaction is rare; small texts stay small.
    const std::int64_t minCap = need >= static_cast<std::int64_t>(FBlockBytes) / 2 ? 4 * static_cast<std::int64_t>(FBlockBytes) : 0;
    // With 64-byte blocks and one-byte text, a need of 64 characters gives at least max(128, 256)
    // = 256, four blocks. Doubling the need keeps the number of copies small while a very long
    // token is collected.
    const std::int64_t cap = std::max({2 * need, FBufCap + FBufCap / 2, minCap});
    auto store = std::make_unique_for_overwrite<char16_t[]>(static_cast<std::size_t>(cap));
    if (FBufLen > 0) std::memcpy(store.get(), FBuf, static_cast<std::size_t>(FBufLen) * sizeof(char16_t));
    FBufStore = std::move(store);
    FBuf = FBufStore.get();
    FBufBase = 0;
    FBufCap = cap;
}

// Reads up to `want` bytes after the carried bytes; returns the bytes read.
std::size_t TParser::FillRawBuffer(std::size_t want) {
    std::size_t got = 0;
    while (got < want && *FStream) {
        FStream->read(reinterpret_cast<char*>(FTmpBuffer.get() + FCarry + got), static_cast<std::streamsize>(want - got));
        const std::streamsize n = FStream->gcount();
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

namespace {

// Byte b -> code unit b.
void WidenBytes(const unsigned char* in, std::size_t n, char16_t* out) {
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; k + 16 <= n; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 8), _mm_unpackhi_epi8(v, zero));
    }
#endif
    for (; k < n; ++k) out[k] = in[k];
}

// Length of the incomplete UTF-8 sequence at the end of buf[0..n), 0 when the last sequence is
// complete (or the tail holds no lead byte within the last 6 bytes).
std::size_t IncompleteUtf8Tail(const unsigned char* buf, std::size_t n) {
    const std::size_t look = std::min<std::size_t>(6, n);
    // Walks back to the last lead byte and compares the bytes present with the length it
    // announces. A buffer ending in E2 82 gives k = 2 and want = 3, so 2 bytes are held back;
    // after E2 82 AC nothing is.
    for (std::size_t k = 1; k <= look; ++k) {
        const unsigned char b = buf[n - k];
        if ((b & 0xC0) == 0x80) continue;  // continuation byte
        if (b < 0xC0) return 0;            // ASCII: nothing pending
        std::size_t want = 0;
        if (b < 0xE0) want = 2;
        else if (b < 0xF0) want = 3;
        else if (b < 0xF8) want = 4;
        else if (b < 0xFC) want = 5;
        else if (b < 0xFE) want = 6;
        else return 0;
        return k < want ? k : 0;
    }
    return 0;
}

}  // namespace

// Appends the next decoded block to the window; false when the stream has no more characters.
// Bytes of a character cut by the block border stay at the front of FTmpBuffer, counted by FCarry,
// and the next read goes in behind them.
bool TParser::ReadNextBlock() {
    if (FStreamEnd) return false;
    if (FBlockSize > 0) {
        FStoredBlocks.push_back(FBlockSize);
        FBlockOffset += FBlockSize;
        FBlockSize = 0;
    }
    for (;;) {
        std::size_t want = FBlockBytes - FCarry;
        bool last = false;
        if (FStreamSize >= 0) {
            const std::int64_t remaining = FStreamSize - FStreamRead;
            if (remaining <= static_cast<std::int64_t>(want)) {
                want = static_cast<std::size_t>(std::max<std::int64_t>(remaining, 0));
                last = true;
            }
        }
        const std::size_t got = FillRawBuffer(want);
        FStreamRead += static_cast<std::int64_t>(got);
        if (got < want) last = true;
        std::size_t bytes = FCarry + got;
        std::size_t keep = 0;
        // In the last block nothing is held back: an unfinished sequence is decoded as it stands,
        // since no bytes will follow to complete it.
        if (!last) {
            if (FEncoding == TEncoding::UTF8) keep = IncompleteUtf8Tail(FTmpBuffer.get(), bytes);
        }
        std::size_t decodeBytes = bytes - keep;
        std::size_t chars = 0;
        switch (FEncoding) {
            case TEncoding::UTF16LE: {
                const std::size_t units = decodeBytes / 2;
                keep = last ? 0 : decodeBytes - units * 2;  // an odd byte at the very end is dropped
                decodeBytes = units * 2;
                AppendChars(units);
                char16_t* out = FBuf + FBufLen;
                const unsigned char* in = FTmpBuffer.get();
                if constexpr (std::endian::native == std::endian::little) {
                    if (units > 0) std::memcpy(out, in, units * 2);
                } else {
                    for (std::size_t k = 0; k < units; ++k)
                        out[k] = static_cast<char16_t>(in[2 * k] | (static_cast<unsigned>(in[2 * k + 1]) << 8));
                }
                chars = units;
                break;
            }
            case TEncoding::UTF8: {
                // A UTF-8 sequence never gives more code units than it has bytes, so the byte
                // count is enough room. The surplus is taken off the estimated length: E2 82 AC is
                // one unit, which lowers it by 2.
                AppendChars(decodeBytes);
                chars = platform::Utf8ToUtf16(
                    std::string_view(reinterpret_cast<const char*>(FTmpBuffer.get()), decodeBytes), FBuf + FBufLen);
                if (chars != decodeBytes) FStreamLength -= static_cast<std::int64_t>(decodeBytes - chars);
                break;
            }
            case TEncoding::Default: {
                AppendChars(decodeBytes);
                WidenBytes(FTmpBuffer.get(), decodeBytes, FBuf + FBufLen);
                chars = decodeBytes;
                break;
            }
        }
        if (keep > 0) std::memmove(FTmpBuffer.get(), FTmpBuffer.get() + decodeBytes, keep);
        FCarry = keep;
        FBufLen += static_cast<std::int64_t>(chars);
        FBlockSize = static_cast<std::int64_t>(chars);
        if (last) {
            FStreamEnd = true;
            FStreamLength = FOffset + FBufLen;  // exact now
        }
        FTextLength = FStreamLength - FOffset;
        if (chars > 0) return true;
        if (FStreamEnd) return false;
    }
}

// Drops whole blocks that end before the current token and renumbers the window. With two stored
// blocks of 100 and FOldPos at 151, the first one goes: FOldPos becomes 51 and FOffset grows by
// 100, so their sum stays the same. This has to happen at the start of a token, since positions
// held by a scanner must not change while it runs.
void TParser::DropConsumedBlocks() {
    std::int64_t drop = 0;
    while (!FStoredBlocks.empty() && drop + FStoredBlocks.front() < FOldPos) {
        drop += FStoredBlocks.front();
        FStoredBlocks.pop_front();
    }
    if (drop == 0) return;
    FBuf += drop;
    FBufBase += drop;
    FBufLen -= drop;
    FPos -= drop;
    FOldPos -= drop;
    // May become zero or negative when the line began in a dropped block; the distance to FPos is
    // still the column.
    FCurrBegLine -= drop;
    FPrevBegLine -= drop;
    FBlockOffset -= drop;
    FOffset += drop;
    FTextLength = FStreamLength - FOffset;
    // Give back the memory of an exceptionally long token once it is behind us.
    const std::int64_t block = static_cast<std::int64_t>(FBlockBytes);
    if (FBufCap > 8 * block && FBufLen < FBufCap / 8) {
        const std::int64_t cap = std::max<std::int64_t>(FBufLen * 2, 4 * block);
        auto store = std::make_unique_for_overwrite<char16_t[]>(static_cast<std::size_t>(cap));
        std::memcpy(store.get(), FBuf, static_cast<std::size_t>(FBufLen) * sizeof(char16_t));
        FBufStore = std::move(store);
        FBuf = FBufStore.get();
        FBufBase = 0;
        FBufCap = cap;
    }
}

// ---- Scanning ----------------------------------------------------------------------------------

void TParser::SkipBlanks() {
    ScanRun([](char16_t c) { return c == u' ' || c == u'\t' ? TStep::Take : IsLineEndChar(c) ? TStep::Handle : TStep::Stop; },
            [this] {
                SkipLineEnd();
                return true;
            });
}

void TParser::ScanInlineComment() {
    ScanRun([](char16_t c) { return IsLineEndChar(c) ? TStep::Stop : TStep::Take; });
}

bool TParser::IsCommentBegin() {
    const std::int64_t len = static_cast<std::int64_t>(FCommentBegin.size());
    if (len == 0 || FBuf[FPos - 1] != FCommentBegin[0]) return false;
    if (!Have(FPos + len - 1)) return false;
    return std::memcmp(FBuf + FPos - 1, FCommentBegin.data(), static_cast<std::size_t>(len) * sizeof(char16_t)) == 0;
}

// From the begin marker at Pos to the end of the first end marker, or to the end of the text. In an
// executable comment a quote skips to its closing quote (as SkipToQuote reads strings) and a line
// comment to its line end, so an end marker inside them does not end the comment.
void TParser::ScanBlockComment(bool executable) {
    FPos += static_cast<std::int64_t>(FCommentBegin.size());
    const std::int64_t endLen = static_cast<std::int64_t>(FCommentEnd.size());
    if (endLen == 0) return;
    const char16_t first = FCommentEnd[0];
    const auto isQuote = [](std::uint8_t cls) { return Kind(cls) == ckStringQuote || Kind(cls) == ckIdentQuote; };
    ScanRun(
        [&](char16_t c) {
            if (c == first || IsLineEndChar(c)) return TStep::Handle;
            if (executable) {
                const std::uint8_t cls = CharClass(c);
                if (isQuote(cls) || (cls & cfCommentLead)) return TStep::Handle;
            }
            return TStep::Take;
        },
        [&] {
            const char16_t c = FBuf[FPos - 1];
            if (IsLineEndChar(c)) {
                SkipLineEnd();
                return true;
            }
            if (c == first && Have(FPos + endLen - 1) &&
                std::memcmp(FBuf + FPos - 1, FCommentEnd.data(), static_cast<std::size_t>(endLen) * sizeof(char16_t)) == 0) {
                FPos += endLen;
                return false;
            }
            if (executable) {
                const std::uint8_t cls = CharClass(c);
                if (isQuote(cls)) {
                    ++FPos;
                    SkipToQuote(c);
                    // SkipToQuote leaves FPos on the closing quote, so one more step is needed, or
                    // the same quote would open a new string. At the end of the text there is
                    // nothing to step over.
                    if (Have(FPos)) ++FPos;
                    return true;
                }
                if (!FOmitInlineComment && IsInlineCommentStart(c, FPos)) {
                    ScanInlineComment();
                    return true;
                }
            }
            ++FPos;
            return true;
        });
}

// Leaves FPos where it was when it returns false, so the character can be read as an ordinary
// token. With FOmitInlineComment set, line comments are not recognised at all and their text comes
// as tokens, unlike FOmitComment, which skips comments that were recognised.
bool TParser::ScanComment() {
    const std::int64_t start = FPos;
    if (!FOmitInlineComment && IsInlineCommentStart(FBuf[FPos - 1], FPos)) {
        ScanInlineComment();
    } else if (IsCommentBegin()) {
        ScanBlockComment(IsExecutableComment(FPos));
    } else {
        return false;
    }
    Token(start, TokenComment);
    return true;
}

inline int TParser::ScanIdentifier(std::int64_t start) {
    ++FPos;
    ScanRun([this](char16_t c) {
        const std::uint8_t cls = c < 256 ? FCharClass[c] : WideCharClass(c);
        return cls & cfIdentPart ? TStep::Take : TStep::Stop;
    });
    return Token(start, TokenIdent);
}

inline void TParser::SkipDigits() {
    ScanRun([this](char16_t c) { return CharClass(c) & cfDigit ? TStep::Take : TStep::Stop; });
}

// Digits, and a fraction when the decimal separator is followed by a digit; no sign, no exponent.
inline int TParser::ScanNumber(std::int64_t start) {
    ++FPos;
    SkipDigits();
    // "10.25" is one number. In "1.x" no digit follows the separator, so the number is 1 and the
    // rest is left for the next tokens; "1e5" gives 1 and then the identifier e5.
    if (Have(FPos + 1) && FBuf[FPos - 1] == FDecSeparator && (CharClass(FBuf[FPos]) & cfDigit)) {
        FPos += 2;
        SkipDigits();
    }
    return Token(start, TokenNumber);
}

// A string or a quoted name: up to the closing quote (SkipToQuote), or to the end of the text. A
// name keeps its quotes in the lexem; a string only with QuotedString.
inline int TParser::ScanQuoted(std::int64_t start, char16_t quote, bool ident) {
    // A doubled quote ends one string and opens the next: 'it''s' comes as two tokens, 'it' and
    // 's'.
    ++FPos;
    SkipToQuote(quote);
    const bool closed = Have(FPos);
    if (closed) ++FPos;
    if (ident || FQuotedString) return Token(start, ident ? TokenIdent : TokenString);
    FLexemPos = start + 1;
    // The length without quotes: for 'abc' at position 1, FPos ends at 6, FLexemPos is 2 and the
    // length is 3. Left open, FPos ends at 5 and the length is 3 again.
    FLexemLength = (closed ? FPos - 1 : FPos) - FLexemPos;
    return TokenString;
}

// The longest match in the symbol table; a single TokenSymbol character when nothing matches.
inline int TParser::ScanSymbol(std::int64_t start, char16_t ch) {
    const TLexemList& table = *FSymbolLexems;
    const std::size_t maxLen = table.MaxLength();
    const TLexem* best = nullptr;
    std::int64_t bestLen = 0;
    std::int64_t len = 1;
    // The short way for tables of single characters, as the symbol tables built here are. The loop
    // goes on after a length without a match, so that a longer entry is found even when its
    // beginning is not an entry itself.
    if (maxLen == 1 && ch < 128) {
        best = table.FindAscii(platform::AsciiUpper(ch));
        bestLen = 1;
    } else for (;;) {
        if (const TLexem* e = FindLexem(start, len, table)) {
            best = e;
            bestLen = len;
        }
        if (static_cast<std::size_t>(len) >= maxLen) break;
        if (!Have(start + len) || !(CharClass(FBuf[start + len - 1]) & cfSymbol)) break;
        ++len;
    }
    if (!best) {
        FPos = start + 1;
        return Token(start, TokenSymbol);
    }
    FPos = start + bestLen;
    if (best->Code < 1) Assert("a symbol table code must be positive");
    return Token(start, best->Code);
}

// Looks up characters of the window without regard to ASCII letter case; the caller has made sure
// that they are loaded. A text longer than the table's longest entry is turned down before
// anything is copied, so the heap buffer is needed only for a table with entries over 64
// characters.
const TLexem* TParser::FindLexem(std::int64_t pos, std::int64_t len, const TLexemList& table) {
    if (len == 1) {
        const char16_t c = platform::AsciiUpper(FBuf[pos - 1]);
        if (c < 128) return table.FindAscii(c);
    }
    if (len < 1 || static_cast<std::size_t>(len) > table.MaxLength()) return nullptr;
    char16_t upper[64];
    std::u16string big;
    char16_t* u = upper;
    if (len > 64) {
        big.resize(static_cast<std::size_t>(len));
        u = big.data();
    }
    for (std::int64_t k = 0; k < len; ++k) u[k] = platform::AsciiUpper(FBuf[pos - 1 + k]);
    return table.Find(u, static_cast<std::size_t>(len));
}

// Never returns, which ScanToken relies on: it has no return after the call. The code is written
// as four hex digits, so character 1 is reported as $0001.
void TParser::RaiseUnknownSymbol(char16_t ch) {
    static const char hex[] = "0123456789ABCDEF";
    std::string msg = "Parser: The unknown symbol $";
    for (int shift = 12; shift >= 0; shift -= 4) msg += hex[(ch >> shift) & 0xF];
    msg += "  '";
    msg += platform::Utf16ToUtf8(std::u16string_view(&ch, 1));
    msg += "'";
    throw EParserError(msg);
}

// Remembers where the token starts so that Back can return there. FOldOldPos is a position in the
// whole text, so it is worked out before DropConsumedBlocks changes FOffset, and it needs no shift
// there.
inline void TParser::BeginToken() {
    FOldOldPos = FOldPos + FOffset;
    FOldPos = FPos;
    FPrevLine = FCurrLine;
    FPrevBegLine = FCurrBegLine;
    if (!FStoredBlocks.empty()) DropConsumedBlocks();
    FLexemPos = -1;
    FLexemLength = 0;
}

inline int TParser::ScanToken() {
    BeginToken();
    // Blanks and comments before the token (returned as tokens unless they are omitted).
    std::uint8_t cls = 0;
    for (;;) {
        if (!Have(FPos)) return TokenEnd;
        cls = CharClass(FBuf[FPos - 1]);
        if (Kind(cls) == ckBlank) {
            const std::int64_t start = FPos;
            SkipBlanks();
            // An omitted blank keeps its range: it is the lexem of a TokenEnd right after it.
            const int code = Token(start, TokenBlank);
            if (!FOmitBlank) return code;
            continue;
        }
        if (!(cls & cfCommentLead) || !ScanComment()) break;
        if (!FOmitComment) return TokenComment;
    }
    // The token: what its first character begins.
    const std::int64_t start = FPos;
    const char16_t ch = FBuf[FPos - 1];
    switch (Kind(cls)) {
        case ckLetter: return ScanIdentifier(start);
        case ckDigit: return ScanNumber(start);
        case ckStringQuote: return ScanQuoted(start, ch, false);
        case ckIdentQuote: return ScanQuoted(start, ch, true);
        case ckSymbol: return ScanSymbol(start, ch);
        case ckBlank:    // passed above
        case ckUnknown:  // a control character outside strings and comments
        case ckKindMask: break;
    }
    RaiseUnknownSymbol(ch);
}


int TParser::GetNextToken() {
    int code = ScanToken();
    FToken = code;
    // The view is made only after the scan, because loading a block may have moved the buffer. For
    // the same reason it must not be used once the next token is read.
    if (FLexemPos > 0)
        FLexem = std::u16string_view(FBuf + FLexemPos - 1, static_cast<std::size_t>(FLexemLength));
    else if (code < 0)
        Assert("no lexem range for a token that is not from a table");
    else
        FLexem = {};
    // A quoted name also has the code TokenIdent but keeps its quotes, so it matches no word of
    // the built-in tables and remains a name. With FUppered the lexem is the table's text, select
    // giving SELECT, while FLexemPos and FLexemLength still mark the spelling in the source.
    if (code == TokenIdent && !FOmitKeywords && FKeywordLexems && FLexemLength > 0) {
        if (const TLexem* kw = FindLexem(FLexemPos, FLexemLength, *FKeywordLexems)) {
            code = kw->Code;
            FToken = code;
            if (FUppered) FLexem = kw->Text;
        }
    }
    return code;
}

int TParser::GetNext(std::u16string& lexem) {
    const int code = GetNextToken();
    lexem.assign(FLexem);
    return code;
}

// Takes everything from FPos to the line end as one identifier, leading blanks included and
// without a keyword lookup. At a line end the result is an empty identifier; TokenEnd comes only
// at the end of the text.
int TParser::GetLineRest() {
    BeginToken();
    int code = TokenEnd;
    if (Have(FPos)) {
        const std::int64_t start = FPos;
        ScanInlineComment();
        code = Token(start, TokenIdent);
    }
    FToken = code;
    FLexem = FLexemPos > 0 ? std::u16string_view(FBuf + FLexemPos - 1, static_cast<std::size_t>(FLexemLength))
                           : std::u16string_view();
    return code;
}

// Goes back one token, to before the blanks and comments skipped in front of it. A second call in
// a row has no further effect, since FOldPos is not changed, and the lexem still shows the token
// that was read.
void TParser::Back() {
    FPos = FOldPos;
    FCurrLine = FPrevLine;
    FCurrBegLine = FPrevBegLine;
}

int TParser::ToLexem(int code, bool skipSubQueries) {
    int nesting = 0;
    for (;;) {
        const int c = GetNextToken();
        if (c == TokenEnd) return c;
        if (c == CodeOpenParen) ++nesting;
        else if (c == CodeCloseParen) --nesting;
        // Nesting counts from where the search starts. Looking for FROM in SELECT (SELECT a FROM
        // b) FROM c with skipSubQueries, the inner one is met at nesting 1 and passed, and the
        // outer one at 0 is returned.
        if (c == code && (!skipSubQueries || nesting == 0)) return c;
    }
}

int TParser::ToLexem(const std::vector<int>& codes, bool isNestedQuery) {
    int nesting = 0;
    for (;;) {
        const int c = GetNextToken();
        if (c == TokenEnd) return c;
        if (c == CodeOpenParen) ++nesting;
        else if (c == CodeCloseParen) --nesting;
        // Below zero means that a parenthesis opened before the search began has been closed, so
        // the nested query is over. The caller gets the code of the closing parenthesis and must
        // tell it from a match.
        if (isNestedQuery && nesting < 0) return c;
        if (nesting == 0 && std::find(codes.begin(), codes.end(), c) != codes.end()) return c;
    }
}

std::u16string TParser::GetSymbolByCode(int code) const {
    return FSymbolLexems ? FSymbolLexems->TextByCode(code) : std::u16string();
}

// ---- TSQLParser --------------------------------------------------------------------------------

TSQLParser::TSQLParser(std::u16string text) : TParser(std::move(text)) { TSQLParser::InitParser(); }
TSQLParser::TSQLParser(std::istream& stream, TEncoding encoding) : TParser(stream, encoding) {
    TSQLParser::InitParser();
}
TSQLParser::TSQLParser(std::istream& stream, std::int64_t size, TEncoding encoding, std::size_t blockBytes)
    : TParser(stream, size, encoding, blockBytes) {
    TSQLParser::InitParser();
}

void TSQLParser::InitParser() {
    // The base goes first, as it sets the generic tables and puts the options back to their
    // defaults; the dialect's choices then replace them. Options therefore have to be set after
    // construction.
    TParser::InitParser();
    FSymbolLexems = &SQLSymbolLexems();
    FKeywordLexems = &SQLKeywordLexems();
    FDecSeparator = u'.';
}

// Besides letters this takes in "#", "$", "_" and everything from 0x80 up, so that they can begin
// an identifier.
bool TSQLParser::IsLetterChar(char16_t ch) const {
    if (ch <= 0x22) return false;
    if (ch >= 0x25 && ch <= 0x40) return false;
    if (ch >= 0x5B && ch <= 0x5E) return false;
    if (ch == 0x60) return false;
    if (ch >= 0x7B && ch <= 0x7F) return false;
    return true;
}

bool TSQLParser::IsStringQuoteChar(char16_t ch) const { return ch == u'\''; }

void TSQLParser::SkipToQuote(char16_t quote) { TParser::SkipToQuote(quote); }

bool TSQLParser::IsIdentQuoteChar(char16_t ch) const { return ch == u'"'; }

bool TSQLParser::IsInlineCommentStart(char16_t ch, std::int64_t pos) {
    return ch == u'-' && CharAt(pos + 1) == u'-';
}

bool TSQLParser::IsInlineCommentLead(char16_t ch) const { return ch == u'-'; }

// ---- TMySQLParser ------------------------------------------------------------------------------

TMySQLParser::TMySQLParser(std::u16string text) : TSQLParser(std::move(text)) { TMySQLParser::InitParser(); }
TMySQLParser::TMySQLParser(std::istream& stream, TEncoding encoding) : TSQLParser(stream, encoding) {
    TMySQLParser::InitParser();
}
TMySQLParser::TMySQLParser(std::istream& stream, std::int64_t size, TEncoding encoding, std::size_t blockBytes)
    : TSQLParser(stream, size, encoding, blockBytes) {
    TMySQLParser::InitParser();
}

void TMySQLParser::InitParser() {
    TSQLParser::InitParser();
    FKeywordLexems = &MySQLKeywordLexems();
}

bool TMySQLParser::IsStringQuoteChar(char16_t ch) const { return ch == u'\'' || ch == u'"'; }

bool TMySQLParser::IsIdentQuoteChar(char16_t ch) const { return ch == u'`'; }

bool TMySQLParser::IsInlineCommentLead(char16_t ch) const { return ch == u'#' || ch == u'-'; }

bool TMySQLParser::IsInlineCommentStart(char16_t ch, std::int64_t pos) {
    if (ch == u'#') return true;
    // The blank after the two minus signs is required, so 5--3 stays an expression: the character
    // after them is 3.
    return ch == u'-' && CharAt(pos + 1) == u'-' && CharAt(pos + 2) == u' ';
}

bool TMySQLParser::IsExecutableComment(std::int64_t pos) {
    // pos is the slash, so the mark is the third character. MySQL and MariaDB run the content of
    // comments marked this way as SQL.
    const char16_t c = CharAt(pos + 2);
    return c == u'!' || (c == u'M' && CharAt(pos + 3) == u'!');
}

namespace {

// Jumps over the characters of a quoted text that need no look (none of the quote, a backslash, CR
// and LF), eight at a time.
class TQuoteSkip {
public:
#if defined(__SSE2__)
    explicit TQuoteSkip(char16_t quote)
        : FQuote(_mm_set1_epi16(static_cast<short>(quote))),
          FBackslash(_mm_set1_epi16(u'\\')),
          FCr(_mm_set1_epi16(u'\r')),
          FLf(_mm_set1_epi16(u'\n')) {}

    std::int64_t operator()(const char16_t* d, std::int64_t i, std::int64_t n) const {
        while (i + 7 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i - 1));
            const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, FQuote), _mm_cmpeq_epi16(v, FBackslash)),
                                             _mm_or_si128(_mm_cmpeq_epi16(v, FCr), _mm_cmpeq_epi16(v, FLf)));
            const int mask = _mm_movemask_epi8(hit);
            // The mask has two bits per unit: a hit in the third unit has its lowest bit at 4, and
            // 4 / 2 = 2 is added to i.
            if (mask != 0) return i + std::countr_zero(static_cast<unsigned>(mask)) / 2;
            i += 8;
        }
        return i;
    }

private:
    __m128i FQuote, FBackslash, FCr, FLf;
#else
    explicit TQuoteSkip(char16_t) {}
    std::int64_t operator()(const char16_t*, std::int64_t i, std::int64_t) const { return i; }
#endif
};

}  // namespace

// Backslash escapes; line ends counted (also a line end stepped over after a backslash, so lines
// stay right); never reads past the end of the text.
void TMySQLParser::SkipToQuote(char16_t quote) {
    // In 'it\'s' the backslash takes the next quote with it, so the string ends at the last quote.
    // Lines are counted here whatever FAdvancedStringParsing says.
    ScanRun(
        [quote](char16_t c) {
            if (c == quote) return TStep::Stop;
            return c == u'\\' || IsLineEndChar(c) ? TStep::Handle : TStep::Take;
        },
        [this] {
            if (FBuf[FPos - 1] != u'\\') {
                SkipLineEnd();
                return true;
            }
            // Step over the next character, whatever it is; a line end still counts as one.
            ++FPos;
            // The backslash can be the last character of a block or of the text: Have loads the
            // next block, or the run ends with FPos past the end.
            if (!Have(FPos)) return false;
            if (IsLineEndChar(FBuf[FPos - 1])) SkipLineEnd();
            else ++FPos;
            return true;
        },
        TQuoteSkip(quote));
}

namespace {
std::unique_ptr<TParser> MySQLFromText(std::u16string text) { return std::make_unique<TMySQLParser>(std::move(text)); }
std::unique_ptr<TParser> MySQLFromStream(std::istream& stream, std::int64_t size, TEncoding encoding) {
    return std::make_unique<TMySQLParser>(stream, size, encoding);
}
}  // namespace

const TParserClass& MySQLParserClass() {
    static const TParserClass cls{&MySQLFromText, &MySQLFromStream};
    return cls;
}

}  // namespace script
