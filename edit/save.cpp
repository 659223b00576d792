// Saving the game data: the sections written and checked, into a temporary
// file beside the old one that is synced before it is renamed over it, the
// old file kept as the backup.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "edit/edit_internal.h"
#include "terrain/terrain.h"
#include "world/mesh.h"

namespace {

std::string ErrnoText(int err)
{
    return std::error_code(err, std::generic_category()).message();
}

bool Fail(std::string* why, const std::string& reason)
{
    if (why)
        *why = reason;
    return false;
}

std::string DirectoryOf(const std::string& path)
{
    const std::string dir = std::filesystem::path(path).parent_path().string();
    return dir.empty() ? "." : dir;
}

bool SyncDirectory(const std::string& dir, std::string* why)
{
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Fail(why, "cannot open " + dir + " to sync it: " + ErrnoText(errno));
    const bool ok = fsync(fd) == 0;
    const int err = errno;
    close(fd);
    return ok || Fail(why, "cannot sync " + dir + ": " + ErrnoText(err));
}

// Creates path for writing, replacing a file of that name but never
// following a link, with the mode of like (0644 when like is absent).
int CreateForWriting(const std::string& path, const std::string& like)
{
    struct stat st;
    const mode_t mode = stat(like.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0644;
    unlink(path.c_str());
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

// Copies everything left to read from one descriptor into the other and
// syncs it; false with errno set.
bool CopyInto(int from, int to)
{
    char buf[1 << 16];
    for (;;)
    {
        const ssize_t n = read(from, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return fsync(to) == 0;
        for (ssize_t done = 0; done < n;)
        {
            const ssize_t w = write(to, buf + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return false;
            done += w;
        }
    }
}

// The backup where the filesystem has no hard links: a synced copy, renamed
// into place.
bool CopyBackup(const std::string& path, const std::string& backup, std::string* why)
{
    const std::string temp = backup + ".tmp";
    const int from = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return Fail(why, "cannot read " + path + " for its backup: " + ErrnoText(errno));
    const int to = CreateForWriting(temp, path);
    if (to < 0)
    {
        const int err = errno;
        close(from);
        return Fail(why, "cannot write " + temp + ": " + ErrnoText(err));
    }
    bool ok = CopyInto(from, to);
    int err = errno;
    close(from);
    if (close(to) != 0 && ok)
    {
        ok = false;
        err = errno;
    }
    if (ok && rename(temp.c_str(), backup.c_str()) != 0)
    {
        ok = false;
        err = errno;
    }
    if (!ok)
    {
        unlink(temp.c_str());
        return Fail(why, "cannot keep the backup " + backup + ": " + ErrnoText(err));
    }
    return true;
}

// The old file becomes the backup while it stays in place: a second name
// for it, made anew.
bool KeepBackup(const std::string& path, std::string* why)
{
    const std::string backup = GameDataBackupPath(path);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
    {
        if (errno == ENOENT)
            return true;  // nothing to keep
        return Fail(why, "cannot look at " + path + ": " + ErrnoText(errno));
    }
    if (unlink(backup.c_str()) != 0 && errno != ENOENT)
        return Fail(why, "cannot replace the backup " + backup + ": " + ErrnoText(errno));
    if (link(path.c_str(), backup.c_str()) == 0)
        return true;
    if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == EXDEV || errno == EMLINK ||
        errno == ENOSYS)
        return CopyBackup(path, backup, why);
    return Fail(why, "cannot keep the backup " + backup + ": " + ErrnoText(errno));
}

// Loading a terrain section decides the diagonals of the cells at the outer
// border of the land anew from the order of its records, so the terrain
// takes the diagonals a load of its own section gives: the file then loads
// as exactly this terrain.
bool TakeLoadedDiagonals(Terrain* t)
{
    char* data = nullptr;
    size_t size = 0;
    FILE* mem = open_memstream(&data, &size);
    if (!mem)
        return false;
    const bool saved = SaveTerrain(t, mem) && fflush(mem) == 0;
    fclose(mem);
    FILE* in = saved ? fmemopen(data, size, "rb") : nullptr;
    Terrain* loaded = in ? LoadTerrain(in) : nullptr;
    if (in)
        fclose(in);
    free(data);
    if (!loaded)
        return false;
    QueryTerrain(
        loaded, 0, nullptr, 0,
        [](Patch* p, int x, int y, int, void* cookie) {
            if (Patch* live = GetTerrainPatch(static_cast<Terrain*>(cookie), x / 8, y / 8))
                SetTerrainDiag(live, GetTerrainDiag(p));
        },
        t);
    DeleteTerrain(loaded);
    return true;
}

}  // namespace

bool WriteGameData(FILE* f, EditState* s, const void* materials, std::string* why)
{
    if (!f || !s || !s->terrain || !s->world || !materials)
        return Fail(why, "nothing to save");
    // The instances in number order for the section; the tree is built
    // again from the same order afterwards, so it comes out as it was.
    std::vector<Inst*> order;
    for (Inst* inst : s->by_id)
        if (inst)
            order.push_back(inst);
    OrderWorld(s->world, order);
    if (!TakeLoadedDiagonals(s->terrain))
    {
        RebuildWorld(s->world, false);
        return Fail(why, "out of memory");
    }
    bool ok = SaveTerrain(s->terrain, f) && !ferror(f);
    std::string what = "the terrain";
    if (ok)
    {
        ok = fwrite(materials, 1, MATERIAL_TABLE_BYTES, f) == MATERIAL_TABLE_BYTES && !ferror(f);
        what = "the materials";
    }
    if (ok)
    {
        ok = SaveWorld(s->world, f) && !ferror(f);
        what = "the world";
    }
    if (ok)
    {
        ok = fflush(f) == 0;
        what = "the game data";
    }
    const int err = errno;
    RebuildWorld(s->world, false);
    if (!ok)
        return Fail(why, "cannot write " + what + ": " + (ferror(f) ? ErrnoText(err) : "a name too long to save"));
    return true;
}

std::string GameDataBackupPath(const std::string& path)
{
    return path + ".bak";
}

bool PrepareGameData(const std::string& path, EditState* s, const void* materials, PendingSave* save, std::string* why)
{
    save->path = path;
    save->temp = path + ".tmp";
    save->placed = false;
    const int fd = CreateForWriting(save->temp, path);
    if (fd < 0)
        return Fail(why, "cannot write " + save->temp + ": " + ErrnoText(errno));
    FILE* f = fdopen(fd, "wb");
    if (!f)
    {
        const int err = errno;
        close(fd);
        unlink(save->temp.c_str());
        return Fail(why, "cannot write " + save->temp + ": " + ErrnoText(err));
    }
    std::string reason;
    errno = 0;
    bool ok = WriteGameData(f, s, materials, &reason);
    if (ok && fsync(fd) != 0)
    {
        ok = false;
        reason = "cannot sync " + save->temp + ": " + ErrnoText(errno);
    }
    if (fclose(f) != 0 && ok)
    {
        ok = false;
        reason = "cannot write " + save->temp + ": " + ErrnoText(errno);
    }
    if (!ok)
    {
        unlink(save->temp.c_str());
        return Fail(why, save->path + ": " + reason);
    }
    return true;
}

bool CommitGameData(PendingSave* save, std::string* why)
{
    if (!KeepBackup(save->path, why))
    {
        AbandonGameData(save);
        return false;
    }
    if (rename(save->temp.c_str(), save->path.c_str()) != 0)
    {
        const int err = errno;
        AbandonGameData(save);
        return Fail(why, "cannot put " + save->temp + " in place of " + save->path + ": " + ErrnoText(err));
    }
    save->placed = true;
    return SyncDirectory(DirectoryOf(save->path), why);
}

void AbandonGameData(PendingSave* save)
{
    if (!save->temp.empty() && !save->placed)
        unlink(save->temp.c_str());
}

bool SaveGameData(const std::string& path, EditState* s, const void* materials, std::string* why)
{
    PendingSave save;
    return PrepareGameData(path, s, materials, &save, why) && CommitGameData(&save, why);
}
