// Temporary directories, and reading and writing whole files.
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

TempDir::TempDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "vornic-test-XXXXXX").string();
    // mkdtemp puts the made name over the six X's in tmpl, so path_ is taken afterwards.
    if (!mkdtemp(tmpl.data()))
        ADD_FAILURE() << "cannot make a temporary directory";
    path_ = tmpl;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // With ec a failed removal is ignored; an exception leaving a destructor would end the test
    // program.
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& relative) const
{
    // relative must not begin with a slash, as the / operator would then drop path_.
    std::filesystem::path p = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(p.parent_path());
    return p.string();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), (std::streamsize)bytes.size());
    if (!f)
        ADD_FAILURE() << "cannot write " << path;
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, with no test failure.
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
