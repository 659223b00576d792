#include "generated.h"

#include "tools/gen/gen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

struct TempDirs
{
    std::vector<std::string> dirs;
    ~TempDirs()
    {
        for (const std::string& d : dirs)
        {
            std::error_code ec;
            std::filesystem::remove_all(d, ec);
        }
    }
};
TempDirs temp_dirs;

}  // namespace

std::string MakeTempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vornic-gen-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    const char* d = mkdtemp(buf.data());
    if (!d)
        return {};
    temp_dirs.dirs.push_back(d);
    return d;
}

const std::string& GeneratedDir()
{
    static std::string dir = [] {
        std::string d = MakeTempDir();
        std::string err;
        if (d.empty() || !WriteContent(d, kTestSeed, kTestSize, &err))
        {
            ADD_FAILURE() << "generation failed: " << err;
            return std::string();
        }
        return d;
    }();
    return dir;
}

std::vector<unsigned char> ReadBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
