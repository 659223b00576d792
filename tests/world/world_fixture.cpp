// PLY files, the structural checks of a world, and queries that name
// instances, for the world tests.
#include "tests/world/world_fixture.h"

#include <cstdio>
#include <map>
#include <set>
#include <sstream>

// Only 7 adds the colour properties; any other value gives a position-only header, so the vertex
// rows written after it must match.
std::string PlyHeader(int props, int verts, int faces)
{
    std::ostringstream s;
    s << "ply\nformat ascii 1.0\nelement vertex " << verts << "\n"
      << "property float x\nproperty float y\nproperty float z\n";
    if (props == 7)
        s << "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n";
    // Every face row begins with its corner count, so quads such as "4 0 1 2 3" and triangles such
    // as "3 0 0 0" fit the same header.
    s << "element face " << faces << "\nproperty list uchar uint vertex_indices\nend_header\n";
    return s.str();
}

std::string BoxPly(float x0, float y0, float z0, float x1, float y1, float z1)
{
    std::ostringstream s;
    s << PlyHeader(3, 8, 6);
    // The bits of k choose the corner: bit 0 takes x1, bit 1 y1, bit 2 z1. Corner 5 is therefore
    // (x1, y0, z1). The face rows below depend on this numbering.
    for (int k = 0; k < 8; k++)
        s << ((k & 1) ? x1 : x0) << " " << ((k & 2) ? y1 : y0) << " " << ((k & 4) ? z1 : z0) << "\n";
    // The faces are z0, z1, y0, y1, x0, x1, each counter-clockwise seen from outside. For example,
    // 0 2 3 1 steps along +y and then +x, whose cross product points down, out of the bottom.
    s << "4 0 2 3 1\n4 4 5 7 6\n4 0 1 5 4\n4 2 6 7 3\n4 0 4 6 2\n4 1 3 7 5\n";
    return s.str();
}

std::string SquarePly(float x0, float y0, float x1, float y1, float z)
{
    std::ostringstream s;
    s << PlyHeader(3, 4, 1) << x0 << " " << y0 << " " << z << "\n"
      << x1 << " " << y0 << " " << z << "\n"
      << x1 << " " << y1 << " " << z << "\n"
      << x0 << " " << y1 << " " << z << "\n"
      << "4 0 1 2 3\n";
    return s.str();
}

