// Known-answer and round-trip tests of the text ciphers and hashes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "vesk_utils/core/CipherHelpers.h"
#include "vesk_utils/core/CipherSettings.h"
#include "vesk_utils/core/OpenSslAdapter.h"

namespace {

using vesk::CipherHelpers;

std::string Hex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string ToHex(const std::string& bytes) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(d[b >> 4]);
        out.push_back(d[b & 15]);
    }
    return out;
}

// FIPS 180 / RFC 3174 vectors.
TEST(CipherTest, Sha1KnownAnswers) {
    const CipherHelpers c;
    struct Case { std::string in, digest; };
    const std::vector<Case> cases = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& k : cases) EXPECT_EQ(c.encryptStringWithSHA1Hash(k.in), k.digest) << k.in.substr(0, 20);
}

// RFC 4648 section 10.
TEST(CipherTest, Base64KnownAnswers) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(vesk::crypto::Base64Encode(in), out);
}

// FIPS 197 appendix C.1 and SP 800-38A F.1.1 (AES-128) through the aes_encode layout.
TEST(CipherTest, AesEncodeKnownAnswers) {
    const CipherHelpers c;
    struct Case { std::string key, plain, hex, decoded; };
    const std::vector<Case> cases = {
        // aes_decode trims bytes up to blank at both ends: 00 and 11 go.
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "1000000069C4E0D86A7B0430D8CDB78070B4C55A",
         "2233445566778899aabbccddeeff"},
        {"2b7e151628aed2a6abf7158809cf4f3c", "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51",
         "20000000" "3AD77BB40D7A3660A89ECAF32466EF97" "F5D3D58503B9699DE785895A96FDBAAF",
         "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(c.aes_encode(Hex(k.plain), Hex(k.key)), k.hex);
        EXPECT_EQ(ToHex(c.aes_decode(k.hex, Hex(k.key))), k.decoded);
    }
}

TEST(CipherTest, AesEncodeLayout) {
    const CipherHelpers c;
    const std::string out = c.aes_encode("abcde", "key");
    ASSERT_EQ(out.size(), 40u);
    EXPECT_EQ(out.substr(0, 8), "05000000");
    EXPECT_EQ(c.aes_encode("", "key"), "00000000");
    // The last partial block is filled with zero bytes; a short key with zero bytes.
    const std::string key16 = std::string("key") + std::string(13, '\0');
    EXPECT_EQ(out.substr(8), [&] {
        std::string s = vesk::crypto::Aes128EcbEncrypt(key16, std::string("abcde") + std::string(11, '\0'));
        std::string h;
        for (unsigned char b : s) { static const char* d = "0123456789ABCDEF"; h.push_back(d[b >> 4]); h.push_back(d[b & 15]); }
        return h;
    }());
    // A key longer than 16 bytes: only the first 16 count.
    EXPECT_EQ(c.aes_encode("abcde", "0123456789abcdefXYZ"), c.aes_encode("abcde", "0123456789abcdef"));
    // 300 bytes: length 0x012C little-endian, 19 blocks.
    const std::string long300(300, 'x');
    const std::string enc = c.aes_encode(long300, "k");
    EXPECT_EQ(enc.substr(0, 8), "2C010000");
    EXPECT_EQ(enc.size(), 8u + 19u * 32u);
}

TEST(CipherTest, AesDecodeRoundTripAndTrim) {
    const CipherHelpers c;
    for (const std::string& s : {std::string("a"), std::string("0123456789abcdef"), std::string("0123456789abcdefg"),
                                 std::string("Ş\xFE\xDD text with\ttab"), std::string(100, 'z')}) {
        EXPECT_EQ(c.aes_decode(c.aes_encode(s, "secret"), "secret"), s);
    }
    EXPECT_EQ(c.aes_decode(c.aes_encode("  \x01padded\r\n ", "k"), "k"), "padded");
    // Lower-case digits are read too.
    std::string lower = c.aes_encode("mixed", "k");
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(c.aes_decode(lower, "k"), "mixed");
}

TEST(CipherTest, AesDecodeWrongSizes) {
    const CipherHelpers c;
    const std::string good = c.aes_encode("hello", "k");
    struct Case { std::string in; bool readError; };
    const std::vector<Case> cases = {
        {"", true},
        {"050000", true},
        {"05000000", false},                     // a length and no blocks
        {good.substr(0, good.size() - 2), false},  // 15 bytes after the length
        {good + "00", false},                    // 17 bytes after the length
        {"05000000ZZ" + good.substr(10), false},  // reading stops at the first pair that is not hexadecimal
    };
    for (const auto& k : cases) {
        if (k.readError) {
            try {
                c.aes_decode(k.in, "k");
                ADD_FAILURE() << k.in;
            } catch (const vesk::EReadError& e) {
                EXPECT_STREQ(e.what(), "Stream read error");
            }
        } else {
            try {
                c.aes_decode(k.in, "k");
                ADD_FAILURE() << k.in;
            } catch (const vesk::EAesError& e) {
                EXPECT_STREQ(e.what(), "Invalid buffer size for decryption");
            }
        }
    }
}

