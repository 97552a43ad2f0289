/*
 * Turns text into ciphertext and back through AES-256-CBC with Base64, AES-128-ECB with hex, or a
 * running 16-bit key register with its own 6-bit text code, and adds XOR transforms, a SHA-1 hex
 * digest and GUID text parsing. The unnamed-namespace helpers shape keys, pad data and convert
 * between bytes and text, while the crypto functions do the AES and hash work. Each encrypting
 * method and its counterpart share the same key helper or register, so a change on one side has to
 * be matched on the other or existing text no longer decodes.
 */
#include "vesk_utils/core/CipherHelpers.h"

#include <string_view>

#include "platform/Text.h"
#include "vesk_utils/core/CipherSettings.h"
#include "vesk_utils/core/OpenSslAdapter.h"
#include "vesk_utils/core/VeskState.h"

namespace vesk {
namespace {

// Order matters: SixBitEncode indexes this table and Base64Value is its inverse, so the two must
// change together.
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of a Base64 alphabet character, or -1.
int Base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Lengthens `s` with zero bytes to the next multiple of n; a non-empty multiple stays as it is and
// an empty text becomes n zero bytes.
std::string ZeroPad(std::string s, std::size_t n) {
    if (s.empty() || s.size() % n != 0) s.resize((s.size() / n + 1) * n, '\0');
    return s;
}

struct CbcKey {
    std::string key;
    std::string iv;
};

// Builds a key of exactly 32 bytes and an IV of exactly 16. A 10-byte yek takes the first 22
// characters of the fill text, a yek over 32 bytes is cut, and an empty one selects the fallback
// key.
CbcKey DeriveCbcKey(const std::string& yek) {
    std::string key;
    if (!yek.empty()) {
        key = yek;
        if (key.size() < 32) key += cipher_settings::kFillText.substr(0, 32 - key.size());
    } else {
        key = std::string(cipher_settings::kFallbackKey);
    }
    // Padding before cutting gives the exact length whether the source is too short or too long.
    return {ZeroPad(key, 32).substr(0, 32), ZeroPad(std::string(cipher_settings::kInitVector), 16).substr(0, 16)};
}

// Lenient standard Base64 decoding: characters outside the alphabet are skipped, "=" ends the data,
// a trailing group of 2 or 3 characters gives 1 or 2 bytes.
std::string Base64DecodeLenient(std::string_view text) {
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : text) {
        if (c == '=') break;
        const int v = Base64Value(c);
        if (v < 0) continue;
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        // At most 6 bits are pending before a character, so one adds at most one byte and an if is
        // enough. "QUI=" gives 16, 20, 8: 'A' comes out at 12 bits, 'B' at 10, and the last 2 bits
        // are dropped.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    return out;
}

std::string AesKey16(const std::string& h013) {
    std::string key = h013.substr(0, 16);
    key.resize(16, '\0');
    return key;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The 16-bit key register of Encrypt/Decrypt.
class Scrambler {
public:
    // Returns the mask for the current byte, taken before the register moves on. The register
    // advances on the cipher byte, which both directions know, so they stay in step.
    std::uint8_t Feed(std::uint8_t cipherByte) {
        const auto mask = static_cast<std::uint8_t>(k_ >> 8);
        // In unsigned 32-bit arithmetic: the product overflows int, and only its low 16 bits count.
        const std::uint32_t sum = static_cast<std::uint32_t>(cipherByte) + k_;
        k_ = static_cast<std::uint16_t>(sum * cipher_settings::kScramblerMultiplier + cipher_settings::kScramblerAddend);
        return mask;
    }
    std::uint8_t Mask() const { return static_cast<std::uint8_t>(k_ >> 8); }

private:
    std::uint16_t k_ = cipher_settings::kScramblerSeed;
};

// 6-bit text encoding of Encrypt: groups of 3 bytes, little-endian, lowest 6 bits first.
std::string SixBitEncode(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() / 3 * 4 + 3);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t v = 0;
        for (std::size_t j = 0; j < n; ++j) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + j])) << (8 * j);
        const std::size_t chars = n + 1;  // 3 -> 4, 2 -> 3, 1 -> 2
        // A short group is written without "=" padding. The single byte 0x41 gives 65 & 63 = 1 and
        // 65 >> 6 = 1, hence "BB".
        for (std::size_t j = 0; j < chars; ++j) out.push_back(kBase64Alphabet[(v >> (6 * j)) & 63]);
    }
    return out;
}

