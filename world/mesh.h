#pragma once
// The world: meshes (triangles with per-vertex colours, read from ASCII PLY
// files), their placed instances, and a bounding-volume tree over the
// instances that the renderer and the physics query with clipping planes.
//
// Conventions: z points up. Transforms are 16 doubles, column by column
// (row r, column c at index 4*c + r), translation in 12, 13, 14. Boxes are
// six floats: min x, max x, min y, max y, min z, max z. A clipping plane is
// (a, b, c, d); a point is inside when a*x + b*y + c*z + d > 0.
//
// The world owns its meshes, a mesh owns its vertices, faces, name and
// instances, and the world owns the tree. Callers only borrow pointers, and
// must not change the world from inside a query callback.
#include <cstdint>
#include <cstdio>
#include <vector>

struct World;
struct Mesh;
struct Inst;

// Instance flag: the instance goes into the tree on the next RebuildWorld.
// Every other flag bit is kept and saved but means nothing here.
constexpr int INST_USE_TREE = 2;

// ---------------------------------------------------------------------------
// Records. Callers normally reach them through the functions below; the
// fields are visible for the world's own code and its tests.

struct Vert
{
    float xyzw[4];  // w is always 1
    uint8_t rgba[4];
};

struct Face
{
    int32_t vert[3];  // corners: indices into the owning mesh's vertex list
    uint32_t visual;  // 0 for faces read from PLY
};

// Common head of every tree element: inner node, leaf or instance.
struct BSP
{
    enum Type : int32_t
    {
        BSP_TYPE_NODE,
        BSP_TYPE_LEAF,
        BSP_TYPE_INST,
    };
    int32_t type;
    float bbox[6];  // box of everything below, world coordinates
    BSP* parent;    // holding node or leaf; null for the root and loose instances
};

// Inner node: two children. A slot becomes null when the instance that stood
// in it directly is deleted.
struct BSP_Node : BSP
{
    BSP* child[2];
};

// Leaf: a list of two or more instances (fewer after deletions).
struct BSP_Leaf : BSP
{
    Inst* head;
    Inst* tail;
};

struct Inst : BSP
{
    Inst* next;  // leaf list or loose list; null when standing alone
    Inst* prev;
    Mesh* mesh;        // not owned
    double tm[16];     // mesh to world
    Inst* share_next;  // next instance of the same mesh
    int32_t flags;
    char* name;        // owned, may be null; terminated
    int32_t name_len;  // bytes before the terminator (names from the world file may hold zero bytes)

    // Tests the ray against every face; true when one was accepted
    // (see HitWorld). ray = moment, direction, origin (9 doubles).
    bool HitFace(const double ray[9], double hit[3], double nrm[3], bool forward);
};

struct Mesh
{
    World* world;
    char* name;        // owned heap copy, terminated; name_len bytes before the terminator
    int32_t name_len;  // names from the world file may hold zero bytes
    void* cookie;      // the caller's, never interpreted
    Mesh* next;
    Mesh* prev;
    int32_t faces;                // == face_list.size()
    std::vector<Face> face_list;  // in file order
    int32_t verts;                // == vert_list.size()
    std::vector<Vert> vert_list;  // in file order
    float bbox[6];                // mesh coordinates; all 0 while there are no vertices
    Inst* share;                  // this mesh's instances, newest first
    bool no_file;                 // named by the world file with a name that is no plain file name

    // Reads the geometry of an ASCII PLY file, replacing what the mesh held
    // (false, and nothing opened, when no_file is set).
    bool Update(const char* path);
};

struct World
{
    int32_t meshes;
    Mesh* head_mesh;
    Mesh* tail_mesh;
    int32_t insts;    // all instances, in the tree and loose
    Inst* head_inst;  // loose list: instances not in the tree
    Inst* tail_inst;
    BSP* root;  // null when there is no tree

    struct BSP_Item
    {
        BSP* bsp;
        float cost;  // scratch: prefix costs
    };

