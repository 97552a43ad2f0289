/*
 * Changes case by Turkish rules, folds Turkish letters to ASCII, cuts and filters text, and
 * compares mixed values. Case and folding methods pass a one-character function to MapEach, and
 * most digit filters pass a test to KeepOnly. The comparison reuses the Turkish lower-casing, then
 * orders bytes through a rank table shared by all calls. Results are returned as new values;
 * GetAlphaSubstr is the one method that also rewrites its argument.
 */
#include "vesk_utils/core/TextHelpers.h"

#include <array>
#include <cmath>

#include "platform/Text.h"
#include "vesk_utils/core/ConvertError.h"
#include "vesk_utils/core/FormatSettings.h"
#include "vesk_utils/core/VariantText.h"

namespace vesk {

namespace {

char16_t UpperOf(char16_t c) {
    if ((c >= u'a' && c <= u'h') || (c >= u'j' && c <= u'z')) return static_cast<char16_t>(c - 32);
    switch (c) {
        case u'i': return u'\u0130';
        case u'\u0131': return u'I';
        case u'\u00E7': return u'\u00C7';
        case u'\u011F': return u'\u011E';
        case u'\u00F6': return u'\u00D6';
        case u'\u015F': return u'\u015E';
        case u'\u00FC': return u'\u00DC';
        default: return c;
    }
}

char16_t LowerOf(char16_t c) {
    if ((c >= u'A' && c <= u'H') || (c >= u'J' && c <= u'Z')) return static_cast<char16_t>(c + 32);
    switch (c) {
        case u'I': return u'\u0131';
        case u'\u0130': return u'i';
        case u'\u00C7': return u'\u00E7';
        case u'\u011E': return u'\u011F';
        case u'\u00D6': return u'\u00F6';
        case u'\u015E': return u'\u015F';
        case u'\u00DC': return u'\u00FC';
        default: return c;
    }
}

char16_t WesternOf(char16_t c) {
    switch (c) {
        case u'\u00C7': return u'C';
        case u'\u00E7': return u'c';
        case u'\u011E': return u'G';
        case u'\u011F': return u'g';
        case u'\u0130': return u'I';
        case u'\u0131': return u'i';
        case u'\u00D6': return u'O';
        case u'\u00F6': return u'o';
        case u'\u015E': return u'S';
        case u'\u015F': return u's';
        case u'\u00DC': return u'U';
        case u'\u00FC': return u'u';
        default: return c;
    }
}

char16_t LoginOf(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    switch (c) {
        case u'\u00C7': case u'\u00E7': return u'C';
        case u'\u011E': case u'\u011F': return u'G';
        case u'\u0130': case u'\u0131': return u'I';
        case u'\u00D6': case u'\u00F6': return u'O';
        case u'\u015E': case u'\u015F': return u'S';
        case u'\u00DC': case u'\u00FC': return u'U';
        default: return c;
    }
}

// The platform's simple (one code unit, locale-free) upper-casing of the Latin, Greek and Cyrillic
// small letters that are not in the Turkish case table.
char16_t SimpleUpper(char16_t c) {
    // 0x00F7 is the division sign, which sits among the small letters but has no capital.
    if (c >= 0x00E0 && c <= 0x00FE && c != 0x00F7) return static_cast<char16_t>(c - 0x20);
    if (c == 0x00FF) return 0x0178;
    // In these ranges capitals are even and the small letter follows, so 0x0101 becomes 0x0100. In
    // the next ranges the parity is reversed: capitals are odd, and 0x013A becomes 0x0139.
    if ((c >= 0x0100 && c <= 0x0137) || (c >= 0x014A && c <= 0x0177)) return (c & 1) ? c - 1 : c;
    if ((c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E)) return (c & 1) ? c : c - 1;
    if (c == 0x017F) return u'S';
    // Final sigma shares its capital with the ordinary sigma. It must be caught before the Greek
    // range below, where subtracting 0x20 would give 0x03A2, an unassigned code.
    if (c == 0x03C2) return 0x03A3;
    if (c >= 0x03B1 && c <= 0x03C9) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x0430 && c <= 0x044F) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x0450 && c <= 0x045F) return static_cast<char16_t>(c - 0x50);
    return c;
}