// SP 800-38A F.2.5 (CBC-AES256) through the adapter, then the EDString layout on top of it.
TEST(CipherTest, EdStringKnownAnswersAndLayout) {
    const std::string key = Hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const std::string iv = Hex("000102030405060708090a0b0c0d0e0f");
    EXPECT_EQ(ToHex(vesk::crypto::Aes256CbcEncrypt(key, iv, Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"))),
              "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d");
    EXPECT_EQ(ToHex(vesk::crypto::Aes256CbcDecrypt(key, iv, Hex("f58c4c04d6e5f1ba779eabfb5f7bfbd6"))),
              "6bc1bee22e409f96e93d7e117393172a");

    const CipherHelpers c;
    const std::string settingsIv(vesk::cipher_settings::kInitVector);
    auto expected = [&](const std::string& k32, std::string padded) {
        return vesk::crypto::Base64Encode(vesk::crypto::Aes256CbcEncrypt(k32, settingsIv, padded));
    };
    const std::string key32 = "0123456789abcdefghijklmnopqrstuv";
    // Empty text: one block of 16 zero bytes, 24 Base64 characters.
    const std::string empty = c.EDString("", key32);
    EXPECT_EQ(empty.size(), 24u);
    EXPECT_EQ(empty, expected(key32, std::string(16, '\0')));
    EXPECT_EQ(c.DEString(empty, key32), "");
    // A 32-character key is used as it is; a 40-character one is cut to its first 32.
    EXPECT_EQ(c.EDString("hello", key32), expected(key32, std::string("hello") + std::string(11, '\0')));
    EXPECT_EQ(c.EDString("hello", key32 + "EXTRA123"), c.EDString("hello", key32));
    // A short key is lengthened with the fill text; an empty one selects the fallback key.
    const std::string fill(vesk::cipher_settings::kFillText);
    EXPECT_EQ(c.EDString("hello", "abc"), expected("abc" + fill.substr(0, 29), std::string("hello") + std::string(11, '\0')));
    EXPECT_EQ(c.EDString("hello", ""), expected(std::string(vesk::cipher_settings::kFallbackKey), std::string("hello") + std::string(11, '\0')));
    // A multiple of 16 is not padded further.
    EXPECT_EQ(c.EDString(std::string(32, 'q'), key32), expected(key32, std::string(32, 'q')));
}

TEST(CipherTest, DeStringRoundTripsAndZeroBytes) {
    const CipherHelpers c;
    for (const std::string& key : {std::string(""), std::string("k"), std::string(32, 'K'), std::string(50, 'L')}) {
        for (const std::string& s : {std::string("a"), std::string("Merhaba dünya"), std::string(16, 'x'), std::string(47, 'y')}) {
            EXPECT_EQ(c.DEString(c.EDString(s, key), key), s) << key << "/" << s;
        }
    }
    // Zero bytes are removed anywhere in the plain text; trailing zeros encipher alike.
    EXPECT_EQ(c.DEString(c.EDString(std::string("a\0b", 3), "k"), "k"), "ab");
    EXPECT_EQ(c.EDString(std::string("ab\0\0", 4), "k"), c.EDString("ab", "k"));
    // Characters outside the Base64 alphabet are skipped by the decoder.
    std::string b64 = c.EDString("spaced", "k");
    b64.insert(4, " \r\n");
    EXPECT_EQ(c.DEString(b64, "k"), "spaced");
    // A wrong key gives garbage, not an error.
    EXPECT_NE(c.DEString(c.EDString("secret", "right"), "wrong"), "secret");
}

TEST(CipherTest, EncryptKnownAnswersFromTheRegister) {
    using namespace vesk::cipher_settings;
    const CipherHelpers c;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Two bytes "AB": c0 = 'A' ^ (seed >> 8); k1 = (c0 + seed) * M + A; c1 = 'B' ^ (k1 >> 8).
    const unsigned c0 = 'A' ^ (kScramblerSeed >> 8);
    const auto k1 = static_cast<std::uint16_t>((c0 + kScramblerSeed) * kScramblerMultiplier + kScramblerAddend);
    const unsigned c1 = 'B' ^ (k1 >> 8);
    // 6-bit packing of a 2-byte group: value c0 | c1 << 8, lowest 6 bits first, 3 characters.
    const unsigned v = c0 | (c1 << 8);
    const std::string expected2 = {alphabet[v & 63], alphabet[(v >> 6) & 63], alphabet[(v >> 12) & 63]};
    EXPECT_EQ(c.Encrypt("AB"), expected2);
    const std::string expected1 = {alphabet[c0 & 63], alphabet[(c0 >> 6) & 63]};
    EXPECT_EQ(c.Encrypt("A"), expected1);
    EXPECT_EQ(c.Encrypt(""), "");
}

TEST(CipherTest, EncryptLengthsAndRoundTrips) {
    const CipherHelpers c;
    for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 100u, 65534u, 65535u}) {
        const std::size_t expected = 4 * (n / 3) + (n % 3 == 0 ? 0 : n % 3 + 1);
        EXPECT_EQ(c.Encrypt(std::string(n, 'x')).size(), expected) << n;
    }
    std::mt19937 rng(20240601);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<std::size_t> len(0, 65535);
    std::vector<std::size_t> lengths = {0, 1, 2, 3, 65535, 70000};
    for (int i = 0; i < 40; ++i) lengths.push_back(len(rng));
    for (std::size_t n : lengths) {
        std::string s(n, '\0');
        for (char& ch : s) ch = static_cast<char>(byte(rng));
        const std::string enc = c.Encrypt(s);
        ASSERT_EQ(c.Decrypt(enc), s) << n;
        for (char ch : enc) ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(ch)) || ch == '+' || ch == '/');
    }
}

