// Whole frames of the terminal loop over a small scene: the fuzzer's bytes
// are the input read in each frame, the time that passed and the terminal's
// size, in either keyboard mode, through Print or a frame writer (changed
// cells only, in each colour mode, synchronized or not). Frames are written
// to /dev/null. Each picture also goes over the wire as the server sends
// it, the fuzzer's bits losing it, holding it back behind the next or
// losing its acknowledgement: whatever the client takes is exactly the
// picture sent, and once the link has carried what is on it the client
// shows the newest picture. And the property of the changed cells: each
// frame, as it is rendered or with cells the fuzzer changes, encoded as the
// changes since the one before and applied to a model of the screen the
// frames before left, gives the screen of the frame written whole, in each
// colour mode, with the repeat sequence or without, on a terminal as wide
// as the picture or wider.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "game/game.h"
#include "core/game.h"
#include "exercise.h"
#include "net/net.h"
#include "screen_model.h"
#include "sprite/sprite.h"

namespace {

// A three-layer sheet of 18 x 8 frames of 2 x 3 cells, gzip-compressed, as
// the player sprite.
Sprite* MakeSprite()
{
    const int w = 36, h = 24, layers = 3;
    std::vector<uint8_t> raw;
    auto put = [&](int32_t v) {
        for (int k = 0; k < 4; k++)
            raw.push_back((uint8_t)((uint32_t)v >> (8 * k)));
    };
    put(-1);
    put(layers);
    for (int l = 0; l < layers; l++)
    {
        put(w);
        put(h);
        for (int i = 0; i < w * h; i++)
        {
            const uint8_t glyph = l == 1 ? (uint8_t)('0' + i % 10) : (uint8_t)(i % 256);
            put(glyph);
            const uint8_t fg[3] = {(uint8_t)(i * 7), (uint8_t)(i * 3), 255};
            const uint8_t key[3] = {255, 0, 255}, bg[3] = {(uint8_t)(i % 3 ? 40 : 255), 0, (uint8_t)(i % 3 ? 9 : 255)};
            raw.insert(raw.end(), fg, fg + 3);
            raw.insert(raw.end(), l == 0 ? key : bg, (l == 0 ? key : bg) + 3);
        }
    }
    std::vector<uint8_t> gz(compressBound(raw.size()) + 64);
    z_stream zs = {};
    deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    zs.next_in = raw.data();
    zs.avail_in = (uInt)raw.size();
    zs.next_out = gz.data();
    zs.avail_out = (uInt)gz.size();
    deflate(&zs, Z_FINISH);
    gz.resize(zs.total_out);
    deflateEnd(&zs);
    MemFile file(gz.data(), gz.size());
    return LoadPlayer(file.path());
}

// Hills, a lake and a cliff around the start, with a few boxes standing.
void MakeScene()
{
    terrain = CreateTerrain(-1);
    for (int py = -4; py < 6; py++)
        for (int px = -5; px < 5; px++)
        {
            Patch* p = AddTerrainPatch(terrain, px, py, 0);
            uint16_t* hm = GetTerrainHeightMap(p);
            for (int j = 0; j < 5; j++)
                for (int i = 0; i < 5; i++)
                {
                    const int x = 4 * px + i, y = 4 * py + j;
                    hm[i + 5 * j] = (uint16_t)(x > 12 ? 900 : x < -10 && y < 0 ? 20 : 80 + 3 * ((x * x + y * y) % 40));
                }
            uint16_t* vm = GetTerrainVisualMap(p);
            for (int k = 0; k < 64; k++)
                vm[k] = (uint16_t)((k + px * 7 + py * 3) & 0xFF);
            UpdateTerrainHeightMap(p);
        }
    world = CreateWorld();
    Mesh* m = CreateMesh(world, "box");
    for (int k = 0; k < 6; k++)
    {
        const double tm[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -6.0 + 3 * k, 12.0 + (k % 3) * 4, 100, 1};
        CreateInst(m, INST_USE_TREE, tm, nullptr);
    }
    fuzz::FillMeshes(world);
    RebuildWorld(world, true);
    uint8_t* mt = reinterpret_cast<uint8_t*>(GetMaterialArr());
    for (size_t i = 0; i < sizeof(Material) * 256; i++)
        mt[i] = (uint8_t)(i * 29 + (i >> 9));
    player_sprite = MakeSprite();
    fuzz::Require(player_sprite != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The frames go nowhere; the fuzzer's own reports use standard error.
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0)
    {
        dup2(null, 1);
        close(null);
    }
    MakeScene();
    return 0;
}

namespace {
// Made once: the writers and their byte buffer are large.
FrameWriter* Writer(int mode)
{
    static FrameWriter* writers[3] = {CreateFrameWriter(COLOURS_24BIT, true), CreateFrameWriter(COLOURS_256, true),
                                      CreateFrameWriter(COLOURS_16, false)};
    return writers[mode];
}

char* FrameBytes()
{
    static std::vector<char> bytes(FRAME_BYTES);
    return bytes.data();
}

bool SameCells(const AnsiCell* a, const AnsiCell* b, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (a[i].fg != b[i].fg || a[i].bg != b[i].bg || a[i].gl != b[i].gl)
            return false;
    return true;
}

// The server's side and the client's of one connection, and the frames on
// the way.
struct Wire
{
    FrameCoder* server_coder = CreateFrameCoder();
    FrameCoder* client_coder = CreateFrameCoder();
    FramesInFlight flight;
    FrameRing sent;
    ReceivedFrames kept;
    std::map<uint32_t, std::vector<AnsiCell>> made;
    std::deque<std::vector<uint8_t>> held;  // held back behind the next frame
    Wire() { flight.period = 33333; }
    ~Wire()
    {
        DeleteFrameCoder(server_coder);
        DeleteFrameCoder(client_coder);
    }
};

// A frame arrives: the client takes it, which must give exactly the cells
// sent, and says it is shown unless that is lost.
void Deliver(Wire* w, const std::vector<uint8_t>& bytes, bool answer, uint64_t now)
{
    NetMessage msg;
    size_t used = 0;
    std::string error;
    fuzz::Require(TakeMessage(bytes.data(), bytes.size(), NET_MAX_SERVER_MESSAGE, &msg, &used, &error) ==
                  NetTake::message);
    const FrameTake t = TakeFrame(&w->kept, w->client_coder, msg, &error);
    fuzz::Require(t != FrameTake::damaged);
    if (t != FrameTake::taken)
        return;
    const std::vector<AnsiCell>& sent = w->made[msg.seq];
    fuzz::Require(w->kept.newest->cells.size() == sent.size() &&
                  SameCells(w->kept.newest->cells.data(), sent.data(), sent.size()));
    if (answer)
        fuzz::Require(TakeAck(&w->flight, msg.seq, now) != AckTake::never_sent);
}

// The picture goes out when the window lets it. Fate 0: it arrives and is
// acknowledged; 1: it arrives, the acknowledgement is lost; 2: it is held
// back behind the next; 3: it is lost.
void SendPicture(Wire* w, const AnsiCell* cells, int width, int height, int fate, uint64_t now)
{
    if (!MaySendFrame(w->flight))
        return;
    const uint32_t seq = w->flight.sent + 1;
    const KeptFrame* base = nullptr;
    KeptFrame* frame = KeepSentFrame(&w->sent, seq, w->flight.acked, width, height, &base);
    fuzz::Require(frame != nullptr);
    std::memcpy(frame->cells.data(), cells, sizeof(AnsiCell) * frame->cells.size());
    w->made[seq] = frame->cells;
    std::vector<uint8_t> bytes;
    PutSentFrame(w->server_coder, &bytes, w->sent, frame, base, 0);
    FrameSent(&w->flight, seq, now);
    if (fate == 2)
    {
        w->held.push_back(bytes);
        return;
    }
    if (fate == 3)
        return;
    Deliver(w, bytes, fate == 0, now);
    for (const std::vector<uint8_t>& late : w->held)
        Deliver(w, late, true, now);
    w->held.clear();
}

// The changed cells against the whole frame, on a model of the screen.
// The writers are made once per colour mode: they are large.
struct Replay
{
    FrameWriter* delta;
    FrameWriter* whole;
    std::vector<char> bytes = std::vector<char>(FRAME_BYTES);
    ScreenModel screen{0, 0};
    int extra;  // columns of the terminal beyond the picture
    int width = -1, height = -1;

