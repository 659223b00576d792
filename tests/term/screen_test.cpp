// Game mode through a real pseudo-terminal: this test program runs itself on
// the terminal in a child mode that enters game mode, reports, and then
// either waits for one key and leaves again, or fails an internal check.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "term/term.h"
#include "core/check.h"
#include "tests/support/pty_harness.h"

namespace {
const char* const CHILD = "VORNIC_APP_SCREEN_CHILD";

// Child mode, before any test runs: standard input and output are the
// terminal. The key is read in game mode, so it arrives without a line end.
[[maybe_unused]] const bool child_ran = [] {
    const char* mode = std::getenv(CHILD);
    if (!mode)
        return false;
    if (std::strcmp(mode, "check") == 0)
    {
        EnterGameMode();
        ssize_t r = write(1, "[ready]", 7);
        (void)r;
        int cells = 0;
        VRN_CHECK("vornic_xterm", cells > 0);
        _exit(0);
    }
    // Standard output that raises a signal on the first write: a pipe
    // nobody reads, or a file over its size limit.
    if (std::strcmp(mode, "pipe") == 0 || std::strcmp(mode, "xfsz") == 0)
    {
        int fd[2] = {-1, -1};
        if (mode[0] == 'p')
        {
            if (pipe(fd) != 0)
                _exit(3);
            close(fd[0]);
            signal(SIGPIPE, SIG_DFL);
        }
        else
        {
            char path[] = "/tmp/vornic_xfsz_XXXXXX";
            fd[1] = mkstemp(path);
            if (fd[1] < 0)
                _exit(3);
            unlink(path);
            const rlimit none = {0, 0};
            setrlimit(RLIMIT_FSIZE, &none);
            signal(SIGXFSZ, SIG_DFL);
        }
        dup2(fd[1], 1);
        EnterGameMode();
        _exit(4);
    }
    SetScreen(true);
    // What TERM says by the time the game leaves does not matter.
    if (const char* later = std::getenv("VORNIC_APP_SCREEN_TERM_LATER"))
        setenv("TERM", later, 1);
    std::string ready = xterm_kitty ? "[ready kitty]" : "[ready plain]";
    ssize_t r = write(1, ready.data(), ready.size());
    char key;
    r = read(0, &key, 1);
    SetScreen(false);
    std::string done = std::string("[key ") + key + (xterm_kitty ? " kitty]" : " plain]");
    r = write(1, done.data(), done.size());
    (void)r;
    _exit(0);
}();

std::string SelfPath()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, (size_t)n) : std::string();
}

const std::string ENTER = "\033[?1049h\033[H\033[?7l\033[?25l\033[?1002h\033[>11u\033[?u\033[?2026$p\033[c";
const std::string LEAVE = "\033[<u\033[39m;\033[49m\033[?1049l\033[?7h\033[?25h\033[?1002l";
const std::string KITTY_ON = "\033[?2017h";
const std::string KITTY_OFF = "\033[?2017l";
}  // namespace

TEST(SetScreen, EntersAndLeavesWithExactBytesAndRestoresTheTerminal)
{
    struct Case
    {
        const char* term;  // "" unsets TERM
        bool kitty;
    };
    const Case cases[] = {
        {"xterm-kitty", true},  {"xterm", false}, {"xterm-kitty-direct", false},
        {"XTERM-KITTY", false}, {"kitty", false}, {"", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("TERM=") + c.term);
        // A start state with the break flags the other way round from what
        // game mode wants, so both changes show.
        termios start = DefaultPtyAttributes();
        start.c_iflag |= IGNBRK;
        start.c_iflag &= ~(tcflag_t)BRKINT;
        start.c_lflag |= ICANON | ECHO | ISIG;

        PtyProcess p;
        PtyOptions o;
        o.program = SelfPath();
        o.env = {{CHILD, "screen"}, {"TERM", c.term}};
        o.attributes = start;
        ASSERT_TRUE(p.Start(o));

        const std::string ready = c.kitty ? "[ready kitty]" : "[ready plain]";
        ASSERT_TRUE(p.WaitForText(ready)) << p.Output();
        termios game = p.Attributes();
        EXPECT_EQ(game.c_iflag, (start.c_iflag & ~(tcflag_t)(IGNBRK | IXON)) | BRKINT);
        EXPECT_EQ(game.c_lflag, (start.c_lflag & ~(tcflag_t)(ICANON | ECHO)) | ISIG | NOFLSH);
        EXPECT_EQ(game.c_oflag, start.c_oflag);
        EXPECT_EQ(game.c_cflag, start.c_cflag);
        EXPECT_EQ(std::memcmp(game.c_cc, start.c_cc, sizeof game.c_cc), 0);

        p.Send("k");
        int status = -1;
        ASSERT_TRUE(p.WaitExit(&status));
        EXPECT_EQ(status, 0);
        const std::string kitty_on = c.kitty ? KITTY_ON : "";
        const std::string kitty_off = c.kitty ? KITTY_OFF : "";
        EXPECT_EQ(p.Output(), kitty_on + ENTER + ready + kitty_off + LEAVE + "[key k plain]");

        termios after = p.Attributes();
        EXPECT_EQ(after.c_iflag, start.c_iflag);
        EXPECT_EQ(after.c_oflag, start.c_oflag);
        EXPECT_EQ(after.c_cflag, start.c_cflag);
        EXPECT_EQ(after.c_lflag, start.c_lflag);
        EXPECT_EQ(std::memcmp(after.c_cc, start.c_cc, sizeof after.c_cc), 0);
    }
}

