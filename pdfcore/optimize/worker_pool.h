#pragma once

#include <cstddef>
#include <functional>

namespace pdfcore {

// The threads to use for `requested` (0 means one per core, at least 1).
unsigned WorkerCount(unsigned requested);

// Runs task(i) for every i below `count` on up to `threads` std::jthread workers and returns
// when all are done. Tasks take indices in increasing order, so each writes its own result
// slot and the results do not depend on the number of threads. The first exception a task
// throws is rethrown here after every worker has stopped.
void ParallelFor(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task);

} // namespace pdfcore
