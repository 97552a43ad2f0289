// Raw Deflate streams joined one after another: ContinueStream on streams of every block kind, and
// ParallelDeflate's whole output decoded by zlib.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "ArchiveTestUtil.h"
#include "archive/DeflateStream.h"
#include "archive/ParallelDeflate.h"
#include "archive/WorkerPool.h"

namespace archive::testing {
namespace {

using detail::ContinueStream;
using detail::ParallelDeflate;

// zlib's whole raw stream of `data`.
std::string ZlibStream(const std::string& data, int level, int strategy) {
    z_stream z{};
    // Negative window bits ask for raw Deflate, without the zlib header and checksum, which is the
    // form a zip entry holds.
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, strategy), Z_OK);
    // deflateBound depends on the settings made above, so it comes after deflateInit2. The buffer
    // it sizes lets one Z_FINISH call take the whole input, so no loop is needed.
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// Decodes a raw stream; `complete` tells whether it ended with a final block.
std::string Inflate(const std::string& stream, bool* complete = nullptr) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    std::string out;
    char buf[65536];
    int rc = Z_OK;
    // The loop goes on while input is left or the buffer came back full. A continued stream has no
    // final block, so it ends here by running out of input, with rc never reaching Z_STREAM_END.
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
    } while (rc == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
    if (complete) *complete = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return out;
}

// Half script, a quarter random bytes and a quarter of one repeated letter, so that a compressor
// meets different kinds of data in one piece. The divisions round down, so the result can be up to
// 2 bytes short: 37 gives 18 + 9 + 9 = 36.
std::string Mixed(std::size_t bytes, unsigned seed) {
    std::string s = SampleScript(bytes / 2) + RandomBytes(bytes / 4, seed) + std::string(bytes / 4, 'a');
    return s.substr(0, bytes);
}

TEST(DeflateStream, ContinuedStreamsDecodeAsOne) {
    struct Kind {
        const char* name;
        int level, strategy;
    };
    // Stored, fixed-code and dynamic-code blocks, and their mixtures; each ends at another bit.
    const Kind kinds[] = {{"stored", 0, Z_DEFAULT_STRATEGY},   {"fixed codes", 9, Z_FIXED},
                          {"dynamic codes", 9, Z_DEFAULT_STRATEGY}, {"literals only", 6, Z_HUFFMAN_ONLY},
                          {"runs", 6, Z_RLE},                       {"fast", 1, Z_DEFAULT_STRATEGY}};
    std::vector<std::string> pieces = {"", "x", "INSERT INTO t VALUES (1),(2);\r\n", SampleScript(100 * 1024),
                                       RandomBytes(70 * 1024, 3), std::string(200 * 1024, '\0'), Mixed(300 * 1024, 5)};
    // Thirty-nine small pieces of 36 to 1441 bytes give the streams many different lengths, so the
    // joins fall at varied bit positions.
    for (unsigned n = 1; n < 40; ++n) pieces.push_back(Mixed(n * 37, n));
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        std::string joined, expected;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            std::string s = ZlibStream(pieces[i], k.level, k.strategy);
            // The last piece keeps its final block; without it the joined stream would have no end
            // and complete would be false.
            if (i + 1 < pieces.size()) {
                ASSERT_TRUE(ContinueStream(s)) << "piece " << i;
                bool complete = true;
                EXPECT_EQ(Inflate(s, &complete), pieces[i]) << "piece " << i;  // readable on its own,
                EXPECT_FALSE(complete) << "piece " << i;                        // and no longer final
            }
            joined += s;
            expected += pieces[i];
        }
        bool complete = false;
        EXPECT_EQ(Inflate(joined, &complete), expected);
        EXPECT_TRUE(complete);
    }
}

TEST(DeflateStream, WhatIsNotOneWholeStreamIsLeftAlone) {
    const std::string whole = ZlibStream(SampleScript(20000), 9, Z_DEFAULT_STRATEGY);
    std::string continued = whole;
    ASSERT_TRUE(ContinueStream(continued));
    // In the hand-made bytes the lowest bit marks a final block and the next two its type: 07 is
    // final with type 3, 01 is final and stored. A stored block then gives its length and the
    // complement, so 5 needs 05 00 FA FF; the last such case has these but only 3 bytes of data.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"nothing", ""},
        {"cut short", whole.substr(0, whole.size() - 3)},
        {"bytes after its end", whole + "x"},
        {"already continued (no final block)", continued},
        {"block type 3", std::string("\x07\x00", 2)},
        {"stored block whose lengths disagree", std::string("\x01\x05\x00\xFF\xFF", 5)},
        {"stored block longer than the data", std::string("\x01\x05\x00\xFA\xFF" "abc", 8)},
        {"a dynamic block's header only", whole.substr(0, 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string s = c.bytes;
        EXPECT_FALSE(ContinueStream(s));
        EXPECT_EQ(s, c.bytes);
    }
}

TEST(DeflateStream, ParallelBlocksFormOneStream) {
    // Blocks of uneven sizes (empty ones too) compressed side by side at libdeflate's levels, from
    // its fastest to its slowest search, by more workers than there are compressors.
    std::vector<std::string> blocks;
    std::string input;
    for (unsigned i = 0; i < 24; ++i) {
        // Blocks 0, 3, 10 and 17 are empty; of the others, i = 1 gives 7920 bytes and i = 18 gives
        // 142560.
        blocks.push_back(i % 7 == 3 ? std::string() : Mixed((i * 7919) % 150000 + i, i));
        input += blocks.back();
    }
    for (int level : {0, 1, 6, 10, 12}) {
        SCOPED_TRACE(level);
        WorkerPool pool(ParallelDeflate::kMaxCompressors + 2);
        ParallelDeflate d(pool, level, 2 * ParallelDeflate::kMaxCompressors + 2);
        std::string out;
        // The blocks are pushed on a second thread while this one reads, so Push and Read are used
        // at the same time.
        std::thread producer([&] {
            for (std::size_t i = 0; i < blocks.size(); ++i) EXPECT_TRUE(d.Push(blocks[i], i + 1 == blocks.size()));
        });
        char buf[10000];
        std::ptrdiff_t n = 0;
        while ((n = d.Read(buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
        // The join comes before the ASSERT below, which can leave the loop body early: destroying
        // a thread that is still joinable ends the program.
        producer.join();
        EXPECT_EQ(n, 0);
        ASSERT_TRUE(d.Finished());
        bool complete = false;
        EXPECT_EQ(Inflate(out, &complete), input);
        EXPECT_TRUE(complete);
        EXPECT_EQ(d.InputSize(), input.size());
        EXPECT_EQ(d.OutputSize(), out.size());
        EXPECT_EQ(d.Crc(), crc32(0L, reinterpret_cast<const Bytef*>(input.data()), static_cast<uInt>(input.size())));
    }
}

}  // namespace
}  // namespace archive::testing
