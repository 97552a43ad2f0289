/*
 * Converts between clear text and stored symbols, four clear bytes to six symbols, with one 32-bit
 * word per group in between. Decode gathers symbol values into the word and permutes its bits to
 * get the bytes; Encode packs the bytes, undoes the permutation and cuts the word into symbols.
 * The reverse lookup table is computed at compile time, and an alphabet with a repeated symbol or
 * a permutation that is not one-to-one stops the build.
 */
#include "codec/CredentialCodec.h"

#include <array>

namespace codec {
namespace {

// Symbol -> value table, built once when the program starts (static initialisation of a
// constant expression: no code of the program can run before it).
constexpr std::array<std::uint8_t, 256> BuildValueTable() {
    std::array<std::uint8_t, 256> table{};
    for (auto& v : table) v = 255;
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
    return table;
}
constexpr std::array<std::uint8_t, 256> kValues = BuildValueTable();

static_assert(kAlphabet.size() == 64);

constexpr bool AlphabetIsDistinct() {
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        for (std::size_t j = i + 1; j < kAlphabet.size(); ++j)
            if (kAlphabet[i] == kAlphabet[j]) return false;
    return true;
}
static_assert(AlphabetIsDistinct());

constexpr bool PermutationIsOneToOne() {
    std::uint32_t seen = 0;
    // 32 values of k can fill all 32 bits only if no two of them land on the same position.
    for (unsigned k = 0; k < 32; ++k) seen |= 1U << PermutedBit(k);
    return seen == 0xFFFFFFFFU;
}
static_assert(PermutationIsOneToOne());

std::uint32_t Permute(std::uint32_t w) {
    std::uint32_t p = 0;
    for (unsigned k = 0; k < 32; ++k)
        if (w & (1U << k)) p |= 1U << PermutedBit(k);
    return p;
}

// Tests the positions that Permute sets, so it restores the word exactly. Bit 0 of p returns to
// bit 29, as (13 * 29 + 7) % 32 is 0.
std::uint32_t Unpermute(std::uint32_t p) {
    std::uint32_t w = 0;
    for (unsigned k = 0; k < 32; ++k)
        if (p & (1U << PermutedBit(k))) w |= 1U << k;
    return w;
}

}  // namespace

// The cast keeps the index in 0..255 where char is signed.
std::uint8_t SymbolValue(char symbol) { return kValues[static_cast<unsigned char>(symbol)]; }

std::string Decode(std::string_view stored) {
    if (stored.size() > kMaxStoredSymbols) stored = stored.substr(0, kMaxStoredSymbols);
    std::string clear;
    // Rounds up, so 7 symbols make 2 groups; places missing from the last group leave zero bits.
    const std::size_t groups = (stored.size() + 5) / 6;
    for (std::size_t g = 0; g < groups; ++g) {
        std::uint32_t w = 0;
        for (std::size_t i = 0; i < 6; ++i) {
            const std::size_t at = 6 * g + i;
            if (at >= stored.size()) break;
            std::uint32_t v = SymbolValue(stored[at]);
            if (i == 5) v &= 3U;
            w |= v << (6 * i);
        }
        const std::uint32_t p = Permute(w);
        for (int b = 0; b < 4; ++b) {
            const auto byte = static_cast<unsigned char>((p >> (8 * b)) & 0xFFU);
            // Leaves only this group's byte loop; later groups are still decoded.
            if (byte == 0) break;
            clear.push_back(static_cast<char>(byte));
        }
    }
    return clear;
}

std::string Encode(std::string_view clear) {
    if (clear.size() > kMaxClearBytes)
        throw EncodeError("password too long: at most " + std::to_string(kMaxClearBytes) + " bytes");
    if (clear.find('\0') != std::string_view::npos)
        throw EncodeError("password must not contain a zero byte");
    std::string stored;
    // A short last group is padded with zero bytes, where Decode stops. "A" (0x41) unpermutes to
    // bits 27 and 29, so its fifth symbol has value 40 and the other five 0.
    for (std::size_t at = 0; at < clear.size(); at += 4) {
        std::uint32_t p = 0;
        for (std::size_t b = 0; b < 4 && at + b < clear.size(); ++b)
            p |= static_cast<std::uint32_t>(static_cast<unsigned char>(clear[at + b])) << (8 * b);
        const std::uint32_t w = Unpermute(p);
        for (int i = 0; i < 5; ++i) stored.push_back(kAlphabet[(w >> (6 * i)) & 0x3FU]);
        stored.push_back(kAlphabet[(w >> 30) & 0x3U]);
    }
    return stored;
}

}  // namespace codec
