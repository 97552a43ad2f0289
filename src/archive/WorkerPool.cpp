/*
 * Runs queued tasks on a fixed set of threads that share one queue under one mutex. Submit wakes
 * one worker; the destructor sets stopping_, wakes all workers and joins them.
 */
#include "archive/WorkerPool.h"

#include <algorithm>

namespace archive {

WorkerPool::WorkerPool(std::size_t threads) {
    threads = std::max<std::size_t>(1, threads);
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

void WorkerPool::Submit(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void WorkerPool::Work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            // The queue is tested rather than stopping_, so tasks queued before the stop still
            // run.
            if (tasks_.empty()) return;  // stopping, and nothing left to do
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

WorkerPool& WorkerPool::Shared() {
    // hardware_concurrency may return 0 when unknown, which becomes 1 here; 16 becomes 8.
    static WorkerPool pool(std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8));
    return pool;
}

}  // namespace archive
