// Directory listing and the current directory.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

// Returns the number of entries, or -1 when path is null or cannot be opened. Directories and
// regular files count, "." and ".." included; the entry for which cb returns false ends the
// listing and is not counted.
int vrnListDir(const char* path, VRN_ListDirCallback cb, void* cookie)
{
    if (!path)
        return -1;
    DIR* dir = opendir(path);
    if (!dir)
        return -1;
    int count = 0;
    while (dirent* e = readdir(dir))
    {
        VRN_DirItem item;
        if (e->d_type == DT_DIR)
            item = VRN_DIR;
        else if (e->d_type == DT_REG)
            item = VRN_FILE;
        else if (e->d_type == DT_UNKNOWN)
        {
            // Some file systems report no type, so it is looked up here. lstat does not follow
            // links, so a link is skipped just as when readdir names it one.
            char full[4096];
            snprintf(full, sizeof(full), "%s/%s", path, e->d_name);
            struct stat st;
            if (lstat(full, &st) != 0)
                continue;
            if (S_ISDIR(st.st_mode))
                item = VRN_DIR;
            else if (S_ISREG(st.st_mode))
                item = VRN_FILE;
            else
                continue;
        }
        else
            continue;
        if (!cb)
            count++;
        else if (cb(item, e->d_name, cookie))
            count++;
        else
            break;
    }
    closedir(dir);
    return count;
}

bool vrnSetCurDir(const char* path)
{
    return path && chdir(path) == 0;
}

int vrnGetCurDir(char* buf, int size)
{
    if (!buf || size <= 0 || !getcwd(buf, (size_t)size))
        return 0;
    int len = (int)strlen(buf);
    // The slash needs one byte besides the terminator; a path that fills the buffer goes without
    // it.
    if (len < size - 1)
    {
        buf[len] = '/';
        buf[len + 1] = 0;
    }
    return len;
}
