// Meshes and instances: creation, the share lists, deletion wherever the
// instance stands, names and accessors.
#include <cstring>

#include "tests/world/world_fixture.h"

namespace {

// Adds nothing to CubeWorld and only gives these tests a suite name of their own.
class WorldModel : public CubeWorld
{
};

TEST_F(WorldModel, InstanceWithoutTransformIsIdentityWithTheMeshBox)
{
    Mesh* empty = CreateMesh(w, "empty");
    // Run for a mesh with vertices and one without; the box must equal the mesh's own in both
    // cases.
    for (Mesh* m : {cube, empty})
    {
        Inst* i = CreateInst(m, 5, nullptr, "n");
        double tm[16];
        GetInstTM(i, tm);
        // The diagonal of a 4 x 4 matrix is elements 0, 5, 10 and 15, the multiples of 5.
        for (int k = 0; k < 16; k++)
            EXPECT_EQ(tm[k], (k % 5 == 0) ? 1.0 : 0.0) << k;
        for (int k = 0; k < 6; k++)
            EXPECT_EQ(i->bbox[k], m->bbox[k]);
        EXPECT_EQ(GetInstFlags(i), 5);
        EXPECT_EQ(GetInstMesh(i), m);
        EXPECT_STREQ(i->name, "n");
    }
    // A null mesh gives no instance, and the check below shows that the world's counts did not
    // move.
    EXPECT_EQ(CreateInst(nullptr, 0, nullptr, nullptr), nullptr);
    EXPECT_TRUE(WorldIsSound(w));
}

TEST_F(WorldModel, InstanceBoxFollowsTheTransform)
{
    // Scale x by 2, swap y and z, move by (1, 2, 3).
    const double tm[16] = {2, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 2, 3, 1};
    Inst* i = CreateInst(cube, 0, tm, nullptr);
    // The matrix gives x' = 2x + 1, y' = z + 2 and z' = y + 3. Over the unit cube that is 1 to 3,
    // 2 to 3 and 3 to 4.
    const float want[6] = {1, 3, 2, 3, 3, 4};
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(i->bbox[k], want[k]) << k;
    EXPECT_EQ(i->name, nullptr);

    // Without vertices the cube is the point the transform gives the origin.
    Inst* e = CreateInst(CreateMesh(w, "e"), 0, tm, nullptr);
    const float point[6] = {1, 1, 2, 2, 3, 3};
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(e->bbox[k], point[k]) << k;
    // The point must also survive a rebuild.
    RebuildWorld(w, true);
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(e->bbox[k], point[k]) << k;
}

TEST_F(WorldModel, ShareListNewestFirstAndMeshDeletionTakesItsInstances)
{
    Mesh* other = CreateMesh(w, "other");
    Inst* a = At(0, 0, 0);
    Inst* keep = At(5, 0, 0, 0, other);
    Inst* b = At(2, 0, 0);
    // New instances go to the head of their mesh's share list. The one of the other mesh, created
    // in between, does not appear in the chain.
    EXPECT_EQ(cube->share, b);
    EXPECT_EQ(b->share_next, a);
    EXPECT_EQ(a->share_next, nullptr);
    // Puts a and b into the tree while keep, without the flag, stays loose, so deleting the mesh
    // has to take instances out of the tree.
    RebuildWorld(w, false);
    EXPECT_EQ(w->insts, 3);
    DeleteMesh(cube);
    EXPECT_EQ(w->insts, 1);
    EXPECT_EQ(w->meshes, 1);
    EXPECT_EQ(GetFirstMesh(w), other);
    EXPECT_EQ(LooseList(w), std::vector<Inst*>{keep});
    EXPECT_TRUE(WorldIsSound(w));
    // Deleting null does nothing.
    DeleteMesh(nullptr);
    DeleteInst(nullptr);
}

TEST_F(WorldModel, DeletingTheRootInstanceKeepsTheLooseList)
{
    Inst* l1 = At(0, 0, 0, 0);
    Inst* root = At(3, 0, 0);
    Inst* l2 = At(6, 0, 0, 0);
    // With a single flagged instance the rebuild makes no node or leaf: the instance itself
    // becomes the root. It is taken from between l1 and l2, which must end up linked to each
    // other.
    RebuildWorld(w, false);
    EXPECT_TRUE(IsLoneRoot(w, root));
    DeleteInst(root);
    EXPECT_EQ(w->root, nullptr);
    EXPECT_EQ(LooseList(w), (std::vector<Inst*>{l1, l2}));
    EXPECT_TRUE(WorldIsSound(w));
}

TEST_F(WorldModel, DeletionLeavesNullSlotsAndEmptyLeaves)
{
    // Four cubes in two pairs: a node over two leaves.
    Inst* c[4] = {At(0, 0, 0), At(2, 0, 0), At(0, 2, 0), At(2, 2, 0)};
    RebuildWorld(w, false);
    ASSERT_EQ(w->root->type, BSP::BSP_TYPE_NODE);
    BSP_Node* root = static_cast<BSP_Node*>(w->root);
    BSP_Leaf* leaf = static_cast<BSP_Leaf*>(root->child[0]);
    // Checked before any leaf field is read; type belongs to the common base, so reading it after
    // the cast is fine.
    ASSERT_EQ(leaf->type, BSP::BSP_TYPE_LEAF);
    // Deletion does not shrink boxes, so the leaf's box must stay the same byte for byte even when
    // nothing is left in it.
    float old[6];
    memcpy(old, leaf->bbox, sizeof old);
    Inst* first = leaf->head;
    Inst* second = leaf->tail;
    // The first deletion removes the head of a list of two, the second the only member left, so
    // both the relinking and the emptying of the list are covered.
    DeleteInst(first);
    DeleteInst(second);
    EXPECT_EQ(leaf->head, nullptr);
    EXPECT_EQ(leaf->tail, nullptr);
    EXPECT_EQ(memcmp(old, leaf->bbox, sizeof old), 0);
    EXPECT_EQ(root->child[0], leaf) << "the empty leaf stays";
    EXPECT_TRUE(WorldIsSound(w));

    // The remaining two: query reports them, the empty leaf reports nothing.
    std::vector<Inst*> rest;
    for (Inst* i : c)
        if (i != first && i != second)
            rest.push_back(i);
    EXPECT_EQ(Query(w, 0, nullptr), TreeInsts(w));
    EXPECT_EQ(TreeInsts(w).size(), 2u);

    // Rebuilding drops the empty leaf.
    RebuildWorld(w, false);
    // Two instances fit one leaf, which becomes the root without a node above it.
    EXPECT_EQ(w->root->type, BSP::BSP_TYPE_LEAF);
    EXPECT_TRUE(WorldIsSound(w));
}

TEST_F(WorldModel, DeletingAnInstanceInANodeSlotClearsTheSlot)
{
    // Two far apart groups: a pair and a single cube, so the single one
    // stands directly in a node slot.
    At(0, 0, 0);
    At(2, 0, 0);
    Inst* lone = At(100, 0, 0);
    RebuildWorld(w, false);
    ASSERT_EQ(w->root->type, BSP::BSP_TYPE_NODE);
    BSP_Node* root = static_cast<BSP_Node*>(w->root);
    // The far cube must fill slot 1 itself, with no leaf around it; otherwise the deletion below
    // would test a leaf list instead of a slot.
    ASSERT_EQ(root->child[1], lone);
    EXPECT_EQ(lone->parent, root);
    float old[6];
    memcpy(old, root->bbox, sizeof old);
    BSP* sibling = root->child[0];
    DeleteInst(lone);
    // The slot is set to null and the sibling stays in slot 0.
    EXPECT_EQ(root->child[1], nullptr);
    EXPECT_EQ(root->child[0], sibling);
    // The root's box still reaches x = 101, where the deleted cube ended.
    EXPECT_EQ(memcmp(old, root->bbox, sizeof old), 0);
    EXPECT_TRUE(WorldIsSound(w));
    EXPECT_EQ(Query(w, 0, nullptr).size(), 2u);
    std::vector<BspReport> r = QueryTree(w);
    ASSERT_EQ(r.size(), 4u);
    // Levels count from 1 at the root.
    EXPECT_EQ(r[0].level, 1);
    EXPECT_EQ(r[1].level, 2);
}

TEST_F(WorldModel, MeshNamesAndAccessors)
{
    char buf[8];
    // The filler shows which bytes a call writes and which it leaves alone.
    memset(buf, 'x', sizeof buf);
    EXPECT_EQ(GetMeshName(nullptr, buf, 8), 0);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(GetMeshName(nullptr, nullptr, 8), 0);

    Mesh* m = CreateMesh(w, "abcdefgh");
    memset(buf, 'x', sizeof buf);
    // The result is the size the whole name needs, 8 characters and a terminator, however small
    // the buffer is. A caller can compare it with its buffer size to notice a cut name.
    EXPECT_EQ(GetMeshName(m, buf, 4), 9);
    EXPECT_EQ(memcmp(buf, "abcdxxxx", 8), 0) << "four characters, no terminator";
    char big[12];
    memset(big, 'x', sizeof big);
    EXPECT_EQ(GetMeshName(m, big, 12), 9);
    // With room to spare, the rest of the buffer is filled with zeros, not just one terminator.
    EXPECT_EQ(memcmp(big, "abcdefgh\0\0\0\0", 12), 0);
    // A null buffer of size 0 asks only for the size needed.
    EXPECT_EQ(GetMeshName(m, nullptr, 0), 9);

    EXPECT_EQ(GetFirstMesh(w), cube);
    EXPECT_EQ(GetLastMesh(w), m);
    EXPECT_EQ(GetNextMesh(cube), m);
    EXPECT_EQ(GetPrevMesh(m), cube);
    EXPECT_EQ(GetNextMesh(m), nullptr);
    EXPECT_EQ(GetPrevMesh(nullptr), nullptr);
    EXPECT_EQ(GetLastMesh(nullptr), nullptr);
    EXPECT_EQ(GetMeshWorld(m), w);
    EXPECT_EQ(GetMeshCookie(m), nullptr);
    int token;
    SetMeshCookie(m, &token);
    EXPECT_EQ(GetMeshCookie(m), &token);
    SetMeshCookie(nullptr, &token);
    EXPECT_EQ(GetMeshCookie(nullptr), nullptr);
    // The nines prove that the call writes all six values; a mesh without vertices has an all-zero
    // box.
    float bb[6] = {9, 9, 9, 9, 9, 9};
    GetMeshBBox(m, bb);
    for (float f : bb)
        EXPECT_EQ(f, 0.0f);
    GetMeshBBox(nullptr, bb);
    GetMeshBBox(m, nullptr);
    // The box file has 6 quads, and each is split into 2 triangles.
    EXPECT_EQ(GetMeshFaces(cube), 12);
    EXPECT_EQ(GetMeshFaces(m), 0);
    DeleteWorld(nullptr);
}

TEST_F(WorldModel, DeleteWorldWithATreeFreesEverything)
{
    // Every third instance, 7 of the 20, stays loose and 13 go into the tree, all of them named,
    // so the final deletion has to free both places and the names.
    for (int k = 0; k < 20; k++)
        CreateInst(cube, (k % 3) ? INST_USE_TREE : 0, Translation(k * 3, (k % 4) * 3, 0).data(), "named");
    RebuildWorld(w, true);
    EXPECT_TRUE(WorldIsSound(w));
    // TearDown deletes the world; the leak checker reports anything left.
}

}  // namespace
