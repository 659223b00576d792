// Reading one gzip member: its header skipped, the deflate data and the
// trailer's checksum and size kept.
#include "gzip_member.h"

#include "sheet_inflate.h"

namespace {

constexpr int kFlagHcrc = 2;
constexpr int kFlagExtra = 4;
constexpr int kFlagName = 8;
constexpr int kFlagComment = 16;

bool Skip(FILE* f, long n)
{
    for (long i = 0; i < n; i++)
        if (std::fgetc(f) == EOF)
            return false;
    return true;
}

// A zero-terminated field ends at a zero byte or at the end of the file.
void SkipString(FILE* f)
{
    int c;
    do
        c = std::fgetc(f);
    while (c != 0 && c != EOF);
}

}  // namespace

bool ReadGzipMember(FILE* f, size_t max_deflate, GzipMember* member)
{
    uint8_t head[10];
    if (std::fread(head, 1, sizeof head, f) != sizeof head)
        return false;
    if (head[0] != 31 || head[1] != 139)  // gz identity
        return false;
    if (head[2] != 8)  // deflate method
        return false;
    int flags = head[3];
    if (flags & kFlagExtra)
    {
        uint8_t xlen[2];
        if (std::fread(xlen, 1, 2, f) != 2 || !Skip(f, long(xlen[0]) | long(xlen[1]) << 8))
            return false;
    }
    if (flags & kFlagName)
        SkipString(f);
    if (flags & kFlagComment)
        SkipString(f);
    if ((flags & kFlagHcrc) && !Skip(f, 2))
        return false;

    long start = std::ftell(f);
    if (start < 0 || std::fseek(f, 0, SEEK_END) != 0)
        return false;
    long end = std::ftell(f);
    if (end < start + 8)
        return false;
    size_t count = size_t(end - start - 8);
    if (count > max_deflate)
        return false;

    uint8_t trailer[8];
    if (std::fseek(f, end - 8, SEEK_SET) != 0 || std::fread(trailer, 1, 8, f) != 8)
        return false;
    member->crc32 = uint32_t(ReadLE32(trailer));
    member->isize = uint32_t(ReadLE32(trailer + 4));

    member->deflate.resize(count);
    if (std::fseek(f, start, SEEK_SET) != 0 || std::fread(member->deflate.data(), 1, count, f) != count)
        return false;
    return true;
}
