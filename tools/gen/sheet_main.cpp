// vornic-sheet: lays pictures side by side on one contact sheet.
//   vornic-sheet OUT.png COLUMNS TILE_WIDTH IN.png...
// Each picture is shrunk by a whole factor to at most TILE_WIDTH pixels.
#include "tools/gen/gen.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 5)
    {
        fprintf(stderr, "usage: vornic-sheet OUT.png COLUMNS TILE_WIDTH IN.png...\n");
        return 2;
    }
    int columns = atoi(argv[2]), tile = atoi(argv[3]);
    std::vector<std::string> inputs(argv + 4, argv + argc);
    std::string err;
    if (!WriteContactSheet(argv[1], columns, tile, inputs, &err))
    {
        fprintf(stderr, "vornic-sheet: %s\n", err.c_str());
        return 1;
    }
    return 0;
}
