#pragma once
// What every relay's loop shares: the signals that end it, its wait for the
// next event or arrival, and its log of the bytes delivered.
#include <poll.h>

#include <cstdint>
#include <cstdio>
#include <string>

struct RelayLoop
{
    FILE* log = nullptr;
    uint64_t logged_at = 0;
};

// Blocks the ending signals (they are taken while waiting), ignores SIGPIPE
// and opens the log. False (saying why) when the log cannot be written.
bool StartRelayLoop(RelayLoop* loop, const std::string& log);
// Appends "microseconds down_bytes up_bytes" every 50 ms, or now with force
// (the last line, which also closes the log).
void LogRelay(RelayLoop* loop, uint64_t now, uint64_t down, uint64_t up, bool force);
// Waits for the descriptors until wake_us (UINT64_MAX: no time limit);
// false once SIGINT, SIGTERM or SIGHUP has come.
bool WaitRelay(RelayLoop* loop, pollfd* fds, size_t count, uint64_t wake_us);
