#include "archive/DeflateStream.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace archive::detail {
namespace {

constexpr int kMaxBits = 15;     // longest Huffman code
constexpr int kFastBits = 10;    // codes up to this long are decoded by one table look-up
constexpr int kLiteralCodes = 288, kDistanceCodes = 32;

// The stream's bits, least significant first, as Deflate packs them. Reading past the end yields
// zero bits and marks the reader overrun.
class Bits {
public:
    Bits(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    std::uint32_t Peek() const {
        const std::size_t byte = at_ >> 3;
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < 5 && byte + i < size_; ++i) v |= std::uint64_t{data_[byte + i]} << (8 * i);
        return static_cast<std::uint32_t>(v >> (at_ & 7));
    }
    std::uint32_t Take(int n) {
        const std::uint32_t v = n == 0 ? 0 : Peek() & ((1u << n) - 1);
        at_ += static_cast<std::size_t>(n);
        return v;
    }
    void Skip(std::size_t n) { at_ += n; }
    void AlignToByte() { at_ = (at_ + 7) & ~std::size_t{7}; }
    std::size_t At() const { return at_; }
    bool Overrun() const { return at_ > size_ * 8; }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A canonical Huffman code given by its code lengths: short codes through a table indexed by the
// next kFastBits of the stream, longer ones bit by bit.
class Code {
public:
    // False for lengths that over-subscribe the code. An incomplete code is accepted; a code it
    // leaves unassigned fails to decode.
    bool Build(const std::uint8_t* lengths, int n) {
        count_.fill(0);
        for (int s = 0; s < n; ++s) ++count_[lengths[s]];
        count_[0] = 0;
        int left = 1;
        for (int len = 1; len <= kMaxBits; ++len) {
            left = (left << 1) - count_[len];
            if (left < 0) return false;
        }
        std::array<int, kMaxBits + 2> offset{};
        for (int len = 1; len <= kMaxBits; ++len) offset[len + 1] = offset[len] + count_[len];
        for (int s = 0; s < n; ++s)
            if (lengths[s] != 0) symbols_[offset[lengths[s]]++] = static_cast<std::uint16_t>(s);

        fast_.fill(0);
        std::array<std::uint32_t, kMaxBits + 1> next{};
        std::uint32_t code = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            code = (code + count_[len - 1]) << 1;
            next[len] = code;
        }
        for (int s = 0; s < n; ++s) {
            const int len = lengths[s];
            if (len == 0 || len > kFastBits) continue;
            // The code's first bit is the stream's first: reverse it for an index read LSB first.
            const std::uint32_t c = next[len]++;
            std::uint32_t reversed = 0;
            for (int i = 0; i < len; ++i) reversed |= ((c >> i) & 1u) << (len - 1 - i);
            for (std::uint32_t i = reversed; i < (1u << kFastBits); i += 1u << len)
                fast_[i] = static_cast<std::uint32_t>(s) << 4 | static_cast<std::uint32_t>(len);
        }
        return true;
    }

