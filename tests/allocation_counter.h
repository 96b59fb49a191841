#pragma once

// Counts the heap allocations of the thread that asks for it: set countingAllocations, run the
// code, read allocations. Included by one file of a test or benchmark program, it replaces that
// program's global operator new and delete. The sanitizer build keeps its own allocator: there
// nothing is counted.

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

thread_local bool countingAllocations = false;
thread_local std::uint64_t allocations = 0;

} // namespace

#ifndef __SANITIZE_ADDRESS__
// GCC does not see that these replace the global pair, and takes malloc and free for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (countingAllocations) {
        ++allocations;
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#endif
