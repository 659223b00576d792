/*
 * Runs the two ends of a network game for the tests: the real server and its clients as processes
 * on pseudo-terminals, and bare sockets that stand in for either end. Served starts a server and
 * waits for its log to say it serves, so a client or RawClient may connect as soon as the
 * constructor returns. RawClient and FakeServer gather received bytes in a buffer until
 * TakeMessage finds a whole message there. The tmux helpers run one tmux command per call and read
 * its printed output. Waits are bounded, and failures are reported through gtest or a false
 * result.
 */
#include "play.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/soak/demo_content.h"
#include "tests/soak/game_terminal.h"
#include "tests/support/run_program.h"

Served::Served(std::vector<std::string> args, const std::string& address, int descriptors)
{
    address_ = address.empty() ? "unix:" + dir_.Path() + "/game.sock" : address;
    PtyOptions o;
    o.program = VORNIC_BIN;
    o.args = {"-serve", address_, "--threads", "2"};
    // Every server a world of its own: two on one content do not share
    // its journal.
    if (std::find(args.begin(), args.end(), "--world") == args.end())
        o.args.insert(o.args.end(), {"--world", dir_.Path() + "/world.db"});
    o.args.insert(o.args.end(), args.begin(), args.end());
    // In `sh -c`, the first word after the script becomes $0 and the rest "$@", so the server gets
    // its arguments unchanged. The exec keeps the shell's process id, so the destructor's SIGTERM
    // reaches the server itself.
    if (descriptors > 0)
    {
        // The shell sets the limit and becomes the server.
        o.args.insert(o.args.begin(),
                      {"-c", "ulimit -n " + std::to_string(descriptors) + " && exec \"$0\" \"$@\"", VORNIC_BIN});
        o.program = "/bin/sh";
    }
    o.dir = DemoContent();
    o.columns = 200;
    o.rows = 50;
    o.env = {{"DISPLAY", ""}};
    EXPECT_TRUE(server_.Start(o));
    // A client started before this line is logged could find no socket to connect to.
    EXPECT_TRUE(server_.WaitForText("vornic: serving " + address_)) << server_.Output();
}

Served::~Served()
{
    // The log is searched only after the server has exited, so what it prints while stopping is
    // searched too.
    server_.Signal(SIGTERM);
    int status;
    server_.WaitExit(&status);
    // A sanitizer's report (a build with ThreadSanitizer runs these tests
    // too) fails the test wherever it comes.
    const bool report = server_.Output().find("Sanitizer") != std::string::npos;
    if (report || ::testing::Test::HasFailure())
        ADD_FAILURE() << "the server's log:\n" << server_.Output().substr(0, 8000);
}

bool Served::Logged(const std::string& text, int timeout_ms)
{
    return server_.WaitForText(text, timeout_ms);
}

PtyOptions Served::JoinOptions(int columns, int rows, const std::string& term) const
{
    return JoinOptionsAt(address_, columns, rows, term);
}

PtyOptions JoinOptionsAt(const std::string& address, int columns, int rows, const std::string& term)
{
    PtyOptions o;
    o.program = VORNIC_BIN;
    o.args = {"-join", address, "-term"};
    o.dir = DemoContent();
    o.columns = columns;
    o.rows = rows;
    o.env = {{"DISPLAY", ""}, {"TERM", term}};
    // Kept in the options so that a test can compare them with the terminal's attributes once the
    // client has ended.
    o.attributes = DefaultPtyAttributes();
    return o;
}

std::unique_ptr<PtyProcess> Served::Join(int columns, int rows, const std::string& term)
{
    auto p = std::make_unique<PtyProcess>();
    EXPECT_TRUE(p->Start(JoinOptions(columns, rows, term)));
    return p;
}

RawClient::RawClient(const std::string& address)
{
    NetAddress a;
    std::string error;
    EXPECT_TRUE(ParseAddress(address.c_str(), &a, &error)) << error;
    fd_ = ConnectTo(a, &error);
    EXPECT_GE(fd_, 0) << error;
}

