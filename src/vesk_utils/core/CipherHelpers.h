// Text ciphers and hashes of the utility object.
//
// 8-bit texts are std::string of bytes (Windows-1254 when they came from 16-bit text); the ciphers
// work on those bytes. The fallback key, initialisation vector and fill text of EDString/DEString
// and the seed, multiplier and addend of the Encrypt/Decrypt key register are build settings of the
// library (core/deps.cmake, see README "Cipher settings"); a text enciphered by one build is read
// back only by a build with the same settings.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace vesk {

// The AES unit's error ("Invalid buffer size for decryption").
class EAesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// A stream read past its end ("Stream read error").
class EReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// Integer division by zero ("Division by zero").
class EDivByZero : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CipherHelpers {
public:
    // AES-256-CBC of `value` zero-padded to a multiple of 16 (an empty text gives one zero block),
    // as standard Base64 with "=" padding. Key: `yek` lengthened with the fill text to 32 bytes
    // (a longer key is cut to 32), or the fallback key when `yek` is empty.
    //   EDString("", k).size() == 24
    std::string EDString(const std::string& value, const std::string& yek) const;
    // Inverse of EDString: Base64-decodes `value` (characters outside the alphabet are skipped,
    // decoding stops at "="), deciphers, and removes every zero byte of the plain text. No
    // integrity check: a wrong key or a text that is not Base64 gives garbage, not an error.
    std::string DEString(const std::string& value, const std::string& yek) const;

    // 4-byte little-endian length of `str`, then `str` in AES-128-ECB blocks (the last one filled
    // with zero bytes), written as upper-case hexadecimal. Key: the first 16 bytes of `h013`,
    // zero bytes after a shorter key.
    //   aes_encode("abcde", k) -> 40 digits starting "05000000"
    std::string aes_encode(const std::string& str, const std::string& h013) const;
    // Inverse of aes_encode. Hexadecimal pairs are read from the start up to the first pair that is
    // not hexadecimal (an odd last digit is ignored); the length prefix is skipped; the plain text is
    // trimmed of leading and trailing bytes up to blank (the zero fill among them).
    // Throws EReadError ("Stream read error") for fewer than 4 bytes and EAesError
    // ("Invalid buffer size for decryption") when no whole number of blocks (at least one) follows.
    std::string aes_decode(const std::string& str, const std::string& h013) const;

    // Byte scrambler with ciphertext feedback over a 16-bit key register k:
    //   c := b XOR (k >> 8);  k := (c + k) * M + A   (16-bit arithmetic)
    // written in the 6-bit text encoding (Base64 alphabet, groups of 3 bytes read little-endian and
    // written lowest 6 bits first, no "=" padding): n bytes give 4*(n/3) + {0,2,3} characters.
    // Texts of any length are handled.
    std::string Encrypt(const std::string& S) const;
    // Inverse of Encrypt; characters outside the alphabet count as 0, a final lone character adds
    // nothing. Decrypt(Encrypt(s)) == s.
    std::string Decrypt(const std::string& S) const;

    // Repeating-key XOR on full 16-bit code units; the result has the length of `Stri` (zero
    // characters stay). Throws EDivByZero for an empty key.
    std::u16string XorStr(const std::u16string& Stri, const std::u16string& Strk) const;
    // XOR of the low bytes of text and (wrapping) key characters, dropping zero results; an empty
    // `InStr` is replaced by the decimal tick count; an empty result becomes one zero character. An
    // empty key leaves the low bytes as they are.
    //   StringUpperLower(u"abc", u"abc") == std::u16string(1, u'\0')
    std::u16string StringUpperLower(const std::u16string& InStr, const std::u16string& KeyStr) const;

    // SHA-1 of the bytes as 40 lower-case hexadecimal digits; an empty text if the digest fails.
    //   encryptStringWithSHA1Hash("abc") == "a9993e364706816aba3e25717850c26c9cd0d89d"
    std::string encryptStringWithSHA1Hash(const std::string& strValue) const;

    // The 16 bytes of a GUID text "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in the GUID's memory
    // layout (first three fields little-endian, last eight bytes in text order).
    //   HamID("{00112233-4455-6677-8899-AABBCCDDEEFF}") -> 33 22 11 00 55 44 77 66 88 99 AA ... FF
    // Throws std::invalid_argument when the text does not hold exactly 32 hexadecimal digits
    // between its first and last character once the hyphens are removed.
    std::array<std::uint8_t, 16> HamID(const std::u16string& id) const;
    // The same bytes as an 8-bit text of 16 characters.
    std::string HamID_Str(const std::u16string& id) const;
};

}  // namespace vesk
