// A fixed-seed run of mesh and instance creation and deletion, geometry
// updates, rebuilds and save/load round trips, checking the world's
// invariants and what the queries report after every step.
#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "tests/world/world_fixture.h"

namespace {

// The expected contents of the world, changed next to each call that changes the world and
// compared with it after the step. Instances are keyed by address, so an entry must leave the map
// when its instance is deleted; a later allocation may reuse that address.
struct Model
{
    std::vector<Mesh*> meshes;  // in list order
    std::map<Inst*, Mesh*> insts;
};

// Keeps the order of what remains, because the result is compared element by element with a list
// walked after the deletion. Only addresses are compared, so the instances may already be freed.
void Erase(std::vector<Inst*>& v, const std::set<Inst*>& gone)
{
    v.erase(std::remove_if(v.begin(), v.end(), [&](Inst* i) { return gone.count(i) > 0; }), v.end());
}

TEST(RandomOps, InvariantsHoldAfterEveryStep)
{
    TempDir dir;
    std::vector<std::string> files;
    for (int k = 0; k < 4; k++)
    {
        files.push_back(dir.File("box" + std::to_string(k)));
        // The boxes grow with k: the first is 1 x 1 x 0.5, the last 4 x 1 x 2.
        WriteFile(files.back(), BoxPly(0, 0, 0, 1.0f + k, 1, 0.5f * (k + 1)));
    }
    files.push_back(dir.File("square"));
    WriteFile(files.back(), SquarePly(-1, -1, 1, 1, 0));
    files.push_back(dir.File("bad"));
    // The vertices are numbered 0 to 2, so the face's corner 3 is one past the last.
    WriteFile(files.back(), PlyHeader(3, 3, 1) + "0 0 0\n1 1 1\n2 2 2\n3 0 0 0\n");
    // Named but not written, so some loads and updates meet a file that does not exist.
    files.push_back(dir.File("missing"));

    std::mt19937 rng(20261221);
    // A plain remainder, since the results of library distributions differ between
    // implementations. n must not be 0, which is why the branches below test for empty containers
    // before they pick from one. Each call advances the engine, so an added pick changes every
    // later step.
    auto pick = [&](size_t n) { return (size_t)(rng() % n); };
    World* w = CreateWorld();
    Model model;

    for (int step = 0; step < 1500; step++)
    {
        SCOPED_TRACE("step " + std::to_string(step));
        // Taken before the operation. Each branch edits these copies in the way the world should
        // have changed and then compares.
        std::vector<Inst*> loose_before = LooseList(w);
        std::vector<Inst*> tree_before = TreeInsts(w);
        int op = (int)pick(10);
        if (op == 0)
        {
            Mesh* m = LoadMesh(w, files[pick(files.size())].c_str(), "loaded");
            // A refused file must leave the mesh list as it was; the comparison after the step
            // would show a stray mesh.
            if (m)
                model.meshes.push_back(m);
        }
        else if (op == 1)
        {
            model.meshes.push_back(CreateMesh(w, ("m" + std::to_string(step)).c_str()));
        }
        else if (op == 2 && !model.meshes.empty() && pick(3) == 0)
        {
            size_t k = pick(model.meshes.size());
            Mesh* m = model.meshes[k];
            // Deleting a mesh deletes its instances too, so they are gathered from the model first
            // and then struck from the expected loose list.
            std::set<Inst*> gone;
            for (auto it = model.insts.begin(); it != model.insts.end();)
                if (it->second == m)
                {
                    gone.insert(it->first);
                    it = model.insts.erase(it);
                }
                else
                {
                    ++it;
                }
            DeleteMesh(m);
            model.meshes.erase(model.meshes.begin() + (long)k);
            Erase(loose_before, gone);
            EXPECT_EQ(LooseList(w), loose_before);
        }
        else if ((op == 3 || op == 4) && !model.meshes.empty())
        {
            Mesh* m = model.meshes[pick(model.meshes.size())];
            const int flags[] = {0, INST_USE_TREE, INST_USE_TREE | 1, 1};
            std::vector<double> tm = Translation((double)pick(40), (double)pick(40), (double)pick(5));
            Inst* i = CreateInst(m, flags[pick(4)], pick(4) ? tm.data() : nullptr, pick(2) ? "inst" : nullptr);
            model.insts[i] = m;
            // A new instance joins the end of the loose list even with INST_USE_TREE set; only a
            // rebuild moves it into the tree.
            loose_before.push_back(i);
            EXPECT_EQ(LooseList(w), loose_before);
        }
        else if (op == 5 && !model.insts.empty())
        {
            auto it = model.insts.begin();
            std::advance(it, (long)pick(model.insts.size()));
            // Copied out first, because erasing the entry invalidates the iterator.
            Inst* i = it->first;
            model.insts.erase(it);
            DeleteInst(i);
            Erase(loose_before, {i});
            Erase(tree_before, {i});
            EXPECT_EQ(LooseList(w), loose_before);
            EXPECT_EQ(TreeInsts(w), tree_before);
        }
        else if (op == 6)
        {
            RebuildWorld(w, pick(2) == 0);
            // Instances that stay loose keep their relative order, so the old loose list followed
            // by the old tree walk, filtered by flag, gives the exact list to expect.
            std::vector<Inst*> all = loose_before;
            all.insert(all.end(), tree_before.begin(), tree_before.end());
            std::vector<Inst*> want_loose, want_tree;
            for (Inst* i : all)
                (GetInstFlags(i) & INST_USE_TREE ? want_tree : want_loose).push_back(i);
            EXPECT_EQ(LooseList(w), want_loose);
            std::vector<Inst*> tree = TreeInsts(w);
            // The rebuild chooses the order inside the tree, so only membership is compared.
            EXPECT_EQ(std::set<Inst*>(tree.begin(), tree.end()), std::set<Inst*>(want_tree.begin(), want_tree.end()));
            EXPECT_EQ(w->root == nullptr, want_tree.empty());
        }
        else if (op == 7 && !model.meshes.empty())
        {
            // Any file may be drawn, the bad and the missing one included. Whether the update
            // succeeds or not, the model stays the same and the checks below must hold.
            UpdateMesh(model.meshes[pick(model.meshes.size())], files[pick(files.size())].c_str());
        }
        else if (op == 8 && pick(8) == 0)
        {
            // Round trip through a file: same instances, all loose, in walk order.
            std::string path = dir.File("w.vrn");
            FILE* f = fopen(path.c_str(), "wb");
            ASSERT_TRUE(SaveWorld(w, f));
            fclose(f);
            f = fopen(path.c_str(), "rb");
            World* r = LoadWorld(f);
            fclose(f);
            ASSERT_NE(r, nullptr);
            EXPECT_TRUE(WorldIsSound(r));
            // Saved order is loose first, then tree, the reverse of what a query reports.
            std::vector<Inst*> order = loose_before;
            order.insert(order.end(), tree_before.begin(), tree_before.end());
            std::vector<Inst*> got = LooseList(r);
            // Stops here on a mismatch, since the loop indexes both lists with the same k.
            ASSERT_EQ(got.size(), order.size());
            for (size_t k = 0; k < got.size(); k++)
            {
                EXPECT_EQ(GetInstFlags(got[k]), GetInstFlags(order[k]));
                // Compared as bytes: the file must keep every double exactly.
                EXPECT_EQ(memcmp(got[k]->tm, order[k]->tm, sizeof got[k]->tm), 0);
                // A null name comes back as an empty string.
                EXPECT_STREQ(got[k]->name, order[k]->name ? order[k]->name : "");
                char a[256], b[256];
                GetMeshName(got[k]->mesh, a, sizeof a);
                GetMeshName(order[k]->mesh, b, sizeof b);
                EXPECT_STREQ(a, b);
            }
            DeleteWorld(r);
        }
        else if (op == 9)
        {
            // Random planes against each instance's own box.
            double planes[4][4];
            // Zero planes is a valid draw and must report every instance.
            int count = (int)pick(5);
            for (int p = 0; p < count; p++)
            {
                // Components run from -2 to 2 and offsets from -40 to 40. Whole numbers keep the
                // plane sums exact, and an all-zero normal can occur, which accepts or rejects
                // everything by its offset.
                for (int c = 0; c < 3; c++)
                    planes[p][c] = (double)((int)pick(5) - 2);
                planes[p][3] = (double)((int)pick(81) - 40);
            }
            EXPECT_EQ(Query(w, count, planes), InsideAllPlanes(w, count, planes));
        }

        // Fatal, because further steps on broken lists would only hide the first step that went
        // wrong.
        ASSERT_TRUE(WorldIsSound(w));
        std::vector<Mesh*> listed;
        for (Mesh* m = GetFirstMesh(w); m; m = GetNextMesh(m))
            listed.push_back(m);
        ASSERT_EQ(listed, model.meshes);
        std::vector<Inst*> reported = Query(w, 0, nullptr);
        std::vector<Inst*> walk = TreeInsts(w);
        for (Inst* i : LooseList(w))
            walk.push_back(i);
        EXPECT_EQ(reported, walk);
        std::set<Inst*> want;
        for (auto& [i, m] : model.insts)
        {
            want.insert(i);
            EXPECT_EQ(GetInstMesh(i), m);
        }
        ASSERT_EQ(std::set<Inst*>(reported.begin(), reported.end()), want);
        // The set above would hide a double report; the walk comparison and the world's own count
        // do not.
        ASSERT_EQ(w->insts, (int)want.size());
    }
    DeleteWorld(w);
}

}  // namespace
