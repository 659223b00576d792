// The fingerprint that names a game data file: its size and a 64-bit FNV-1a
// hash of its bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <system_error>

#include "store/store.h"

// Gives the size in decimal, a colon and 16 hex digits, or an empty string on failure; an empty
// file gives 0:cbf29ce484222325. Journals store this text and compare it whole, so a changed
// format would make their bindings stop matching.
std::string FingerprintFile(const std::string& path, std::string* why)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        if (why)
            *why = "cannot read " + path + ": " + std::error_code(errno, std::generic_category()).message();
        return {};
    }
    uint64_t h = 0xcbf29ce484222325ull, size = 0;
    unsigned char buf[1 << 16];
    for (;;)
    {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            // close may overwrite errno, so the reason is kept first.
            const int err = errno;
            close(fd);
            if (why)
                *why = "cannot read " + path + ": " + std::error_code(err, std::generic_category()).message();
            return {};
        }
        if (n == 0)
            break;
        for (ssize_t k = 0; k < n; k++)
        {
            h ^= buf[k];
            h *= 0x100000001b3ull;
        }
        size += uint64_t(n);
    }
    close(fd);
    // At most 20 digits, a colon, 16 hex digits and the terminator: 38 bytes.
    char text[48];
    snprintf(text, sizeof text, "%" PRIu64 ":%016" PRIx64, size, h);
    return text;
}
