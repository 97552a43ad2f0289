#include "script/Parser.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/Errors.h"
#include "platform/Text.h"

namespace script {

namespace {

constexpr char16_t UpperAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

bool LessText(const std::u16string& a, const std::u16string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t x = UpperAscii(a[i]);
        const char16_t y = UpperAscii(b[i]);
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

void TLexemList::Invalidate() {
    std::lock_guard<std::mutex> g(FLock);
    FIndexBuilt.store(false, std::memory_order_release);
    FIndexes.clear();
    FMaxLength = 0;
    std::fill(std::begin(FAsciiCode), std::end(FAsciiCode), 0);
}

void TLexemList::Add(std::u16string_view text, int code) {
    std::u16string upper(text);
    for (auto& c : upper) c = UpperAscii(c);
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
    static TLexemList table{{u"(", 8},  {u")", 9},  {u"*", 10}, {u",", 12}, {u".", 14}, {u"/", 15},
                            {u":", 16}, {u";", 17}, {u"=", 19}, {u"?", 21}, {u"@", 22}};
    return table;
}

namespace {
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

void TParser::InitStream(std::istream& stream, std::int64_t size, TEncoding encoding, std::size_t blockBytes) {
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
    TakeCharClasses();
    ToBegin();
}

void TParser::ToBegin() {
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
    for (unsigned c = 0; c < 256; ++c) FCharClass[c] = WideCharClass(static_cast<char16_t>(c));
}

std::uint8_t TParser::WideCharClass(char16_t ch) const {
    std::uint8_t r = 0;
    const bool letter = IsLetterChar(ch);
    const bool digit = IsDigitChar(ch);
    if (letter) r |= ccLetter;
    if (digit) r |= ccDigit;
    if (IsSymbolChar(ch)) r |= ccSymbol;
    if (IsStringQuoteChar(ch)) r |= ccStringQuote;
    if (IsIdentQuoteChar(ch)) r |= ccIdentQuote;
    if (letter || digit || ch == u'$') r |= ccIdentPart;
    if (ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n') r |= ccBlank;
    if (IsInlineCommentLead(ch) || (!FCommentBegin.empty() && ch == FCommentBegin[0])) r |= ccCommentLead;
    return r;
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

bool TParser::IsInlineCommentLead(char16_t ch) const { return ch == u'/'; }

void TParser::SkipLineEnd() {
    const char16_t c = FBuf[FPos - 1];
    ++FPos;
    if (c == u'\r' && CharAt(FPos) == u'\n') ++FPos;
    ++FCurrLine;
    FCurrBegLine = FPos;
}

void TParser::SkipToQuoteCountingLines(char16_t quote) {
    for (;;) {
        const char16_t* d = FBuf;
        const std::int64_t n = FBufLen;
        std::int64_t i = FPos;
        while (i <= n) {
            const char16_t c = d[i - 1];
            if (c == quote) {
                FPos = i;
                return;
            }
            if (c == u'\r' || c == u'\n') {
                FPos = i;
                SkipLineEnd();
                i = FPos;
                if (d != FBuf || n != FBufLen) break;  // the window changed
                continue;
            }
            ++i;
        }
        FPos = i;
        if (i <= FBufLen) continue;
        if (!Have(i)) return;
    }
}

void TParser::SkipToQuote(char16_t quote) {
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

bool TParser::HaveSlow(std::int64_t index) {
    if (index < 1) return false;
    while (index > FBufLen) {
        if (!FStream || !ReadNextBlock()) return false;
    }
    return true;
}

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

// UTF-8 -> UTF-16 as platform::Utf8ToUtf16 does (a byte that does not start a valid sequence gives
// U+FFFD), writing into `out`; returns the code units written (at most n).
std::size_t DecodeUtf8(const unsigned char* s, std::size_t n, char16_t* out) {
    std::size_t i = 0;
    std::size_t o = 0;
    while (i < n) {
        // ASCII runs, sixteen bytes at a time.
#if defined(__SSE2__)
        while (i + 16 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            if (_mm_movemask_epi8(v) != 0) break;
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 8), _mm_unpackhi_epi8(v, zero));
            i += 16;
            o += 16;
        }
#endif
        while (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, s + i, 8);
            if (w & 0x8080808080808080ULL) break;
            for (int k = 0; k < 8; ++k) out[o + static_cast<std::size_t>(k)] = s[i + static_cast<std::size_t>(k)];
            i += 8;
            o += 8;
        }
        if (i >= n) break;
        const unsigned char b0 = s[i];
        if (b0 < 0x80) {
            out[o++] = b0;
            ++i;
            continue;
        }
        std::size_t len = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
        else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
        else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
        bool ok = len > 0 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            const unsigned char b = s[i + k];
            if ((b & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (b & 0x3F);
        }
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            out[o++] = u'\uFFFD';
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out[o++] = static_cast<char16_t>(0xD800 + (cp >> 10));
            out[o++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out[o++] = static_cast<char16_t>(cp);
        }
        i += len;
    }
    return o;
}

}  // namespace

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
                AppendChars(decodeBytes);
                chars = DecodeUtf8(FTmpBuffer.get(), decodeBytes, FBuf + FBufLen);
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
    for (;;) {
        const char16_t* d = FBuf;
        const std::int64_t n = FBufLen;
        std::int64_t i = FPos;
        while (i <= n) {
            const char16_t c = d[i - 1];
            if (c == u' ' || c == u'\t') {
                ++i;
            } else if (c == u'\n' || c == u'\r') {
                FPos = i;
                SkipLineEnd();
                i = FPos;
                if (d != FBuf || n != FBufLen) break;  // the window changed
            } else {
                FPos = i;
                return;
            }
        }
        FPos = i;
        if (i <= FBufLen) continue;
        if (!Have(i)) return;
    }
}

void TParser::ScanInlineComment() {
    for (;;) {
        const char16_t* d = FBuf;
        std::int64_t i = FPos;
        const std::int64_t n = FBufLen;
        while (i <= n && d[i - 1] != u'\r' && d[i - 1] != u'\n') ++i;
        FPos = i;
        if (i <= n || !Have(FPos)) return;
    }
}

bool TParser::IsCommentBegin() {
    const std::int64_t len = static_cast<std::int64_t>(FCommentBegin.size());
    if (len == 0 || FBuf[FPos - 1] != FCommentBegin[0]) return false;
    if (!Have(FPos + len - 1)) return false;
    return std::memcmp(FBuf + FPos - 1, FCommentBegin.data(), static_cast<std::size_t>(len) * sizeof(char16_t)) == 0;
}

void TParser::ScanBlockComment() {
    FPos += static_cast<std::int64_t>(FCommentBegin.size());
    const std::int64_t endLen = static_cast<std::int64_t>(FCommentEnd.size());
    if (endLen == 0) return;
    const char16_t first = FCommentEnd[0];
    for (;;) {
        const char16_t* d = FBuf;
        const std::int64_t n = FBufLen;
        std::int64_t i = FPos;
        while (i <= n) {
            const char16_t c = d[i - 1];
            if (c == first) {
                FPos = i;
                if (Have(i + endLen - 1) &&
                    std::memcmp(FBuf + i - 1, FCommentEnd.data(), static_cast<std::size_t>(endLen) * sizeof(char16_t)) == 0) {
                    FPos = i + endLen;
                    return;
                }
                ++i;
                if (d != FBuf || n != FBufLen) break;
                continue;
            }
            if (c == u'\r' || c == u'\n') {
                FPos = i;
                SkipLineEnd();
                i = FPos;
                if (d != FBuf || n != FBufLen) break;
                continue;
            }
            ++i;
        }
        FPos = i;
        if (i <= FBufLen) continue;
        if (!Have(i)) return;
    }
}

const TLexem* TParser::FindLexem(std::int64_t pos, std::int64_t len, const TLexemList& table) {
    if (len == 1) {
        const char16_t c = UpperAscii(FBuf[pos - 1]);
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
    for (std::int64_t k = 0; k < len; ++k) u[k] = UpperAscii(FBuf[pos - 1 + k]);
    return table.Find(u, static_cast<std::size_t>(len));
}

void TParser::RaiseUnknownSymbol(char16_t ch) {
    static const char hex[] = "0123456789ABCDEF";
    std::string msg = "Parser: The unknown symbol $";
    for (int shift = 12; shift >= 0; shift -= 4) msg += hex[(ch >> shift) & 0xF];
    msg += "  '";
    msg += platform::Utf16ToUtf8(std::u16string_view(&ch, 1));
    msg += "'";
    throw EParserError(msg);
}

inline int TParser::ScanToken() {
    // 1. Remember where this token starts.
    FOldOldPos = FOldPos + FOffset;
    FOldPos = FPos;
    FPrevLine = FCurrLine;
    FPrevBegLine = FCurrBegLine;
    if (!FStoredBlocks.empty()) DropConsumedBlocks();
    FLexemPos = -1;
    FLexemLength = 0;

    // 2. Blanks and comments.
    for (;;) {
        if (!Have(FPos)) return TokenEnd;
        std::uint8_t cls = CharClass(FBuf[FPos - 1]);
        if (cls & ccBlank) {
            const std::int64_t start = FPos;
            SkipBlanks();
            FLexemPos = start;
            FLexemLength = FPos - start;
            if (!FOmitBlank) return TokenBlank;
            if (!Have(FPos)) return TokenEnd;
            cls = CharClass(FBuf[FPos - 1]);
        }
        if (!(cls & ccCommentLead)) break;
        const char16_t ch = FBuf[FPos - 1];
        const std::int64_t start = FPos;
        if (!FOmitInlineComment && IsInlineCommentStart(ch, FPos)) {
            ScanInlineComment();
        } else if (IsCommentBegin()) {
            ScanBlockComment();
        } else {
            break;
        }
        FLexemPos = start;
        FLexemLength = FPos - start;
        if (!FOmitComment) return TokenComment;
    }

    // 3. Classify the character at Pos.
    const std::int64_t start = FPos;
    const char16_t ch = FBuf[FPos - 1];
    const std::uint8_t cls = CharClass(ch);
    if (cls & ccLetter) {
        ++FPos;
        for (;;) {
            const char16_t* d = FBuf;
            std::int64_t i = FPos;
            const std::int64_t n = FBufLen;
            while (i <= n) {
                const char16_t c = d[i - 1];
                if (c < 256 ? !(FCharClass[c] & ccIdentPart) : !(WideCharClass(c) & ccIdentPart)) break;
                ++i;
            }
            FPos = i;
            if (i <= n || !Have(FPos)) break;
        }
        FLexemPos = start;
        FLexemLength = FPos - start;
        return TokenIdent;
    }
    if (cls & ccDigit) {
        ++FPos;
        auto digits = [this] {
            for (;;) {
                const char16_t* d = FBuf;
                const std::int64_t n = FBufLen;
                std::int64_t i = FPos;
                while (i <= n && (CharClass(d[i - 1]) & ccDigit)) ++i;
                FPos = i;
                if (i <= n || !Have(i)) return;
            }
        };
        digits();
        if (Have(FPos + 1) && FBuf[FPos - 1] == FDecSeparator && (CharClass(FBuf[FPos]) & ccDigit)) {
            FPos += 2;
            digits();
        }
        FLexemPos = start;
        FLexemLength = FPos - start;
        return TokenNumber;
    }
    if (!(cls & ccSymbol)) RaiseUnknownSymbol(ch);
    if (cls & (ccStringQuote | ccIdentQuote)) {
        const bool ident = !(cls & ccStringQuote);
        const bool keepQuotes = ident || FQuotedString;
        ++FPos;
        SkipToQuote(ch);
        const bool closed = Have(FPos);
        if (closed) ++FPos;
        if (keepQuotes) {
            FLexemPos = start;
            FLexemLength = FPos - start;
        } else {
            FLexemPos = start + 1;
            FLexemLength = (closed ? FPos - 1 : FPos) - FLexemPos;
        }
        return ident ? TokenIdent : TokenString;
    }
    // A symbol: the longest match in the symbol table.
    const TLexemList& table = *FSymbolLexems;
    const std::size_t maxLen = table.MaxLength();
    const TLexem* best = nullptr;
    std::int64_t bestLen = 0;
    std::int64_t len = 1;
    if (maxLen == 1 && ch < 128) {
        best = table.FindAscii(UpperAscii(ch));
        bestLen = 1;
    } else for (;;) {
        if (const TLexem* e = FindLexem(start, len, table)) {
            best = e;
            bestLen = len;
        }
        if (static_cast<std::size_t>(len) >= maxLen) break;
        if (!Have(start + len) || !(CharClass(FBuf[start + len - 1]) & ccSymbol)) break;
        ++len;
    }
    FLexemPos = start;
    if (!best) {
        FPos = start + 1;
        FLexemLength = 1;
        return TokenSymbol;
    }
    FPos = start + bestLen;
    FLexemLength = bestLen;
    if (best->Code < 1) Assert("a symbol table code must be positive");
    return best->Code;
}

int TParser::GetNextToken() {
    int code = ScanToken();
    FToken = code;
    if (FLexemPos > 0)
        FLexem = std::u16string_view(FBuf + FLexemPos - 1, static_cast<std::size_t>(FLexemLength));
    else if (code < 0)
        Assert("no lexem range for a token that is not from a table");
    else
        FLexem = {};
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
    TParser::InitParser();
    FSymbolLexems = &SQLSymbolLexems();
    FKeywordLexems = &SQLKeywordLexems();
    FDecSeparator = u'.';
}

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
    return ch == u'-' && CharAt(pos + 1) == u'-' && CharAt(pos + 2) == u' ';
}

// Backslash escapes; line ends counted (also a line end stepped over after a backslash, so lines
// stay right); never reads past the end of the text.
void TMySQLParser::SkipToQuote(char16_t quote) {
#if defined(__SSE2__)
    const __m128i vQuote = _mm_set1_epi16(static_cast<short>(quote));
    const __m128i vBackslash = _mm_set1_epi16(u'\\');
    const __m128i vCr = _mm_set1_epi16(u'\r');
    const __m128i vLf = _mm_set1_epi16(u'\n');
#endif
    for (;;) {
        const char16_t* d = FBuf;
        const std::int64_t n = FBufLen;
        std::int64_t i = FPos;
        while (i <= n) {
#if defined(__SSE2__)
            // Eight characters at a time up to the next one that needs a look.
            if (i + 7 <= n) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i - 1));
                const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, vQuote), _mm_cmpeq_epi16(v, vBackslash)),
                                                 _mm_or_si128(_mm_cmpeq_epi16(v, vCr), _mm_cmpeq_epi16(v, vLf)));
                const int mask = _mm_movemask_epi8(hit);
                if (mask == 0) {
                    i += 8;
                    continue;
                }
                i += std::countr_zero(static_cast<unsigned>(mask)) / 2;
            }
#endif
            const char16_t c = d[i - 1];
            if (c == quote) {
                FPos = i;
                return;
            }
            if (c != u'\\' && c != u'\r' && c != u'\n') {
                ++i;
                continue;
            }
            if (c == u'\\') {
                // Step over the next character, whatever it is; a line end still counts as one.
                FPos = i + 1;
                if (!Have(FPos)) return;
                const char16_t e = FBuf[FPos - 1];
                if (e == u'\r' || e == u'\n') SkipLineEnd();
                else ++FPos;
            } else {
                FPos = i;
                SkipLineEnd();
            }
            i = FPos;
            if (d != FBuf || n != FBufLen) break;  // the window changed
        }
        FPos = i;
        if (i <= FBufLen) continue;
        if (!Have(i)) return;
    }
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
