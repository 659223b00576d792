// Reading meshes from PLY files: the header and line rules, as small files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "tests/sprite/alloc_probe.h"
#include "tests/world/world_fixture.h"

namespace {

using Tri = std::array<int, 3>;

// One row of the table: the text of a file, what UpdateMesh returns for it, and the geometry the
// mesh must hold afterwards.
struct PlyCase
{
    const char* what;
    std::string text;
    // Stands for two results: the return value of UpdateMesh, and whether LoadMesh gives back a
    // mesh for the same file.
    bool accepted;
    int verts;  // geometry afterwards (kept also when refused)
    // Triangles after a quadrilateral has been split. Their corner order is compared too, so a
    // face with the same corners turned round would fail.
    std::vector<Tri> tris;
    std::array<int, 4> rgba0;  // colour of vertex 0, when there is one
};

// The colour of vertices whose file gives none. Rows with no vertices carry it as a filler that is
// not compared.
const std::array<int, 4> kWhite = {255, 255, 255, 255};

std::string H3(int v, int f)
{
    return PlyHeader(3, v, f);
}

// Seven properties: the position, then red, green, blue and alpha.
std::string H7(int v, int f)
{
    return PlyHeader(7, v, f);
}

const std::string kTri = "0 0 0\n1 0 0\n0 1 0\n";
const std::string kQuad = "0 0 0\n1 0 0\n1 1 0\n0 1 0\n";

// The rows show three outcomes. A malformed line refuses the file but keeps what was read before
// it, so a bad face line leaves all the vertices and a bad header leaves none. A file that merely
// ends early is accepted with what it held, down to the empty file. Counts that the size of the
// file rules out are refused before any vertex is stored.
std::vector<PlyCase> Cases()
{
    // Pieces for the headers written out by hand, where a row needs a property missing, added or
    // moved. vp is the position part of the vertex element.
    std::string vp = "property float x\nproperty float y\nproperty float z\n";
    // Holds the element line as well as its list property, so a row that alters either one spells
    // both out instead of using fp.
    std::string fp = "element face 1\nproperty list uchar uint vertex_indices\n";
    // Some rows need working out. Colours wrap modulo 256: 300 becomes 44, -1 becomes 255 and 256
    // becomes 0. In the white space row, substr(21) cuts the 4 bytes of the ply line and the 17 of
    // the format line, which are typed again with blanks and CRs. In the two long line rows the
    // rest of the line is read as a line of its own: spaces count as blank and pass, while the
    // tail of a comment no longer starts with the comment word and is refused.
    return {
        {"triangle, position only", H3(3, 1) + kTri + "3 0 1 2\n", true, 3, {{0, 1, 2}}, kWhite},
        {"quadrilateral fans around its first corner",
         H3(4, 1) + kQuad + "4 0 1 2 3\n",
         true,
         4,
         {{0, 1, 2}, {0, 2, 3}},
         kWhite},
        {"quad corners in another order", H3(4, 1) + kQuad + "4 3 1 0 2\n", true, 4, {{3, 1, 0}, {3, 0, 2}}, kWhite},
        {"fields after the indices are ignored", H3(3, 1) + kTri + "3 2 1 0 9 9 junk\n", true, 3, {{2, 1, 0}}, kWhite},
        {"four corners but three indices", H3(4, 1) + kQuad + "4 0 1 2\n", false, 4, {}, kWhite},
        {"repeated index", H3(3, 1) + kTri + "3 0 0 1\n", false, 3, {}, kWhite},
        {"index equal to the vertex count", H3(3, 1) + kTri + "3 0 1 3\n", false, 3, {}, kWhite},
        {"negative index", H3(3, 1) + kTri + "3 0 -1 2\n", false, 3, {}, kWhite},
        {"corner count 2", H3(3, 1) + kTri + "2 0 1\n", false, 3, {}, kWhite},
        {"corner count 5", H3(3, 1) + kTri + "5 0 1 2 0 1\n", false, 3, {}, kWhite},
        {"face line without numbers", H3(3, 1) + kTri + "x\n", false, 3, {}, kWhite},
        {"colour without alpha",
         "ply\nformat ascii 1.0\nelement vertex 3\n" + vp +
             "property uchar red\nproperty uchar green\nproperty uchar blue\n" + fp + "end_header\n" + kTri +
             "3 0 1 2\n",
         false,
         0,
         {},
         kWhite},
        {"properties out of order",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float y\nproperty float x\nproperty float z\n" + fp +
             "end_header\n" + kTri + "3 0 1 2\n",
         false,
         0,
         {},
         kWhite},
        {"a normal component",
         "ply\nformat ascii 1.0\nelement vertex 3\n" + vp + "property float nx\n" + fp + "end_header\n" + kTri +
             "3 0 1 2\n",
         false,
         0,
         {},
         kWhite},
        {"an eighth vertex property",
         "ply\nformat ascii 1.0\nelement vertex 3\n" + vp +
             "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n"
             "property uchar alpha\n" +
             fp + "end_header\n",
         false,
         0,
         {},
         kWhite},
        {"vertex count 0", H3(0, 1) + "3 0 1 2\n", false, 0, {}, kWhite},
        {"face count 0", H3(3, 0) + kTri, false, 0, {}, kWhite},
        {"no face list property",
         "ply\nformat ascii 1.0\nelement vertex 3\n" + vp + "element face 1\nend_header\n" + kTri + "3 0 1 2\n",
         false,
         0,
         {},
         kWhite},
        {"other face list type",
         "ply\nformat ascii 1.0\nelement vertex 3\n" + vp +
             "element face 1\nproperty list uchar int vertex_indices\nend_header\n" + kTri + "3 0 1 2\n",
         false,
         0,
         {},
         kWhite},
        {"face list property repeated",
         "ply\nformat ascii 1.0\nelement vertex 3\n" + vp + fp +
             "property list uchar uint vertex_indices\nend_header\n" + kTri + "3 0 1 2\n",
         true,
         3,
         {{0, 1, 2}},
         kWhite},
        {"property before any element", "ply\nformat ascii 1.0\nproperty float x\n", false, 0, {}, kWhite},
        {"vertex count declared twice",
         "ply\nformat ascii 1.0\nelement vertex 3\nelement vertex 3\n",
         false,
         0,
         {},
         kWhite},
        {"negative vertex count", "ply\nformat ascii 1.0\nelement vertex -3\n", false, 0, {}, kWhite},
        {"vertex count not a number", "ply\nformat ascii 1.0\nelement vertex many\n", false, 0, {}, kWhite},
        {"vertex count beyond 32 bits", "ply\nformat ascii 1.0\nelement vertex 99999999999\n", false, 0, {}, kWhite},
        {"vertex count the file cannot hold", H3(2000000000, 1) + kTri + "3 0 1 2\n", false, 0, {}, kWhite},
        {"face count the file cannot hold", H3(3, 2000000000) + kTri + "3 0 1 2\n", false, 0, {}, kWhite},
        {"other element", "ply\nformat ascii 1.0\nelement edge 3\n", false, 0, {}, kWhite},
        {"binary format", "ply\nformat binary_little_endian 1.0\n", false, 0, {}, kWhite},
        {"first line not ply", "plyx\nformat ascii 1.0\n", false, 0, {}, kWhite},
        {"comment before the format line", "ply\ncomment hi\nformat ascii 1.0\n", false, 0, {}, kWhite},
        {"blank lines, trailing white space and CR line ends",
         "\n  \nply \r\n\t\nformat ascii 1.0\t\r\n" + H3(3, 1).substr(21) + "0 0 0 \r\n1 0 0\n0 1 0\n3 0 1 2\r\n",
         true,
         3,
         {{0, 1, 2}},
         kWhite},
        {"indented header line", "ply\nformat ascii 1.0\n element vertex 3\n", false, 0, {}, kWhite},
        {"comments and blank lines in the data and after it",
         H3(3, 2) + "comment a\n0 0 0\n\ncomment\n1 0 0\ncomment\tb\n0 1 0\n\n3 0 1 2\ncomment c\n\n3 2 1 0\n\ncomment "
                    "end\n\n",
         true,
         3,
         {{0, 1, 2}, {2, 1, 0}},
         kWhite},
        {"comment word without separator", "ply\nformat ascii 1.0\ncommentary\n", false, 0, {}, kWhite},
        {"text after the last face", H3(3, 1) + kTri + "3 0 1 2\n0 0 0\n", false, 3, {{0, 1, 2}}, kWhite},
        {"four numbers on a position-only vertex line",
         H3(3, 1) + "0 0 0 1\n1 0 0\n0 1 0\n3 0 1 2\n",
         false,
         0,
         {},
         kWhite},
        {"trailing text on a vertex line", H3(3, 1) + "0 0 0x\n1 0 0\n0 1 0\n3 0 1 2\n", false, 0, {}, kWhite},
        {"two numbers on a vertex line", H3(3, 1) + "0 0\n1 0 0\n0 1 0\n3 0 1 2\n", false, 0, {}, kWhite},
        {"vertex that is not a number", H3(3, 1) + "nan 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", false, 0, {}, kWhite},
        {"colours keep their low 8 bits",
         H7(3, 1) + "0 0 0 300 -1 7 256\n1 0 0 1 2 3 4\n0 1 0 0 0 0 0\n3 0 1 2\n",
         true,
         3,
         {{0, 1, 2}},
         {44, 255, 7, 0}},
        {"eight fields on a coloured vertex line", H7(3, 1) + "0 0 0 1 2 3 4 5\n", false, 0, {}, kWhite},
        {"six fields on a coloured vertex line", H7(3, 1) + "0 0 0 1 2 3\n", false, 0, {}, kWhite},
        {"empty file", "", true, 0, {}, kWhite},
        {"ends inside the header", "ply\nformat ascii 1.0\nelement vertex 3\n", true, 0, {}, kWhite},
        {"ends before all vertices", H3(3, 1) + "0 0 0\n1 0 0\n", true, 2, {}, kWhite},
        {"ends before all faces", H3(3, 2) + kTri + "3 0 1 2\n", true, 3, {{0, 1, 2}}, kWhite},
        {"long line taken in pieces: padding after a vertex",
         H3(3, 1) + "0 0 0" + std::string(1500, ' ') + "\n1 0 0\n0 1 0\n3 0 1 2\n",
         true,
         3,
         {{0, 1, 2}},
         kWhite},
        {"long line taken in pieces: the rest of a comment",
         "ply\nformat ascii 1.0\ncomment " + std::string(1100, 'x') + "\n",
         false,
         0,
         {},
         kWhite},
    };
}

class PlyTable : public testing::Test
{
protected:
    // googletest builds a new fixture for each test, so files of one test are not seen by another.
    TempDir dir;
};

TEST_F(PlyTable, AcceptsAndRefusesAndYieldsGeometry)
{
    // Numbers the files, m0.ply, m1.ply and so on, so that no case reads the text of another.
    int n = 0;
    for (const PlyCase& c : Cases())
    {
        SCOPED_TRACE(c.what);
        std::string path = dir.File("m" + std::to_string(n++) + ".ply");
        WriteFile(path, c.text);

        // A new world for each case keeps the mesh count at the end of the loop down to this case
        // alone.
        World* w = CreateWorld();
        Mesh* m = CreateMesh(w, "m");
        EXPECT_EQ(UpdateMesh(m, path.c_str()), c.accepted);
        ASSERT_EQ(m->verts, c.verts);
        // A fatal check, because the loop below indexes face_list by the expected count and would
        // run past its end if fewer faces had been read.
        ASSERT_EQ(GetMeshFaces(m), (int)c.tris.size());
        for (size_t k = 0; k < c.tris.size(); k++)
            for (int j = 0; j < 3; j++)
                EXPECT_EQ(m->face_list[k].vert[j], c.tris[k][j]) << "face " << k;
        for (const Face& f : m->face_list)
            EXPECT_EQ(f.visual, 0u);
        // The file gives x, y and z only; the fourth component is filled in as 1.
        for (const Vert& v : m->vert_list)
            EXPECT_EQ(v.xyzw[3], 1.0f);
        // Skipped for rows without vertices, where vert_list[0] does not exist.
        for (int j = 0; j < 4 && c.verts > 0; j++)
            EXPECT_EQ(m->vert_list[0].rgba[j], c.rgba0[j]);
        // Checked for refused files as well: a load that stops halfway must still leave the
        // world's structures consistent.
        EXPECT_TRUE(WorldIsSound(w));

        // LoadMesh keeps only accepted meshes.
        Mesh* l = LoadMesh(w, path.c_str(), "l");
        EXPECT_EQ(l != nullptr, c.accepted);
        // m stays in the world even if its file was refused, because CreateMesh made it
        // beforehand. An accepted file adds l as the second mesh.
        EXPECT_EQ(w->meshes, c.accepted ? 2 : 1);
        DeleteWorld(w);
    }
}

TEST_F(PlyTable, TriangleGeometryAndBox)
{
    std::string path = dir.File("t.ply");
    // The extremes are spread over the vertices: the first gives min x and max y, the second max
    // x, min y and max z, the third min z. A box built from fewer than all three would be wrong.
    WriteFile(path, H7(3, 1) + "-1 2 3 10 20 30 40\n4 -5 6.5 0 0 0 0\n0 0 -7 1 1 1 1\n3 0 1 2\n");
    World* w = CreateWorld();
    Mesh* m = LoadMesh(w, path.c_str(), nullptr);
    ASSERT_NE(m, nullptr);
    char name[256];
    // The returned length counts the terminating zero, hence the + 1.
    EXPECT_EQ(GetMeshName(m, name, sizeof name), (int)path.size() + 1) << "unnamed mesh is named by its path";
    EXPECT_EQ(std::string(name), path);
    float box[6];
    GetMeshBBox(m, box);
    const float want[6] = {-1, 4, -5, 2, -7, 6.5f};
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(box[k], want[k]) << k;

    // Collects what the callback sees. The lambda captures nothing, so the address of this object
    // travels through the cookie.
    struct Got
    {
        std::vector<float> tri;
        std::vector<int> rgba;
        int calls = 0;
    } got;
    QueryMesh(
        m,
        [](float* tri, uint8_t* rgba, uint32_t visual, void* cookie) {
            Got* g = static_cast<Got*>(cookie);
            // Nine floats are three corners of x, y, z; the twelve colour bytes are four for each
            // corner. Both are copied here, so nothing relies on the pointers after the call.
            g->tri.assign(tri, tri + 9);
            g->rgba.assign(rgba, rgba + 12);
            EXPECT_EQ(visual, 0u);
            g->calls++;
        },
        &got);
    EXPECT_EQ(got.calls, 1);
    EXPECT_EQ(got.tri, (std::vector<float>{-1, 2, 3, 4, -5, 6.5f, 0, 0, -7}));
    EXPECT_EQ(got.rgba, (std::vector<int>{10, 20, 30, 40, 0, 0, 0, 0, 1, 1, 1, 1}));
    // A null callback and a null mesh must both return quietly; the second would fail the test if
    // its callback ran.
    QueryMesh(m, nullptr, nullptr);
    QueryMesh(
        nullptr, [](float*, uint8_t*, uint32_t, void*) { ADD_FAILURE(); }, nullptr);
    DeleteWorld(w);
}

TEST_F(PlyTable, MissingFilesAndReplacedGeometry)
{
    World* w = CreateWorld();
    EXPECT_EQ(LoadMesh(w, dir.File("none.ply").c_str(), "x"), nullptr);
    // The failed load leaves no half-made mesh behind in the world.
    EXPECT_EQ(w->meshes, 0);
    EXPECT_EQ(GetFirstMesh(w), nullptr);
    EXPECT_EQ(LoadMesh(nullptr, dir.File("none.ply").c_str(), "x"), nullptr);

    std::string quad = dir.File("quad.ply"), tri = dir.File("tri.ply"), bad = dir.File("bad.ply");
    WriteFile(quad, H3(4, 1) + "0 0 0\n2 0 0\n2 2 0\n0 2 0\n4 0 1 2 3\n");
    WriteFile(tri, H3(3, 1) + "5 5 5\n6 5 5\n5 6 5\n3 0 1 2\n");
    // The vertices are valid but the face repeats index 0, so the fault comes only after the old
    // geometry has been replaced.
    WriteFile(bad, H3(3, 1) + "1 1 1\n2 2 2\n3 3 3\n3 0 0 1\n");
    Mesh* m = LoadMesh(w, quad.c_str(), "m");
    ASSERT_NE(m, nullptr);
    // The quadrilateral spans x from 0 to 2, so moved by 10 the instance box ends at x = 12.
    Inst* i = CreateInst(m, 0, Translation(10, 0, 0).data(), "i");

    // A missing file leaves the mesh as it was.
    EXPECT_FALSE(UpdateMesh(m, dir.File("none.ply").c_str()));
    EXPECT_EQ(GetMeshFaces(m), 2);

    // Another file replaces the geometry; the instance keeps its box.
    EXPECT_TRUE(UpdateMesh(m, tri.c_str()));
    EXPECT_EQ(m->verts, 3);
    EXPECT_EQ(GetMeshFaces(m), 1);
    EXPECT_EQ(m->bbox[0], 5.0f);
    // Still 10 + 2 from the old geometry, although the mesh's own box has already changed.
    EXPECT_EQ(i->bbox[1], 12.0f);
    RebuildWorld(w, true);
    // The rebuild takes up the new mesh box: its max x of 6 plus the shift of 10 gives 16.
    EXPECT_EQ(i->bbox[1], 16.0f);

    // A refused file leaves what was read before the fault.
    EXPECT_FALSE(UpdateMesh(m, bad.c_str()));
    // These are the three vertices of the refused file, not those of the triangle before it: max x
    // is now 3 where it was 6.
    EXPECT_EQ(m->verts, 3);
    EXPECT_EQ(GetMeshFaces(m), 0);
    EXPECT_EQ(m->bbox[1], 3.0f);
    EXPECT_FALSE(UpdateMesh(nullptr, tri.c_str()));

    // Neither a FIFO (which would wait for a writer) nor a directory is a
    // mesh file: the mesh stays as it was.
    const std::string fifo = dir.File("fifo.ply");
    // Fatal, because without the FIFO the loop would only repeat the missing file case.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (const std::string& path : {fifo, dir.Path()})
    {
        EXPECT_FALSE(UpdateMesh(m, path.c_str())) << path;
        EXPECT_EQ(m->verts, 3) << path;
        // LoadMesh is tried too, since it would have to drop the mesh it began.
        EXPECT_EQ(LoadMesh(w, path.c_str(), "f"), nullptr) << path;
    }
    EXPECT_TRUE(WorldIsSound(w));
    DeleteWorld(w);
}

// Memory follows the lines read, never the count a header claims: a sparse
// file large enough for two thousand million vertex lines holds none.
TEST_F(PlyTable, ClaimedCountsReserveNoMoreThanASmallBound)
{
    // The limit is on single allocations, which cannot be measured without the probe, so the whole
    // test is skipped, the large mesh included.
    if (!AllocProbe::Available())
        GTEST_SKIP() << "needs the sanitizer allocator";
    const std::string path = dir.File("sparse.ply");
    WriteFile(path, H3(2147483647, 2147483647));
    // Extends the file to 3221225472 bytes that read as zeros, without writing them. The ll suffix
    // matters: 3 << 30 does not fit in a 32-bit int.
    ASSERT_EQ(truncate(path.c_str(), 3ll << 30), 0);
    World* w = CreateWorld();
    Mesh* m = CreateMesh(w, "m");
    {
        // The inner block ends the probe before the larger mesh below is built and loaded.
        AllocProbe probe;
        EXPECT_FALSE(UpdateMesh(m, path.c_str()));
        // The limit is 4194304 bytes. Even one byte for each of the 2147483647 claimed vertices
        // would be about 2 GiB, so any reservation made from the count shows up.
        EXPECT_LT(probe.Largest(), size_t(4) << 20);
    }
    EXPECT_EQ(m->verts, 0);

    // A mesh beyond the bound still loads whole.
    const int n = 70000;
    // Vertex k has x = k, so the position of a vertex in the list can be read from its value.
    std::string text = H3(n, 1);
    for (int k = 0; k < n; k++)
        text += std::to_string(k) + " 0 0\n";
    text += "3 0 1 2\n";
    WriteFile(path, text);
    EXPECT_TRUE(UpdateMesh(m, path.c_str()));
    EXPECT_EQ(m->verts, n);
    // The last vertex must be the last line of the file, 69999, which a float holds exactly. This
    // shows that growing the list lost or moved nothing at its end.
    EXPECT_EQ(m->vert_list.back().xyzw[0], float(n - 1));
    EXPECT_EQ(GetMeshFaces(m), 1);
    DeleteWorld(w);
}

}  // namespace
