// The world section on disk: its byte layout, round trips, refusing cut or
// malformed sections with nothing left behind, and mesh names that are no
// plain file names.
#include <unistd.h>

#include <cstring>

#include "tests/world/world_fixture.h"

namespace {

// Builds sections by hand with I32, F64 and Record, so that LoadWorld and SaveWorld are checked
// against bytes neither of them produced. A section is a record count followed by the records, and
// a record holds the mesh name, the instance name, a 4 x 4 matrix of doubles and the flags. The
// WorldFile fixture passes such bytes through files: Load turns them into a world that the test
// must delete, and Save returns what a world writes.
std::string I32(int32_t v)
{
    std::string s(4, 0);
    // Shifting the unsigned value puts the low byte first on any host, and negative numbers come
    // out in two's complement: 256 gives 00 01 00 00, -5 gives FB FF FF FF.
    for (int k = 0; k < 4; k++)
        s[k] = (char)((uint32_t)v >> (8 * k));
    return s;
}

std::string F64(double d)
{
    uint64_t b;
    // Copying the bits keeps negative zero and subnormal values exact; 1.5 ends in the bytes F8
    // 3F.
    memcpy(&b, &d, 8);
    std::string s(8, 0);
    for (int k = 0; k < 8; k++)
        s[k] = (char)(b >> (8 * k));
    return s;
}

// Each name is preceded by its length and has no terminator, so it may contain a zero byte. tm
// must hold 16 values, as the count is not checked here; with both names empty a record takes 140
// bytes.
std::string Record(const std::string& mesh, const std::string& name, const std::vector<double>& tm, int32_t flags)
{
    std::string r = I32((int32_t)mesh.size()) + mesh + I32((int32_t)name.size()) + name;
    for (double d : tm)
        r += F64(d);
    return r + I32(flags);
}

class WorldFile : public testing::Test
{
protected:
    World* Load(const std::string& bytes)
    {
        std::string path = dir.File("w" + std::to_string(n++) + ".vrn");
        WriteFile(path, bytes);
        FILE* f = fopen(path.c_str(), "rb");
        // Not ASSERT_NE: googletest's fatal checks return without a value and so cannot be used in
        // a function that returns one.
        EXPECT_NE(f, nullptr);
        World* w = LoadWorld(f);
        fclose(f);
        return w;
    }

    std::string Save(World* w)
    {
        std::string path = dir.File("s" + std::to_string(n++) + ".vrn");
        FILE* f = fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        EXPECT_TRUE(SaveWorld(w, f));
        // Closing flushes the stream's buffer; reading the file before that could miss its end.
        fclose(f);
        return ReadFile(path);
    }

    TempDir dir;
    // Shared by Load and Save, so each call in a test gets a fresh file name.
    int n = 0;
};

TEST_F(WorldFile, LayoutIsLittleEndianByteForByte)
{
    World* w = CreateWorld();
    Mesh* m = CreateMesh(w, "tree");
    // Values that a detour through float or rounded text would spoil: a negative zero, a subnormal
    // and a number far beyond float's range.
    const std::vector<double> tm = {1.5, -0.0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 1e-310, -7.25, 3e300, 1};
    CreateInst(m, (int)0x80000002u, tm.data(), "oak");
    CreateInst(m, 1, nullptr, nullptr);
    // The null matrix of the second instance is written as the identity and its null name as
    // length 0. The records take 147 and 144 bytes, which with the count makes 295.
    std::string want = I32(2) + Record("tree", "oak", tm, (int32_t)0x80000002u) +
                       Record("tree", "", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1);
    EXPECT_EQ(Save(w), want);
    DeleteWorld(w);

    // And read back exactly.
    World* r = Load(want);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->meshes, 1);
    EXPECT_EQ(r->insts, 2);
    EXPECT_EQ(Save(r), want);
    Inst* first = r->head_inst;
    EXPECT_EQ(GetInstFlags(first), (int)0x80000002u);
    // Compared as bytes, because == would accept 0 in place of -0.0.
    EXPECT_EQ(memcmp(first->tm, tm.data(), sizeof first->tm), 0);
    EXPECT_STREQ(first->name, "oak");
    ASSERT_NE(first->next->name, nullptr) << "a missing name comes back empty";
    EXPECT_STREQ(first->next->name, "");
    DeleteWorld(r);
}

