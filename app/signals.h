#pragma once
// Signals that end the terminal loop.

// Clears running; nothing else.
void exit_handler(int signal);

// Points sig at exit_handler (with flags) unless the program was started
// with it ignored.
void CatchUnlessIgnored(int sig, int flags = 0);

// Points SIGTERM, SIGHUP, SIGINT, SIGTRAP, SIGILL and SIGABRT at
// exit_handler, except those the program was started with ignored.
void InstallExitHandler();
