#include "archive/ParallelDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace archive::detail {
namespace {

constexpr std::size_t kWindow = 32 * 1024;

}  // namespace

ParallelDeflate::ParallelDeflate(WorkerPool& pool, int level, std::size_t maxQueued)
    : pool_(pool), level_(level), maxQueued_(std::max<std::size_t>(2, maxQueued)), crc_(crc32(0L, Z_NULL, 0)) {}

ParallelDeflate::~ParallelDeflate() {
    Abort();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return compressing_ == 0; });
}

void ParallelDeflate::Compress(Block& b) {
    b.inputSize = b.input.size();
    b.crc = crc32(0L, reinterpret_cast<const Bytef*>(b.input.data()), static_cast<uInt>(b.input.size()));
    z_stream z{};
    // memLevel 8 (zlib's default): on dump scripts it gives smaller output than 9, and faster.
    bool ok = deflateInit2(&z, level_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    if (ok) {
        if (!b.dictionary.empty()) {
            ok = deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(b.dictionary.data()),
                                      static_cast<uInt>(b.dictionary.size())) == Z_OK;
        }
        b.output.resize(deflateBound(&z, static_cast<uLong>(b.input.size())) + 64);
        z.next_in = reinterpret_cast<Bytef*>(b.input.data());
        z.avail_in = static_cast<uInt>(b.input.size());
        z.next_out = reinterpret_cast<Bytef*>(b.output.data());
        z.avail_out = static_cast<uInt>(b.output.size());
        if (ok) {
            const int rc = deflate(&z, b.last ? Z_FINISH : Z_SYNC_FLUSH);
            ok = b.last ? rc == Z_STREAM_END : (rc == Z_OK && z.avail_in == 0 && z.avail_out > 0);
        }
        b.output.resize(b.output.size() - z.avail_out);
        b.output.shrink_to_fit();  // a block waiting to be written holds only its compressed bytes
        deflateEnd(&z);
    }
    std::string().swap(b.input);
    std::string().swap(b.dictionary);
    b.ok = ok;
}

bool ParallelDeflate::Push(std::string block, bool last) {
    Block* b = nullptr;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return aborted_ || blocks_.size() < maxQueued_; });
        if (aborted_ || lastPushed_) return false;
        b = &blocks_.emplace_back();
        b->dictionary = window_;
        // The next block's dictionary: the last 32 KiB of the input so far.
        if (block.size() >= kWindow) {
            window_.assign(block, block.size() - kWindow, kWindow);
        } else {
            window_ += block;
            if (window_.size() > kWindow) window_.erase(0, window_.size() - kWindow);
        }
        b->input = std::move(block);
        b->last = last;
        lastPushed_ = last;
        ++compressing_;
    }
    pool_.Submit([this, b] {
        Compress(*b);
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
        crc_ = crc32_combine(crc_, b->crc, static_cast<z_off_t>(b->inputSize));
        inputSize_ += b->inputSize;
        outputSize_ += b->output.size();
        if (b->last) finished_ = true;
        blocks_.pop_front();
        changed_.notify_all();
    }
    if (take == 0) return Read(dst, n);  // an empty output (never from zlib, but harmless)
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
