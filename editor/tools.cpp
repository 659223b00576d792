// The tools: their tables of sizes and strengths, the commands that step
// through them, and the edit a tool makes at the picked point.
#include <cmath>
#include <iterator>

#include "editor/editor_internal.h"

// EditorState holds indices into these tables, defaults included, so inserting or removing a step
// changes what the defaults mean: radius index 5 is 8 only while 8 stays sixth.
const int kEditorRadii[12] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64};
const int kEditorHeights[13] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096};
const int kEditorSmoothings[5] = {16, 32, 64, 128, 256};
// There is no zero step: one step weaker than 1024 is -1024, so Weaker passes from small
// anticlockwise turns to clockwise ones and ends at a quarter turn clockwise.
const int kEditorAngles[10] = {-16384, -8192, -4096, -2048, -1024, 1024, 2048, 4096, 8192, 16384};
// 256, which would change nothing, is left out. Steps mirrored about the middle nearly cancel: 320
// then 205 gives 320 * 205 / 65536, about 1.001.
const int kEditorFactors[8] = {128, 171, 205, 230, 282, 320, 384, 512};

namespace {

// The array is passed only so that its length N is deduced; its values are not read.
template <size_t N>
int Clamped(int index, const int (&)[N])
{
    return index < 0 ? 0 : index >= int(N) ? int(N) - 1 : index;
}

// The index of the strength the tool steps through, and its table's size.
int* StrengthIndex(EditorState* s, int* steps)
{
    // The pointer leads into the state itself, so the command can step whichever index belongs to
    // the tool. Tools without a strength give null and zero steps.
    switch (s->tool)
    {
    case EditorTool::Raise:
    case EditorTool::Lower:
    case EditorTool::Flatten: *steps = int(std::size(kEditorHeights)); return &s->strength;
    case EditorTool::Smooth: *steps = int(std::size(kEditorSmoothings)); return &s->smoothing;
    case EditorTool::Turn: *steps = int(std::size(kEditorAngles)); return &s->turn;
    case EditorTool::Scale: *steps = int(std::size(kEditorFactors)); return &s->scale;
    default: *steps = 0; return nullptr;
    }
}

// The message is a std::string, so the reason is copied and may come from a local, as in Make.
EditorOutcome Refuse(EditorState* s, const char* why)
{
    s->message = why;
    EditorOutcome out;
    out.action = EditorAction::Refused;
    return out;
}

// Sixteenths of v, or false where they do not fit an edit.
bool Sixteenths(double v, int32_t* out)
{
    const double q = std::round(v * 16);
    // Tested before the cast, since converting a double that int32_t cannot hold is undefined.
    // Written as a negated <= so that NaN is refused too. For a value that fits, 10.3 * 16 = 164.8
    // rounds to 165, which stands for 10.3125.
    if (!(std::fabs(q) <= EDIT_MAX_POSITION))
        return false;
    *out = int32_t(q);
    return true;
}

// Rounds to the nearest whole height and holds it within 16 bits: 55.6 gives 56, -3 gives 0.
uint16_t HeightOf(double z)
{
    const double q = std::round(z);
    return uint16_t(q < 0 ? 0 : q > 65535 ? 65535 : q);
}

// The edits Apply builds leave through here, so one that ValidEdit rejects becomes a refusal with
// its reason on the status line. Undo and Redo do not pass this way.
EditorOutcome Make(EditorState* s, const Edit& e)
{
    std::string why;
    if (!ValidEdit(e, &why))
        return Refuse(s, why.c_str());
    EditorOutcome out;
    out.action = EditorAction::Edit;
    out.edit = e;
    return out;
}

// Works from the pick already stored and does not pick again, so PickEditorPoint must have run
// since the pointer last moved for the edit to land under it. Just after edit mode is switched on
// the pick is empty and Apply refuses.
EditorOutcome Apply(EditorState* s)
{
    const EditorPick& pick = s->pick;
    if (pick.surface == PickedSurface::None)
        return Refuse(s, "nothing is under the pointer");
    const double* at = ToolPoint(*s);
    Edit e;
    if (IsBrushTool(s->tool))
    {
        static constexpr EditKind kinds[] = {EditKind::Raise, EditKind::Lower, EditKind::Flatten, EditKind::Smooth,
                                             EditKind::Paint};
        // Relies on the brushes being the first five values of EditorTool, in the order of this
        // table.
        e.kind = kinds[int(s->tool)];
        if (!Sixteenths(at[0], &e.x) || !Sixteenths(at[1], &e.y))
            return Refuse(s, "the pointer is too far out");
        e.radius = uint16_t(EditorRadius(*s));
        if (s->tool == EditorTool::Paint)
        {
            // A material is 0 to 255, so it fits in the low byte that the mask covers.
            e.value = uint16_t(s->material);
            e.mask = 0x00FF;
        }
        else
        {
            e.strength = uint16_t(EditorStrength(*s));
            e.height = HeightOf(at[2]);
        }
        return Make(s, e);
    }
    switch (s->tool)
    {
    case EditorTool::AddPatch:
    case EditorTool::DeletePatch: {
        // Adding needs no land: off the land the point lies on the water plane, and that height
        // goes into the edit.
        if (s->tool == EditorTool::DeletePatch && !pick.on_land)
            return Refuse(s, "no land is under the pointer");
        const double px = std::floor(at[0] / 8), py = std::floor(at[1] / 8);
        // Checked as doubles before the casts below, for the same reason as in Sixteenths.
        if (!(std::fabs(px) <= EDIT_MAX_PATCH && std::fabs(py) <= EDIT_MAX_PATCH))
            return Refuse(s, "the pointer is too far out");
        e.kind = s->tool == EditorTool::AddPatch ? EditKind::AddPatch : EditKind::DeletePatch;
        e.x = int32_t(px);
        e.y = int32_t(py);
        e.height = HeightOf(at[2]);
        return Make(s, e);
    }
    case EditorTool::Place:
        if (s->meshes.empty())
            return Refuse(s, "no mesh to place: meshes/ holds none");
        e.kind = EditKind::Place;
        e.mesh = s->meshes[size_t(s->mesh) % s->meshes.size()];
        if (!Sixteenths(at[0], &e.x) || !Sixteenths(at[1], &e.y) || !Sixteenths(at[2], &e.z))
            return Refuse(s, "the pointer is too far out");
        return Make(s, e);
    // Move takes two applies: the first only remembers the instance and returns no edit, the
    // second makes the edit with the ground point as destination.
    case EditorTool::Move:
        if (s->carried != NO_INSTANCE)
        {
            e.kind = EditKind::Move;
            e.id = s->carried;
            if (!Sixteenths(at[0], &e.x) || !Sixteenths(at[1], &e.y) || !Sixteenths(at[2], &e.z))
                return Refuse(s, "the pointer is too far out");
            // Reached only once the destination fits, so a pointer too far out leaves the model
            // carried and another point can be tried.
            s->carried = NO_INSTANCE;
            return Make(s, e);
        }
        if (pick.instance == NO_INSTANCE)
            return Refuse(s, "no model is under the pointer");
        s->carried = pick.instance;
        s->message = "taken: apply again where it goes";
        return EditorOutcome{};
    // Turn, scale and delete are left here; all three need a picked instance.
    default:
        if (pick.instance == NO_INSTANCE)
            return Refuse(s, "no model is under the pointer");
        e.id = pick.instance;
        if (s->tool == EditorTool::Turn)
        {
            e.kind = EditKind::Turn;
            // A clockwise angle wraps to the same turn counted anticlockwise: -4096 becomes 61440,
            // which is 65536 - 4096.
            e.angle = uint16_t(EditorStrength(*s) & 0xFFFF);
        }
        else if (s->tool == EditorTool::Scale)
        {
            e.kind = EditKind::Scale;
            e.scale = uint16_t(EditorStrength(*s));
        }
        else
        {
            e.kind = EditKind::Delete;
        }
        return Make(s, e);
    }
}

}  // namespace

