// Why a content file was refused, in words for the player.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "load/load.h"
#include "core/stream.h"

std::string DescribeFileProblem(const char* path)
{
    // The loaders' own open: a FIFO or a device must not hold the message up.
    FILE* f = OpenRegularFile(path);
    if (!f)
        return DescribeOpenFailure(errno);
    struct stat st;
    std::string why;
    if (fstat(fileno(f), &st) != 0)
        why = std::strerror(errno);
    else if (st.st_size == 0)
        why = "empty";
    fclose(f);
    return why;
}

std::string DescribeSpriteProblem(const char* path)
{
    std::string why = DescribeFileProblem(path);
    if (!why.empty())
        return why;
    uint8_t magic[2] = {0, 0};
    FILE* f = OpenRegularFile(path);
    const bool gzip = f && fread(magic, 1, 2, f) == 2 && magic[0] == 0x1F && magic[1] == 0x8B;
    if (f)
        fclose(f);
    return gzip ? "damaged: not a usable player sheet (a gzip-compressed layered cell image)"
                : "damaged: not gzip-compressed";
}

void ReportProblem(std::string* problems, const char* path, const std::string& why)
{
    if (problems)
        *problems += std::string("vornic: ") + path + ": " + why + "\n";
}
