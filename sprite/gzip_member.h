#pragma once
// Reading a gzip file: header walk, the raw DEFLATE bytes and the trailer.
#include <cstdint>
#include <cstdio>
#include <vector>

struct GzipMember
{
    std::vector<uint8_t> deflate;  // the compressed bytes between header and trailer
    uint32_t crc32;                // as stored, not verified
    uint32_t isize;                // inflated size modulo 2^32, as stored
};

// Reads the whole member from an open binary stream. False when the header
// is not gzip with the deflate method, or the file ends inside the header or
// leaves no room for the trailer. Compressed data larger than max_deflate
// bytes is refused without being read.
bool ReadGzipMember(FILE* f, size_t max_deflate, GzipMember* member);