// Works on single UTF-16 units and keeps the length. The maps used here leave surrogates
// unchanged, so characters outside the basic plane survive.
template <typename Map>
std::u16string MapEach(const std::u16string& text, Map map) {
    std::u16string out = text;
    for (char16_t& c : out) c = map(c);
    return out;
}

template <typename Keep>
std::u16string KeepOnly(const std::u16string& text, Keep keep) {
    std::u16string out;
    for (char16_t c : text) {
        if (keep(c)) out.push_back(c);
    }
    return out;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Rank of each Windows-1254 byte in the Turkish collation string (1-based); 1 for bytes not in it.
const std::array<int, 256>& CollationRanks() {
    // Built on the first call and constant afterwards; C++ guarantees that concurrent first calls
    // initialise it once.
    static const std::array<int, 256> ranks = [] {
        std::array<int, 256> r{};
        r.fill(1);
        const std::string order =
            platform::Utf16ToCp1254(u" 0123456789abc\u00E7defg\u011Fh\u0131ijklmno\u00F6pqrs\u015Ftu\u00FCvwxyz");
        for (std::size_t i = 0; i < order.size(); ++i) {
            r[static_cast<unsigned char>(order[i])] = static_cast<int>(i) + 1;
        }
        return r;
    }();
    return ranks;
}

template <typename T>
int CompareValues(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// NaN is placed below every number and equal to itself. Plain `<` is false both ways for NaN,
// which would make it equal to every number and break sorting.
int CompareDoubles(double a, double b) {
    const bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb) return na && nb ? 0 : (na ? -1 : 1);
    return CompareValues(a, b);
}

}  // namespace

std::u16string TextHelpers::UpperCaseEx(const std::u16string& harf) { return MapEach(harf, UpperOf); }
std::u16string TextHelpers::HepsiBuyukHarf(const std::u16string& harf) { return MapEach(harf, UpperOf); }
std::u16string TextHelpers::LowerCaseEx(const std::u16string& harf) { return MapEach(harf, LowerOf); }
char16_t TextHelpers::BuyukHarf(char16_t Harf) { return UpperOf(Harf); }

char16_t TextHelpers::BasHarfBuyuk(const std::u16string& s) {
    if (s.empty()) return u'\0';
    const char16_t c = s.front();
    const char16_t mapped = UpperOf(c);
    return mapped != c ? mapped : SimpleUpper(c);
}

std::u16string TextHelpers::BasHarflerBuyuk(const std::u16string& Veri) {
    // Everything is lower-cased first, so capitals inside a word are lost: "ANKARA kALESi" becomes
    // "Ankara Kalesi". Only a space starts a new word; a tab or hyphen does not.
    std::u16string out = LowerCaseEx(Veri);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i == 0 || out[i - 1] == u' ') out[i] = UpperOf(out[i]);
    }
    return out;
}

std::u16string TextHelpers::TrtoWestern_(const std::u16string& Harf) { return MapEach(Harf, WesternOf); }
std::u16string TextHelpers::LoginTrPassword_(const std::u16string& Harf) { return MapEach(Harf, WesternOf); }
std::u16string TextHelpers::LoginTrBuyukHarf_(const std::u16string& Harf) { return MapEach(Harf, LoginOf); }

// `num` counts from 0, and a field exists only if a separator ends it: with ";" as separator,
// "a;b" gives "a" for 0 but an empty text for 1, while "a;b;" gives "b". A number past the last
// field is also empty; only a negative one throws.
std::u16string TextHelpers::SplitString(const std::u16string& value, char16_t ayrac, int num) {
    if (num < 0) throw EListIndexError("List index out of bounds (" + std::to_string(num) + ")");
    std::size_t start = 0;
    int index = 0;
    for (;;) {
        const std::size_t sep = value.find(ayrac, start);
        if (sep == std::u16string::npos) return {};
        if (index == num) return value.substr(start, sep - start);
        ++index;
        start = sep + 1;
    }
}

