// One raw Deflate stream made block by block on a worker pool (archive code only).
//
// The input is cut into blocks by the producer. Each block is compressed on its own by libdeflate
// and, unless it is the last, made to end as a sync flush ends (byte-aligned, not final,
// ContinueStream); the last block ends the stream. One after another the blocks form one standard
// Deflate stream; but the blocks are compressed side by side, while the producer fills the next
// ones and the consumer writes the finished ones. A block starts without the previous block's
// 32 KiB as dictionary (libdeflate takes none), which costs a few hundred bytes per block of 1 MiB;
// libdeflate's better search wins that back many times over.
//
//   ParallelDeflate d(WorkerPool::Shared(), 10, 8);
//   producer: d.Push(std::move(block), false); ... d.Push(std::move(rest), true);
//   consumer: while ((n = d.Read(buf, sizeof buf)) > 0) write(buf, n);   // 0: the end, -1: aborted
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "archive/WorkerPool.h"

struct libdeflate_compressor;

namespace archive::detail {

class ParallelDeflate {
public:
    // Blocks compressed at once at most, whatever the pool's size: each holds a compressor of a few
    // MiB at the slow levels, and four keep up with the dump writer.
    static constexpr std::size_t kMaxCompressors = 4;

    // `level`: libdeflate's, 0 (stored) to 12. `maxQueued`: blocks held at most (waiting, being
    // compressed or not yet read); bounds memory together with kMaxCompressors.
    ParallelDeflate(WorkerPool& pool, int level, std::size_t maxQueued);
    // Aborts and waits for the blocks being compressed.
    ~ParallelDeflate();
    ParallelDeflate(const ParallelDeflate&) = delete;
    ParallelDeflate& operator=(const ParallelDeflate&) = delete;

    // Hands over the next block (any size, empty too); `last` ends the input. Waits while
    // `maxQueued` blocks are held. False when aborted (nothing more is taken).
    bool Push(std::string block, bool last);
    // Copies up to `n` bytes of the compressed stream, in order; waits for them. 0 after the end of
    // the stream, -1 when aborted or a block could not be compressed.
    std::ptrdiff_t Read(char* dst, std::size_t n);
    // Wakes both sides; from now on Push is false and Read -1.
    void Abort();

    // Totals of what Read has handed out; complete once Read returned 0.
    bool Finished() const;
    std::uint64_t InputSize() const;
    std::uint64_t OutputSize() const;
    std::uint32_t Crc() const;

private:
    struct Block {
        std::string input, output;
        bool last = false;
        bool done = false;
        bool ok = false;
        std::uint64_t inputSize = 0;
        unsigned long crc = 0;
        std::size_t offset = 0;  // bytes of output already read
    };
    struct FreeCompressor {
        void operator()(libdeflate_compressor* c) const;
    };
    using Compressor = std::unique_ptr<libdeflate_compressor, FreeCompressor>;
    void Compress(Block& b);

    WorkerPool& pool_;
    const int level_;
    const std::size_t maxQueued_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Block> blocks_;  // push_back and pop_front keep the other elements in place
    std::vector<Compressor> idle_;  // compressors made for this stream and not in use
    std::size_t compressors_ = 0;   // compressors made for this stream
    std::size_t compressing_ = 0;
    bool aborted_ = false, lastPushed_ = false, finished_ = false;
    std::uint64_t inputSize_ = 0, outputSize_ = 0;
    unsigned long crc_ = 0;
};

}  // namespace archive::detail
