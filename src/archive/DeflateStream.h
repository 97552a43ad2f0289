// Joining raw Deflate streams (RFC 1951) that were compressed apart (archive code only).
//
// A compressor that only makes whole streams (libdeflate) ends each one with a block marked final,
// where a decoder stops. ContinueStream turns such a stream into the front part of a longer one:
// it finds the last block by decoding the stream with zlib (which stops at every block boundary
// when asked), clears its final flag and appends an empty stored block, byte-aligned, exactly as
// zlib's sync flush ends its output. Streams so treated, followed
// by one left whole, decode as one stream of their inputs in order.
#pragma once

#include <string>

namespace archive::detail {

// False, and `stream` unchanged, when `stream` is not one complete raw Deflate stream (a block
// that cannot be decoded, a stream cut short, or bytes after its end).
bool ContinueStream(std::string& stream);

}  // namespace archive::detail
