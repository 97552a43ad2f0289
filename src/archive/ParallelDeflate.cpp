/*
 * Compresses blocks on worker threads and gives them back in their original order as one Deflate
 * stream. Push queues a block in blocks_ and submits a task that runs Compress on it; Read waits
 * for the front block to be done, copies from it and drops it, so the order comes from the queue
 * and not from which worker ends first. One mutex and one condition variable serve producer,
 * workers and reader, hence notify_all: a single wake-up could reach a thread waiting for
 * something else.
 */
#include "archive/ParallelDeflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "archive/DeflateStream.h"

namespace archive::detail {

void ParallelDeflate::FreeCompressor::operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }

ParallelDeflate::ParallelDeflate(WorkerPool& pool, int level, std::size_t maxQueued)
    : pool_(pool), level_(level), maxQueued_(std::max<std::size_t>(2, maxQueued)), crc_(crc32(0L, Z_NULL, 0)) {}

ParallelDeflate::~ParallelDeflate() {
    Abort();
    std::unique_lock lock(mutex_);
    // Submitted tasks hold `this` and a pointer into blocks_, so the members must stay until the
    // last of them has counted itself out, even after an abort.
    changed_.wait(lock, [this] { return compressing_ == 0; });
}

void ParallelDeflate::Compress(Block& b) {
    b.inputSize = b.input.size();
    b.crc = libdeflate_crc32(0, b.input.data(), b.input.size());
    Compressor c;
    {
        // A worker beyond kMaxCompressors waits for a compressor another worker is using.
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !idle_.empty() || compressors_ < kMaxCompressors; });
        if (!idle_.empty()) {
            c = std::move(idle_.back());
            idle_.pop_back();
        } else {
            // The slot is counted under the lock, before the slow allocation outside it, so other
            // workers cannot exceed the limit meanwhile.
            ++compressors_;
        }
    }
    if (!c) c.reset(libdeflate_alloc_compressor(level_));
    bool ok = c != nullptr;
    if (ok) {
        // Room for the sync marker ContinueStream appends.
        b.output.resize(libdeflate_deflate_compress_bound(c.get(), b.input.size()) + 8);
        const std::size_t n =
            libdeflate_deflate_compress(c.get(), b.input.data(), b.input.size(), b.output.data(), b.output.size());
        b.output.resize(n);
        ok = n > 0 && (b.last || ContinueStream(b.output));
        b.output.shrink_to_fit();  // a block waiting to be written holds only its compressed bytes
    }
    {
        std::lock_guard lock(mutex_);
        // A failed allocation gives its slot back, or workers waiting for a compressor could wait
        // forever.
        if (c) idle_.push_back(std::move(c));
        else --compressors_;
        changed_.notify_all();
    }
    // Swapping with an empty string gives the input's memory back now, not when Read drops the
    // block.
    std::string().swap(b.input);
    b.ok = ok;
}

bool ParallelDeflate::Push(std::string block, bool last) {
    Block* b = nullptr;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return aborted_ || blocks_.size() < maxQueued_; });
        if (aborted_ || lastPushed_) return false;
        b = &blocks_.emplace_back();
        b->input = std::move(block);
        b->last = last;
        lastPushed_ = last;
        ++compressing_;
    }
    pool_.Submit([this, b] {
        Compress(*b);
        // Notifying under the lock matters: the destructor cannot see compressing_ at 0 and
        // destroy changed_ while this call still uses it.
        std::lock_guard lock(mutex_);
        b->done = true;
        --compressing_;
        changed_.notify_all();
    });
    return true;
}

std::ptrdiff_t ParallelDeflate::Read(char* dst, std::size_t n) {
    Block* b = nullptr;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return aborted_ || finished_ || (!blocks_.empty() && blocks_.front().done); });
        if (aborted_) return -1;
        if (finished_) return 0;
        b = &blocks_.front();
        if (!b->ok) {
            aborted_ = true;
            changed_.notify_all();
            return -1;
        }
    }
    // The front block is finished and only this side touches it now.
    const std::size_t take = std::min(n, b->output.size() - b->offset);
    std::memcpy(dst, b->output.data() + b->offset, take);
    b->offset += take;
    if (b->offset == b->output.size()) {
        std::lock_guard lock(mutex_);
        // Joins the checksums without the input: for blocks of 100 and 50 bytes, the first CRC is
        // combined with the second and the length 50.
        crc_ = crc32_combine(crc_, b->crc, static_cast<z_off_t>(b->inputSize));
        inputSize_ += b->inputSize;
        outputSize_ += b->output.size();
        if (b->last) finished_ = true;
        blocks_.pop_front();
        changed_.notify_all();
    }
    if (take == 0) return Read(dst, n);  // an empty output (never from libdeflate, but harmless)
    return static_cast<std::ptrdiff_t>(take);
}

void ParallelDeflate::Abort() {
    std::lock_guard lock(mutex_);
    aborted_ = true;
    changed_.notify_all();
}

bool ParallelDeflate::Finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

std::uint64_t ParallelDeflate::InputSize() const {
    std::lock_guard lock(mutex_);
    return inputSize_;
}

std::uint64_t ParallelDeflate::OutputSize() const {
    std::lock_guard lock(mutex_);
    return outputSize_;
}

std::uint32_t ParallelDeflate::Crc() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::uint32_t>(crc_);
}

}  // namespace archive::detail