TEST_F(WorldFile, SameMeshNameSharesOneMesh)
{
    const std::vector<double> id = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    World* w = Load(I32(3) + Record("rock", "a", id, 0) + Record("bush", "b", id, 0) + Record("rock", "c", id, 2));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(WorldIsSound(w));
    ASSERT_EQ(w->meshes, 2);
    char name[256];
    GetMeshName(GetFirstMesh(w), name, sizeof name);
    EXPECT_STREQ(name, "rock");
    GetMeshName(GetLastMesh(w), name, sizeof name);
    EXPECT_STREQ(name, "bush");
    Mesh* rock = GetFirstMesh(w);
    ASSERT_NE(rock->share, nullptr);
    // A mesh's share list runs from the newest instance to the oldest, so c comes before a, while
    // the loose list below keeps file order.
    EXPECT_STREQ(rock->share->name, "c");
    EXPECT_STREQ(rock->share->share_next->name, "a");
    std::vector<Inst*> loose = LooseList(w);
    ASSERT_EQ(loose.size(), 3u);
    EXPECT_STREQ(loose[0]->name, "a");
    EXPECT_STREQ(loose[2]->name, "c");
    // Loading builds no tree, even though c carries flag value 2; that waits for RebuildWorld.
    EXPECT_EQ(w->root, nullptr);
    DeleteWorld(w);

    World* empty = Load(I32(0));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->meshes, 0);
    EXPECT_EQ(empty->insts, 0);
    DeleteWorld(empty);
    // A negative count reads as an empty section, not as an error.
    World* negative = Load(I32(-5));
    ASSERT_NE(negative, nullptr);
    EXPECT_EQ(negative->insts, 0);
    DeleteWorld(negative);
}

TEST_F(WorldFile, TreeWorldComesBackLooseInWalkOrder)
{
    std::string ply = dir.File("meshes/cube");
    WriteFile(ply, BoxPly(0, 0, 0, 1, 1, 1));
    World* w = CreateWorld();
    Mesh* cube = LoadMesh(w, ply.c_str(), "cube");
    for (int k = 0; k < 9; k++)
        CreateInst(cube, (k % 3) ? INST_USE_TREE : 0, Translation(k * 2.5, (k % 2) * 3.0, 0).data(),
                   std::to_string(k).c_str());
    RebuildWorld(w, true);
    // Holds copies of the names, since w is deleted before they are compared.
    std::vector<std::string> order;
    for (Inst* i : LooseList(w))
        order.push_back(i->name);
    for (Inst* i : TreeInsts(w))
        order.push_back(i->name);
    std::string bytes = Save(w);
    DeleteWorld(w);

    World* r = Load(bytes);
    ASSERT_NE(r, nullptr);
    std::vector<std::string> got;
    for (Inst* i : LooseList(r))
        got.push_back(i->name);
    EXPECT_EQ(got, order);
    EXPECT_EQ(r->root, nullptr);

    // The game's sequence: fill the meshes from the mesh directory, rebuild.
    for (Mesh* m = GetFirstMesh(r); m; m = GetNextMesh(m))
    {
        char name[256];
        GetMeshName(m, name, sizeof name);
        EXPECT_TRUE(UpdateMesh(m, (dir.Path() + "/meshes/" + name).c_str()));
    }
    RebuildWorld(r, true);
    // Of k = 0 to 8 the six not divisible by 3 are flagged; the flags came back from the file and
    // take effect at this rebuild.
    EXPECT_EQ(TreeInsts(r).size(), 6u);
    EXPECT_EQ(r->head_inst->bbox[1], 1.0f) << "boxes follow the loaded geometry";
    EXPECT_TRUE(WorldIsSound(r));
    DeleteWorld(r);
}

TEST_F(WorldFile, CutAnywhereGivesNullAndLeavesNothing)
{
    const std::vector<double> tm = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    std::string full = I32(3) + Record("m1", "first", tm, 2) + Record("m2", "", tm, 0) + Record("m1", "third", tm, 2);
    // The 440 lengths cut inside every field and also exactly between records, at 151 and 293
    // bytes. There the data so far is well formed, and only the count of 3 shows that something is
    // absent.
    for (size_t len = 0; len < full.size(); len++)
    {
        World* w = Load(full.substr(0, len));
        EXPECT_EQ(w, nullptr) << "cut at " << len;
        DeleteWorld(w);
    }
    World* w = Load(full);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->insts, 3);
    DeleteWorld(w);
}

