/*
 * Converts between UTF-16 and the 8-bit encodings, and does ASCII-only case mapping, comparison
 * and trimming. DecodeSequence is the single judge of what valid UTF-8 is, shared by the length
 * query and the decoder. The conversions to UTF-16 write at most one unit per input byte, so they
 * size the result from the input and cut it if needed. Bulk loops handle the common plain runs and
 * leave the rest to the unit-by-unit code.
 */
#include "platform/Text.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {

// The valid sequence at s[i] (a byte of 0x80 or more): its length and code point; 0 when invalid.
std::size_t DecodeSequence(const unsigned char* s, std::size_t n, std::size_t i, char32_t& cp) {
    const unsigned char b0 = s[i];
    std::size_t len = 0;
    char32_t min = 0;
    // The high bits of the first byte give the length, the low bits start the code point, and
    // `min` is the smallest value that needs that length. For C3 A7, cp starts as 3 and becomes (3
    // << 6) | 0x27 = 0xE7.
    if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
    else return 0;
    // Checked before any following byte is read, so a sequence cut by the end of the text never
    // reads past it.
    if (len > n - i) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char b = s[i + k];
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Refuses overlong forms, surrogates and values above the Unicode range. C0 80 passes the bit
    // tests and decodes to 0, but is below the 0x80 that two bytes must reach.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

std::size_t Utf8SequenceLength(std::string_view utf8, std::size_t i) {
    if (i >= utf8.size()) return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    if (s[i] < 0x80) return 1;
    char32_t cp = 0;
    return DecodeSequence(s, utf8.size(), i, cp);
}

std::size_t Utf8ToUtf16(std::string_view utf8, char16_t* out) {
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    std::size_t o = 0;
    while (i < n) {
        // ASCII runs, sixteen bytes at a time, then eight.
#if defined(__SSE2__)
        while (i + 16 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            // The mask gathers the top bit of each byte; a nonzero mask means the block is not
            // pure ASCII, and the narrower loops below take it up to the first such byte.
            if (_mm_movemask_epi8(v) != 0) break;
            const __m128i zero = _mm_setzero_si128();
            // Interleaving with zero bytes widens each byte to one unit. The sixteen units fit
            // because `o` never runs ahead of `i`: no sequence gives more units than it has bytes.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 8), _mm_unpackhi_epi8(v, zero));
            i += 16;
            o += 16;
        }
#endif
        while (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, s + i, 8);
            // Tests the top bit of all eight bytes at once, so the byte order of the machine does
            // not matter.
            if (w & 0x8080808080808080ULL) break;
            for (std::size_t k = 0; k < 8; ++k) out[o + k] = s[i + k];
            i += 8;
            o += 8;
        }
        if (i >= n) break;
        if (s[i] < 0x80) {
            out[o++] = s[i++];
            continue;
        }
        char32_t cp = 0;
        const std::size_t len = DecodeSequence(s, n, i, cp);
        if (len == 0) {
            out[o++] = u'\uFFFD';
            // Skips one byte only, so decoding resumes at the very next byte: E2 82 41 gives
            // U+FFFD, U+FFFD and 'A'.
            ++i;
        } else if (cp >= 0x10000) {
            // Splits the code point into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose
            // upper bits 0x3D give D83D and lower bits 0x200 give DE00.
            cp -= 0x10000;
            out[o++] = static_cast<char16_t>(0xD800 + (cp >> 10));
            out[o++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
            i += len;
        } else {
            out[o++] = static_cast<char16_t>(cp);
            i += len;
        }
    }
    return o;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out(utf8.size(), u'\0');
    out.resize(Utf8ToUtf16(utf8, out.data()));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair, the reverse of the split in Utf8ToUtf16: D83D DE00 gives
            // 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of `i` passes the second half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::u16string Latin1ToUtf16(std::string_view bytes) {
    std::u16string out(bytes.size(), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) out[i] = static_cast<unsigned char>(bytes[i]);
    return out;
}

bool Utf16ToLatin1(std::u16string_view text, std::string& out) {
    out.resize(text.size());
    char* o = out.data();
    const char16_t* t = text.data();
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen units at a time while none of them is above 0xFF (then each fits its byte as is).
    const __m128i highByte = _mm_set1_epi16(static_cast<short>(0xFF00));
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + 8));
        const __m128i high = _mm_and_si128(_mm_or_si128(a, b), highByte);
        // Every lane must have compared equal to zero for the mask to be 0xFFFF. Otherwise the
        // loop below finds the exact unit that does not fit.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_packus_epi16(a, b));
    }
#endif
    for (; i < text.size(); ++i) {
        if (t[i] > 0xFF) {
            // Keeps just the units before the one that does not fit, so out.size() tells the
            // caller its position.
            out.resize(i);
            return false;
        }
        o[i] = static_cast<char>(t[i]);
    }
    return true;
}

