// vornic-gen: writes the game's content directory.
//   vornic-gen --out DIR [--seed N] [--size N] [--update]
// DIR receives vrn/game.vrn (terrain, materials, world), vrn/places.txt
// (the named places), meshes/*.ply, sprites/player.xp,
// fonts/cp437_SSxSS.png and icons/app.png, each file whole or not at all,
// and last the stamp vornic-gen.stamp that lists them.
// The same seed and size always give the same bytes.
#include "tools/gen/gen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static void Usage()
{
    fprintf(stderr, "usage: vornic-gen --out DIR [--seed N] [--size PATCHES] [--update]\n"
                    "  --seed N   seed of the world (default 1)\n"
                    "  --size N   world size in patches per side, 128..256 (default 128)\n"
                    "  --update   write only when DIR does not hold this content whole (as its\n"
                    "             stamp lists it, from this generator), saying why\n");
}

// Succeeds only if the whole of s is one decimal number within lo..hi; on failure *out keeps its
// old value. strtol stops at the first character it can't use, so "12x" leaves end on the 'x' and
// is refused. An empty string would otherwise read as 0, hence the test of *s.
static bool ParseNumber(const char* s, long lo, long hi, long* out)
{
    char* end = nullptr;
    long v = strtol(s, &end, 10);
    if (!*s || *end || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

int main(int argc, char** argv)
{
    if (argc == 2 && !strcmp(argv[1], "--version"))
        return puts("vornic-gen " VORNIC_VERSION) < 0;
    std::string out;
    long seed = 1, size = 128;
    bool update = false;
    for (int i = 1; i < argc; i++)
    {
        const char* a = argv[i];
        bool has_value = i + 1 < argc;
        if (!strcmp(a, "--out") && has_value)
            out = argv[++i];
        else if (!strcmp(a, "--update"))
            update = true;
        else if (!strcmp(a, "--seed") && has_value)
        {
            if (!ParseNumber(argv[++i], 0, 4294967295L, &seed))
            {
                fprintf(stderr, "vornic-gen: bad seed '%s'\n", argv[i]);
                return 2;
            }
        }
        else if (!strcmp(a, "--size") && has_value)
        {
            if (!ParseNumber(argv[++i], 128, 256, &size))
            {
                fprintf(stderr, "vornic-gen: bad size '%s' (128..256 patches)\n", argv[i]);
                return 2;
            }
        }
        else
        {
            Usage();
            return 2;
        }
    }
    if (out.empty())
    {
        Usage();
        return 2;
    }
    std::string why;
    if (update)
    {
        if (ContentIsWhole(out, (uint32_t)seed, (int)size, &why))
            return 0;
        printf("vornic-gen: writing the content into %s (%s)\n", out.c_str(), why.c_str());
        fflush(stdout);
    }
    std::string err;
    if (!WriteContent(out, (uint32_t)seed, (int)size, &err))
    {
        fprintf(stderr, "vornic-gen: %s\n", err.c_str());
        return 1;
    }
    return 0;
}
