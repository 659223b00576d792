// Edit mode's status line: the tool, its size and strength, where it acts
// and the last command's word.
#include <cmath>
#include <cstdio>

#include "editor/editor_internal.h"

namespace {

// "x y height z" with one decimal each.
std::string Where(const double p[3])
{
    // snprintf cuts the text at the buffer's end, so a huge coordinate shortens the line instead
    // of overrunning it.
    char buf[96];
    std::snprintf(buf, sizeof buf, "at %.1f %.1f height %.1f", p[0], p[1], p[2]);
    return buf;
}

// Gives "instance 7 tree.ply", or just "instance 7" when the mesh's name is unknown. The name is
// added as it is, so the caller passes it through Printable first.
std::string Instance(uint32_t id, const std::string& mesh)
{
    std::string s = "instance " + std::to_string(id);
    if (!mesh.empty())
        s += " " + mesh;
    return s;
}

// A mesh name as shown: printable ASCII, anything else a question mark.
std::string Printable(const std::string& name)
{
    std::string s = name;
    // Works whether char is signed or not: a byte of 0x80 or more is either negative, so below
    // 0x20, or above 0x7E. A two-byte UTF-8 letter becomes two question marks.
    for (char& c : s)
        if (c < 0x20 || c > 0x7E)
            c = '?';
    return s;
}

}  // namespace

const char* EditorToolName(EditorTool tool)
{
    // Indexed by the tool's value, so the order must be that of EditorTool.
    static const char* const names[EDITOR_TOOLS] = {
        "raise",        "lower", "flatten", "smooth", "paint", "add patch",
        "delete patch", "place", "turn",    "scale",  "move",  "delete",
    };
    const int i = int(tool);
    return i >= 0 && i < EDITOR_TOOLS ? names[i] : "?";
}

std::string ComposeEditorStatus(const EditorState& s)
{
    if (!s.on)
        return "";
    std::string line = std::string("edit ") + EditorToolName(s.tool);
    const EditorPick& pick = s.pick;
    // Points into s.pick, at ground or at point; the "no land" test below compares this address to
    // learn which.
    const double* at = ToolPoint(s);
    char buf[64];
    switch (s.tool)
    {
    case EditorTool::Raise:
    case EditorTool::Lower:
    case EditorTool::Flatten:
        line += "  radius " + std::to_string(EditorRadius(s)) + "  strength " + std::to_string(EditorStrength(s));
        break;
    case EditorTool::Smooth:
        line +=
            "  radius " + std::to_string(EditorRadius(s)) + "  strength " + std::to_string(EditorStrength(s)) + "/256";
        break;
    case EditorTool::Paint:
        line += "  radius " + std::to_string(EditorRadius(s)) + "  material " + std::to_string(s.material);
        break;
    case EditorTool::Turn:
        // The default index 7 is 4096, and 4096 * 360 / 65536 shows as "+22.50 deg"; the sign is
        // always printed, as clockwise turns are negative.
        std::snprintf(buf, sizeof buf, "  %+.2f deg", EditorStrength(s) * 360.0 / 65536.0);
        line += buf;
        break;
    case EditorTool::Scale:
        std::snprintf(buf, sizeof buf, "  x%.2f", EditorStrength(s) / 256.0);
        line += buf;
        break;
    case EditorTool::Place:
        if (s.meshes.empty())
            line += "  (no meshes)";
        else
        {
            // The same wrap as in Apply, so the name shown is the mesh that would be placed. It is
            // counted from one for the reader.
            const size_t i = size_t(s.mesh) % s.meshes.size();
            line += "  " + Printable(s.meshes[i]) + " (" + std::to_string(i + 1) + " of " +
                    std::to_string(s.meshes.size()) + ")";
        }
        break;
    default: break;
    }
    if (s.tool == EditorTool::Move && s.carried != NO_INSTANCE)
        line += "  carrying " + std::to_string(s.carried);

    if (pick.surface == PickedSurface::None)
        line += "  at nothing";
    else
    {
        line += "  " + Where(at);
        if (s.tool == EditorTool::AddPatch || s.tool == EditorTool::DeletePatch)
        {
            // Patches are 8 world units wide. floor, not truncation, puts x = -0.5 in patch -1
            // instead of 0, matching the patch Apply computes.
            std::snprintf(buf, sizeof buf, "  patch %lld %lld", (long long)std::floor(at[0] / 8),
                          (long long)std::floor(at[1] / 8));
            line += buf;
        }
        // Move belongs here only until it has taken a model; after that it acts on a destination,
        // not on the instance under the pointer.
        const bool on_instance = s.tool == EditorTool::Turn || s.tool == EditorTool::Scale ||
                                 s.tool == EditorTool::DeleteInstance ||
                                 (s.tool == EditorTool::Move && s.carried == NO_INSTANCE);
        // Place works at pick.point, so it never gets the "no land" note, even over the bare
        // plane.
        if (on_instance)
            line += pick.instance != NO_INSTANCE ? "  " + Instance(pick.instance, Printable(pick.instance_mesh))
                                                 : std::string("  no model");
        else if (at == pick.ground && !pick.on_land)
            line += " (no land)";
    }
    if (!s.message.empty())
        line += "  | " + Printable(s.message);
    return line;
}
