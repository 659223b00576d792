#pragma once
// Loaders that take a path read the fuzzer's bytes through an anonymous
// in-memory file, so no harness touches the disk.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

class MemFile
{
public:
    MemFile(const uint8_t* data, size_t size)
    {
        fd_ = memfd_create("fuzz", 0);
        if (fd_ < 0)
            return;
        for (size_t done = 0; done < size;)
        {
            ssize_t n = write(fd_, data + done, size - done);
            if (n <= 0)
                break;
            done += (size_t)n;
        }
        std::snprintf(path_, sizeof path_, "/proc/self/fd/%d", fd_);
    }
    ~MemFile()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;

    const char* path() const { return path_; }

private:
    int fd_ = -1;
    char path_[64] = "";
};