// Leaving undoes what entering switched on, whatever TERM says by then: it
// reads no environment, which a signal handler may not.
TEST(SetScreen, LeavesWhatItEnteredWhateverTermSaysByThen)
{
    struct Case
    {
        const char* term;
        const char* later;
        bool kitty;
    };
    const Case cases[] = {{"xterm-kitty", "xterm", true}, {"xterm", "xterm-kitty", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.term) + " then " + c.later);
        PtyProcess p;
        PtyOptions o;
        o.program = SelfPath();
        o.env = {{CHILD, "screen"}, {"TERM", c.term}, {"VORNIC_APP_SCREEN_TERM_LATER", c.later}};
        o.attributes = DefaultPtyAttributes();
        ASSERT_TRUE(p.Start(o));
        const std::string ready = c.kitty ? "[ready kitty]" : "[ready plain]";
        ASSERT_TRUE(p.WaitForText(ready)) << p.Output();
        p.Send("k");
        int status = -1;
        ASSERT_TRUE(p.WaitExit(&status));
        const std::string on = c.kitty ? KITTY_ON : "", off = c.kitty ? KITTY_OFF : "";
        EXPECT_EQ(p.Output(), on + ENTER + ready + off + LEAVE + "[key k plain]");
    }
}

TEST(GameMode, AFailedCheckRestoresTheTerminalBeforeTheProgramEnds)
{
    termios start = DefaultPtyAttributes();
    PtyProcess p;
    PtyOptions o;
    o.program = SelfPath();
    o.env = {{CHILD, "check"}, {"TERM", "xterm-kitty"}};
    o.attributes = start;
    ASSERT_TRUE(p.Start(o));
    int status = -1;
    ASSERT_TRUE(p.WaitExit(&status));
    EXPECT_EQ(status, 1000 + SIGABRT);
    const std::string& out = p.Output();
    const std::string restored = KITTY_ON + ENTER + "[ready]" + KITTY_OFF + LEAVE;
    EXPECT_EQ(out.substr(0, restored.size()), restored);
    EXPECT_NE(out.find("vornic_xterm", restored.size()), std::string::npos) << out;
    EXPECT_NE(out.find("cells > 0", restored.size()), std::string::npos) << out;
    termios after = p.Attributes();
    EXPECT_EQ(after.c_iflag, start.c_iflag);
    EXPECT_EQ(after.c_lflag, start.c_lflag);
}

// The first write of game mode may itself end the program by a signal; the
// terminal still gets its attributes back, also when that write is the
// kitty keyboard switch before they were saved.
TEST(GameMode, ASignalFromTheFirstWriteRestoresTheTerminal)
{
    struct Case
    {
        const char* mode;
        int signal;
        const char* term;
    };
    const Case cases[] = {
        {"pipe", SIGPIPE, "xterm"},
        {"xfsz", SIGXFSZ, "xterm"},
        {"pipe", SIGPIPE, "xterm-kitty"},
        {"xfsz", SIGXFSZ, "xterm-kitty"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.mode) + " TERM=" + c.term);
        termios start = DefaultPtyAttributes();
        start.c_lflag |= ICANON | ECHO | ISIG;
        PtyProcess p;
        PtyOptions o;
        o.program = SelfPath();
        o.env = {{CHILD, c.mode}, {"TERM", c.term}};
        o.attributes = start;
        ASSERT_TRUE(p.Start(o));
        int status = -1;
        ASSERT_TRUE(p.WaitExit(&status));
        EXPECT_EQ(status, 1000 + c.signal) << p.Output();
        termios after = p.Attributes();
        EXPECT_EQ(after.c_iflag, start.c_iflag);
        EXPECT_EQ(after.c_lflag, start.c_lflag);
        EXPECT_EQ(std::memcmp(after.c_cc, start.c_cc, sizeof after.c_cc), 0);
    }
}