    // The next symbol, or -1 for a code that stands for none.
    int Decode(Bits& in) const {
        const std::uint32_t e = fast_[in.Peek() & ((1u << kFastBits) - 1)];
        if (e != 0) {
            in.Skip(e & 15);
            return static_cast<int>(e >> 4);
        }
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            code |= static_cast<int>(in.Take(1));
            const int count = count_[len];
            if (code - count < first) return symbols_[index + (code - first)];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

private:
    std::array<int, kMaxBits + 1> count_{};
    std::array<std::uint16_t, kLiteralCodes> symbols_{};
    std::array<std::uint32_t, 1u << kFastBits> fast_{};  // symbol << 4 | length; 0: not a short code
};

constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2, 3,  3,  4,  4,  5,  5,  6,
                                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Skips the symbols of a Huffman-coded block up to its end code.
bool SkipCodedBlock(Bits& in, const Code& literals, const Code& distances) {
    for (;;) {
        const int sym = literals.Decode(in);
        if (in.Overrun() || sym < 0) return false;
        if (sym < 256) continue;
        if (sym == 256) return true;
        if (sym - 257 >= static_cast<int>(kLengthExtra.size())) return false;
        in.Skip(kLengthExtra[static_cast<std::size_t>(sym - 257)]);
        const int dist = distances.Decode(in);
        if (dist < 0 || dist >= static_cast<int>(kDistanceExtra.size())) return false;
        in.Skip(kDistanceExtra[static_cast<std::size_t>(dist)]);
    }
}

bool ReadDynamicCodes(Bits& in, Code& literals, Code& distances) {
    const int nLiterals = static_cast<int>(in.Take(5)) + 257;
    const int nDistances = static_cast<int>(in.Take(5)) + 1;
    const int nLengthCodes = static_cast<int>(in.Take(4)) + 4;
    if (nLiterals > 286 || nDistances > 30) return false;
    static constexpr std::array<int, 19> kOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::array<std::uint8_t, 19> lengthLengths{};
    for (int i = 0; i < nLengthCodes; ++i) lengthLengths[static_cast<std::size_t>(kOrder[i])] = static_cast<std::uint8_t>(in.Take(3));
    Code lengthCode;
    if (!lengthCode.Build(lengthLengths.data(), 19)) return false;

    std::array<std::uint8_t, 286 + 30> lengths{};
    int i = 0;
    while (i < nLiterals + nDistances) {
        const int sym = lengthCode.Decode(in);
        if (in.Overrun() || sym < 0) return false;
        if (sym < 16) {
            lengths[static_cast<std::size_t>(i++)] = static_cast<std::uint8_t>(sym);
            continue;
        }
        std::uint8_t value = 0;
        int repeat = 0;
        if (sym == 16) {
            if (i == 0) return false;
            value = lengths[static_cast<std::size_t>(i - 1)];
            repeat = 3 + static_cast<int>(in.Take(2));
        } else if (sym == 17) {
            repeat = 3 + static_cast<int>(in.Take(3));
        } else {
            repeat = 11 + static_cast<int>(in.Take(7));
        }
        if (i + repeat > nLiterals + nDistances) return false;
        while (repeat-- > 0) lengths[static_cast<std::size_t>(i++)] = value;
    }
    if (lengths[256] == 0) return false;  // a block without an end code
    return literals.Build(lengths.data(), nLiterals) && distances.Build(lengths.data() + nLiterals, nDistances);
}

const Code& FixedCode(bool literals) {
    static const std::array<Code, 2> codes = [] {
        std::array<std::uint8_t, kLiteralCodes> lengths{};
        for (int s = 0; s < kLiteralCodes; ++s) lengths[static_cast<std::size_t>(s)] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        std::array<Code, 2> c;
        c[0].Build(lengths.data(), kLiteralCodes);
        lengths.fill(5);
        c[1].Build(lengths.data(), kDistanceCodes);
        return c;
    }();
    return codes[literals ? 0 : 1];
}

struct Ends {
    std::size_t lastHeader;  // bit where the final block begins
    std::size_t end;         // bit after the final block
};

std::optional<Ends> FindEnds(const std::string& stream) {
    Bits in(reinterpret_cast<const unsigned char*>(stream.data()), stream.size());
    Code literals, distances;
    for (;;) {
        const std::size_t header = in.At();
        const bool final = in.Take(1) != 0;
        switch (in.Take(2)) {
        case 0: {
            in.AlignToByte();
            const std::uint32_t len = in.Take(16), nlen = in.Take(16);
            if (len != (~nlen & 0xFFFFu)) return std::nullopt;
            in.Skip(std::size_t{len} * 8);
            break;
        }
        case 1:
            if (!SkipCodedBlock(in, FixedCode(true), FixedCode(false))) return std::nullopt;
            break;
        case 2:
            if (!ReadDynamicCodes(in, literals, distances) || !SkipCodedBlock(in, literals, distances))
                return std::nullopt;
            break;
        default:
            return std::nullopt;
        }
        if (in.Overrun()) return std::nullopt;
        if (final) {
            // Only the padding of the last byte may follow.
            if ((in.At() + 7) / 8 != stream.size()) return std::nullopt;
            return Ends{header, in.At()};
        }
    }
}

}  // namespace

bool ContinueStream(std::string& stream) {
    const std::optional<Ends> ends = FindEnds(stream);
    if (!ends) return false;
    stream[ends->lastHeader / 8] = static_cast<char>(static_cast<unsigned char>(stream[ends->lastHeader / 8]) &
                                                     ~(1u << (ends->lastHeader % 8)));
    // An empty stored block: three zero header bits at the end, zero bits up to the next byte, then
    // LEN 0 and NLEN 0xFFFF.
    const std::size_t used = ends->end % 8;
    if (used != 0)
        stream.back() = static_cast<char>(static_cast<unsigned char>(stream.back()) & ((1u << used) - 1));
    if (used == 0 || 8 - used < 3) stream.push_back('\0');
    stream.append("\x00\x00\xFF\xFF", 4);
    return true;
}

}  // namespace archive::detail