// Reverses SixBitEncode: n characters of a group give n - 1 bytes. A character outside the
// alphabet counts as 0 and keeps its place, unlike in Base64DecodeLenient, which skips it.
std::string SixBitDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const std::size_t n = std::min<std::size_t>(4, text.size() - i);
        if (n < 2) break;  // a final lone character adds nothing
        std::uint32_t v = 0;
        for (std::size_t j = 0; j < n; ++j) {
            const int c = Base64Value(static_cast<unsigned char>(text[i + j]));
            v |= static_cast<std::uint32_t>(c < 0 ? 0 : c) << (6 * j);
        }
        for (std::size_t j = 0; j + 1 < n; ++j) out.push_back(static_cast<char>((v >> (8 * j)) & 0xFF));
    }
    return out;
}

}  // namespace

std::string CipherHelpers::EDString(const std::string& value, const std::string& yek) const {
    const CbcKey k = DeriveCbcKey(yek);
    return crypto::Base64Encode(crypto::Aes256CbcEncrypt(k.key, k.iv, ZeroPad(value, 16)));
}

// Drops every zero byte of the decrypted text, wherever it stands, which also removes the padding
// EDString added.
std::string CipherHelpers::DEString(const std::string& value, const std::string& yek) const {
    const CbcKey k = DeriveCbcKey(yek);
    const std::string plain = crypto::Aes256CbcDecrypt(k.key, k.iv, ZeroPad(Base64DecodeLenient(value), 16));
    std::string out;
    out.reserve(plain.size());
    for (char c : plain)
        if (c != '\0') out.push_back(c);
    return out;
}

// The result is upper-case hex of a 4-byte little-endian length followed by the encrypted blocks.
// Five bytes of input give "05000000" plus one block, 40 digits in all; empty input gives just
// "00000000".
std::string CipherHelpers::aes_encode(const std::string& str, const std::string& h013) const {
    const auto len = static_cast<std::uint32_t>(str.size());
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((len >> (8 * i)) & 0xFF));
    if (!str.empty()) {
        std::string data = str;
        // Rounds up to whole blocks: 5 becomes 16, 17 becomes 32, and 16 stays 16 with no extra
        // block.
        data.resize((data.size() + 15) / 16 * 16, '\0');
        bytes += crypto::Aes128EcbEncrypt(AesKey16(h013), data);
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

std::string CipherHelpers::aes_decode(const std::string& str, const std::string& h013) const {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < str.size(); i += 2) {
        const int hi = HexValue(str[i]);
        const int lo = HexValue(str[i + 1]);
        // Reading ends at the first pair that is not hex; the bytes gathered so far are still
        // used.
        if (hi < 0 || lo < 0) break;
        bytes.push_back(static_cast<char>(hi * 16 + lo));
    }
    if (bytes.size() < 4) throw EReadError("Stream read error");
    // Skips the length prefix, whose value is not consulted; the end of the text is settled by
    // TrimBlanks.
    const std::string blocks = bytes.substr(4);
    if (blocks.empty() || blocks.size() % 16 != 0) throw EAesError("Invalid buffer size for decryption");
    const std::string plain = crypto::Aes128EcbDecrypt(AesKey16(h013), blocks);
    return std::string(platform::TrimBlanks(plain));
}

std::string CipherHelpers::Encrypt(const std::string& S) const {
    Scrambler reg;
    std::string cipher;
    cipher.reserve(S.size());
    for (char ch : S) {
        const auto c = static_cast<std::uint8_t>(static_cast<std::uint8_t>(ch) ^ reg.Mask());
        // Must follow the XOR, since feeding the register changes the mask.
        reg.Feed(c);
        cipher.push_back(static_cast<char>(c));
    }
    return SixBitEncode(cipher);
}

std::string CipherHelpers::Decrypt(const std::string& S) const {
    Scrambler reg;
    const std::string cipher = SixBitDecode(S);
    std::string plain;
    plain.reserve(cipher.size());
    for (char ch : cipher) {
        const auto c = static_cast<std::uint8_t>(ch);
        // One Feed call covers Encrypt's two steps, because it hands back the old mask while
        // advancing.
        plain.push_back(static_cast<char>(c ^ reg.Feed(c)));
    }
    return plain;
}

