/*
 * Computes check digits, classifies barcodes and steps document counters on 16-bit text, keeping
 * no state between calls. The check-digit code passes its input through RequireDigits first,
 * because the arithmetic subtracts "0" from a code unit without testing it; a failure there leaves
 * as EConvertError. The GS1 methods differ in width alone and share Gs1Code, which pads, cuts,
 * tests and then appends the digit. BarcodeDNA and KodSayac write their results back into the
 * caller's strings.
 */
#include "vesk_utils/core/CodeHelpers.h"

#include <algorithm>
#include <limits>

#include "platform/Text.h"
#include "vesk_utils/core/ConvertError.h"
#include "vesk_utils/core/TextHelpers.h"

namespace vesk {

namespace {

constexpr std::string_view kCode39 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-*/.";

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

[[noreturn]] void NotAnInteger(std::u16string_view text) {
    throw EConvertError("'" + platform::Utf16ToUtf8(text) + "' is not a valid integer value");
}

void RequireDigits(std::u16string_view text) {
    // An empty text passes, so the callers settle the length before they come here.
    if (!std::all_of(text.begin(), text.end(), IsDigit)) NotAnInteger(text);
}

// GS1 weighting: the rightmost digit weighs 3, then 1, 3, 1... leftwards.
char16_t Gs1CheckDigit(std::u16string_view digits) {
    const std::size_t len = digits.size();
    // The weight follows the distance from the right end, so codes of different widths share the
    // loop. For "590123412345" the weighted sum is 83 and the check digit 10 - 3 = 7.
    int sum = 0;
    for (std::size_t i = 0; i < len; ++i) {
        const int d = digits[i] - u'0';
        sum += ((len - i) % 2 == 1) ? 3 * d : d;
    }
    const int check = sum % 10 == 0 ? 0 : 10 - sum % 10;
    return static_cast<char16_t>(u'0' + check);
}

std::u16string Gs1Code(const std::u16string& input, std::size_t width) {
    // A text shorter than 6 passes through length 6 on its way up: "12345" at width 7 becomes
    // "012345" and then "3012345". At width 6 the loop stops before the "3" can be added.
    std::u16string text = input;
    while (text.size() < width) text.insert(text.begin(), text.size() == 6 ? u'3' : u'0');
    text = text.substr(text.size() - width);
    RequireDigits(text);
    return text + Gs1CheckDigit(text);
}

bool IsCode128(char16_t c) { return c >= 33 && c <= 126; }
// The range test has to come before the narrowing cast; without it U+0141 would be cut to 0x41 and
// pass as "A".
bool IsCode39(char16_t c) { return c < 128 && kCode39.find(static_cast<char>(c)) != std::string_view::npos; }

// Decimal digits to a 64-bit value; false when they do not fit.
bool DigitsToInt64(std::u16string_view digits, std::int64_t& value) {
    value = 0;
    for (char16_t c : digits) {
        const int d = c - u'0';
        // Tests before multiplying, since signed overflow is undefined. With 922337203685477580
        // read so far, a next digit 7 still fits and an 8 is refused.
        if (value > (std::numeric_limits<std::int64_t>::max() - d) / 10) return false;
        value = value * 10 + d;
    }
    return true;
}

std::u16string PaddedNumber(std::int64_t value, std::size_t width) {
    const std::string s = std::to_string(value);
    std::u16string out(s.begin(), s.end());
    // The width is a minimum: 100 at width 2 stays "100".
    if (out.size() < width) out.insert(0, width - out.size(), u'0');
    return out;
}

}  // namespace

bool CodeHelpers::TCNoKontrol(const std::u16string& tcId) {
    // The length is tested before the digits, so a text of another length gives false even when it
    // holds letters.
    if (tcId.size() != 11) return false;
    RequireDigits(tcId);
    if (tcId[0] == u'0') return false;
    // C1..C9: the first nine digits from the least significant (C1 = ninth digit, C9 = first).
    int c[10] = {};
    for (int k = 1; k <= 9; ++k) c[k] = tcId[static_cast<std::size_t>(9 - k)] - u'0';
    const int odd = c[1] + c[3] + c[5] + c[7] + c[9];
    const int even = c[2] + c[4] + c[6] + c[8];
    // Taking 3 x odd + even from 10 equals 7 x odd - even modulo 10; the outer remainder turns a
    // 10 into 0. For "10000000146" odd is 2 and even 0, so q1 = 10 - 6 = 4 and q2 = 10 - (3 x 4 +
    // 2) % 10 = 6.
    const int q1 = (10 - ((3 * odd + even) % 10)) % 10;
    const int q2 = (10 - ((3 * (even + q1) + odd) % 10)) % 10;
    return tcId[9] - u'0' == q1 && tcId[10] - u'0' == q2;
}

std::u16string CodeHelpers::Code_EAN8(const std::u16string& e8) { return Gs1Code(e8, 7); }
std::u16string CodeHelpers::Code_EAN13(const std::u16string& e13) { return Gs1Code(e13, 12); }
std::u16string CodeHelpers::Code_UPCA(const std::u16string& e11) { return Gs1Code(e11, 11); }
std::u16string CodeHelpers::Code_UPCE(const std::u16string& e6) { return Gs1Code(e6, 6); }

std::u16string CodeHelpers::Code_IMEI(const std::u16string& s) {
    if (s.size() < 14) {
        throw EConvertError("'" + platform::Utf16ToUtf8(s) + "' is shorter than the 14 digits of an IMEI body");
    }
    const std::u16string_view body = std::u16string_view(s).substr(0, 14);
    RequireDigits(body);
    int sum = 0;
    for (std::size_t i = 0; i < 14; ++i) {
        const int d = body[i] - u'0';
        if (i % 2 == 0) {
            sum += d;  // odd position (1-based)
        } else {
            // A doubled digit above 9 counts as the sum of its two digits, which is the same as
            // taking 9 off: 7 gives 14, then 5.
            const int doubled = 2 * d;
            sum += doubled > 9 ? doubled - 9 : doubled;
        }
    }
    return s + static_cast<char16_t>(u'0' + (10 - sum % 10) % 10);
}

bool CodeHelpers::CODE128_harfKontrol(const std::string& str) {
    return std::all_of(str.begin(), str.end(), [](char c) { return IsCode128(static_cast<unsigned char>(c)); });
}

bool CodeHelpers::CODE39_harfKontrol(const std::string& str) {
    return std::all_of(str.begin(), str.end(), [](char c) { return IsCode39(static_cast<unsigned char>(c)); });
}

void CodeHelpers::BarcodeDNA(std::u16string& barkod, std::u16string& tip) {
    if (barkod.empty()) {
        tip.clear();
        return;
    }
    const bool digits = TextHelpers::Sayi_Kontrol(platform::Utf16ToCp1254(barkod));
    const std::size_t len = barkod.size();
    if (digits && len <= 6) {
        tip = u"ARTİKEL";
        barkod.insert(0, 6 - len, u'0');
        return;
    }
    if (digits && len == 8 && barkod[0] == u'3') {
        tip = u"ARTİKEL";
        // Takes back what Code_EAN8 adds to a six-digit article number: "123456" became
        // "31234566", and the middle six digits are the number again.
        barkod = barkod.substr(1, 6);
        return;
    }
    if (digits && len == 8 && barkod[0] == u'0') {
        tip = u"UPC-E";
        return;
    }
    if (digits) {
        switch (len) {
            case 8: tip = u"EAN-8"; return;
            case 13: tip = u"EAN-13"; return;
            case 12: tip = u"UPC-A"; return;
            case 14: tip = u"CODABAR"; return;
            case 15: tip = u"IMEI"; return;
            // Digit texts of other lengths, such as 7 or 10, go on to the character-set tests and
            // come out as "CODE-128".
            default: break;
        }
    }
    // Checked on the 16-bit text: a character outside the code page must not pass as the "?"
    // the code-page conversion would make of it.
    if (std::all_of(barkod.begin(), barkod.end(), IsCode128)) {
        tip = u"CODE-128";
        return;
    }
    if (std::all_of(barkod.begin(), barkod.end(), IsCode39)) {
        tip = u"CODE-39";
    }
}

std::int32_t CodeHelpers::CalcStrChecksum(const std::u16string& s, bool zerobased) {
    std::uint32_t sum = 0;
    // The sum is unsigned so that wrapping is defined; a character below 65 takes the zero-based
    // sum under zero, and "!" gives 33 - 65 = -32.
    for (char16_t c : s) sum += static_cast<std::uint32_t>(c) - (zerobased ? 65u : 0u);
    return static_cast<std::int32_t>(sum);
}

bool CodeHelpers::KodSayac(std::u16string& deger) {
    // Walks back over the trailing digits; k ends as the length of the prefix, 3 for "INV0009".
    std::size_t k = deger.size();
    while (k > 0 && IsDigit(deger[k - 1])) --k;
    const std::u16string prefix = deger.substr(0, k);
    const std::u16string digits = deger.substr(k);
    if (digits.empty()) {
        deger.clear();
        return false;
    }
    std::int64_t value = 0;
    if (prefix.empty()) {
        if (!DigitsToInt64(digits, value) || value == std::numeric_limits<std::int64_t>::max()) return false;
        deger = PaddedNumber(value + 1, deger.size());
        return true;
    }
    // With a prefix the width must not grow, so "INV99" is refused here, while the all-digit
    // branch above lets "99" become "100".
    if (std::all_of(digits.begin(), digits.end(), [](char16_t c) { return c == u'9'; })) return false;
    if (!DigitsToInt64(digits, value)) return false;
    deger = prefix + PaddedNumber(value + 1, digits.size());
    return true;
}

}  // namespace vesk