bool IsBrushTool(EditorTool tool)
{
    // Holds only while Paint is the last brush in the enum and no other tool comes before it.
    return tool <= EditorTool::Paint;
}

const double* ToolPoint(const EditorState& s)
{
    // Ground ignores models, so a brush aimed at a tree works the land on the pointer's line.
    // Taking an instance switches Move from point to ground, so it is put down on the land and not
    // on top of another model.
    const bool ground = IsBrushTool(s.tool) || s.tool == EditorTool::AddPatch || s.tool == EditorTool::DeletePatch ||
                        (s.tool == EditorTool::Move && s.carried != NO_INSTANCE);
    return ground ? s.pick.ground : s.pick.point;
}

int EditorRadius(const EditorState& s)
{
    // Other tools get 0, which is also the radius DrawEditorMarker passes on for them.
    return IsBrushTool(s.tool) ? kEditorRadii[Clamped(s.radius, kEditorRadii)] : 0;
}

int EditorStrength(const EditorState& s)
{
    switch (s.tool)
    {
    case EditorTool::Raise:
    case EditorTool::Lower:
    case EditorTool::Flatten: return kEditorHeights[Clamped(s.strength, kEditorHeights)];
    case EditorTool::Smooth: return kEditorSmoothings[Clamped(s.smoothing, kEditorSmoothings)];
    case EditorTool::Turn: return kEditorAngles[Clamped(s.turn, kEditorAngles)];
    case EditorTool::Scale: return kEditorFactors[Clamped(s.scale, kEditorFactors)];
    default: return 0;
    }
}

