// Meshes: creation, release, the mesh list and the mesh accessors.
#include <cstring>

#include "world/world_internal.h"

// Keeps the world's mesh list: creates and deletes meshes and gives access to their fields.
// Creation goes through NewMesh, which appends the mesh and counts it; LoadMesh then reads the
// file with Update and undoes the creation if that fails. DeleteMesh removes the instances before
// the mesh, since they point to it.
bool IsPlainFileName(const char* name, int32_t len)
{
    // memchr looks at all len bytes, so a zero inside the name is found; read as a C string, such
    // a name would end early and mean another file.
    if (len <= 0 || memchr(name, '/', (size_t)len) || memchr(name, 0, (size_t)len))
        return false;
    return !(len == 1 && name[0] == '.') && !(len == 2 && name[0] == '.' && name[1] == '.');
}

Mesh* NewMesh(World* world, const char* name, int32_t len)
{
    Mesh* m = new Mesh{};
    m->world = world;
    m->name = CopyName(name, len);
    m->name_len = len;
    ListAppend(world->head_mesh, world->tail_mesh, m);
    world->meshes++;
    return m;
}

Mesh* World::LoadMesh(const char* path, const char* name)
{
    const char* n = name ? name : path;
    Mesh* m = NewMesh(this, n, (int32_t)strlen(n));
    if (m->Update(path))
        return m;
    DeleteMesh(m);
    return nullptr;
}

Mesh* LoadMesh(World* world, const char* path, const char* name)
{
    if (!world || !path)
        return nullptr;
    return world->LoadMesh(path, name);
}

Mesh* CreateMesh(World* world, const char* name)
{
    if (!world)
        return nullptr;
    if (!name)
        name = "";
    return NewMesh(world, name, (int32_t)strlen(name));
}

bool UpdateMesh(Mesh* mesh, const char* path)
{
    return mesh && path && mesh->Update(path);
}

void DeleteMesh(Mesh* mesh)
{
    if (!mesh)
        return;
    // Kept apart because the count is lowered after mesh is freed.
    World* w = mesh->world;
    // Relies on DelInst taking the instance off mesh->share, which brings the next one to the
    // head.
    while (mesh->share)
        w->DelInst(mesh->share);
    ListUnlink(w->head_mesh, w->tail_mesh, mesh);
    delete[] mesh->name;
    delete mesh;
    w->meshes--;
}

Mesh* GetFirstMesh(World* world)
{
    return world ? world->head_mesh : nullptr;
}

Mesh* GetLastMesh(World* world)
{
    return world ? world->tail_mesh : nullptr;
}

Mesh* GetNextMesh(Mesh* mesh)
{
    return mesh ? mesh->next : nullptr;
}

Mesh* GetPrevMesh(Mesh* mesh)
{
    return mesh ? mesh->prev : nullptr;
}

World* GetMeshWorld(Mesh* mesh)
{
    return mesh->world;
}

int GetMeshName(Mesh* mesh, char* buf, int size)
{
    bool room = buf && size > 0;
    if (!mesh)
    {
        if (room)
            buf[0] = 0;
        return 0;
    }
    if (room)
    {
        // The name "box" with size 8 gives 3 bytes and 5 zeros, with size 2 only "bo" and no
        // terminator; both calls return 4.
        int n = mesh->name_len < size ? mesh->name_len : size;
        memcpy(buf, mesh->name, (size_t)n);
        memset(buf + n, 0, (size_t)(size - n));
    }
    return mesh->name_len + 1;
}

void GetMeshBBox(Mesh* mesh, float* out)
{
    if (mesh && out)
        CopyBox(out, mesh->bbox);
}

void* GetMeshCookie(Mesh* mesh)
{
    return mesh ? mesh->cookie : nullptr;
}

void SetMeshCookie(Mesh* mesh, void* cookie)
{
    if (mesh)
        mesh->cookie = cookie;
}

int GetMeshFaces(Mesh* mesh)
{
    return mesh->faces;
}
