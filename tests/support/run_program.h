#pragma once
// Runs a test's helper program to its end.
#include <string>
#include <vector>

// Runs a program with arguments in cwd; its output goes to out and err (null
// discards it). Returns its exit status, -1 when it did not exit normally.
// A positive guard_ms is a limit against hangs: a program still running then
// is killed (-1).
int RunProgram(const std::vector<std::string>& args, const std::string& cwd, std::string* out, std::string* err,
               int guard_ms = 0);
