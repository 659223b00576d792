#pragma once
// A small still world served for the tests: a land well above the water,
// the real server on it at a socket of the test's, and players of the
// test's own that take every frame through the session of net/.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/net.h"
#include "tests/support/edit_fixture.h"
#include "tests/support/pty_harness.h"
#include "tests/support/temp_dir.h"

// A land well above the water, so that a player standing on it sees a
// picture that changes only when the world does, with a player sprite of
// frames sprite_w x sprite_h cells.
struct EditContent
{
    explicit EditContent(int sprite_w = 1, int sprite_h = 2);
    std::string Dir() const { return scene.Dir().Path(); }
    std::string GameData() const { return scene.GamePath(); }
    EditScene scene;
};

// `vornic -serve` on the content, its journal in a directory of the test's.
class EditServer
{
public:
    EditServer(const EditContent& content, const TempDir& dir, std::vector<std::string> extra = {});
    ~EditServer();
    // Starts it and waits until it serves; false when it does not.
    bool Start();
    // Ends it with SIGTERM, as a service is stopped.
    void Stop();
    void Kill();
    PtyProcess& Process() { return *server_; }
    const std::string& Address() const { return address_; }
    const std::string& Journal() const { return journal_; }

private:
    PtyOptions o_;
    std::string address_, journal_;
    std::unique_ptr<PtyProcess> server_;
};

// A player of the test's own: the session of net/ (named name, or by the
// server when that is empty), every frame taken and acknowledged as soon as
// it is decoded.
class Viewer
{
public:
    explicit Viewer(const std::string& address, const std::string& name = "");
    ~Viewer();

    JoinSession& Session() { return s_; }

    // Reads until a new frame is decoded; false when none comes in time or
    // the game ends.
    bool Frame(int timeout_ms = 20000);
    // Frames until the picture has stayed the same for n of them (the
    // player has landed and the world is still); false when it does not.
    bool Still(int n = 8);
    // Reads frames until the answer to edit seq comes.
    bool Answer(uint32_t seq, EditAnswer* answer);

    const std::vector<AnsiCell>& Picture() const { return picture_; }

    static bool Same(const std::vector<AnsiCell>& a, const std::vector<AnsiCell>& b);

private:
    JoinSession s_;
    std::vector<AnsiCell> picture_;
};

// Two players in view of each other, both still. The second joins once the
// first has its frame: start places go in the order the hellos are read, and
// pictures taken across a restart must be of the same places, both players
// in.
struct TwoPlayers
{
    explicit TwoPlayers(const std::string& address, const std::string& name_a = "", const std::string& name_b = "");
    Viewer a, b;
};
