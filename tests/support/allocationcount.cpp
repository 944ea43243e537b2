#include "allocationcount.h"

#include <cerrno>
#include <cstdlib>

namespace {
// Plain thread-local integers in the executable: reading them never allocates.
thread_local long t_allocations = 0;
thread_local std::size_t t_largest = 0;
thread_local int t_counting = 0;
} // namespace

// The C library's entry points are replaced only with glibc (__libc_malloc) and
// in the browser build (emscripten_builtin_malloc); on Windows the C runtime's
// allocator lives in a DLL and is not replaced.
#if defined(FRETLARK_SANITIZED) || defined(__SANITIZE_ADDRESS__) || defined(_WIN32)

bool AllocationCount::isAvailable()
{
    return false;
}

#else

namespace {
void note(std::size_t bytes)
{
    if (t_counting == 0)
        return;
    ++t_allocations;
    if (bytes > t_largest)
        t_largest = bytes;
}
} // namespace

// Emscripten's allocator has entry points of its own for those that replace
// it, and its C library declares the standard ones without noexcept.
#ifdef __EMSCRIPTEN__
#include <emscripten/heap.h>
extern "C" void *__libc_realloc(void *pointer, std::size_t size);
#define FRETLARK_C_NOEXCEPT
#define __libc_malloc emscripten_builtin_malloc
#define __libc_calloc emscripten_builtin_calloc
#define __libc_memalign emscripten_builtin_memalign
#else
#define FRETLARK_C_NOEXCEPT noexcept
extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *pointer, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);
}
#endif

extern "C" {

void *malloc(std::size_t size) FRETLARK_C_NOEXCEPT
{
    note(size);
    return __libc_malloc(size);
}

void *calloc(std::size_t count, std::size_t size) FRETLARK_C_NOEXCEPT
{
    note(count * size);
    return __libc_calloc(count, size);
}

void *realloc(void *pointer, std::size_t size) FRETLARK_C_NOEXCEPT
{
    note(size);
    return __libc_realloc(pointer, size);
}

void *aligned_alloc(std::size_t alignment, std::size_t size) FRETLARK_C_NOEXCEPT
{
    note(size);
    return __libc_memalign(alignment, size);
}

int posix_memalign(void **pointer, std::size_t alignment, std::size_t size) FRETLARK_C_NOEXCEPT
{
    note(size);
    void *memory = __libc_memalign(alignment, size);
    if (!memory)
        return ENOMEM;
    *pointer = memory;
    return 0;
}
}

bool AllocationCount::isAvailable()
{
    return true;
}

#endif

AllocationCount::AllocationCount() : m_countBefore(t_allocations), m_largestBefore(t_largest)
{
    t_largest = 0;
    ++t_counting;
}

AllocationCount::~AllocationCount()
{
    --t_counting;
    if (m_largestBefore > t_largest)
        t_largest = m_largestBefore;
}

long AllocationCount::count() const
{
    return t_allocations - m_countBefore;
}

std::size_t AllocationCount::largest() const
{
    return t_largest;
}
