#pragma once
// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
#include <string>

class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    // Path of a file inside; the directories on the way are created.
    std::string File(const std::string& relative) const;

private:
    std::string path_;
};

// Writes bytes to path (replacing it, making its directories); a failure
// fails the test.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
