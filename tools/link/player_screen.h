#pragma once
// The player's terminal as the link measurements see it: libvterm keeps the
// screen, the few sequences it does not know are taken here (synchronized
// output marks where a frame ends; its mode query gets a yes), and every
// answer the terminal gives goes back in the order the queries came.
#include <vterm.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct PlayerScreen
{
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    int columns = 0, rows = 0;
    std::string answers;        // what the terminal says back, for the program to read
    bool synchronized = false;  // the program has begun a synchronized frame
    int match = 0;              // bytes of a synchronized-output sequence seen so far
};

bool OpenPlayerScreen(PlayerScreen* s, int columns, int rows);
void ClosePlayerScreen(PlayerScreen* s);
// Feeds what the program wrote; frame_end runs after the end of each
// synchronized frame, with the screen as that frame left it.
void FeedPlayerScreen(PlayerScreen* s, const uint8_t* bytes, size_t size, const std::function<void()>& frame_end);
// Every cell as one number (glyph and colours), row by row.
void SnapshotPlayerScreen(const PlayerScreen& s, std::vector<uint64_t>* cells);
