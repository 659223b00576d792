#pragma once
// The program: its command line (the choice of mode, the options each mode
// takes, the usage) and the modes it starts: the local game in a terminal
// or a window, the server, the joined game.
#include <cstdio>
#include <string>

#include "game/game.h"

// True when "-term" is one of the arguments after the program name.
bool WantsTerminal(int argc, char* const* argv);

// True when "--help" or "-h" is one of the arguments after the program name.
bool WantsHelp(int argc, char* const* argv);

// True when arg is one of the arguments after the program name.
bool HasArgument(int argc, char* const* argv, const char* arg);

// Checks the arguments after the program name against the options of the
// mode they choose (-serve, else -join, else -term, else the window): false,
// with a line saying why in *problem, for an unknown option, one that mode
// cannot use, or an argument where it takes none (the served and the joined
// game take one address). The values of the options are the modes' own to
// check.
bool CheckArguments(int argc, char* const* argv, std::string* problem);
// Writes the usage: the presentations, their keys, quitting, the content.
void PrintUsage(FILE* out);

// Reads "-delta", "-aspect" and "-colors 256|16|24" among the arguments. False, with
// the bad argument in *bad, for a colour count it does not know.
bool ReadTerminalOptions(int argc, char* const* argv, TerminalOptions* options, const char** bad);

// The DIR of "--content DIR" among the arguments into *dir (null without
// one). False when --content is the last argument.
bool ReadContentOption(int argc, char* const* argv, const char** dir);

// The N of the local game's "--fps N" into *fps (0 without one); false
// when it is not a whole number from 0 to 1000.
bool ReadFrameCap(int argc, char* const* argv, int* fps);

// `vornic -serve [ADDRESS] [--threads N] [--fps N] [--max-players N]`: runs
// the world for players who join; returns main's status.
int RunServe(int argc, char* const* argv, const char* content);

// `vornic -join [ADDRESS] [-term]`: plays on a server, in this terminal
// (with -term, without an X display, or logged in over ssh) or in a window.
// The window's fonts and icon are the content's (content: the --content
// directory, or null to look for one).
int RunJoin(int argc, char* const* argv, const char* content);
