#include <gtest/gtest.h>

#include <random>

#include "codec/CredentialCodec.h"

namespace {

using codec::Decode;
using codec::Encode;
using codec::kAlphabet;

TEST(CredentialCodec, EmptyStoredTextGivesEmptyClearText) { EXPECT_EQ(Decode(""), ""); }

TEST(CredentialCodec, RoundTripsRandomPrintableAsciiOfEveryLengthUpTo64) {
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> ch(0x20, 0x7E);
    for (int len = 0; len <= 64; ++len) {
        for (int trial = 0; trial < 20; ++trial) {
            std::string clear;
            for (int i = 0; i < len; ++i) clear.push_back(static_cast<char>(ch(rng)));
            const std::string stored = Encode(clear);
            EXPECT_EQ(stored.size(), static_cast<std::size_t>((len + 3) / 4 * 6)) << clear;
            for (char s : stored) EXPECT_NE(kAlphabet.find(s), std::string_view::npos);
            EXPECT_EQ(Decode(stored), clear) << "length " << len;
        }
    }
}

TEST(CredentialCodec, GroupSizesBoundTheClearText) {
    // Six symbols carry one 32-bit word: at most 4 characters; twelve symbols at most 8.
    const std::string six(6, kAlphabet[63]);
    const std::string twelve(12, kAlphabet[63]);
    EXPECT_LE(Decode(six).size(), 4u);
    EXPECT_LE(Decode(twelve).size(), 8u);
    EXPECT_EQ(Decode(Encode("abcd")).size(), 4u);
}

TEST(CredentialCodec, GroupWhoseFirstByteIsZeroContributesNothingAndNextGroupStillDecodes) {
    // A group of six value-0 symbols is the word 0: its first byte is 0.
    const std::string zeroGroup(6, kAlphabet[0]);
    EXPECT_EQ(Decode(zeroGroup + Encode("ok")), "ok");
    EXPECT_EQ(Decode(Encode("ab") + Encode("cd")), "abcd");
}

TEST(CredentialCodec, ShortLastGroupCountsMissingSymbolsAsZero) {
    const std::string full = Encode("a");  // one byte: upper symbols may be zero-valued
    std::string trimmed = full;
    while (!trimmed.empty() && trimmed.back() == kAlphabet[0]) trimmed.pop_back();
    EXPECT_EQ(Decode(trimmed), "a");
}

TEST(CredentialCodec, SymbolOutsideTheAlphabetCountsAs255) {
    EXPECT_EQ(codec::SymbolValue('!'), 255);
    EXPECT_EQ(codec::SymbolValue(kAlphabet[17]), 17);
    // In the first place 255 sets bits 0..7 of the packed word: the same as symbol 63 in place 0
    // and symbol 3 in place 1.
    const std::string odd = std::string("!") + kAlphabet[0] + kAlphabet[0] + kAlphabet[0] + kAlphabet[0] + kAlphabet[0];
    const std::string same = std::string() + kAlphabet[63] + kAlphabet[3] + kAlphabet[0] + kAlphabet[0] + kAlphabet[0] + kAlphabet[0];
    EXPECT_EQ(Decode(odd), Decode(same));
    // In the sixth place it gives 3, like symbol 3 (only two bits count there).
    const std::string sixth = std::string(5, kAlphabet[1]) + "*";
    const std::string sixthSame = std::string(5, kAlphabet[1]) + kAlphabet[3];
    EXPECT_EQ(Decode(sixth), Decode(sixthSame));
    EXPECT_NO_THROW(Decode("\x01\xff\x80 ~~"));
}

TEST(CredentialCodec, SymbolsBeyondThe1530thAreIgnored) {
    std::string clear(codec::kMaxClearBytes, 'x');
    const std::string stored = Encode(clear);
    ASSERT_EQ(stored.size(), codec::kMaxStoredSymbols);
    EXPECT_EQ(Decode(stored + Encode("tail")), clear);
}

TEST(CredentialCodec, EncoderRefusesWhatTheDecoderCannotGiveBack) {
    EXPECT_THROW(Encode(std::string("a\0b", 3)), codec::EncodeError);
    EXPECT_THROW(Encode(std::string(codec::kMaxClearBytes + 1, 'x')), codec::EncodeError);
}

TEST(CredentialCodec, PermutationMovesBits) {
    // Not the identity: a one-byte password does not come out as its own bit pattern.
    EXPECT_NE(codec::PermutedBit(0), 0u);
    EXPECT_EQ(codec::PermutedBit(0), 7u);
    EXPECT_EQ(codec::PermutedBit(1), 20u);
}

}  // namespace
