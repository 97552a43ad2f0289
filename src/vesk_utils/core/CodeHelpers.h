// Code helpers of the utility object: the Turkish identity number check, the GS1 (EAN-8, EAN-13,
// UPC-A, UPC-E) and IMEI check digits, the Code 128 / Code 39 character-set tests, the
// classification of a scanned barcode, a character checksum and a counter for document codes.
//
// Every method is a pure function of its arguments (static; callable on the utility object too);
// the in-out parameters of BarcodeDNA and KodSayac are changed in place. Check digits are never
// guessed: an input character that is not a digit raises vesk::EConvertError.
#pragma once

#include <cstdint>
#include <string>

namespace vesk {

class CodeHelpers {
public:
    // True when `tcId` is a valid Turkish identity number: 11 digits, the first not "0", the tenth
    // digit equal to (7 x (d1+d3+d5+d7+d9) - (d2+d4+d6+d8)) mod 10 and the eleventh equal to the
    // sum of the first ten mod 10. A text whose length is not 11 gives false; an 11-character text
    // with a character other than "0".."9" (a blank or a sign included) raises EConvertError.
    //   TCNoKontrol(u"10000000146") == true;  TCNoKontrol(u"10000000147") == false
    static bool TCNoKontrol(const std::u16string& tcId);

    // GS1 check digit methods. The text is first brought to the method's width n: while shorter,
    // one character is put in front, "3" when the text is exactly 6 characters long at that moment,
    // else "0"; then its last n characters are kept. The GS1 check digit (weights 3 and 1 from the
    // right; 0 when the weighted sum ends in 0, else 10 - its last digit) is appended.
    //   Code_EAN13(u"590123412345") == u"5901234123457";  Code_EAN13(u"123456") == u"0000031234566"
    static std::u16string Code_EAN8(const std::u16string& e8);   // n = 7:  Code_EAN8(u"9638507") == u"96385074"
    static std::u16string Code_EAN13(const std::u16string& e13); // n = 12
    static std::u16string Code_UPCA(const std::u16string& e11);  // n = 11: Code_UPCA(u"03600029145") == u"036000291452"
    static std::u16string Code_UPCE(const std::u16string& e6);   // n = 6, the six digits weighted as they stand
    // `s` followed by the Luhn check digit of its first 14 digits (a longer text keeps its extra
    // characters before the check digit). Fewer than 14 characters, or a character other than
    // "0".."9" among the first 14, raises EConvertError.
    //   Code_IMEI(u"49015420323751") == u"490154203237518"
    static std::u16string Code_IMEI(const std::u16string& s);

    // True when every byte of the 8-bit text is a Code 128 character: "!" (33) to "~" (126); the
    // blank is not one. An empty text gives true.
    //   CODE128_harfKontrol("ABC-123") == true;  CODE128_harfKontrol("a b") == false
    static bool CODE128_harfKontrol(const std::string& str);
    // True when every byte of the 8-bit text is one of "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-*/.".
    // An empty text gives true.
    //   CODE39_harfKontrol("ABC-123") == true;  CODE39_harfKontrol("abc") == false
    static bool CODE39_harfKontrol(const std::string& str);

    // Classifies and normalises a scanned code; the first matching rule decides:
    //   empty                              -> barkod and tip empty
    //   at most 6 characters, all digits   -> "ARTİKEL", barkod left-padded with "0" to 6
    //   8 digits starting "3"              -> "ARTİKEL", first and last digit dropped
    //   8 digits starting "0"              -> "UPC-E"
    //   all digits: 8 / 13 / 12 / 14 / 15  -> "EAN-8" / "EAN-13" / "UPC-A" / "CODABAR" / "IMEI"
    //   only Code 128 characters           -> "CODE-128"
    //   only Code 39 characters            -> "CODE-39"
    //   otherwise                          -> tip keeps what the caller passed
    // Every Code 39 character is also a Code 128 character, so with this order (kept for the
    // callers that expect "CODE-128" for codes such as 'ABC-123') "CODE-39" is never given. No check
    // digit is verified. A character outside Windows-1254 is in neither set.
    //   b = u"123"; BarcodeDNA(b, t) -> b == u"000123", t == u"ARTİKEL"
    static void BarcodeDNA(std::u16string& barkod, std::u16string& tip);

    // The sum of the character codes (UTF-16 code units), less 65 for each character when
    // `zerobased`; an empty text gives 0. The sum wraps around in 32 bits.
    //   CalcStrChecksum(u"ABC", true) == 3;  CalcStrChecksum(u"ABC", false) == 198
    static std::int32_t CalcStrChecksum(const std::u16string& s, bool zerobased);

    // Steps the number at the end of a code, keeping its width. Returns true when stepped.
    //   A code that is all digits: becomes the number plus one, left-padded with "0" to its old
    //     length ('0099' -> '0100', '99' -> '100'); a number that is the largest 64-bit value, or
    //     does not fit 64 bits, stays and gives false.
    //   A code with a prefix: its trailing digits go up by one at the same width ('INV0009' ->
    //     'INV0010'); when they are all "9" (or do not fit 64 bits) the code stays and gives false.
    //   A code that does not end in a digit ('ABC', empty) becomes empty and gives false.
    static bool KodSayac(std::u16string& deger);
};

}  // namespace vesk