// Fields count from 1. For "a|b|c", 1 gives "a" and 2 gives "b"; 3 gives an empty text because no
// bar closes it, and 4 gives the missing marker. Zero or a negative number never equals `count`,
// so the search runs out and gives the marker too.
std::u16string TextHelpers::GetValue_(const std::u16string& Source, int RetNo) {
    static const std::u16string kMissing = u"XXXXXXXXXX";
    // `from` and `a` are 1-based positions of "|" (0: none), as the field rules are stated.
    std::size_t from = 0, a = 0;
    int count = 0;
    for (;;) {
        const std::size_t found = Source.find(u'|', from);  // search from position from + 1
        a = found == std::u16string::npos ? 0 : found + 1;
        ++count;
        if (count == RetNo) break;
        if (a == 0) return kMissing;
        from = a;
    }
    const std::size_t first = from == 0 ? 1 : from;  // 1-based start
    if (a <= first) return {};                       // field length a - first is zero or negative
    std::u16string field;
    for (std::size_t i = first; i < a; ++i) {
        // From the second field on, `first` is the position of the opening bar itself, so that bar
        // has to be skipped: for field 2 of "a|b|c" the loop covers positions 2 and 3, "|" and
        // "b".
        if (Source[i - 1] != u'|') field.push_back(Source[i - 1]);
    }
    return std::u16string(platform::TrimBlanks(field));
}

std::u16string TextHelpers::GetWordXML_(const std::u16string& Source, const std::u16string& Find) {
    if (Find.empty()) return {};
    const std::size_t open = Source.find(Find);
    if (open == std::u16string::npos) return {};
    std::u16string closing = Find;
    // The slash goes after the first character, so `Find` must include its brackets: "<a>" gives
    // "</a>", and "<a>5</a>" yields "5". The tag is matched literally, so one with attributes is
    // not found.
    closing.insert(closing.begin() + 1, u'/');
    const std::size_t start = open + Find.size();
    const std::size_t close = Source.find(closing, start);
    if (close == std::u16string::npos) return {};
    return Source.substr(start, close - start);
}

std::u16string TextHelpers::StripHotkeyChange(const std::u16string& Text) {
    std::u16string out = Text;
    // Just the first "&" is removed: "&Save && Close" becomes "Save && Close".
    const std::size_t amp = out.find(u'&');
    if (amp != std::u16string::npos) out.erase(amp, 1);
    return out;
}

std::u16string TextHelpers::LeftStringReplace(const std::u16string& S, const std::u16string& OldPattern,
                                              const std::u16string& NewPattern) {
    if (OldPattern.empty()) return S;
    const std::size_t p = S.find(OldPattern);
    if (p == std::u16string::npos) return S;
    std::u16string result = S.substr(0, p);
    std::size_t rest = p;
    // Replaces the first unbroken run of matches and leaves later ones alone: in "xaaba",
    // replacing "a" with "o" gives "xooba". The text just inserted is not searched again. `rest`
    // never passes the end of `S`, and there the comparison fails because the pattern is not
    // empty.
    while (S.compare(rest, OldPattern.size(), OldPattern) == 0) {
        result += NewPattern;
        rest += OldPattern.size();
    }
    result.append(S, rest, std::u16string::npos);
    return result;
}

// A minus sign is kept wherever it stands, so "12-3" stays as it is and the result need not be a
// valid number.
std::u16string TextHelpers::SadeceSayi(const std::u16string& Text) {
    return KeepOnly(Text, [](char16_t c) { return c == u'-' || IsDigit(c); });
}
std::u16string TextHelpers::SadeceSayi2(const std::u16string& Text) { return KeepOnly(Text, IsDigit); }
std::u16string TextHelpers::SadeceSayi3(const std::u16string& Text) {
    return KeepOnly(Text, [](char16_t c) { return c == u'.' || IsDigit(c); });
}

// An empty text passes, unlike in Sayi_Kontrol, which rejects it.
bool TextHelpers::SadeceSayiCheck(const std::u16string& Text) {
    for (char16_t c : Text) {
        if (!IsDigit(c)) return false;
    }
    return true;
}