TEST(CipherTest, DecryptOddInputs) {
    const CipherHelpers c;
    const std::string enc = c.Encrypt("abcd");  // 4 + 2 characters
    ASSERT_EQ(enc.size(), 6u);
    // A final lone character adds nothing.
    const std::string enc3 = c.Encrypt("abc");
    ASSERT_EQ(enc3.size(), 4u);
    EXPECT_EQ(c.Decrypt(enc3 + "Q"), "abc");
    EXPECT_EQ(c.Decrypt("Q"), "");
    // Characters outside the alphabet count as 0 ("A").
    std::string bad = enc;
    bad[0] = '*';
    std::string zero = enc;
    zero[0] = 'A';
    EXPECT_EQ(c.Decrypt(bad), c.Decrypt(zero));
}

TEST(CipherTest, XorStr) {
    const CipherHelpers c;
    EXPECT_EQ(c.XorStr(u"ab", u"a"), (std::u16string{u'\0', static_cast<char16_t>(u'a' ^ u'b')}));
    EXPECT_EQ(c.XorStr(u"", u"k"), u"");
    const std::u16string text = u"Şişli İğne 12345";
    const std::u16string x = c.XorStr(text, u"anahtar");
    EXPECT_EQ(x.size(), text.size());
    EXPECT_EQ(c.XorStr(x, u"anahtar"), text);
    EXPECT_EQ(c.XorStr(u"\u015E", u"\u0100")[0], static_cast<char16_t>(0x015E ^ 0x0100));  // full 16-bit units
    EXPECT_THROW(c.XorStr(u"abc", u""), vesk::EDivByZero);
}

TEST(CipherTest, StringUpperLower) {
    const CipherHelpers c;
    EXPECT_EQ(c.StringUpperLower(u"abc", u"abc"), std::u16string(1, u'\0'));
    EXPECT_EQ(c.StringUpperLower(u"abc", u"b"), (std::u16string{static_cast<char16_t>('a' ^ 'b'), static_cast<char16_t>('c' ^ 'b')}));
    // The key wraps; only low bytes are used.
    EXPECT_EQ(c.StringUpperLower(u"\u0141\u0142\u0143", u"\u0201"), (std::u16string{0x40, 0x43, 0x42}));
    // An empty text is replaced by the tick count: digits XOR key, never empty.
    EXPECT_FALSE(c.StringUpperLower(u"", u"k").empty());
}

TEST(CipherTest, HamIdByteOrder) {
    const CipherHelpers c;
    const auto b = c.HamID(u"{00112233-4455-6677-8899-AABBCCDDEEFF}");
    const std::array<std::uint8_t, 16> expected = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                                   0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(b, expected);
    EXPECT_EQ(c.HamID_Str(u"{00112233-4455-6677-8899-aabbccddeeff}"), std::string(expected.begin(), expected.end()));
    for (const std::u16string& bad : {std::u16string(u""), std::u16string(u"{00112233-4455-6677-8899-AABBCCDDEE}"),
                                      std::u16string(u"{0011223G-4455-6677-8899-AABBCCDDEEFF}")}) {
        EXPECT_THROW(c.HamID(bad), std::invalid_argument);
    }
}

}  // namespace
