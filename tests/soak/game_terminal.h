#pragma once
// Running the terminal game on a pseudo-terminal and judging how it leaves
// the terminal.
#include <cstddef>
#include <string>

#include "tests/support/pty_harness.h"

// What the game writes to enter and to leave game mode, and how every frame
// starts.
extern const std::string ENTER;
extern const std::string LEAVE;
extern const std::string FRAME;

// `vornic -term` in dir on a columns x rows terminal with plain TERM, no
// display, and the system's default attributes to start from.
PtyOptions GameOptions(const std::string& dir, int columns, int rows);

// Frame starts in out.
size_t CountFrames(const std::string& out);

// Waits until `more` frames have started after what was collected so far.
bool MoreFrames(PtyProcess& p, size_t more, int timeout_ms = 30000);

// Flags and control characters alike.
bool SameAttributes(const termios& a, const termios& b);

// The end of a run: the exit status given, game mode left after the last frame, the
// report after that, the attributes as they were before the game.
void ExpectRestored(PtyProcess& p, const PtyOptions& o, int status = 0);
