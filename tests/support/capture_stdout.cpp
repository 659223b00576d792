// Standard output sent to a temporary file and back.
#include "tests/support/capture_stdout.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "tests/support/temp_dir.h"

std::string CaptureStdout(const std::function<void()>& f)
{
    TempDir dir;
    std::string path = dir.File("out");
    // Text already buffered must go to the real output before descriptor 1 changes, or it would
    // land in the file.
    std::fflush(stdout);
    // Kept to put the real output back after f.
    int saved = dup(1);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    close(fd);
    f();
    dup2(saved, 1);
    close(saved);
    return ReadFile(path);
}