std::vector<double> Translation(double x, double y, double z)
{
    // Stored column by column: the move sits in elements 12 to 14, and x' = tm[0] x + tm[4] y +
    // tm[8] z + tm[12].
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

namespace {

// Boxes are stored as min and max per axis: x at 0 and 1, y at 2 and 3, z at 4 and 5. Touching
// faces count as inside, so a box contains itself.
bool Contains(const float* outer, const float* inner)
{
    for (int a = 0; a < 3; a++)
        if (inner[2 * a] < outer[2 * a] || inner[2 * a + 1] > outer[2 * a + 1])
            return false;
    return true;
}

// Walks the loose list and the tree with one shared set of seen instances, so an instance standing
// in both places is caught. Faults are gathered in err instead of stopping at the first, and an
// empty err means that no check failed.
struct Checker
{
    World* w;
    std::set<Inst*> seen;
    std::ostringstream err;

    void Place(Inst* i)
    {
        if (!seen.insert(i).second)
            err << "instance " << i << " found twice; ";
        if (i->type != BSP::BSP_TYPE_INST)
            err << "instance with type " << i->type << "; ";
    }

    // Serves both the loose list, with a null parent and so no box to check, and the list of a
    // leaf, whose box must hold every member.
    void List(Inst* head, Inst* tail, BSP* parent, const char* what)
    {
        Inst* prev = nullptr;
        for (Inst* i = head; i; prev = i, i = i->next)
        {
            Place(i);
            if (i->prev != prev)
                err << what << " prev link broken; ";
            if (i->parent != parent)
                err << what << " member with wrong parent; ";
            if (parent && !Contains(parent->bbox, i->bbox))
                err << "leaf box does not hold its instance; ";
            if (seen.size() > 1000000)
                return;
        }
        // prev now holds the last element visited. For an empty list it is null, so the tail must
        // be null as well.
        if (prev != tail)
            err << what << " tail wrong; ";
    }

    // Null child slots are valid, and so are leaves with an empty list; deletion leaves both
    // behind.
    void Tree(BSP* b, BSP* parent)
    {
        if (b->parent != parent)
            err << "tree element with wrong parent; ";
        // Checking against the direct parent is enough, because containment carries on up to the
        // root.
        if (parent && !Contains(parent->bbox, b->bbox))
            err << "box does not hold its child; ";
        switch (b->type)
        {
        case BSP::BSP_TYPE_NODE:
            for (BSP* c : static_cast<BSP_Node*>(b)->child)
                if (c)
                    Tree(c, b);
            break;
        case BSP::BSP_TYPE_LEAF: {
            BSP_Leaf* l = static_cast<BSP_Leaf*>(b);
            List(l->head, l->tail, l, "leaf list");
            break;
        }
        case BSP::BSP_TYPE_INST: {
            Inst* i = static_cast<Inst*>(b);
            Place(i);
            // An instance that is the root or fills a node slot belongs to no list, so neither
            // link may be set.
            if (i->prev || i->next)
                err << "lone tree instance with links; ";
            break;
        }
        default: err << "element of unknown type; ";
        }
    }
};

}  // namespace

testing::AssertionResult WorldIsSound(World* w)
{
    Checker c{w, {}, {}};
    c.List(w->head_inst, w->tail_inst, nullptr, "loose list");
    if (w->root)
        c.Tree(w->root, nullptr);
    // The world's count covers loose and tree instances together.
    if ((int)c.seen.size() != w->insts)
        c.err << "insts " << w->insts << " but " << c.seen.size() << " placed; ";

    // Gathered through the meshes and compared with the placed instances below. A difference means
    // an instance that stands somewhere but belongs to no mesh, or the other way round.
    std::set<Inst*> shared;
    int meshes = 0;
    Mesh* prev = nullptr;
    for (Mesh* m = w->head_mesh; m; prev = m, m = m->next, meshes++)
    {
        if (m->prev != prev)
            c.err << "mesh list prev link broken; ";
        if (m->world != w)
            c.err << "mesh of another world; ";
        // Checked before the corners, which are tested against verts.
        if (m->faces != (int)m->face_list.size() || m->verts != (int)m->vert_list.size())
            c.err << "mesh counts differ from its lists; ";
        for (const Face& f : m->face_list)
            for (int k = 0; k < 3; k++)
                if (f.vert[k] < 0 || f.vert[k] >= m->verts)
                    c.err << "face corner outside its mesh; ";
        for (Inst* i = m->share; i; i = i->share_next)
        {
            if (i->mesh != m)
                c.err << "share list holds another mesh's instance; ";
            shared.insert(i);
        }
    }
    if (prev != w->tail_mesh)
        c.err << "mesh list tail wrong; ";
    if (meshes != w->meshes)
        c.err << "meshes " << w->meshes << " but " << meshes << " listed; ";
    if (shared != c.seen)
        c.err << "share lists and placed instances differ; ";

    std::string e = c.err.str();
    if (e.empty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << e;
}

// Goes mesh by mesh in share list order, which is neither the loose order nor the tree order.
std::vector<Inst*> AllInsts(World* w)
{
    std::vector<Inst*> out;
    for (Mesh* m = w->head_mesh; m; m = m->next)
        for (Inst* i = m->share; i; i = i->share_next)
            out.push_back(i);
    return out;
}

// QueryWorld reports a mesh and a transform pointer, not an instance. The pointer is looked up
// among the addresses of the instances' own tm arrays, so this works only while the query passes
// that array itself and not a copy.
std::vector<Inst*> Query(World* w, int count, const double (*planes)[4])
{
    struct Ctx
    {
        std::map<double*, Inst*> by_tm;
        std::vector<Inst*> out;
    } ctx;
    for (Inst* i : AllInsts(w))
        ctx.by_tm[i->tm] = i;
    QueryWorld(
        w, count, planes,
        [](Mesh* m, double* tm, void* cookie) {
            Ctx* c = static_cast<Ctx*>(cookie);
            // Tests with count first, since operator[] would add an entry for an unknown pointer.
            Inst* i = c->by_tm.count(tm) ? c->by_tm[tm] : nullptr;
            EXPECT_NE(i, nullptr) << "reported transform of no instance";
            if (i)
            {
                EXPECT_EQ(i->mesh, m);
            }
            // An unknown transform is recorded as null, so the number and order of reports stay
            // visible to the caller.
            c->out.push_back(i);
        },
        &ctx);
    return ctx.out;
}

std::vector<Inst*> LooseList(World* w)
{
    std::vector<Inst*> out;
    for (Inst* i = w->head_inst; i; i = i->next)
        out.push_back(i);
    return out;
}

// Goes depth first in slot order and through each leaf from head to tail. Whatever is neither node
// nor leaf is taken to be an instance.
static void Collect(BSP* b, std::vector<Inst*>& out)
{
    if (b->type == BSP::BSP_TYPE_NODE)
    {
        for (BSP* c : static_cast<BSP_Node*>(b)->child)
            if (c)
                Collect(c, out);
    }
    else if (b->type == BSP::BSP_TYPE_LEAF)
    {
        for (Inst* i = static_cast<BSP_Leaf*>(b)->head; i; i = i->next)
            out.push_back(i);
    }
    else
    {
        out.push_back(static_cast<Inst*>(b));
    }
}

std::vector<Inst*> TreeInsts(World* w)
{
    std::vector<Inst*> out;
    if (w->root)
        Collect(w->root, out);
    return out;
}

std::vector<BspReport> QueryTree(World* w)
{
    std::vector<BspReport> out;
    QueryWorldBSP(
        w, 0, nullptr,
        [](int level, const float* bbox, void* cookie) {
            BspReport r{level, {}};
            // The box is copied, so the report does not depend on the pointer after the callback
            // returns.
            for (int k = 0; k < 6; k++)
                r.bbox[k] = bbox[k];
            static_cast<std::vector<BspReport>*>(cookie)->push_back(r);
        },
        &out);
    return out;
}

// Each plane needs some corner on its positive side, but not the same corner for all. The box from
// 0 to 1 passes both x > 0.5 and x < 0.5, through different corners, though no point satisfies the
// two. The result is in query order, tree before loose.
std::vector<Inst*> InsideAllPlanes(World* w, int count, const double (*planes)[4])
{
    std::vector<Inst*> order = TreeInsts(w), out;
    for (Inst* i : LooseList(w))
        order.push_back(i);
    for (Inst* i : order)
    {
        bool in = true;
        for (int p = 0; p < count; p++)
        {
            bool any = false;
            for (int c = 0; c < 8; c++)
            {
                // The bits of c choose min or max per axis: c = 6 reads bbox[0], bbox[3] and
                // bbox[5].
                double x = i->bbox[c & 1], y = i->bbox[2 + ((c >> 1) & 1)], z = i->bbox[4 + (c >> 2)];
                // Strictly greater, so a box that only touches the plane is outside it.
                any = any || ((planes[p][0] * x + planes[p][1] * y) + planes[p][2] * z) + planes[p][3] > 0;
            }
            in = in && any;
        }
        if (in)
            out.push_back(i);
    }
    return out;
}

void CubeWorld::SetUp()
{
    w = CreateWorld();
    WriteFile(dir.File("cube.ply"), BoxPly(0, 0, 0, 1, 1, 1));
    cube = LoadMesh(w, dir.File("cube.ply").c_str(), "cube");
    // A fatal failure in SetUp keeps the test body from running with a null cube.
    ASSERT_NE(cube, nullptr);
}

void CubeWorld::TearDown()
{
    DeleteWorld(w);
}

Inst* CubeWorld::At(double x, double y, double z, int flags, Mesh* m)
{
    // The temporary vector lives until CreateInst has returned.
    return CreateInst(m ? m : cube, flags, Translation(x, y, z).data(), nullptr);
}

testing::AssertionResult IsLoneRoot(World* w, Inst* i)
{
    if (w->root != i)
        return testing::AssertionFailure() << "root is " << w->root;
    if (i->parent || i->prev || i->next)
        return testing::AssertionFailure() << "root instance has parent or links";
    return testing::AssertionSuccess();
}