void SetEditorPointer(EditorState* s, int cx, int cy)
{
    // Until a first pick has set the size there is nothing to clamp to; the cell is stored as
    // given, and PickEditorPoint centres it if it falls outside the picture.
    if (s->width > 0 && s->height > 0)
    {
        cx = cx < 0 ? 0 : cx >= s->width ? s->width - 1 : cx;
        cy = cy < 0 ? 0 : cy >= s->height ? s->height - 1 : cy;
    }
    s->pointer[0] = cx;
    s->pointer[1] = cy;
}

EditorOutcome RunEditorCommand(EditorState* s, EditorCommand command)
{
    // Handled before the test of on, since it must also act in walking mode. It drops the pick,
    // the carried instance and the message; the tool, its sizes and the pointer survive.
    if (command == EditorCommand::Toggle)
    {
        s->on = !s->on;
        s->carried = NO_INSTANCE;
        s->pick = EditorPick{};
        s->message.clear();
        return EditorOutcome{};
    }
    if (!s->on)
        return EditorOutcome{};
    // Cleared before the command runs, so that what the command itself writes stays.
    s->message.clear();
    const int tools = EDITOR_TOOLS;
    int steps = 0;
    int* strength = StrengthIndex(s, &steps);
    switch (command)
    {
    case EditorCommand::NextTool:
    case EditorCommand::PreviousTool:
        // Adding tools - 1 steps back without a negative remainder: from Raise, (0 + 11) % 12 is
        // 11, DeleteInstance.
        s->tool = EditorTool((int(s->tool) + (command == EditorCommand::NextTool ? 1 : tools - 1)) % tools);
        // A carried instance is let go without an edit, so it stays where it was.
        s->carried = NO_INSTANCE;
        break;
    case EditorCommand::Bigger: s->radius = Clamped(s->radius + 1, kEditorRadii); break;
    case EditorCommand::Smaller: s->radius = Clamped(s->radius - 1, kEditorRadii); break;
    case EditorCommand::Stronger:
    case EditorCommand::Weaker:
        if (strength)
        {
            // Stops at the table's ends, unlike the tools and choices, which wrap.
            const int next = *strength + (command == EditorCommand::Stronger ? 1 : -1);
            *strength = next < 0 ? 0 : next >= steps ? steps - 1 : next;
        }
        break;
    case EditorCommand::NextChoice:
    case EditorCommand::PreviousChoice: {
        const int step = command == EditorCommand::NextChoice ? 1 : -1;
        // Adding 256 keeps the sum from going negative: 0 - 1 + 256 is material 255.
        if (s->tool == EditorTool::Paint)
            s->material = (s->material + step + 256) % 256;
        else if (s->tool == EditorTool::Place && !s->meshes.empty())
        {
            const int n = int(s->meshes.size());
            // The inner remainder brings an index back into a list that has become shorter; adding
            // n lets the step back wrap, so with three meshes 0 goes to 2.
            s->mesh = ((s->mesh % n) + step + n) % n;
        }
        break;
    }
    case EditorCommand::Apply: return Apply(s);
    // Only the kind is filled in: the state keeps no history, so whoever applies the edit finds
    // what to undo or redo.
    case EditorCommand::Undo:
    case EditorCommand::Redo: {
        EditorOutcome out;
        out.action = EditorAction::Edit;
        out.edit.kind = command == EditorCommand::Undo ? EditKind::Undo : EditKind::Redo;
        return out;
    }
    case EditorCommand::Save: {
        EditorOutcome out;
        out.action = EditorAction::Save;
        return out;
    }
    case EditorCommand::PointerUp:
    case EditorCommand::PointerDown:
    case EditorCommand::PointerLeft:
    case EditorCommand::PointerRight: {
        // A negative column marks a pointer not yet placed, so both coordinates then start from
        // the centre. In an 80 by 24 picture the first PointerUp gives (40, 13): rows count from
        // the bottom, so up adds one.
        int x = s->pointer[0] < 0 ? s->width / 2 : s->pointer[0];
        int y = s->pointer[0] < 0 ? s->height / 2 : s->pointer[1];
        x += command == EditorCommand::PointerRight ? 1 : command == EditorCommand::PointerLeft ? -1 : 0;
        y += command == EditorCommand::PointerUp ? 1 : command == EditorCommand::PointerDown ? -1 : 0;
        SetEditorPointer(s, x, y);
        break;
    }
    // Already dealt with above; listed so that the switch names every command.
    case EditorCommand::Toggle: break;
    }
    return EditorOutcome{};
}