    Mesh* LoadMesh(const char* path, const char* name);
    bool DelInst(Inst* inst);
    void DeleteBSP(BSP* bsp);
    BSP* SplitBSP(BSP_Item* items, int num);
    BSP* SplitBSP(BSP_Item* items, int num, int depth);  // depth of the subtree's root
    Inst* HitWorld(const double p[3], const double v[3], double hit[3], double nrm[3], bool forward);

    static void Query(BSP* bsp, int planes, const double** plane, void (*cb)(Mesh*, double*, void*), void* cookie);
    static void Query(BSP* bsp, void (*cb)(Mesh*, double*, void*), void* cookie);
    static void QueryBSP(int level, BSP* bsp, int planes, const double (*plane)[4],
                         void (*cb)(int, const float*, void*), void* cookie);
    static Inst* HitWorld0(BSP* bsp, const double ray[9], double hit[3], double nrm[3], bool forward);
    static Inst* HitWorld1(BSP* bsp, const double ray[9], double hit[3], double nrm[3], bool forward);
    static Inst* HitWorld2(BSP* bsp, const double ray[9], double hit[3], double nrm[3], bool forward);
    static Inst* HitWorld3(BSP* bsp, const double ray[9], double hit[3], double nrm[3], bool forward);
};

// ---------------------------------------------------------------------------
// World, meshes, instances.

// A new empty world: no meshes, no instances, no tree.
World* CreateWorld();

// Frees the world with its tree, meshes, instances and names. Null does nothing.
void DeleteWorld(World* world);

// Creates a mesh named `name` (or `path` when name is null), appends it to the
// mesh list and reads its geometry from the PLY file at `path`. Null when the
// world is null or the file cannot be opened or is refused; the world is then
// as before.
Mesh* LoadMesh(World* world, const char* path, const char* name);

// A mesh with a name and no geometry, appended to the mesh list (for tools
// that build a world to save). Null for a null world.
Mesh* CreateMesh(World* world, const char* name);

// Reads the PLY file at `path` into the mesh, replacing any geometry it had;
// true when the file was accepted. A file that cannot be opened leaves the
// mesh unchanged; a refused one leaves what was read before the fault.
// Instances keep their boxes until RebuildWorld(world, true). A mesh that the
// world file named with something that is no plain file name (empty, ".",
// "..", holding "/" or a zero byte) is refused without opening anything.
bool UpdateMesh(Mesh* mesh, const char* path);

// Deletes the mesh with all its instances. Null does nothing.
void DeleteMesh(Mesh* mesh);

// A new loose instance of `mesh` (null gives null). `tm` null means identity
// and the mesh's box; otherwise the box is computed from the mesh's vertices
// (for a mesh without vertices: the point tm gives the mesh origin). `name`
// is copied, may be null. The instance joins the tree on the next RebuildWorld
// when `flags` holds INST_USE_TREE.
Inst* CreateInst(Mesh* mesh, int flags, const double* tm, const char* name);

// CreateInst with a name of name_len bytes, which may hold zero bytes as
// names from the world file may (null name: none).
Inst* CreateInst(Mesh* mesh, int flags, const double* tm, const char* name, int name_len);

// Sets the instance's transform and computes its box again from its mesh
// (for a mesh without vertices: the point the transform gives the mesh
// origin). A tree keeps its old boxes until the next RebuildWorld.
void SetInstTM(Inst* inst, const double* tm);

// Deletes the instance wherever it is; a tree keeps an empty leaf or a null
// slot (and its old boxes) until the next RebuildWorld. Null does nothing.
void DeleteInst(Inst* inst);

// Mesh list in creation order; null for a null world or mesh.
Mesh* GetFirstMesh(World* world);
Mesh* GetLastMesh(World* world);
Mesh* GetNextMesh(Mesh* mesh);
Mesh* GetPrevMesh(Mesh* mesh);

// Requires a valid mesh.
World* GetMeshWorld(Mesh* mesh);

// Copies the name into buf as a bounded copy of `size` bytes (zero padded;
// not terminated when the name has `size` characters or more) and returns the
// name's length plus one. A null mesh writes "" (when buf and size allow) and
// returns 0.
int GetMeshName(Mesh* mesh, char* buf, int size);

// Copies the mesh box (six floats); does nothing when either pointer is null.
void GetMeshBBox(Mesh* mesh, float* out);

