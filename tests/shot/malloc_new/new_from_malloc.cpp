// The tool as it behaves under a memory limit: operator new takes its memory
// from malloc and throws std::bad_alloc when malloc has none. (The sanitizer's
// own operator new ends the program instead; its malloc returns null when
// told to.)
#include "tests/support/new_from_malloc.inc"

void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    return std::malloc(n ? n : 1);
}

void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    return std::malloc(n ? n : 1);
}
