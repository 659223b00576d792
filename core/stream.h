#pragma once
// Checks on the streams the loaders read from.
#include <cstdint>
#include <cstdio>

// False when f is a seekable file with fewer than bytes left after its
// position; true when it holds them or cannot tell (a pipe). The position is
// kept.
bool StreamHolds(FILE* f, uint64_t bytes);