namespace {
// Windows-1254, bytes 0x80..0x9F and the six Turkish letters that differ from Latin-1.
constexpr std::array<char16_t, 32> kCp1254High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x008E, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x009E, 0x0178};

char16_t Cp1254Unit(unsigned char b) {
    if (b >= 0x80 && b <= 0x9F) return kCp1254High[b - 0x80];
    switch (b) {
        case 0xD0: return 0x011E;  // Ğ
        case 0xDD: return 0x0130;  // İ
        case 0xDE: return 0x015E;  // Ş
        case 0xF0: return 0x011F;  // ğ
        case 0xFD: return 0x0131;  // ı
        case 0xFE: return 0x015F;  // ş
        default: return b;
    }
}
}  // namespace

std::u16string Cp1254ToUtf16(std::string_view bytes) {
    std::u16string out(bytes.size(), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) out[i] = Cp1254Unit(static_cast<unsigned char>(bytes[i]));
    return out;
}

std::string Utf16ToCp1254(std::u16string_view text) {
    // The reverse table is built once, on the first call, from Cp1254Unit, so both directions
    // follow the same mapping.
    static const std::array<std::uint16_t, 256> table = [] {
        std::array<std::uint16_t, 256> t{};
        for (unsigned b = 0; b < 256; ++b) t[b] = Cp1254Unit(static_cast<unsigned char>(b));
        return t;
    }();
    std::string out;
    out.reserve(text.size());
    for (char16_t u : text) {
        char c = '?';
        if (u < 0x80) {
            c = static_cast<char>(u);
        } else {
            // Searches the upper half for the unit. U+011E is found at 0xD0; U+00D0 is found
            // nowhere, since its Latin-1 place is taken, and becomes '?'.
            for (unsigned b = 0x80; b < 256; ++b)
                if (table[b] == u) { c = static_cast<char>(b); break; }
        }
        out.push_back(c);
    }
    return out;
}

std::u16string Iso88599ToUtf16(std::string_view bytes) {
    // Unlike Windows-1254, bytes 0x80 to 0x9F keep their own values here; only the six letters
    // below are replaced.
    std::u16string out = Latin1ToUtf16(bytes);
    for (char16_t& c : out) {
        switch (c) {
            case 0xD0: c = 0x011E; break;
            case 0xDD: c = 0x0130; break;
            case 0xDE: c = 0x015E; break;
            case 0xF0: c = 0x011F; break;
            case 0xFD: c = 0x0131; break;
            case 0xFE: c = 0x015F; break;
            default: break;
        }
    }
    return out;
}

namespace {

// The type of `map` picks the single-character overload when the callers below pass the overloaded
// name AsciiUpper or AsciiLower.
template <class Char>
std::basic_string<Char> MapAscii(std::basic_string_view<Char> text, Char (*map)(Char)) {
    std::basic_string<Char> out(text);
    for (Char& c : out) c = map(c);
    return out;
}

template <class Char>
bool SameAscii(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

// Works from both ends inwards and tests for empty before each look at an end character, so a text
// made up wholly of trimmed characters gives an empty view.
template <class Char, class IsTrimmed>
std::basic_string_view<Char> TrimWhere(std::basic_string_view<Char> text, IsTrimmed isTrimmed) {
    while (!text.empty() && isTrimmed(text.front())) text.remove_prefix(1);
    while (!text.empty() && isTrimmed(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string AsciiUpper(std::string_view text) { return MapAscii<char>(text, AsciiUpper); }
std::string AsciiLower(std::string_view text) { return MapAscii<char>(text, AsciiLower); }
std::u16string AsciiUpper(std::u16string_view text) { return MapAscii<char16_t>(text, AsciiUpper); }
std::u16string AsciiLower(std::u16string_view text) { return MapAscii<char16_t>(text, AsciiLower); }

bool SameTextAscii(std::string_view a, std::string_view b) { return SameAscii(a, b); }
bool SameTextAscii(std::u16string_view a, std::u16string_view b) { return SameAscii(a, b); }

std::string_view TrimBlanks(std::string_view text) {
    // Without the cast, bytes of 0x80 and up would be negative where char is signed, count as
    // blanks, and be cut from the ends of UTF-8 text.
    return TrimWhere(text, [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

std::u16string_view TrimBlanks(std::u16string_view text) {
    return TrimWhere(text, [](char16_t c) { return c <= u' '; });
}

std::string_view TrimChars(std::string_view text, std::string_view set) {
    return TrimWhere(text, [set](char c) { return set.find(c) != std::string_view::npos; });
}

}  // namespace platform
