// The content's stamp: written last, once every file is in place, it names
// the generator, the world asked for and each file with its size and CRC-32,
// so a content directory can be told whole without writing it again.
#include "tools/gen/gen.h"

#include <zlib.h>

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <memory>

#include "core/stream.h"

const char* const kStampName = "vornic-gen.stamp";

namespace {

const char kStampHead[] = "# Written by vornic-gen once every file below was in place.\n";

struct Sum
{
    uint64_t size = 0;
    uint32_t crc = 0;
};

// The size and CRC-32 of a file, read the way the game reads content (a FIFO
// named in place of a file must not keep the check waiting).
bool SumFile(const std::string& path, Sum* sum, std::string* why)
{
    std::unique_ptr<FILE, int (*)(FILE*)> f(OpenRegularFile(path.c_str()), fclose);
    if (!f)
    {
        *why = path + ": " + DescribeOpenFailure(errno);
        return false;
    }
    *sum = Sum{0, (uint32_t)crc32(0, nullptr, 0)};
    unsigned char buf[1 << 16];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f.get())) > 0)
    {
        sum->size += n;
        sum->crc = (uint32_t)crc32(sum->crc, buf, (uInt)n);
    }
    if (ferror(f.get()))
    {
        *why = path + ": " + strerror(errno);
        return false;
    }
    return true;
}

const char kUnknownGenerator[] = "generator unknown";

// The generator is the program running: its executable's size and CRC-32.
std::string GeneratorLine()
{
    Sum sum;
    std::string why;
    if (!SumFile("/proc/self/exe", &sum, &why))
        return kUnknownGenerator;
    char line[64];
    snprintf(line, sizeof line, "generator %" PRIu64 " %08" PRIx32, sum.size, sum.crc);
    return line;
}

std::string WorldLines(uint32_t seed, int size)
{
    return "seed " + std::to_string(seed) + "\nsize " + std::to_string(size) + "\n";
}

// The stamp's text; false when it cannot be read or is not a stamp.
bool ReadStamp(const std::string& stamp, std::string* text, std::string* why)
{
    std::unique_ptr<FILE, int (*)(FILE*)> f(OpenRegularFile(stamp.c_str()), fclose);
    if (!f)
    {
        *why = stamp + ": " + DescribeOpenFailure(errno);
        return false;
    }
    // A stamp lists some thirty files; a far larger one is not the generator's.
    const size_t most = 1 << 20;
    char buf[4096];
    size_t n;
    while (text->size() <= most && (n = fread(buf, 1, sizeof buf, f.get())) > 0)
        text->append(buf, n);
    if (text->size() > most || text->compare(0, strlen(kStampHead), kStampHead) != 0)
    {
        *why = stamp + " is not a stamp of vornic-gen";
        return false;
    }
    return true;
}

// Whether the file a line of the stamp lists ("file SIZE CRC NAME") is as
// it was written.
bool FileIsAsListed(const std::string& out, const std::string& line, const std::string& stamp, std::string* why)
{
    uint64_t size = 0;
    uint32_t crc = 0;
    int name_at = 0;
    if (sscanf(line.c_str(), "file %" SCNu64 " %8" SCNx32 " %n", &size, &crc, &name_at) != 2 || name_at == 0 ||
        line[(size_t)name_at] == 0)
    {
        *why = stamp + " is damaged";
        return false;
    }
    const std::string path = out + "/" + line.substr((size_t)name_at);
    Sum sum;
    if (!SumFile(path, &sum, why))
        return false;
    if (sum.size != size || sum.crc != crc)
    {
        *why = path + " is not what was written";
        return false;
    }
    return true;
}

}  // namespace

bool WriteStamp(const std::string& out, uint32_t seed, int size, const std::vector<std::string>& files,
                std::string* err)
{
    std::string text = kStampHead + GeneratorLine() + "\n" + WorldLines(seed, size);
    for (const std::string& name : files)
    {
        Sum sum;
        std::string why;
        if (!SumFile(out + "/" + name, &sum, &why))
        {
            *err = "cannot read back " + why;
            return false;
        }
        char line[64];
        snprintf(line, sizeof line, "file %" PRIu64 " %08" PRIx32 " ", sum.size, sum.crc);
        text += line + name + "\n";
    }
    return WriteBytesAtomically(out + "/" + kStampName, text.data(), text.size(), err);
}

bool ContentIsWhole(const std::string& out, uint32_t seed, int size, std::string* why)
{
    const std::string stamp = out + "/" + kStampName;
    std::string text;
    if (!ReadStamp(stamp, &text, why))
        return false;
    size_t at = strlen(kStampHead);
    auto next_line = [&]() {
        const size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        at = std::min(end + 1, text.size());
        return line;
    };
    const std::string generator = GeneratorLine();
    if (generator == kUnknownGenerator)
    {
        *why = "the generator cannot tell itself from another (/proc/self/exe unreadable)";
        return false;
    }
    if (next_line() != generator)
    {
        *why = "the content was written by another generator";
        return false;
    }
    const std::string seed_line = next_line();
    const std::string size_line = next_line();
    if (seed_line + "\n" + size_line + "\n" != WorldLines(seed, size))
    {
        *why = "the content is of another world than seed " + std::to_string(seed) + ", size " + std::to_string(size);
        return false;
    }
    int files = 0;
    for (; at < text.size(); files++)
        if (!FileIsAsListed(out, next_line(), stamp, why))
            return false;
    if (files == 0)
    {
        *why = stamp + " lists no file";
        return false;
    }
    return true;
}
