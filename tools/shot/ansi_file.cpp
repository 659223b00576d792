// The terminal's frame as a file: the game's own Print, with standard output
// pointed at an in-memory file for the one call, then copied out with every
// write checked (Print itself ignores failed writes).
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/app.h"
#include "tools/shot/shot.h"

namespace
{

bool PrintInto(int fd, const AnsiCell* cells, int columns, int rows)
{
    static char glyphs[256][4];
    BuildGlyphTable(glyphs);
    // Whatever stdio holds for the real standard output goes there first.
    fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    if (saved < 0)
        return false;
    if (dup2(fd, STDOUT_FILENO) < 0)
    {
        close(saved);
        return false;
    }
    Print(cells, columns, rows, glyphs);
    const bool restored = dup2(saved, STDOUT_FILENO) >= 0;
    close(saved);
    return restored;
}

bool ReadAll(int fd, std::vector<char>* bytes)
{
    const off_t size = lseek(fd, 0, SEEK_END);
    if (size < 0 || lseek(fd, 0, SEEK_SET) != 0)
        return false;
    bytes->resize((size_t)size);
    size_t got = 0;
    while (got < bytes->size())
    {
        ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += (size_t)n;
    }
    return true;
}

bool WriteAll(int fd, const std::vector<char>& bytes)
{
    size_t put = 0;
    while (put < bytes.size())
    {
        ssize_t n = write(fd, bytes.data() + put, bytes.size() - put);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        put += (size_t)n;
    }
    return true;
}

}  // namespace

bool WriteAnsiFile(const std::string& path, const AnsiCell* cells, int columns, int rows, std::string* err)
{
    const int mem = memfd_create("vornic-shot-frame", MFD_CLOEXEC);
    std::vector<char> bytes;
    const bool printed = mem >= 0 && PrintInto(mem, cells, columns, rows) && ReadAll(mem, &bytes);
    if (mem >= 0)
        close(mem);
    if (!printed)
    {
        *err = std::string("cannot capture the printed frame: ") + strerror(errno);
        return false;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        *err = "cannot write " + path + ": " + strerror(errno);
        return false;
    }
    const bool written = WriteAll(fd, bytes);
    const int write_errno = errno;
    if (close(fd) != 0 || !written)
    {
        *err = "cannot write " + path + ": " + strerror(written ? errno : write_errno);
        return false;
    }
    return true;
}
