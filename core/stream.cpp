/*
 * Vets the open descriptor with fstat before wrapping it in a stdio stream; errno carries the
 * reason for a refusal on to DescribeOpenFailure.
 */
#include "core/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

FILE* OpenRegularFile(const char* path)
{
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    int err = 0;
    if (fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = NOT_REGULAR_FILE;
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        err = errno;
    FILE* f = err ? nullptr : fdopen(fd, "rb");
    if (!f)
    {
        // Saved before close, which may overwrite errno; err is still 0 here when fdopen was what
        // failed.
        err = err ? err : errno;
        close(fd);
        errno = err;
    }
    return f;
}

const char* DescribeOpenFailure(int err)
{
    return err == NOT_REGULAR_FILE ? "not a regular file" : std::strerror(err);
}

bool StreamHolds(FILE* f, uint64_t bytes)
{
    long here = ftell(f);
    if (here < 0 || fseek(f, 0, SEEK_END) != 0)
        return true;
    long end = ftell(f);
    fseek(f, here, SEEK_SET);
    // With here at 100 and end at 110, asking for 10 gives true and 11 gives false.
    return end < here || uint64_t(end - here) >= bytes;
}
