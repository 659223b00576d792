#pragma once
// Runs a program on a real pseudo-terminal: the test holds the master side,
// sends bytes, signals and size changes, and collects everything the program
// writes and its exit status. Waiting always polls for a condition with a
// timeout; nothing sleeps for a fixed time.
#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct PtyOptions
{
    std::string program;
    std::vector<std::string> args;  // after the program name
    std::string dir;                // working directory, "" keeps the test's
    int columns = 80;
    int rows = 24;
    // Environment changes over the test's environment; an empty value unsets.
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<int> ignored_signals;   // set to SIG_IGN before the exec
    std::optional<termios> attributes;  // the terminal's start settings, else the system's
};

// The settings a new pseudo-terminal starts with.
termios DefaultPtyAttributes();

// Terminal settings alike in their flags and control characters.
bool SameAttributes(const termios& a, const termios& b);

class PtyProcess
{
public:
    PtyProcess() = default;
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;
    ~PtyProcess();  // kills a program still running

    // Starts the program; false (with a test failure) when that fails.
    bool Start(const PtyOptions& options);

    pid_t Pid() const { return pid_; }

    void Send(const std::string& bytes);
    void Signal(int sig);
    // Changes the terminal size; the kernel tells the program with SIGWINCH.
    void Resize(int columns, int rows);

    // The terminal attributes as the program's side sees them (after the
    // exit: as it left them).
    termios Attributes() const;

    // Reads output until pred holds for what has been collected (true) or
    // timeout_ms passes or the program closes the terminal (false).
    bool WaitFor(const std::function<bool(const std::string&)>& pred, int timeout_ms = 20000);
    // The same for a piece of text appearing in the output.
    bool WaitForText(const std::string& text, int timeout_ms = 20000);

    // Collects the remaining output and waits for the exit; false on timeout.
    // Status: the exit code (0..255), or 1000 + signal for a killed program.
    bool WaitExit(int* status, int timeout_ms = 20000);
    // Waits for the exit reading nothing, as a terminal that has stopped
    // reading; false on timeout. The output stays for WaitExit to collect.
    bool WaitExitUnread(int* status, int timeout_ms = 20000);

    // Input bytes the program left unread at its exit: what the shell would
    // read next as typed text.
    size_t UnreadInput() const { return unread_; }

    // Everything collected (the oldest part is dropped beyond 64 MiB; see
    // Dropped()); Clear() forgets it.
    const std::string& Output() const { return out_; }
    size_t Dropped() const { return dropped_; }
    void Clear();

private:
    // Reads what is available within timeout_ms; false at end of output.
    bool Pump(int timeout_ms);
    void CheckExit();

    pid_t pid_ = -1;
    int master_ = -1;
    int slave_ = -1;  // our copy of the program side: attributes stay readable until the exit
    bool eof_ = false;
    bool exited_ = false;
    int status_ = 0;
    termios final_attributes_ = {};
    size_t unread_ = 0;
    std::string out_;
    size_t dropped_ = 0;
};

// Decimal exit status of a program that returned -1 from main.
constexpr int EXIT_MINUS_ONE = 255;