void* GetMeshCookie(Mesh* mesh);               // null mesh gives null
void SetMeshCookie(Mesh* mesh, void* cookie);  // null mesh does nothing

// Number of triangles QueryMesh reports. Requires a valid mesh.
int GetMeshFaces(Mesh* mesh);

// Require a valid instance.
Mesh* GetInstMesh(Inst* inst);
int GetInstFlags(Inst* inst);
void GetInstTM(Inst* inst, double* out);        // 16 doubles
const char* GetInstName(Inst* inst, int* len);  // null (and *len 0) for none

// ---------------------------------------------------------------------------
// Tree.

// Dissolves the tree and builds a new one from the instances flagged
// INST_USE_TREE; the others stay loose, in order. `recompute` first computes
// every loose instance's box again from its mesh (meshes without vertices
// keep the box they had). Null does nothing.
void RebuildWorld(World* world, bool recompute);

// Every instance in the order SaveWorld writes them (the loose ones, then
// the tree's depth first), which is the order LoadWorld reads them back.
std::vector<Inst*> ListWorldInsts(World* world);

// Dissolves the tree and lays the instances out loose in the given order
// (instances of this world; repeats and others are skipped), the ones not
// named after them as they were. RebuildWorld then builds the tree from this
// order and SaveWorld writes it, so one order gives one tree and one section
// whatever the world's history.
void OrderWorld(World* world, const std::vector<Inst*>& order);

// ---------------------------------------------------------------------------
// Queries. Callbacks run before the call returns.

// Diagnostic counters, reset by every QueryWorld: box tests, nodes and leaves
// entered, instances reported. Each thread has its own, so that threads may
// query one world at once.
extern thread_local constinit int32_t bsp_tests;
extern thread_local constinit int32_t bsp_nodes;
extern thread_local constinit int32_t bsp_insts;

// Calls cb(mesh, tm, cookie) for every instance whose box is not wholly
// outside one of the `count` planes: tree instances depth first, then the
// loose ones in order. `tm` is the instance's own transform (read-only).
// count <= 0 reports every instance; more than 6 planes report nothing. The
// caller's planes are not changed. Null world reports nothing.
void QueryWorld(World* world, int count, const double (*planes)[4], void (*cb)(Mesh* mesh, double* tm, void* cookie),
                void* cookie);

// Calls cb(tri, rgba, visual, cookie) per face in file order: tri holds the
// corners' x, y, z in mesh coordinates (9 floats), rgba their colours (12
// bytes); both are valid during the call only. Null mesh or callback reports
// nothing.
void QueryMesh(Mesh* mesh, void (*cb)(float* tri, uint8_t* rgba, uint32_t visual, void* cookie), void* cookie);

// Calls cb(level, bbox, cookie) for every tree element in pre-order, the root
// at level 1. The planes are not consulted. Loose instances are not reported.
void QueryWorldBSP(World* world, int count, const double (*planes)[4],
                   void (*cb)(int level, const float* bbox, void* cookie), void* cookie);

// ---------------------------------------------------------------------------
// Ray hit against the instances in the tree (loose ones are not tested).
// The ray runs from p along v, which must point down (v[2] < 0).
// forward true: the nearest crossing in front of p (t >= 1e-7) that lies
// higher than the hit[2] the caller preset. forward false: hit is set to p
// and the highest crossing above p on the whole line is found.
// Returns the instance hit, or null; hit (and nrm, the unnormalised face
// normal E1 x E2, when not null) change only with an accepted crossing.
Inst* HitWorld(World* world, const double p[3], const double v[3], double hit[3], double nrm[3], bool forward);

// ---------------------------------------------------------------------------
// World section of the game data file (little-endian, byte for byte).

// Writes the instance count and one record per instance (loose ones first,
// then the tree depth first). True when every write succeeded.
bool SaveWorld(World* world, FILE* stream);

// Reads a section written by SaveWorld into a new world: one mesh (name only)
// per distinct mesh name in order of appearance, the instances loose, in file
// order. Null (with nothing left allocated) when the section is cut short or
// malformed.
World* LoadWorld(FILE* stream);
