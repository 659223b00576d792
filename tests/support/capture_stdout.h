#pragma once
// Standard output caught in a file while a piece of the test runs.
#include <functional>
#include <string>

// Runs f with standard output sent to a file and returns what it wrote.
std::string CaptureStdout(const std::function<void()>& f);