    Replay(ColourMode colours, bool repeat, bool sync, int beyond) : extra(beyond)
    {
        static FrameWriter* deltas[3] = {CreateFrameWriter(COLOURS_24BIT, true), CreateFrameWriter(COLOURS_256, true),
                                         CreateFrameWriter(COLOURS_16, true)};
        static FrameWriter* wholes[3] = {CreateFrameWriter(COLOURS_24BIT, false), CreateFrameWriter(COLOURS_256, false),
                                         CreateFrameWriter(COLOURS_16, false)};
        delta = deltas[colours];
        whole = wholes[colours];
        fuzz::Require(delta && whole);
        ForgetFrame(delta);
        delta->repeat = repeat;
        delta->sync = sync;
    }

    void Frame(const AnsiCell* cells, int w, int h)
    {
        // A new size is a new screen, which the writer clears.
        if (w != width || h != height)
            screen = ScreenModel(w + extra, h);
        width = w;
        height = h;
        const size_t n = EncodeFrame(delta, cells, w, h, bytes.data());
        fuzz::Require(n <= FRAME_BYTES);
        if (!screen.Apply(bytes.data(), n))
        {
            std::fprintf(stderr, "changed cells: %s\n", screen.fault.c_str());
            fuzz::Require(false);
        }
        ScreenModel expected(w + extra, h);
        const size_t m = EncodeFrame(whole, cells, w, h, bytes.data());
        fuzz::Require(expected.Apply("\033[m\033[2J", 7) && expected.Apply(bytes.data(), m));
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w + extra; x++)
                if (!(screen.At(x, y) == expected.At(x, y)))
                {
                    std::fprintf(stderr,
                                 "changed cells: the cell at column %d, row %d differs from the whole frame's\n", x, y);
                    fuzz::Require(false);
                }
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // Sizes a terminal can report, and the size it reports when it cannot.
    static const int sizes[][2] = {{80, 24},  {1, 1},   {65535, 1}, {1, 65535}, {65535, 65535}, {160, 90},
                                   {161, 90}, {40, 12}, {2, 300},   {300, 2},   {0, 0},         {80, 50}};
    constexpr size_t kSizes = sizeof sizes / sizeof *sizes;
    xterm_kitty = data[0] & 1;
    const uint64_t start = 1000000;
    const float pos[3] = {0, 15, 0};
    Physics* physics = CreatePhysics(terrain, world, pos, 0.0f, 45.0f, start);
    TerminalLoop loop;
    StartTerminalLoop(&loop, physics, start);
    // Bits 1 and 2: Print or one of the writers; bit 3: the terminal has
    // said yes to synchronized output already.
    const int writer = (data[0] >> 1) & 3;
    if (writer)
    {
        loop.presentation.writer = Writer(writer - 1);
        ForgetFrame(loop.presentation.writer);
        loop.presentation.writer->sync = false;
        loop.presentation.frame_bytes = FrameBytes();
    }
    if (data[0] & 8)
        loop.presentation.in.answers.synchronized = Answer::Yes;
    // Bits 4 to 7: the colours (a fourth value is 24-bit too), the repeat
    // sequence and the terminal's width of the changed cells' replay, whose
    // frames are synchronized as bit 3 says; bit 7 too: the input of each
    // frame changes cells of its picture as well.
    const int colours = (data[0] >> 4) & 3;
    Replay replay(colours == 3 ? COLOURS_24BIT : (ColourMode)colours, data[0] & 0x40, data[0] & 8,
                  data[0] & 0x80 ? 3 : 0);
    std::vector<AnsiCell> changed;
    uint64_t now = start;
    Wire wire;
    size_t i = 1;
    // Each frame: a time byte, a size byte, a length byte and the input;
    // at most 24 frames, big pictures take their time.
    for (int frame = 0; frame < 24 && i + 3 <= size; frame++)
    {
        const uint8_t t = data[i], s = data[i + 1];
        size_t n = data[i + 2] % 64;
        const int fate = data[i + 2] >> 6;
        i += 3;
        // From no time at all to long stalls; now and then a clock from
        // before the last frame.
        if (t == 255)
            now -= 20000;
        else
            now += (uint64_t)t * t * 8;
        if (n > size - i)
            n = size - i;
        const int room = GetInputRoom(&loop);
        if ((int)n > room)
            n = (size_t)room;
        const int* wh = sizes[s % kSizes];
        RunTerminalFrame(&loop, now, n ? data + i : nullptr, (int)n, wh[0], wh[1]);
        const int cells = loop.play.width * loop.play.height;
        changed.assign(loop.play.cells, loop.play.cells + cells);
        if (data[0] & 0x80)
            for (size_t k = 0; k + 1 < n; k += 2)
            {
                AnsiCell& c = changed[(data[i + k] * 131u + k * 7919u) % (unsigned)cells];
                const uint8_t v = data[i + k + 1];
                switch (v & 3)
                {
                case 0: c.gl = (uint8_t)(v >> 2); break;
                case 1: c.fg = v; break;
                case 2: c.bg = v; break;
                default: c = changed[(v * 17u) % (unsigned)cells];
                }
            }
        replay.Frame(changed.data(), loop.play.width, loop.play.height);
        i += n;
        fuzz::Require(loop.play.cells && loop.play.width >= 1 && loop.play.height >= 1 &&
                      loop.play.width * loop.play.height <= CELL_BUDGET);
        for (int k = 0; k < 3; k++)
            fuzz::Require(std::isfinite(loop.source.io.pos[k]));
        SendPicture(&wire, loop.play.cells, loop.play.width, loop.play.height, fate, now);
    }
    // The link carries what it holds; then the last picture goes again
    // unless every frame in flight went unanswered (a player the server
    // drops), and the client shows it.
    for (const std::vector<uint8_t>& late : wire.held)
        Deliver(&wire, late, true, now);
    // (No picture at all when the input ended before the first frame.)
    if (loop.play.cells && loop.play.width > 0 && MaySendFrame(wire.flight))
    {
        SendPicture(&wire, loop.play.cells, loop.play.width, loop.play.height, 0, now);
        const size_t n = (size_t)loop.play.width * (size_t)loop.play.height;
        fuzz::Require(wire.kept.newest && wire.kept.newest->seq == wire.flight.sent &&
                      wire.kept.newest->cells.size() == n &&
                      SameCells(wire.kept.newest->cells.data(), loop.play.cells, n));
    }
    // The writer and its bytes are the harness's own.
    loop.presentation.writer = nullptr;
    loop.presentation.frame_bytes = nullptr;
    StopTerminalLoop(&loop);
    DeletePhysics(physics);
    xterm_kitty = false;
    return 0;
}
