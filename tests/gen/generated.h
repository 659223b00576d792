#pragma once
// Content generated once per test program into a temporary directory
// (seed 7, 64 x 64 patches), removed when the program ends.
#include <string>
#include <vector>

constexpr unsigned kTestSeed = 7;
constexpr int kTestSize = 64;

const std::string& GeneratedDir();

// A fresh empty temporary directory, removed when the program ends.
std::string MakeTempDir();

std::vector<unsigned char> ReadBytes(const std::string& path);
