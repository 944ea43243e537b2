#pragma once

#include <cstddef>

// Counts the heap allocations this thread makes while a count lives: every
// malloc, calloc, realloc and aligned allocation, so operator new, QImage's
// pixels and Qt's containers alike. A test executable linking this library
// gets it in place of the C library's own allocator entry points; under the
// sanitizers, whose allocator must stay in charge, and on Windows, nothing is
// counted (isAvailable() says so and the counting tests skip).
class AllocationCount
{
public:
    static bool isAvailable();

    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount &) = delete;
    AllocationCount &operator=(const AllocationCount &) = delete;

    /* Allocations since this count began. */
    long count() const;
    /* The largest single request since this count began, in bytes. */
    std::size_t largest() const;

private:
    long m_countBefore;
    std::size_t m_largestBefore;
};
