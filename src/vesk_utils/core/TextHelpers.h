// Text helpers of the utility object: Turkish-aware case mapping and folding, digit filters,
// splitting and field extraction, a left replace, a code counter, a tag extractor and a comparison
// in Turkish alphabetical order.
//
// Every method is a pure function of its arguments (static; callable on the utility object too).
// Text is UTF-16; "8-bit text" is a byte string in Windows-1254 (the Turkish ANSI code page).
// Positions in the descriptions are 1-based. Case mapping is code unit by code unit and never
// depends on the machine's locale.
//
// Case table (UpperCaseEx / LowerCaseEx, exact inverses on Turkish letters):
//   a..h, j..z <-> A..H, J..Z     i <-> İ     ı <-> I     ç ğ ö ş ü <-> Ç Ğ Ö Ş Ü
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Variant.h"

namespace vesk {

class TextHelpers {
public:
    // Maps every code unit through the case table; others (digits, "I", "İ", foreign letters) stay.
    //   UpperCaseEx(u"istanbul ılık") == u"İSTANBUL ILIK"
    static std::u16string UpperCaseEx(const std::u16string& harf);
    // Same as UpperCaseEx.
    static std::u16string HepsiBuyukHarf(const std::u16string& harf);
    // The case table read backwards: "I" -> "ı", "İ" -> "i", capitals of the table -> small.
    //   LowerCaseEx(u"İSTANBUL ILIK") == u"istanbul ılık"
    static std::u16string LowerCaseEx(const std::u16string& harf);
    // One character through the case table.
    //   BuyukHarf(u'i') == u'İ'
    static char16_t BuyukHarf(char16_t Harf);
    // The capital form of the first character: the Turkish letters ç ı i ğ ö ş ü through the
    // case table, any other small letter of the Latin, Greek or Cyrillic alphabets to its capital
    // (the platform's simple upper-casing), everything else unchanged. An empty text gives the
    // zero character u'\0'.
    //   BasHarfBuyuk(u"ılık") == u'I';  BasHarfBuyuk(u"élan") == u'É'
    static char16_t BasHarfBuyuk(const std::u16string& s);
    // Title case: the whole text goes to small letters (LowerCaseEx), then the first character and
    // every character that follows a blank go to capitals (case table). Other separators (tab,
    // "-", ".") do not start a word. An empty text stays empty.
    //   BasHarflerBuyuk(u"İSTANBUL ılık şehir") == u"İstanbul Ilık Şehir"
    static std::u16string BasHarflerBuyuk(const std::u16string& Veri);
    // Folds the Turkish letters to plain Latin ones keeping their case: Ç Ğ İ Ö Ş Ü -> C G I O S U,
    // ç ğ ı ö ş ü -> c g i o s u. Everything else stays.
    //   TrtoWestern_(u"Çağrı Şişli") == u"Cagri Sisli"
    static std::u16string TrtoWestern_(const std::u16string& Harf);
    // Same as TrtoWestern_.
    static std::u16string LoginTrPassword_(const std::u16string& Harf);
    // Folds to plain ASCII capitals: a..z -> A..Z, ç/Ç -> C, ğ/Ğ -> G, ı/İ -> I, ö/Ö -> O,
    // ş/Ş -> S, ü/Ü -> U. Everything else stays.
    //   LoginTrBuyukHarf_(u"çağrı") == u"CAGRI"
    static std::u16string LoginTrBuyukHarf_(const std::u16string& Harf);

    // Piece `num` (0-based) of `value` cut at `ayrac`. A piece is the text before a separator, so
    // the text after the last separator is not a piece. An index past the last piece gives an empty
    // text; a negative index raises EListIndexError.
    //   SplitString(u"a;b;c;", u';', 2) == u"c";  SplitString(u"a;b;c", u';', 2) == u""
    static std::u16string SplitString(const std::u16string& value, char16_t ayrac, int num);
    // Field `RetNo` (1-based) of a text whose fields each end with "|", with "|" removed and blanks
    // (and control characters) trimmed at both ends. When the field's starting "|" exists but its
    // ending one does not, the result is empty; when not even the starting one exists, or RetNo is
    // 0 or negative, the result is u"XXXXXXXXXX".
    //   GetValue_(u"a|b|c|", 2) == u"b";  GetValue_(u"a|b|c|", 4) == u"";  ...5 -> u"XXXXXXXXXX"
    static std::u16string GetValue_(const std::u16string& Source, int RetNo);
    // The text between the first occurrence of the tag `Find` (case-sensitive) and the first
    // closing tag ("/" inserted as the tag's second character) that follows it. A missing opening
    // or closing tag, or an empty `Find`, gives an empty text.
    //   GetWordXML_(u"<r><id>7</id></r>", u"<id>") == u"7"
    static std::u16string GetWordXML_(const std::u16string& Source, const std::u16string& Find);
    // Removes the hot-key marker: the first "&" of the caption is deleted, later ones are kept.
    // (The far-east form "(&X)" is not recognised: this platform reports no far-east locale and no
    // double-byte lead characters.)
    //   StripHotkeyChange(u"Yeni && Eski") == u"Yeni & Eski"
    static std::u16string StripHotkeyChange(const std::u16string& Text);
    // Replaces the first occurrence of `OldPattern` (case-sensitive) and then every occurrence that
    // follows the previous one directly; the first match that does not follow directly, and the
    // rest of the text, are kept. An empty pattern is never found.
    //   LeftStringReplace(u"000123", u"0", u" ") == u"   123";  (u"XaYa", u"a", u"b") -> u"XbYa"
    // Where this departs from the rule as first written: that rule decides whether to go on by
    // comparing as many characters as the previous match's position (not the pattern's length)
    // with the pattern, so a match after the first column stopped a run of direct matches early
    // ("Xaaa" would give "Xbaa"). Here every directly following match is replaced ("Xbbb").
    static std::u16string LeftStringReplace(const std::u16string& S, const std::u16string& OldPattern,
                                            const std::u16string& NewPattern);

