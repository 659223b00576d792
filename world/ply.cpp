// Reading mesh geometry from the ASCII PLY subset the game's meshes use:
// float positions, optional uchar colours, faces of three or four corners.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/stream.h"
#include "world/world_internal.h"

namespace {

// One line at a time through a 1024-byte buffer; longer lines come in pieces.
struct LineReader
{
    FILE* f;
    char buf[1024];

    bool zero_byte = false;  // a line held a zero byte: no text file

    // Next line with its trailing white space removed; null at end of file
    // and at a zero byte (which would otherwise read as endless blank lines).
    const char* Next()
    {
        if (zero_byte || !fgets(buf, sizeof buf, f))
            return nullptr;
        size_t n = strlen(buf);
        // fgets stops only at a line feed, a full buffer or the end: short of
        // all three the line went on behind a zero byte.
        if (n + 1 < sizeof buf && (n == 0 || buf[n - 1] != '\n') && !feof(f))
        {
            zero_byte = true;
            return nullptr;
        }
        while (n > 0 && strchr(" \t\n\v\r", buf[n - 1]))
            n--;
        buf[n] = 0;
        return buf;
    }
};

bool IsComment(const char* line)
{
    return strncmp(line, "comment", 7) == 0 && (line[7] == 0 || strchr(" \t\n\r", line[7]));
}

// Skips blank lines; null at end of file.
const char* NextFilled(LineReader& in)
{
    const char* l;
    while ((l = in.Next()) && !*l)
    {
    }
    return l;
}

// Skips blank and comment lines; null at end of file.
const char* NextData(LineReader& in)
{
    const char* l;
    while ((l = NextFilled(in)) && IsComment(l))
    {
    }
    return l;
}

bool StartsWith(const char* s, const char* prefix, const char** rest)
{
    size_t n = strlen(prefix);
    if (strncmp(s, prefix, n))
        return false;
    *rest = s + n;
    return true;
}

// A decimal integer at *s (leading white space skipped); advances *s past it.
bool ReadInt(const char** s, long long* out)
{
    char* end;
    errno = 0;
    long long v = strtoll(*s, &end, 10);
    if (end == *s || errno == ERANGE)
        return false;
    *out = v;
    *s = end;
    return true;
}

bool ReadFloat(const char** s, float* out)
{
    char* end;
    float v = strtof(*s, &end);
    if (end == *s || !std::isfinite(v))
        return false;
    *out = v;
    *s = end;
    return true;
}

bool OnlySpace(const char* s)
{
    while (*s && strchr(" \t\n\v\r\f", *s))
        s++;
    return !*s;
}

// A declared count; false when it cannot be read, is negative or too large.
bool ReadCount(const char* s, int32_t* out)
{
    long long v;
    if (!ReadInt(&s, &v) || v < 0 || v > INT32_MAX)
        return false;
    *out = (int32_t)v;
    return true;
}

bool ParseVertex(const char* l, int props, Vert* v)
{
    for (int a = 0; a < 3; a++)
        if (!ReadFloat(&l, &v->xyzw[a]))
            return false;
    v->xyzw[3] = 1.0f;
    if (props == 3)
    {
        memset(v->rgba, 255, 4);
    }
    else
    {
        for (int c = 0; c < 4; c++)
        {
            long long x;
            if (!ReadInt(&l, &x))
                return false;
            v->rgba[c] = (uint8_t)(x & 0xFF);
        }
    }
    return OnlySpace(l);
}

// Corner count and indices; at most five integers are read, the rest of
// the line is ignored.
bool ParseFace(const char* l, int32_t verts, int32_t idx[4], int* corners)
{
    long long v[5];
    int got = 0;
    while (got < 5 && ReadInt(&l, &v[got]))
        got++;
    if (got < 1 || (v[0] != 3 && v[0] != 4) || got < 1 + v[0])
        return false;
    int n = (int)v[0];
    for (int k = 0; k < n; k++)
    {
        if (v[1 + k] < 0 || v[1 + k] >= verts)
            return false;
        for (int j = 0; j < k; j++)
            if (v[1 + j] == v[1 + k])
                return false;
        idx[k] = (int32_t)v[1 + k];
    }
    *corners = n;
    return true;
}

const char* const match[8] = {
    "property float x",     "property float y",    "property float z",     "property uchar red",
    "property uchar green", "property uchar blue", "property uchar alpha", nullptr,
};

// Vertices and faces made room for before any is read.
constexpr int32_t kReserveAhead = 1 << 16;

// Bytes left after the current position; -1 when the stream's size is unknown.
long long BytesLeft(FILE* f)
{
    struct stat st;
    long pos = ftell(f);
    if (pos < 0 || fstat(fileno(f), &st) || !S_ISREG(st.st_mode))
        return -1;
    return (long long)st.st_size - pos;
}

// The file after a successful open; the mesh is empty on entry.
bool ReadPly(LineReader& in, Mesh* mesh)
{
    const char* l = NextFilled(in);
    if (!l)
        return true;
    if (strcmp(l, "ply"))
        return false;
    l = NextFilled(in);
    if (!l)
        return true;
    if (strcmp(l, "format ascii 1.0"))
        return false;

    enum
    {
        NONE,
        VERTEX,
        FACE
    } element = NONE;
    int32_t verts = -1, faces = -1;
    int props = 0;
    bool face_list = false;
    for (;;)
    {
        l = NextFilled(in);
        if (!l)
            return true;  // cut short inside the header: nothing read
        const char* rest;
        if (IsComment(l))
            continue;
        if (StartsWith(l, "element vertex ", &rest))
        {
            if (verts >= 0 || !ReadCount(rest, &verts))
                return false;
            element = VERTEX;
        }
        else if (StartsWith(l, "element face ", &rest))
        {
            if (faces >= 0 || !ReadCount(rest, &faces))
                return false;
            element = FACE;
        }
        else if (StartsWith(l, "property ", &rest))
        {
            if (element == VERTEX)
            {
                if (!match[props] || strcmp(l, match[props]))
                    return false;
                props++;
            }
            else if (element == FACE)
            {
                if (strcmp(rest, "list uchar uint vertex_indices"))
                    return false;
                face_list = true;
            }
            else
            {
                return false;
            }
        }
        else if (!strcmp(l, "end_header"))
        {
            if (faces <= 0 || verts <= 0 || !face_list || (props != 3 && props != 7))
                return false;
            break;
        }
        else
        {
            return false;
        }
    }

    // Every vertex or face line takes more than one byte: a count beyond the
    // bytes left cannot be in this file.
    long long left = BytesLeft(in.f);
    if (left >= 0 && (verts > left || faces > left))
        return false;
    // A count is only a claim (a sparse file has all the bytes it needs and
    // no lines): room is made for a few up front, the rest as lines come.
    mesh->vert_list.reserve((size_t)std::min(verts, kReserveAhead));
    mesh->face_list.reserve((size_t)std::min(faces, kReserveAhead));

    for (int32_t k = 0; k < verts; k++)
    {
        if (!(l = NextData(in)))
            return true;
        Vert v;
        if (!ParseVertex(l, props, &v))
            return false;
        const float pt[6] = {v.xyzw[0], v.xyzw[0], v.xyzw[1], v.xyzw[1], v.xyzw[2], v.xyzw[2]};
        if (mesh->vert_list.empty())
            CopyBox(mesh->bbox, pt);
        else
            WidenBox(mesh->bbox, pt);
        mesh->vert_list.push_back(v);
        mesh->verts++;
    }

    for (int32_t k = 0; k < faces; k++)
    {
        if (!(l = NextData(in)))
            return true;
        int32_t idx[4];
        int n;
        if (!ParseFace(l, verts, idx, &n))
            return false;
        for (int c = 1; c + 1 < n; c++)
        {
            mesh->face_list.push_back(Face{{idx[0], idx[c], idx[c + 1]}, 0});
            mesh->faces++;
        }
    }

    return !NextData(in);
}

}  // namespace

bool Mesh::Update(const char* path)
{
    if (no_file)
        return false;
    // Anything but a regular file counts as one that cannot be opened.
    FILE* f = OpenRegularFile(path);
    if (!f)
        return false;

    // Replace what the mesh held.
    vert_list.clear();
    vert_list.shrink_to_fit();
    face_list.clear();
    face_list.shrink_to_fit();
    verts = faces = 0;
    memset(bbox, 0, sizeof bbox);

    LineReader in{f, {}};
    bool ok;
    try
    {
        ok = ReadPly(in, this) && !in.zero_byte;
    }
    catch (const std::bad_alloc&)
    {
        ok = false;
    }
    fclose(f);
    return ok;
}
