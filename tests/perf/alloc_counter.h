#pragma once
// Counts heap allocations made while counting is on: operator new in every
// form, the C allocator as called from the project's code and, under
// AddressSanitizer, every malloc in the process.
#include <cstddef>
#include <cstdint>

struct AllocCount
{
    uint64_t blocks = 0;    // allocations seen
    std::size_t first = 0;  // size of the first one
};

void StartCounting();
AllocCount StopCounting();
