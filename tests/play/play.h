#pragma once
// A served game for the tests: the real server on the demo content at a
// unix socket of its own, real clients on pseudo-terminals, and raw
// connections that say what a test wants them to.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/net.h"
#include "tests/support/pty_harness.h"
#include "tests/support/temp_dir.h"

class Served
{
public:
    // Starts `vornic -serve` with the extra arguments at the address (a
    // socket in a directory of its own when empty), with at most
    // descriptors files open when that is not 0, its journal in that
    // directory unless the arguments name one; waits until it serves.
    explicit Served(std::vector<std::string> args = {}, const std::string& address = "", int descriptors = 0);
    ~Served();

    const std::string& Address() const { return address_; }
    PtyProcess& Server() { return server_; }

    // Waits for a line of the server's log holding text.
    bool Logged(const std::string& text, int timeout_ms = 40000);

    // Starts `vornic -join ADDRESS -term` on a columns x rows terminal.
    std::unique_ptr<PtyProcess> Join(int columns = 60, int rows = 20, const std::string& term = "xterm-256color");
    PtyOptions JoinOptions(int columns, int rows, const std::string& term) const;

private:
    TempDir dir_;
    std::string address_;
    PtyProcess server_;
};

// How `vornic -join ADDRESS -term` starts on a columns x rows terminal.
PtyOptions JoinOptionsAt(const std::string& address, int columns, int rows, const std::string& term = "xterm-256color");

// A connection that speaks the wire by hand.
class RawClient
{
public:
    explicit RawClient(const std::string& address);
    ~RawClient();
    bool Connected() const { return fd_ >= 0; }
    void Send(const std::vector<uint8_t>& bytes);
    // Reads messages until a BYE (its reason in *reason) or the end of the
    // connection; false when neither comes in time.
    bool WaitBye(std::string* reason, int timeout_ms = 40000);
    // Reads until a frame arrives; its sequence number in *seq.
    bool WaitFrame(uint32_t* seq, int timeout_ms = 40000);

private:
    bool Next(NetMessage* msg, int timeout_ms);

    int fd_ = -1;
    std::vector<uint8_t> in_;
    size_t used_ = 0;
};

// A server of the test's own at a unix socket in a directory of its own,
// which says to a client what the test wants it to.
class FakeServer
{
public:
    FakeServer();
    ~FakeServer();
    const std::string& Address() const { return address_; }
    // Takes the client's connection and reads its hello into *hello; false
    // when none comes within 30 s.
    bool TakeHello(NetMessage* hello);
    void Send(const std::vector<uint8_t>& bytes);

private:
    TempDir dir_;
    std::string address_;
    NetListener listener_;
    int fd_ = -1;
    std::vector<uint8_t> in_;
};

// Waits until a client shows new pictures: it is sent a turn, which
// changes the whole picture, and its terminal gets the first whole frame
// and then a good many bytes more. (A frame of changed cells has no mark
// of its own.)
bool Pictures(PtyProcess& p, int timeout_ms = 30000);

// A tmux server of the test's own, with sessions of a fixed size. Its end
// kills what still runs in its panes first: a hangup reaching a sanitizer
// build while it ends can leave it waiting for good.
class TmuxServer
{
public:
    TmuxServer(const std::string& name, int columns, int rows);
    ~TmuxServer();

    std::string Run(std::vector<std::string> args);
    void Start(const std::string& session, const std::string& command);
    std::string Capture(const std::string& session);  // with colours
    pid_t PanePid(const std::string& session);

private:
    std::string name_;
    int columns_, rows_;
};

// The rows of a tmux pane as they read, the top one first.
std::vector<std::string> PaneRows(TmuxServer& panes, const std::string& session);
// Looks at the pane's rows until they show what shows says; false (with the
// rows said) when they do not within a generous bound.
bool PaneShows(TmuxServer& panes, const std::string& session,
               const std::function<bool(const std::vector<std::string>&)>& shows);

// True once process pid, which is not the caller's child, has ended; after
// 30 s it is killed and false returned.
bool WaitGone(pid_t pid);
