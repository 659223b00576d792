// X atoms looked up once by name and cached.
#include <cstring>

#include "platform/window.h"

namespace {
struct CachedAtom
{
    char name[32];
    Atom atom;
};
CachedAtom cache[16];
int cached;
}  // namespace

Atom GetAtom(const char* name)
{
    for (int i = 0; i < cached; i++)
        if (strcmp(cache[i].name, name) == 0)
            return cache[i].atom;
    Atom a = XInternAtom(dpy, name, False);
    // With the cache full, or a name of 32 characters or more, the atom is still returned but
    // asked from the server on each call.
    if (cached < 16 && strlen(name) < sizeof(cache[0].name))
    {
        strcpy(cache[cached].name, name);
        cache[cached++].atom = a;
    }
    return a;
}

void ForgetAtoms()
{
    // Atoms belong to one display connection, so vrnLoop drops them after closing it.
    cached = 0;
}
