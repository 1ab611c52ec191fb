/*
 * Runs indexed tasks from a shared counter. The calling thread and up to threads - 1 helper
 * threads each take the next index until all indices are taken or a task has thrown. The first
 * exception is rethrown once every thread has joined.
 */
#include "optimize/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace pdfcore {

unsigned WorkerCount(unsigned requested) {
    if (requested > 0) {
        return requested;
    }
    // hardware_concurrency may return 0, so at least 1 is kept.
    return std::max(1u, std::thread::hardware_concurrency());
}

void ParallelFor(std::size_t count, unsigned threads,
                 const std::function<void(std::size_t)>& task) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr firstError;
    std::mutex errorLock;
    auto work = [&] {
        for (std::size_t i = next++; i < count && !failed; i = next++) {
            try {
                task(i);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(errorLock);
                if (!firstError) {
                    firstError = std::current_exception();
                }
                // Other threads stop taking indices after their current task, so later indices may
                // never run.
                failed = true;
            }
        }
    };
    // Example: count 3 with 8 threads gives 2 helpers beside the caller; count 0 gives none, and
    // the caller's loop ends at once.
    const std::size_t helpers = std::min<std::size_t>(count, std::max(1u, threads)) > 0
                                    ? std::min<std::size_t>(count, std::max(1u, threads)) - 1
                                    : 0;
    {
        std::vector<std::jthread> pool;
        pool.reserve(helpers);
        for (std::size_t t = 0; t < helpers; ++t) {
            pool.emplace_back(work);
        }
        work();
    }
    // The jthreads joined at the end of the block above, so no thread writes firstError any more.
    if (firstError) {
        std::rethrow_exception(firstError);
    }
}

} // namespace pdfcore