bool TextHelpers::Sayi_Kontrol(const std::string& Text) {
    if (Text.empty()) return false;
    for (char c : Text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Letters are returned and everything else stays in `Str`: "AB12c" returns "ABc" and leaves "12".
// Only ASCII letters count, so Turkish ones remain in `Str`.
std::u16string TextHelpers::GetAlphaSubstr(std::u16string& Str) {
    std::u16string letters, rest;
    for (char16_t c : Str) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) letters.push_back(c);
        else rest.push_back(c);
    }
    Str = rest;
    return letters;
}

std::string TextHelpers::RemoveCharacters(const std::string& s) {
    std::string out = s;
    for (char& c : out) {
        // Control bytes up to 13 become null bytes and the length stays the same;
        // RemoveNullCharacters can then drop them. The cast keeps bytes from 0x80 up from
        // comparing as negative where char is signed.
        if (static_cast<unsigned char>(c) <= 13) c = '\0';
    }
    return out;
}

std::string TextHelpers::RemoveNullCharacters(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c != '\0') out.push_back(c);
    }
    return out;
}

std::u16string TextHelpers::StringToWideString(const std::string& s, std::uint16_t codePage) {
    if (s.empty()) return {};
    // Code page 0 is treated as Windows-1254. An unlisted page gives an empty text, the same as
    // empty input.
    switch (codePage) {
        case 0:
        case 1254: return platform::Cp1254ToUtf16(s);
        case 65001: return platform::Utf8ToUtf16(s);
        case 28591: return platform::Latin1ToUtf16(s);
        case 28599: return platform::Iso88599ToUtf16(s);
        default: return {};
    }
}

// Ignores ASCII case only. With duplicates in the list the first index wins, and -1 means no
// match.
int TextHelpers::StringToCaseSelect(const std::u16string& Selector, const std::vector<std::u16string>& CaseList) {
    for (std::size_t i = 0; i < CaseList.size(); ++i) {
        if (platform::SameTextAscii(Selector, CaseList[i])) return static_cast<int>(i);
    }
    return -1;
}

int TextHelpers::CompareStringSeKoHako(const platform::Variant& v1, const platform::Variant& v2) {
    using Kind = platform::Variant::Kind;
    // Numbers are compared as numbers only when both sides have the same kind. An integer against
    // a double falls through to the text comparison, where "10" sorts before "9".
    if (v1.kind() == v2.kind()) {
        switch (v1.kind()) {
            case Kind::Integer: return CompareValues(v1.AsInteger(), v2.AsInteger());
            case Kind::Double: return CompareDoubles(v1.AsDouble(), v2.AsDouble());
            case Kind::DateTime: return CompareDoubles(v1.AsDateTime().value, v2.AsDateTime().value);
            default: break;
        }
    }
    const FormatSettings& fs = ProcessFormatSettings();
    const std::string a = platform::Utf16ToCp1254(LowerCaseEx(vartext::VariantToText(v1, fs)));
    const std::string b = platform::Utf16ToCp1254(LowerCaseEx(vartext::VariantToText(v2, fs)));
    const auto& rank = CollationRanks();
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int ra = rank[static_cast<unsigned char>(a[i])];
        const int rb = rank[static_cast<unsigned char>(b[i])];
        if (ra != rb) return ra < rb ? -1 : 1;
    }
    // When the shared part ranks equal, the shorter text comes first. Since unlisted bytes share a
    // rank, 0 does not prove that the texts are identical.
    return CompareValues(a.size(), b.size());
}

std::u16string TextHelpers::Numarator(const std::u16string& S) {
    std::u16string out = S;
    std::size_t i = out.size();
    // Carries through trailing nines: "A19" becomes "A20". If the digits run out, a "1" is
    // inserted in front of the zeros, so "A99" becomes "A100". Text without a final digit gains a
    // "1", and an empty text becomes "1". Working on characters means that long numbers cannot
    // overflow.
    while (i > 0 && IsDigit(out[i - 1])) {
        if (out[i - 1] != u'9') {
            ++out[i - 1];
            return out;
        }
        out[i - 1] = u'0';
        --i;
    }
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(i), u'1');
    return out;
}

}  // namespace vesk
