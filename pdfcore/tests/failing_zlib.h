#pragma once

#include "write/filter_flate.h"

#include <cstdlib>

namespace pdfcore {

// While it lives, every allocation zlib asks for on our streams fails, as when memory runs
// out; its end gives zlib its own allocator back.
class TFailingZlibAllocation {
public:
    TFailingZlibAllocation() { SetZlibAllocatorForTests(Fail, Free); }
    ~TFailingZlibAllocation() { SetZlibAllocatorForTests(nullptr, nullptr); }
    TFailingZlibAllocation(const TFailingZlibAllocation&) = delete;
    TFailingZlibAllocation& operator=(const TFailingZlibAllocation&) = delete;

private:
    static void* Fail(void*, unsigned, unsigned) { return nullptr; }
    static void Free(void*, void* address) { std::free(address); }
};

} // namespace pdfcore