RawClient::~RawClient()
{
    if (fd_ >= 0)
        close(fd_);
}

void RawClient::Send(const std::vector<uint8_t>& bytes)
{
    // One send may take only part of the bytes, so the rest is offered again. On a closed
    // connection MSG_NOSIGNAL turns the SIGPIPE that would end the test program into an error; the
    // loop then stops silently, and the caller learns of it from a later read.
    size_t done = 0;
    while (done < bytes.size())
    {
        ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += (size_t)n;
    }
}

// Returns true for a message and also for the end of the connection, which is marked by type 0;
// false means a timeout or malformed bytes. Callers must therefore check the type before using the
// message.
bool RawClient::Next(NetMessage* msg, int timeout_ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;)
    {
        size_t used;
        std::string error;
        // Bytes before used_ belong to messages already returned. The buffer is tried before the
        // clock, so of two messages received together the second is returned without waiting.
        NetTake t = TakeMessage(in_.data() + used_, in_.size() - used_, NET_MAX_SERVER_MESSAGE, msg, &used, &error);
        if (t == NetTake::message)
        {
            used_ += used;
            return true;
        }
        EXPECT_NE(t, NetTake::malformed) << error;
        if (t == NetTake::malformed)
            return false;
        const auto now = std::chrono::steady_clock::now();
        const int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
        if (left <= 0)
            return false;
        pollfd pfd = {fd_, POLLIN, 0};
        if (poll(&pfd, 1, left) <= 0)
            continue;
        uint8_t buf[65536];
        ssize_t n = recv(fd_, buf, sizeof buf, 0);
        if (n <= 0)
        {
            msg->type = (NetType)0;
            return true;  // the end of the connection
        }
        in_.insert(in_.end(), buf, buf + n);
    }
}

// The end of the connection also gives true, with the reason left empty. The timeout starts anew
// with each message, so it bounds the silence between messages rather than the whole call.
bool RawClient::WaitBye(std::string* reason, int timeout_ms)
{
    NetMessage msg;
    reason->clear();
    while (Next(&msg, timeout_ms))
    {
        if (msg.type == NET_BYE)
        {
            *reason = std::string((const char*)msg.body, msg.body_size);
            return true;
        }
        if (msg.type == 0)
            return true;
    }
    return false;
}

// Other messages on the way are dropped. A bye or the end of the connection gives false at once,
// since no frame can be expected after it.
bool RawClient::WaitFrame(uint32_t* seq, int timeout_ms)
{
    NetMessage msg;
    while (Next(&msg, timeout_ms))
    {
        if (msg.type == NET_FRAME)
        {
            *seq = msg.seq;
            return true;
        }
        if (msg.type == 0 || msg.type == NET_BYE)
            return false;
    }
    return false;
}

FakeServer::FakeServer()
{
    NetAddress a;
    std::string error;
    EXPECT_TRUE(ParseAddress(("unix:" + dir_.Path() + "/fake.sock").c_str(), &a, &error)) << error;
    EXPECT_TRUE(ListenAt(a, &listener_, &error)) << error;
    address_ = a.Text();
}

FakeServer::~FakeServer()
{
    if (fd_ >= 0)
        close(fd_);
    CloseListener(&listener_);
}