// Applying it twice with the same key restores the input. The empty-key check comes first, so it
// throws even for empty input and keeps the modulo below from dividing by zero.
std::u16string CipherHelpers::XorStr(const std::u16string& Stri, const std::u16string& Strk) const {
    if (Strk.empty()) throw EDivByZero("Division by zero");
    std::u16string out(Stri.size(), u'\0');
    for (std::size_t i = 0; i < Stri.size(); ++i)
        out[i] = static_cast<char16_t>(Stri[i] ^ Strk[i % Strk.size()]);
    return out;
}

// Works on low bytes only and leaves out zero results, so the output can be shorter than the
// input: "AB" with key "A" gives the single unit 3. Empty input is replaced by the tick count's
// decimal digits.
std::u16string CipherHelpers::StringUpperLower(const std::u16string& InStr, const std::u16string& KeyStr) const {
    std::u16string in = InStr;
    if (in.empty()) in = platform::Utf8ToUtf16(std::to_string(TickCount()));
    std::u16string out;
    // An empty key leaves each low byte as it is (XOR with nothing).
    for (std::size_t i = 0; i < in.size(); ++i) {
        const unsigned key = KeyStr.empty() ? 0u : (KeyStr[i % KeyStr.size()] & 0xFFu);
        const unsigned x = (in[i] & 0xFFu) ^ key;
        if (x != 0) out.push_back(static_cast<char16_t>(x));
    }
    // The result is never empty; one zero unit stands in when every unit cancelled out.
    if (out.empty()) out.assign(1, u'\0');
    return out;
}

std::string CipherHelpers::encryptStringWithSHA1Hash(const std::string& strValue) const {
    try {
        const std::string digest = crypto::Sha1(strValue);
        static constexpr char kHex[] = "0123456789abcdef";
        std::string out;
        for (unsigned char b : digest) {
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 15]);
        }
        return out;
    } catch (const std::exception&) {
        // A failed digest is reported as an empty string, which a successful one, 40 hex digits,
        // cannot be.
        return {};
    }
}

// Gives the GUID's bytes with the first three fields little-endian:
// "{00112233-4455-6677-8899-AABBCCDDEEFF}" becomes 33 22 11 00 55 44 77 66 88 99 and so on.
std::array<std::uint8_t, 16> CipherHelpers::HamID(const std::u16string& id) const {
    std::u16string s;
    for (char16_t c : id)
        if (c != u'-') s.push_back(c);
    // 32 digits plus the two enclosing characters, which are cut off next without being looked at.
    if (s.size() != 34) throw std::invalid_argument("Invalid GUID text");
    s = s.substr(1, 32);
    std::string hex;
    for (char16_t c : s) {
        // The range test must precede the narrowing cast, or U+0141 would pass as 'A'.
        if (c > 0x7F || HexValue(static_cast<char>(c)) < 0) throw std::invalid_argument("Invalid GUID text");
        hex.push_back(static_cast<char>(c));
    }
    // Byte pairs of the first three fields in reverse order.
    auto reversePairs = [&hex](std::size_t from, std::size_t digits) {
        // A copy, because the loop overwrites these digits in place; each pair keeps its own digit
        // order.
        std::string part = hex.substr(from, digits);
        for (std::size_t i = 0; i < digits; i += 2) {
            hex[from + i] = part[digits - 2 - i];
            hex[from + i + 1] = part[digits - 1 - i];
        }
    };
    reversePairs(0, 8);
    reversePairs(8, 4);
    reversePairs(12, 4);
    std::array<std::uint8_t, 16> out{};
    for (std::size_t i = 0; i < 16; ++i)
        out[i] = static_cast<std::uint8_t>(HexValue(hex[2 * i]) * 16 + HexValue(hex[2 * i + 1]));
    return out;
}

// Returns the 16 raw bytes, zeros included, so callers must go by the size and not by a
// terminator.
std::string CipherHelpers::HamID_Str(const std::u16string& id) const {
    const auto bytes = HamID(id);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace vesk
