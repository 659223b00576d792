#include "sprite/sprite.h"

Sprite* LoadPlayer(const char*)
{
    return nullptr;
}

void FreeSprite(Sprite*)
{
}

void* u_inflate(const void*, size_t)
{
    return nullptr;
}

void u_inflate_free(void*)
{
}