bool FakeServer::TakeHello(NetMessage* hello)
{
    pollfd p = {listener_.fd, POLLIN, 0};
    if (poll(&p, 1, 30000) != 1)
        return false;
    fd_ = accept(listener_.fd, nullptr, nullptr);
    // A failed accept leaves fd_ negative and skips the loop. Otherwise there are up to 300 turns
    // of at most 100 ms each, about 30 s in all.
    for (int turns = 0; turns < 300 && fd_ >= 0; turns++)
    {
        size_t used = 0;
        std::string error;
        if (TakeMessage(in_.data(), in_.size(), NET_MAX_CLIENT_MESSAGE, hello, &used, &error) == NetTake::message)
            return hello->type == NET_HELLO;
        pollfd q = {fd_, POLLIN, 0};
        if (poll(&q, 1, 100) <= 0)
            continue;
        uint8_t buf[256];
        const ssize_t n = recv(fd_, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        in_.insert(in_.end(), buf, buf + n);
    }
    return false;
}

void FakeServer::Send(const std::vector<uint8_t>& bytes)
{
    send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

bool Pictures(PtyProcess& p, int timeout_ms)
{
    // Measured before the key is sent, so that only later output counts: from 1200 bytes, the wait
    // ends at 1700 or more. The clear-screen sequence may stand anywhere in the output, so later
    // calls find the one from the client's start.
    const size_t from = p.Output().size();
    p.Send("\033[5~");
    return p.WaitFor(
        [&](const std::string& out) { return out.size() >= from + 500 && out.find("\033[2J") != std::string::npos; },
        timeout_ms);
}

// The process id in the name gives test programs running at once separate tmux servers.
TmuxServer::TmuxServer(const std::string& name, int columns, int rows)
    : name_(name + "-" + std::to_string(getpid())), columns_(columns), rows_(rows)
{
}

TmuxServer::~TmuxServer()
{
    std::istringstream pids(Run({"list-panes", "-a", "-F", "#{pane_pid}"}));
    // Only positive ids are signalled, because kill with 0 would hit the test's own process group.
    for (pid_t pid; pids >> pid;)
        if (pid > 0)
            kill(pid, SIGKILL);
    Run({"kill-server"});
}

std::string TmuxServer::Run(std::vector<std::string> args)
{
    // These go in front of the command: -L picks this object's own server, and /dev/null as the
    // configuration keeps the user's settings out.
    args.insert(args.begin(), {"/usr/bin/tmux", "-L", name_, "-f", "/dev/null"});
    std::string out;
    RunProgram(args, "/", &out, nullptr);
    return out;
}

void TmuxServer::Start(const std::string& session, const std::string& command)
{
    Run({"new-session", "-d", "-s", session, "-x", std::to_string(columns_), "-y", std::to_string(rows_), command});
}

std::string TmuxServer::Capture(const std::string& session)
{
    return Run({"capture-pane", "-e", "-p", "-t", session});
}

pid_t TmuxServer::PanePid(const std::string& session)
{
    // Output that is no number gives 0, for which WaitGone returns false at once.
    return (pid_t)std::atoi(Run({"display", "-p", "-t", session, "#{pane_pid}"}).c_str());
}

std::vector<std::string> PaneRows(TmuxServer& panes, const std::string& session)
{
    std::istringstream text(panes.Run({"capture-pane", "-p", "-t", session}));
    std::vector<std::string> rows;
    for (std::string row; std::getline(text, row);)
        rows.push_back(row);
    return rows;
}

bool PaneShows(TmuxServer& panes, const std::string& session,
               const std::function<bool(const std::vector<std::string>&)>& shows)
{
    std::vector<std::string> rows;
    // 1500 looks with 20 ms between them make at least 30 s; poll without descriptors serves as
    // the sleep.
    for (int tries = 0; tries < 1500; tries++)
    {
        rows = PaneRows(panes, session);
        if (shows(rows))
            return true;
        poll(nullptr, 0, 20);
    }
    std::string all;
    for (const std::string& row : rows)
        all += row + "\n";
    ADD_FAILURE() << "the pane shows:\n" << all;
    return false;
}

bool WaitGone(pid_t pid)
{
    for (int i = 0; i < 3000 && pid > 0; i++)
    {
        std::string stat;
        std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
        // A missing stat entry means the process is gone. State Z, which follows the name's
        // closing parenthesis, is a process that has ended but that its parent has not yet
        // collected, so it counts as ended too.
        if (!f || !std::getline(f, stat) || stat.find(") Z") != std::string::npos)
            return true;
        poll(nullptr, 0, 10);
    }
    if (pid > 0)
        kill(pid, SIGKILL);
    return false;
}
