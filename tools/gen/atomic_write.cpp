// Writing a file whole or not at all: a temporary file beside it, flushed to
// the disk and renamed over it.
#include "tools/gen/gen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool Fail(std::string* err, const std::string& path, int error)
{
    if (err)
        *err = "cannot write " + path + ": " + (error ? std::strerror(error) : "the write failed");
    return false;
}

std::string DirectoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file beside path (hidden, so nothing that lists the directory takes
// it for content), created with the mode fopen gives; -1 with errno set.
int CreateTemporary(const std::string& path, std::string* temp)
{
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = path.substr(dir.size());
    for (int n = 0;; n++)
    {
        *temp = dir + "." + base + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(n);
        const int fd = open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Another run's file of the same name is left to it.
        if (fd >= 0 || errno != EEXIST || n == 99)
            return fd;
    }
}

bool SyncDirectory(const std::string& dir)
{
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0;
    const int error = errno;
    close(fd);
    errno = error;
    return ok;
}

}  // namespace

bool WriteAtomically(const std::string& path, const std::function<bool(FILE*)>& write, std::string* err)
{
    // A device or a FIFO in its place is no file to replace.
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    {
        if (err)
            *err = "cannot write " + path + ": not a regular file";
        return false;
    }
    std::string temp;
    const int fd = CreateTemporary(path, &temp);
    if (fd < 0)
        return Fail(err, path, errno);
    FILE* f = fdopen(fd, "wb");
    if (!f)
    {
        const int error = errno;
        close(fd);
        unlink(temp.c_str());
        return Fail(err, path, error);
    }
    errno = 0;
    bool ok;
    try
    {
        ok = write(f) && !ferror(f);
    }
    catch (...)
    {
        fclose(f);
        unlink(temp.c_str());
        throw;
    }
    int error = errno;
    if (ok && fflush(f) != 0)
        ok = false, error = errno;
    if (ok && fsync(fileno(f)) != 0)
        ok = false, error = errno;
    if (fclose(f) != 0 && ok)
        ok = false, error = errno;
    if (ok && rename(temp.c_str(), path.c_str()) != 0)
        ok = false, error = errno;
    if (!ok)
    {
        unlink(temp.c_str());
        return Fail(err, path, error);
    }
    // The new name is on the disk only once its directory is.
    if (!SyncDirectory(DirectoryOf(path)))
        return Fail(err, path, errno);
    return true;
}

bool WriteBytesAtomically(const std::string& path, const void* data, size_t size, std::string* err)
{
    return WriteAtomically(
        path, [&](FILE* f) { return fwrite(data, 1, size, f) == size; }, err);
}

bool RemoveDurably(const std::string& path, std::string* err)
{
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
    {
        if (err)
            *err = "cannot remove " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!SyncDirectory(DirectoryOf(path)))
    {
        if (err)
            *err = "cannot remove " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
