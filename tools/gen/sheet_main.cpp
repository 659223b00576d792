// vornic-sheet: lays pictures side by side on one contact sheet.
//   vornic-sheet OUT.png COLUMNS TILE_WIDTH [--label TEXT] IN.png...
// Each picture is shrunk by a whole factor to at most TILE_WIDTH pixels;
// --label names the picture after it across its foot.
#include "tools/gen/gen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 5)
    {
        fprintf(stderr, "usage: vornic-sheet OUT.png COLUMNS TILE_WIDTH [--label TEXT] IN.png...\n");
        return 2;
    }
    int columns = atoi(argv[2]), tile = atoi(argv[3]);
    std::vector<std::string> inputs, labels;
    std::string label;
    for (int i = 4; i < argc; i++)
    {
        if (!strcmp(argv[i], "--label") && i + 1 < argc)
        {
            label = argv[++i];
            continue;
        }
        inputs.push_back(argv[i]);
        labels.push_back(label);
        label.clear();
    }
    std::string err;
    if (!WriteContactSheet(argv[1], columns, tile, inputs, labels, &err))
    {
        fprintf(stderr, "vornic-sheet: %s\n", err.c_str());
        return 1;
    }
    return 0;
}
