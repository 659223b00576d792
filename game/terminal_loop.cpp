// The local terminal game driven frame by frame, its input and size given:
// the loop the tests, the benchmarks and the fuzzer run.
#include "core/check.h"
#include "core/game.h"
#include "game/game.h"

void StartTerminalLoop(TerminalLoop* loop, Physics* physics, uint64_t start)
{
    StartTerminalLoop(loop, &DefaultContent(), physics, start);
}

void StartTerminalLoop(TerminalLoop* loop, const Content* content, Physics* physics, uint64_t start)
{
    loop->source.Start(content, physics, false);
    loop->presentation.in = InputState{};
    BuildGlyphTable(loop->presentation.glyphs);
    loop->presentation.prev = start;
    loop->presentation.SetSize(0, 0);
    VRN_CHECK("vornic_loop", StartPlay(&loop->play, &loop->presentation, &loop->source, PlayOptions{}));
}

void StopTerminalLoop(TerminalLoop* loop)
{
    StopPlay(&loop->play);
}

int GetInputRoom(const TerminalLoop* loop)
{
    return (int)sizeof loop->presentation.in.stream - loop->presentation.in.stream_bytes;
}

bool RunTerminalFrame(TerminalLoop* loop, uint64_t now, const void* input, int count, int columns, int rows)
{
    loop->presentation.Feed(input, count);
    loop->presentation.SetSize(columns, rows);
    return PlayPass(&loop->play, now);
}
