// Credential text codec.
//
// Database passwords are kept only in a "stored" text form and turned into clear text just before
// use. A stored text is a string of symbols from a 64-symbol alphabet, read in groups of six
// symbols; each group carries one 32-bit word (five symbols of six bits, the sixth gives its two
// lowest bits as the word's two highest bits). The word is passed through a fixed bit permutation
// and its bytes, least significant first, are the clear-text characters of the group; a zero byte
// ends the group.
//
// Fixed once for every program of the system (and for whatever produces stored texts):
//   alphabet      kAlphabet below; a symbol's value is its position (0..63)
//   permutation   bit k of the packed word becomes bit (13 * k + 7) mod 32 of the clear word
//                 (13 is odd, so this is one-to-one on the 32 positions)
//
// Decoding never fails. A symbol outside the alphabet counts as 255 (all eight bits set), so in
// the first five places its two highest bits reach into the next symbol's field and in the sixth
// place it gives 3. At most 255 groups (1530 symbols) make up one stored text; symbols beyond the
// 1530th are ignored, and the encoder refuses a clear text that would need more (over 1020 bytes).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace codec {

inline constexpr std::string_view kAlphabet =
    "E50r2X6zpLs1AFZM4tHOV3B9SlYiRGP-_7WI8vbCUakTgdxqmDQnKefuyohjwNcJ";
inline constexpr std::size_t kMaxGroups = 255;
inline constexpr std::size_t kMaxStoredSymbols = kMaxGroups * 6;
inline constexpr std::size_t kMaxClearBytes = kMaxGroups * 4;

// Position of bit k of the packed word in the clear word.
constexpr unsigned PermutedBit(unsigned k) { return (13U * k + 7U) % 32U; }

// Value of one stored symbol: its alphabet position, or 255 for a symbol outside the alphabet.
std::uint8_t SymbolValue(char symbol);

// Stored text -> clear text (8-bit). Never fails; see the header comment for odd input.
std::string Decode(std::string_view stored);

class EncodeError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Clear text -> stored text. Raises EncodeError for a zero byte (it would end its group) and for a
// clear text longer than kMaxClearBytes. Decode(Encode(s)) == s for every other s.
std::string Encode(std::string_view clear);

}  // namespace codec
