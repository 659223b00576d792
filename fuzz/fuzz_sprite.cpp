// The player sprite: gzip around a layered cell image.
#include "memfile.h"
#include "sprite/sprite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemFile file(data, size);
    FreeSprite(LoadPlayer(file.path()));
    return 0;
}
