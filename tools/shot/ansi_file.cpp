// The terminal's frame as a file: the bytes of the game's own Print, encoded
// into memory and written with every write checked.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "term/term.h"
#include "tools/shot/shot.h"

// Encodes the whole frame into memory first, trims the buffer to the length the encoder returned,
// then creates or truncates the file and writes those bytes unchanged.
bool WriteAnsiFile(const std::string& path, const AnsiCell* cells, int columns, int rows, std::string* err)
{
    char glyphs[256][4];
    BuildGlyphTable(glyphs);
    std::vector<char> bytes(PrintBytes(columns, rows));
    bytes.resize(EncodePrint(cells, columns, rows, glyphs, bytes.data()));
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        *err = "cannot write " + path + ": " + strerror(errno);
        return false;
    }
    // write may take only part of the bytes, so done marks where the next call resumes; an
    // interrupted call is repeated.
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    // Settled before close, which can set errno itself, so that a failed write is reported with
    // its own reason.
    const int write_errno = done < bytes.size() ? (errno ? errno : EIO) : 0;
    if (close(fd) != 0 || write_errno)
    {
        *err = "cannot write " + path + ": " + strerror(write_errno ? write_errno : errno);
        return false;
    }
    return true;
}
