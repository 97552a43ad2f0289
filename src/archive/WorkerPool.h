// A fixed set of worker threads that run submitted tasks in order of submission; the threads live
// as long as the pool, so archives written one after another reuse them.
//
//   archive::WorkerPool& pool = archive::WorkerPool::Shared();
//   pool.Submit([&] { CompressBlock(b); });
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace archive {

class WorkerPool {
public:
    // `threads` workers (at least one).
    explicit WorkerPool(std::size_t threads);
    // Waits for the tasks already submitted, then ends the threads.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues a task; a task must not throw (it reports its outcome itself).
    void Submit(std::function<void()> task);
    std::size_t Threads() const { return threads_.size(); }

    // The process's pool: one worker per core, at most 8; made on first use.
    static WorkerPool& Shared();

private:
    void Work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace archive
