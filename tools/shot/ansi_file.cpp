// The terminal's frame as a file: the game's own Print, with standard output
// pointed at an in-memory file for the one call, then copied out with every
// write checked (Print itself ignores failed writes).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "tools/shot/shot.h"

namespace {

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

// Copies the whole of from, whatever its position, to the end of to.
bool CopyAll(int from, int to)
{
    const off_t size = lseek(from, 0, SEEK_END);
    if (size < 0)
        return false;
    off_t at = 0;
    while (at < size)
    {
        const ssize_t n = sendfile(to, from, &at, (size_t)(size - at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
    }
    return true;
}

}  // namespace

bool WriteAnsiFile(const std::string& path, const AnsiCell* cells, int columns, int rows, std::string* err)
{
    const int mem = memfd_create("vornic-shot-frame", MFD_CLOEXEC);
    if (mem < 0 || !PrintInto(mem, cells, columns, rows))
    {
        *err = std::string("cannot capture the printed frame: ") + strerror(errno);
        if (mem >= 0)
            close(mem);
        return false;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        *err = "cannot write " + path + ": " + strerror(errno);
        close(mem);
        return false;
    }
    const bool written = CopyAll(mem, fd);
    const int write_errno = errno;
    close(mem);
    if (close(fd) != 0 || !written)
    {
        *err = "cannot write " + path + ": " + strerror(written ? errno : write_errno);
        return false;
    }
    return true;
}
