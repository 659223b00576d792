/*
 * Finds out why a content file could not be used, by opening it afresh, and adds the reason to the
 * caller's list. An empty reason from DescribeFileProblem means a regular file with bytes in it,
 * so LoadGameData then calls it damaged.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/app.h"

std::string DescribeFileProblem(const char* path)
{
    // Without waiting: a FIFO or a device must not hold the message up.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    struct stat st;
    std::string why;
    if (fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        why = "not a regular file";
    else if (st.st_size == 0)
        why = "empty";
    close(fd);
    return why;
}

std::string DescribeSpriteProblem(const char* path)
{
    std::string why = DescribeFileProblem(path);
    if (!why.empty())
        return why;
    uint8_t magic[2] = {0, 0};
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Both bytes must arrive: a one-byte file counts as not compressed.
    bool gzip = fd >= 0 && read(fd, magic, 2) == 2 && magic[0] == 0x1F && magic[1] == 0x8B;
    if (fd >= 0)
        close(fd);
    return gzip ? "damaged: not a usable player sheet (a gzip-compressed layered cell image)"
                : "damaged: not gzip-compressed";
}

void ReportProblem(std::string* problems, const char* path, const std::string& why)
{
    // Appends, so several problems gather; with null problems the message is dropped.
    if (problems)
        *problems += std::string("vornic: ") + path + ": " + why + "\n";
}