    // Only "-" and "0".."9", in order.  SadeceSayi(u"12-3a.4") == u"12-34"
    static std::u16string SadeceSayi(const std::u16string& Text);
    // Only "0".."9".  SadeceSayi2(u"12-3a.4") == u"1234"
    static std::u16string SadeceSayi2(const std::u16string& Text);
    // Only "." and "0".."9".  SadeceSayi3(u"12-3a.4") == u"123.4"
    static std::u16string SadeceSayi3(const std::u16string& Text);
    // True when every character is "0".."9"; an empty text gives true.
    //   SadeceSayiCheck(u"") == true;  SadeceSayiCheck(u"12a") == false
    static bool SadeceSayiCheck(const std::u16string& Text);
    // True when the 8-bit text is not empty and every byte is "0".."9". An empty text gives false
    // (it holds no number).
    //   Sayi_Kontrol("0123") == true;  Sayi_Kontrol("") == false
    static bool Sayi_Kontrol(const std::string& Text);
    // Moves the ASCII letters of `Str`, in order, into the result; `Str` keeps the rest in order.
    //   s = u"a1-B2"; GetAlphaSubstr(s) == u"aB", s == u"1-2"
    static std::u16string GetAlphaSubstr(std::u16string& Str);
    // Every byte of value 0..13 becomes a zero byte; the length is kept.
    //   RemoveCharacters("a\tb") == std::string("a\0b", 3)
    static std::string RemoveCharacters(const std::string& s);
    // Every zero byte removed.
    //   RemoveNullCharacters(std::string("\0\0", 2)) == ""
    static std::string RemoveNullCharacters(const std::string& s);
    // 8-bit text in code page `codePage` -> UTF-16. Known code pages: 0 (the system's ANSI code
    // page, Windows-1254 here) and 1254 (Windows-1254), 65001 (UTF-8; a bad byte gives U+FFFD),
    // 28591 (ISO-8859-1), 28599 (ISO-8859-9). Any other code page gives an empty text, as a
    // refused conversion does. Zero bytes are converted like any other byte (the text is not cut).
    //   StringToWideString("\xFE", 1254) == u"ş"
    static std::u16string StringToWideString(const std::string& s, std::uint16_t codePage);
    // 0-based index of the first element equal to `Selector` ignoring the case of ASCII letters
    // only; -1 when none is.
    //   StringToCaseSelect(u"ekle", {u"SIL", u"EKLE"}) == 1
    static int StringToCaseSelect(const std::u16string& Selector, const std::vector<std::u16string>& CaseList);
    // Sorting comparison, -1, 0 or 1. Two integers, two doubles or two date-times compare by value
    // (a NaN sorts before every number and equals another NaN). Any other pair compares as text
    // (variant text under the process format settings, LowerCaseEx, Windows-1254) by the rank of
    // each character in " 0123456789abcçdefgğhıijklmnoöpqrsştuüvwxyz" (a character not in it ranks
    // with the blank); with no difference the shorter text sorts first.
    //   CompareStringSeKoHako(u"çay", u"cep") == 1;  (u"ab", u"abc") -> -1
    static int CompareStringSeKoHako(const platform::Variant& v1, const platform::Variant& v2);
    // Increments the number at the end of the text: trailing "9"s become "0" up to the first other
    // digit, which goes up by one; when the trailing digits are all "9" (or there are none) a "1" is
    // inserted after the last non-digit.
    //   Numarator(u"AB099") == u"AB100";  Numarator(u"ABC") == u"ABC1";  Numarator(u"") == u"1"
    static std::u16string Numarator(const std::u16string& S);
};

}  // namespace vesk