TEST_F(WorldFile, NameLengthsOutsideTheReadersBuffersAreRefused)
{
    const std::vector<double> id = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::string tmflags;
    for (double d : id)
        tmflags += F64(d);
    tmflags += I32(0);
    std::string n255(255, 'n');
    struct Case
    {
        // In the rows with a negative length the rest of the record is laid out as for an empty
        // name, so a reader that took the length as 0 would wrongly accept them.
        const char* what;
        std::string bytes;
        bool ok;
    } cases[] = {
        {"255 byte names", I32(1) + Record(n255, n255, id, 0), true},
        {"256 byte mesh name", I32(1) + Record(std::string(256, 'n'), "", id, 0), false},
        {"256 byte instance name", I32(1) + Record("m", std::string(256, 'n'), id, 0), false},
        {"negative mesh name length", I32(1) + I32(-1) + I32(0) + tmflags, false},
        {"negative instance name length", I32(1) + I32(1) + "m" + I32(-2147483647 - 1) + tmflags, false},
        {"huge count, one record", I32(2147483647) + Record("m", "i", id, 0), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The padding keeps a bad length from being refused merely because the file ends. In the
        // valid case it stays unread.
        World* w = Load(c.bytes + std::string(300, 'x'));
        EXPECT_EQ(w != nullptr, c.ok);
        DeleteWorld(w);
    }
}

// A sparse file of zeros is a valid section of empty-named instances, as
// many as its size allows: past the cap it is refused before any is read,
// not loaded until memory runs out.
TEST_F(WorldFile, CountsPastTheCapAreRefusedAtOnce)
{
    const uint64_t record = 4 + 4 + 128 + 4;
    for (int32_t count : {4, (1 << 22) + 1})
    {
        SCOPED_TRACE(count);
        std::string path = dir.File("sparse" + std::to_string(count) + ".vrn");
        WriteFile(path, I32(count));
        // Extending a file with truncate fills it with zeros, so the 587202704 bytes for the
        // larger count need hardly any disk space. Every record the count promises is there, so
        // the refusal cannot come from a short file.
        ASSERT_EQ(truncate(path.c_str(), (off_t)(4 + record * (uint64_t)count)), 0);
        FILE* f = fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        World* w = LoadWorld(f);
        fclose(f);
        EXPECT_EQ(w != nullptr, count == 4);
        if (w)
        {
            EXPECT_EQ(w->insts, 4);
        }
        DeleteWorld(w);
    }
}

TEST_F(WorldFile, StreamIsLeftAfterTheLastRecord)
{
    const std::vector<double> id = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::string section = I32(1) + Record("m", "i", id, 0);
    std::string path = dir.File("tail.vrn");
    WriteFile(path, "HEAD" + section + "TAIL");
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_EQ(fseek(f, 4, SEEK_SET), 0);
    World* w = LoadWorld(f);
    EXPECT_NE(w, nullptr);
    // The reader starts at the current position, not at the start of the file, and must not read
    // ahead: 4 bytes of HEAD plus a section of 146 leave the stream at 150, where the caller can
    // go on with TAIL.
    EXPECT_EQ(ftell(f), (long)(4 + section.size()));
    fclose(f);
    DeleteWorld(w);
    EXPECT_EQ(LoadWorld(nullptr), nullptr);
}

TEST_F(WorldFile, MeshNamesThatAreNoPlainFileNamesAreNeverOpened)
{
    // Valid PLY files wherever a crafted name could lead.
    std::string good = BoxPly(0, 0, 0, 1, 1, 1);
    WriteFile(dir.File("outside.ply"), good);
    WriteFile(dir.File("meshes/a"), good);
    WriteFile(dir.File("meshes/sub/b"), good);
    const std::vector<double> id = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    struct Case
    {
        std::string name;
        bool opened;
    } cases[] = {
        {"a", true},      {"../outside.ply", false},
        {"sub/b", false}, {std::string("a\0zzz", 5), false},
        {".", false},     {"..", false},
        {"", false},      {"...", false},  // a plain name; no such file
    };
    std::string bytes = I32((int32_t)std::size(cases));
    for (const Case& c : cases)
        bytes += Record(c.name, "i", id, 0);
    World* w = Load(bytes);
    ASSERT_NE(w, nullptr);
    // "a" and the five-byte name that starts with "a" and a zero byte must stay two meshes;
    // comparing them as C strings would merge them.
    ASSERT_EQ(w->meshes, (int)std::size(cases)) << "names differ byte for byte";
    Mesh* m = GetFirstMesh(w);
    // Meshes are listed in the order in which the file first names them, so m moves in step with
    // the cases.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.name));
        char name[256];
        EXPECT_EQ(GetMeshName(m, name, sizeof name), (int)c.name.size() + 1);
        // Appending name stops at its first zero byte, so the five-byte name yields the path of
        // the existing file meshes/a. UpdateMesh still has to refuse it, which the path alone
        // cannot tell it.
        std::string path = dir.Path() + "/meshes/" + name;
        EXPECT_EQ(UpdateMesh(m, path.c_str()), c.opened);
        // A box has six sides of two triangles each; a refused mesh stays empty.
        EXPECT_EQ(GetMeshFaces(m), c.opened ? 12 : 0);
        m = GetNextMesh(m);
    }
    // Saved again byte for byte, the zero byte included.
    EXPECT_EQ(Save(w), bytes);
    DeleteWorld(w);
}

TEST_F(WorldFile, SaveReportsWhatItCannotWrite)
{
    World* w = CreateWorld();
    CreateInst(CreateMesh(w, std::string(256, 'x').c_str()), 0, nullptr, nullptr);
    std::string path = dir.File("long.vrn");
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_FALSE(SaveWorld(w, f)) << "a name the reader would refuse";
    fclose(f);
    // Names must be checked before the count goes out, or the file would already hold 4 bytes.
    EXPECT_EQ(ReadFile(path), "") << "nothing written";
    DeleteWorld(w);

    World* ok = CreateWorld();
    CreateInst(CreateMesh(ok, "m"), 0, nullptr, nullptr);
    FILE* full = fopen("/dev/full", "wb");
    if (full)
    {
        // Without a buffer the device's error reaches SaveWorld's own writes; with one, so short a
        // section might fail only at fclose, after SaveWorld had returned.
        setvbuf(full, nullptr, _IONBF, 0);
        EXPECT_FALSE(SaveWorld(ok, full));
        fclose(full);
    }
    EXPECT_FALSE(SaveWorld(nullptr, stdout));
    DeleteWorld(ok);
}

}  // namespace
