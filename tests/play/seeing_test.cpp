// Players see each other: two clients in tmux; when the second joins, its
// sprite appears in the first one's picture, and it moves there when the
// second walks.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "play.h"
#include "tests/support/run_program.h"

namespace {
constexpr int W = 80, H = 30;

// A screen as cells: the colours in force and the character, per cell.
using Screen = std::vector<std::string>;

// Follows one SGR sequence's parameters into the colours in force.
void ApplySgr(const std::string& params, std::string* fg, std::string* bg)
{
    std::vector<std::string> p;
    size_t at = 0;
    for (;;)
    {
        size_t semi = params.find(';', at);
        p.push_back(params.substr(at, semi == std::string::npos ? std::string::npos : semi - at));
        if (semi == std::string::npos)
            break;
        at = semi + 1;
    }
    for (size_t i = 0; i < p.size(); i++)
    {
        const int v = p[i].empty() ? 0 : std::atoi(p[i].c_str());
        if ((v == 38 || v == 48) && i + 1 < p.size())
        {
            const size_t n = p[i + 1] == "5" ? 2 : 4;
            std::string colour;
            for (size_t k = i + 1; k <= i + n && k < p.size(); k++)
                colour += p[k] + ",";
            (v == 38 ? *fg : *bg) = colour;
            i += n;
        }
        else if (v == 0)
            fg->clear(), bg->clear();
        else if (v == 39)
            fg->clear();
        else if (v == 49)
            bg->clear();
        else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97))
            *fg = p[i];
        else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107))
            *bg = p[i];
    }
}

Screen Cells(const std::string& capture)
{
    Screen cells;
    std::string fg, bg;
    for (size_t i = 0; i < capture.size();)
    {
        const unsigned char c = (unsigned char)capture[i];
        if (c == 0x1B && i + 1 < capture.size() && capture[i + 1] == '[')
        {
            size_t end = capture.find('m', i);
            if (end == std::string::npos)
                break;
            ApplySgr(capture.substr(i + 2, end - i - 2), &fg, &bg);
            i = end + 1;
            continue;
        }
        if (c == '\n')
        {
            // Lines may end early (trailing blanks): each fills its row.
            cells.resize((cells.size() + W - 1) / W * W);
            i++;
            continue;
        }
        const size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        cells.push_back(fg + "/" + bg + "/" + capture.substr(i, len));
        i += len;
    }
    cells.resize((size_t)(W * H));
    return cells;
}

void Pause()
{
    poll(nullptr, 0, 200);
}

// The cells of a that differ from b, where b is stable: how many, their
// centre and the size of the box around them.
struct Change
{
    int count = 0;
    double cx = 0, cy = 0;
    int box_w = 0, box_h = 0;
};

// Cells of the first picture that differ from the base in both a and a2 (a
// sprite stays; a flicker of the water does not).
Change Changed(const Screen& a, const Screen& a2, const Screen& b, const std::vector<bool>& stable)
{
    Change c;
    double sx = 0, sy = 0;
    int x0 = W, y0 = H, x1 = -1, y1 = -1;
    for (size_t i = 0; i < a.size() && i < a2.size() && i < b.size() && i < stable.size(); i++)
        if (stable[i] && a[i] != b[i] && a2[i] != b[i])
        {
            const int x = (int)(i % W), y = (int)(i / W);
            c.count++;
            sx += x;
            sy += y;
            x0 = std::min(x0, x), x1 = std::max(x1, x);
            y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    if (c.count)
    {
        c.cx = sx / c.count;
        c.cy = sy / c.count;
        c.box_w = x1 - x0 + 1;
        c.box_h = y1 - y0 + 1;
    }
    return c;
}

// A sprite (and its shadow and mirror image) is a small patch of the
// picture, not a picture that moved as a whole.
bool LooksLikeASprite(const Change& c)
{
    return c.count >= 6 && c.box_w <= 24 && c.box_h <= 24;
}

TEST(Seeing, TheOtherPlayerAppearsAndMovesWhenItWalks)
{
    // Chat lines come and go at the bottom of the picture: this is about
    // the sprites.
    Served game({"--chat-lines", "0"});
    TmuxServer panes("vornic-seeing", W, H);
    const std::string join =
        "env DISPLAY= TERM=xterm-256color " + std::string(VORNIC_BIN) + " -join " + game.Address() + " -term";
    panes.Start("first", join);
    ASSERT_TRUE(game.Logged("player 1 joined"));

    // The first player lands and stands; cells that stay the same over a
    // couple of seconds (not the water's shimmer) are where a newcomer shows.
    Screen base;
    std::vector<bool> stable;
    for (int tries = 0; tries < 30 && base.empty(); tries++)
    {
        std::vector<Screen> shots;
        for (int i = 0; i < 10; i++)
        {
            Pause();
            shots.push_back(Cells(panes.Capture("first")));
        }
        stable.assign(shots[0].size(), true);
        int same = 0;
        for (size_t c = 0; c < stable.size(); c++)
        {
            for (const Screen& shot : shots)
                stable[c] = stable[c] && shot[c] == shots[0][c];
            same += stable[c];
        }
        if (same > W * H / 2)
            base = shots.back();
    }
    ASSERT_FALSE(base.empty()) << "the first player's picture never settled";

    panes.Start("second", join);
    ASSERT_TRUE(game.Logged("player 2 joined"));
    Change shown;
    for (int tries = 0; tries < 150 && !LooksLikeASprite(shown); tries++)
    {
        Pause();
        Screen one = Cells(panes.Capture("first"));
        Pause();
        shown = Changed(one, Cells(panes.Capture("first")), base, stable);
    }
    ASSERT_TRUE(LooksLikeASprite(shown)) << "the second player does not appear in the first one's picture: "
                                         << shown.count << " cells changed in a box of " << shown.box_w << "x"
                                         << shown.box_h;

    // The second walks up the screen for a while: its sprite goes along.
    Change moved = shown;
    for (int tries = 0; tries < 150 && std::hypot(moved.cx - shown.cx, moved.cy - shown.cy) < 2.0; tries++)
    {
        panes.Run({"send-keys", "-t", "second", "Up", "Up", "Up", "Up"});
        Pause();
        Screen one = Cells(panes.Capture("first"));
        Change now = Changed(one, Cells(panes.Capture("first")), base, stable);
        if (LooksLikeASprite(now))
            moved = now;
    }
    EXPECT_GE(std::hypot(moved.cx - shown.cx, moved.cy - shown.cy), 2.0)
        << "the second player's sprite does not move in the first's picture";
}
}  // namespace
