// Edits as the wire and the journal carry them: the fuzzer's bytes are a
// run of length-prefixed edits (u8 length, then the bytes). Whatever
// decodes must encode to the same bytes and apply to a small land with
// models without a sanitizer report; and undoing every edit kept must give
// back the land and the models exactly.
#include <cstdlib>
#include <map>
#include <string>

#include "edit/edit.h"
#include "terrain/terrain.h"
#include "world/mesh.h"

namespace {

struct Land
{
    Terrain* t = CreateTerrain(-1);
    World* w = CreateWorld();
    EditState* s = nullptr;
    Land()
    {
        for (int py = -2; py < 2; py++)
            for (int px = -2; px < 2; px++)
            {
                Patch* p = AddTerrainPatch(t, px, py, 1000 + 37 * px - 11 * py);
                for (int k = 0; k < 64; k++)
                    GetTerrainVisualMap(p)[k] = uint16_t(k & 3);
            }
        Mesh* box = CreateMesh(w, "box.ply");
        CreateMesh(w, "tall.ply");
        const double at[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, -4, 1000, 1};
        CreateInst(box, INST_USE_TREE, at, "box_000");
        s = CreateEditState(t, w);
    }
    ~Land()
    {
        DeleteEditState(s);
        DeleteWorld(w);
        DeleteTerrain(t);
    }
    std::string Describe()
    {
        std::map<std::pair<int, int>, std::string> patches;
        QueryTerrain(
            t, 0, nullptr, 0,
            [](Patch* p, int x, int y, int, void* cookie) {
                std::string b(reinterpret_cast<const char*>(GetTerrainHeightMap(p)), 50);
                b.append(reinterpret_cast<const char*>(GetTerrainVisualMap(p)), 128);
                b += char(GetTerrainDiag(p)) + std::string(1, char(GetTerrainDiag(p) >> 8));
                (*static_cast<std::map<std::pair<int, int>, std::string>*>(cookie))[{x, y}] = b;
            },
            &patches);
        std::string out;
        for (const auto& [at, b] : patches)
            out += std::to_string(at.first) + "," + std::to_string(at.second) + b;
        for (uint32_t id = 0; id < GetNextInstanceId(s); id++)
            if (Inst* i = GetInstance(s, id))
            {
                double tm[16];
                GetInstTM(i, tm);
                out += std::to_string(id) + std::string(reinterpret_cast<const char*>(tm), sizeof tm);
            }
        return out;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Land land;
    const std::string start = land.Describe();
    size_t at = 0;
    // Fewer edits than a history keeps, so that all of them can be undone.
    for (int n = 0; n < EDIT_HISTORY_EDITS / 2 && at < size; n++)
    {
        const size_t len = data[at++];
        if (len > size - at)
            break;
        Edit e;
        std::string why;
        const bool decoded = DecodeEdit(data + at, len, &e, &why);
        if (!decoded && why.empty())
            std::abort();
        if (decoded)
        {
            const std::string again = EncodeEdit(e);
            if (again != std::string(reinterpret_cast<const char*>(data + at), len))
                std::abort();
            const bool checked = CheckEdit(land.s, "fuzz", e, &why);
            if (ApplyEdit(land.s, "fuzz", e, &why) != checked)
                std::abort();
        }
        at += len;
    }
    std::string why;
    while (ApplyEdit(
        land.s, "fuzz",
        [] {
            Edit u;
            u.kind = EditKind::Undo;
            return u;
        }(),
        &why))
    {
    }
    if (why != "nothing to undo" || land.Describe() != start)
        std::abort();
    return 0;
}
