#include "archive/DeflateStream.h"

#include <zlib.h>

#include <cstddef>
#include <optional>

namespace archive::detail {
namespace {

struct Ends {
    std::size_t lastHeader;  // bit where the final block begins
    std::size_t end;         // bit after the final block
};

// zlib's inflate, stopped at each block boundary (Z_BLOCK), tells where the blocks begin and end:
// on such a stop data_type holds the unused bits of the last byte read, plus 64 while the final
// block is being decoded, plus 128 right after an end-of-block code. The output is thrown away.
std::optional<Ends> FindEnds(const std::string& stream) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    unsigned char out[65536];
    std::size_t header = 0;  // where the block being decoded began (a raw stream starts with one)
    std::optional<Ends> ends;
    for (;;) {
        z.next_out = out;
        z.avail_out = sizeof out;
        const int rc = inflate(&z, Z_BLOCK);
        if (rc != Z_OK) break;  // a damaged block, or the data ended before the final block did
        if (z.data_type & 128) {
            const std::size_t at = (stream.size() - z.avail_in) * 8 - static_cast<std::size_t>(z.data_type & 7);
            if (z.data_type & 64) {
                ends = Ends{header, at};
                break;
            }
            header = at;
        }
    }
    inflateEnd(&z);
    // Only the padding of the last byte may follow the final block.
    if (ends && (ends->end + 7) / 8 != stream.size()) return std::nullopt;
    return ends;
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
