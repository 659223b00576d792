// The tools as commands: the edit each tool makes at a picked point, the
// steps of sizes, strengths and choices, what is refused and why, walking
// mode ignoring everything but the toggle, and the status line.
#include <gtest/gtest.h>

#include "editor/editor.h"

namespace {

// A point picked on a model standing on land.
EditorState Picked(EditorTool tool)
{
    // Fields not set here keep their defaults, and the tests lean on those: radius 8, strength 16
    // for raising and 128 for smoothing, a turn of 4096, a scale of 320, material 1 and the first
    // mesh. Changing a default in EditorState changes the expected values below.
    EditorState s;
    s.on = true;
    s.tool = tool;
    s.meshes = {"box.ply", "tall.ply"};
    s.width = 80;
    s.height = 40;
    EditorPick& p = s.pick;
    p.surface = PickedSurface::Instance;
    p.cell[0] = 30;
    p.cell[1] = 12;
    // The picked point and the ground under it differ in each coordinate, so a tool that reads the
    // wrong one of the two produces a different edit.
    p.point[0] = 10.25, p.point[1] = -3.5, p.point[2] = 120.4;
    p.ground[0] = 10.0, p.ground[1] = -3.75, p.ground[2] = 95.6;
    p.on_land = true;
    p.instance = 7;
    p.instance_mesh = "box.ply";
    return s;
}

Edit Of(EditKind kind)
{
    // Everything but the kind stays at its default, so an expected edit holds just what the test
    // sets on it.
    Edit e;
    e.kind = kind;
    return e;
}

Edit Brush(EditKind kind, int strength, int height = 0)
{
    Edit e = Of(kind);
    // Positions are in sixteenths of a cell, taken from the ground: 10.0 * 16 = 160 and -3.75 * 16
    // = -60. The casts wrap silently, so strength and height must lie in 0 to 65535.
    e.x = 160, e.y = -60, e.radius = 8, e.strength = uint16_t(strength), e.height = uint16_t(height);
    return e;
}

TEST(Tools, EachToolMakesItsEditAtThePickedPoint)
{
    Edit paint = Of(EditKind::Paint);
    paint.x = 160, paint.y = -60, paint.radius = 8, paint.value = 1, paint.mask = 0x00FF;
    Edit add = Of(EditKind::AddPatch);
    // Patch indexes round down, not towards zero: y = -3.75 lies in patch -1. The height is the
    // ground's 95.6 rounded to 96.
    add.x = 1, add.y = -1, add.height = 96;
    Edit del_patch = Of(EditKind::DeletePatch);
    del_patch.x = 1, del_patch.y = -1;
    Edit place = Of(EditKind::Place);
    // Placing uses the picked point itself, not the ground: 10.25 * 16 = 164, -3.5 * 16 = -56, and
    // 120.4 * 16 = 1926.4, rounded to 1926.
    place.mesh = "box.ply", place.x = 164, place.y = -56, place.z = 1926;
    Edit turn = Of(EditKind::Turn);
    // A full turn is 65536, so 4096 is the 22.50 degrees that the status line shows.
    turn.id = 7, turn.angle = 4096;
    Edit scale = Of(EditKind::Scale);
    // Scales are in 256ths: 320 / 256 = 1.25.
    scale.id = 7, scale.scale = 320;
    Edit del = Of(EditKind::Delete);
    del.id = 7;
    // Move has no row because it needs two Apply commands; it has its own test.
    const struct
    {
        EditorTool tool;
        Edit want;
    } cases[] = {
        {EditorTool::Raise, Brush(EditKind::Raise, 16)},
        {EditorTool::Lower, Brush(EditKind::Lower, 16)},
        {EditorTool::Flatten, Brush(EditKind::Flatten, 16, 96)},
        {EditorTool::Smooth, Brush(EditKind::Smooth, 128)},
        {EditorTool::Paint, paint},
        {EditorTool::AddPatch, add},
        {EditorTool::DeletePatch, del_patch},
        {EditorTool::Place, place},
        {EditorTool::Turn, turn},
        {EditorTool::Scale, scale},
        {EditorTool::DeleteInstance, del},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(EditorToolName(c.tool));
        EditorState s = Picked(c.tool);
        const EditorOutcome out = RunEditorCommand(&s, EditorCommand::Apply);
        ASSERT_EQ(out.action, EditorAction::Edit) << s.message;
        // Edits are compared by their encoded bytes, so a field that the encoding leaves out for a
        // kind is not checked.
        EXPECT_EQ(EncodeEdit(out.edit), EncodeEdit(c.want));
        // Two empty encodings would compare equal above, so an edit that encodes to nothing has to
        // be caught separately.
        EXPECT_FALSE(EncodeEdit(out.edit).empty());
    }
}

TEST(Tools, MoveTakesThePickedModelThenPutsItOnTheLand)
{
    EditorState s = Picked(EditorTool::Move);
    // The first Apply only records the instance in the editor state; there is no edit for the
    // caller to apply yet.
    EXPECT_EQ(RunEditorCommand(&s, EditorCommand::Apply).action, EditorAction::None);
    EXPECT_EQ(s.carried, 7u);
    // Elsewhere, over no model.
    s.pick.instance = NO_INSTANCE;
    // The point keeps its old values, which shows that the second Apply reads the ground: x
    // becomes 160, where the point would give 164.
    s.pick.surface = PickedSurface::Terrain;
    const EditorOutcome out = RunEditorCommand(&s, EditorCommand::Apply);
    ASSERT_EQ(out.action, EditorAction::Edit) << s.message;
    Edit move = Of(EditKind::Move);
    // The height is in sixteenths here, unlike the whole-number height of a patch: 95.6 * 16 =
    // 1529.6, rounded to 1530.
    move.id = 7, move.x = 160, move.y = -60, move.z = 1530;
    EXPECT_EQ(EncodeEdit(out.edit), EncodeEdit(move));
    // Once the move is made nothing is carried, so the next Apply takes a model again instead of
    // moving this one twice.
    EXPECT_EQ(s.carried, NO_INSTANCE);

    // Another tool drops what was taken.
    s = Picked(EditorTool::Move);
    RunEditorCommand(&s, EditorCommand::Apply);
    RunEditorCommand(&s, EditorCommand::NextTool);
    EXPECT_EQ(s.carried, NO_INSTANCE);
}

TEST(Tools, UndoRedoAndSaveAreTheCallers)
{
    EditorState s = Picked(EditorTool::Raise);
    // Undo and redo come back as edits with only their kind set. The command itself changes no
    // land; the caller has to apply the edit.
    EXPECT_EQ(EncodeEdit(RunEditorCommand(&s, EditorCommand::Undo).edit), EncodeEdit(Of(EditKind::Undo)));
    EXPECT_EQ(RunEditorCommand(&s, EditorCommand::Redo).action, EditorAction::Edit);
    EXPECT_EQ(EncodeEdit(RunEditorCommand(&s, EditorCommand::Redo).edit), EncodeEdit(Of(EditKind::Redo)));
    EXPECT_EQ(RunEditorCommand(&s, EditorCommand::Save).action, EditorAction::Save);
}

TEST(Tools, WhatCannotBeDoneIsRefusedWithTheReason)
{
    // Each row breaks one precondition of an otherwise valid pick. A coordinate of 1e9 is 1.6e10
    // in sixteenths, more than 32 bits hold. The patch row goes to 1e12 because a patch index is
    // far smaller than a count of sixteenths, and 1e9 could still give one that fits.
    const struct
    {
        const char* name;
        EditorTool tool;
        void (*change)(EditorState*);
    } cases[] = {
        {"nothing picked", EditorTool::Raise, [](EditorState* s) { s->pick = EditorPick{}; }},
        {"no model", EditorTool::Turn, [](EditorState* s) { s->pick.instance = NO_INSTANCE; }},
        {"no model to take", EditorTool::Move, [](EditorState* s) { s->pick.instance = NO_INSTANCE; }},
        {"no meshes", EditorTool::Place, [](EditorState* s) { s->meshes.clear(); }},
        {"no land", EditorTool::DeletePatch, [](EditorState* s) { s->pick.on_land = false; }},
        {"too far out", EditorTool::Raise, [](EditorState* s) { s->pick.ground[0] = 1e9; }},
        {"too far out to place", EditorTool::Place, [](EditorState* s) { s->pick.point[1] = -1e9; }},
        {"patch too far out", EditorTool::AddPatch, [](EditorState* s) { s->pick.ground[0] = 1e12; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EditorState s = Picked(c.tool);
        c.change(&s);
        EXPECT_EQ(RunEditorCommand(&s, EditorCommand::Apply).action, EditorAction::Refused);
        EXPECT_FALSE(s.message.empty());
        EXPECT_NE(ComposeEditorStatus(s).find(s.message), std::string::npos);
        // The next command clears it.
        RunEditorCommand(&s, EditorCommand::Bigger);
        // The message goes even where the command has no size to change, as with Turn, so clearing
        // does not depend on the command having an effect.
        EXPECT_TRUE(s.message.empty());
    }
}

TEST(Tools, SizesStrengthsAndChoicesStepWithinTheirTables)
{
    EditorState s = Picked(EditorTool::Raise);
    // One step per tool comes full circle. The step back from Raise then wraps to DeleteInstance,
    // so these two are the first and last tools.
    for (int k = 0; k < EDITOR_TOOLS; k++)
        RunEditorCommand(&s, EditorCommand::NextTool);
    EXPECT_EQ(s.tool, EditorTool::Raise);
    RunEditorCommand(&s, EditorCommand::PreviousTool);
    EXPECT_EQ(s.tool, EditorTool::DeleteInstance);
    // A tool without a brush reports radius 0.
    EXPECT_EQ(EditorRadius(s), 0);

    const struct
    {
        EditorTool tool;
        EditorCommand up, down;
        int (*get)(const EditorState&);
        int least, most, start;
    } steps[] = {
        {EditorTool::Raise, EditorCommand::Bigger, EditorCommand::Smaller, EditorRadius, 1, 64, 8},
        {EditorTool::Flatten, EditorCommand::Stronger, EditorCommand::Weaker, EditorStrength, 1, 4096, 16},
        {EditorTool::Smooth, EditorCommand::Stronger, EditorCommand::Weaker, EditorStrength, 16, 256, 128},
        {EditorTool::Turn, EditorCommand::Stronger, EditorCommand::Weaker, EditorStrength, -16384, 16384, 4096},
        {EditorTool::Scale, EditorCommand::Stronger, EditorCommand::Weaker, EditorStrength, 128, 512, 320},
    };
    for (const auto& c : steps)
    {
        SCOPED_TRACE(EditorToolName(c.tool));
        EditorState t = Picked(c.tool);
        EXPECT_EQ(c.get(t), c.start);
        int last = c.get(t);
        // Twenty steps are more than any of these tables needs, so the extra ones check that the
        // value stays at its end and does not wrap. That is why the comparison allows equal
        // values.
        for (int k = 0; k < 20; k++)
        {
            RunEditorCommand(&t, c.up);
            EXPECT_GE(c.get(t), last);
            last = c.get(t);
        }
        EXPECT_EQ(last, c.most);
        for (int k = 0; k < 20; k++)
            RunEditorCommand(&t, c.down);
        EXPECT_EQ(c.get(t), c.least);
        // Whatever the step, the edit it makes is one the decoder takes.
        const EditorOutcome out = RunEditorCommand(&t, EditorCommand::Apply);
        ASSERT_EQ(out.action, EditorAction::Edit) << t.message;
        Edit back;
        const std::string bytes = EncodeEdit(out.edit);
        EXPECT_TRUE(DecodeEdit(bytes.data(), bytes.size(), &back, nullptr));
    }

    EditorState paint = Picked(EditorTool::Paint);
    // Materials wrap at both ends, 255 to 0 and back, unlike sizes and strengths, which stop.
    paint.material = 255;
    RunEditorCommand(&paint, EditorCommand::NextChoice);
    EXPECT_EQ(paint.material, 0);
    RunEditorCommand(&paint, EditorCommand::PreviousChoice);
    EXPECT_EQ(paint.material, 255);

    EditorState place = Picked(EditorTool::Place);
    // With two meshes and the first one chosen, stepping back wraps to the last.
    RunEditorCommand(&place, EditorCommand::PreviousChoice);
    EXPECT_EQ(place.meshes[size_t(place.mesh)], "tall.ply");
    RunEditorCommand(&place, EditorCommand::NextChoice);
    EXPECT_EQ(place.meshes[size_t(place.mesh)], "box.ply");
}

TEST(Tools, WalkingModeIgnoresAllButTheToggle)
{
    EditorState s = Picked(EditorTool::Raise);
    s.on = false;
    // The loop relies on the declaration order of EditorCommand: a command declared outside this
    // range is not tried, and Toggle must stay outside it, or editing would be switched on midway.
    for (int c = int(EditorCommand::NextTool); c <= int(EditorCommand::PointerRight); c++)
    {
        EXPECT_EQ(RunEditorCommand(&s, EditorCommand(c)).action, EditorAction::None) << c;
        EXPECT_EQ(s.tool, EditorTool::Raise);
        EXPECT_EQ(EditorRadius(s), 8);
    }
    EXPECT_EQ(ComposeEditorStatus(s), "");
    RunEditorCommand(&s, EditorCommand::Toggle);
    EXPECT_TRUE(s.on);
    // Switching on drops the old pick, so nothing can be applied until a new point is picked.
    EXPECT_EQ(s.pick.surface, PickedSurface::None);
}

TEST(Tools, ThePointerStaysInThePicture)
{
    EditorState s = Picked(EditorTool::Raise);
    SetEditorPointer(&s, 0, 0);
    RunEditorCommand(&s, EditorCommand::PointerLeft);
    // Row 0 is the bottom of the picture: down stops there, and up adds one.
    RunEditorCommand(&s, EditorCommand::PointerDown);
    EXPECT_EQ(s.pointer[0], 0);
    EXPECT_EQ(s.pointer[1], 0);
    RunEditorCommand(&s, EditorCommand::PointerRight);
    RunEditorCommand(&s, EditorCommand::PointerUp);
    EXPECT_EQ(s.pointer[0], 1);
    EXPECT_EQ(s.pointer[1], 1);
    SetEditorPointer(&s, 500, 500);
    // The last valid cell is one less than the size: 80 - 1 = 79 and 40 - 1 = 39.
    EXPECT_EQ(s.pointer[0], 79);
    EXPECT_EQ(s.pointer[1], 39);
    // Not placed yet: the keys start from the centre.
    s.pointer[0] = s.pointer[1] = -1;
    RunEditorCommand(&s, EditorCommand::PointerUp);
    // The centre of 80 by 40 is 40, 20, and the one step up makes the row 21.
    EXPECT_EQ(s.pointer[0], 40);
    EXPECT_EQ(s.pointer[1], 21);
}

TEST(Tools, TheStatusLineNamesToolSizeStrengthAndPoint)
{
    // Brush tools show the ground, model tools the picked point. Exact ties print to the even
    // digit, so -3.75 reads -3.8 and 10.25 reads 10.2. The escape byte in a message becomes a
    // question mark, so the text cannot control the terminal.
    const struct
    {
        EditorTool tool;
        void (*change)(EditorState*);
        const char* want;
    } cases[] = {
        {EditorTool::Raise, nullptr, "edit raise  radius 8  strength 16  at 10.0 -3.8 height 95.6"},
        {EditorTool::Smooth, nullptr, "edit smooth  radius 8  strength 128/256  at 10.0 -3.8 height 95.6"},
        {EditorTool::Paint, [](EditorState* s) { s->material = 12; },
         "edit paint  radius 8  material 12  at 10.0 -3.8 height 95.6"},
        {EditorTool::AddPatch, [](EditorState* s) { s->pick.on_land = false; },
         "edit add patch  at 10.0 -3.8 height 95.6  patch 1 -1 (no land)"},
        {EditorTool::Place, nullptr, "edit place  box.ply (1 of 2)  at 10.2 -3.5 height 120.4"},
        {EditorTool::Turn, nullptr, "edit turn  +22.50 deg  at 10.2 -3.5 height 120.4  instance 7 box.ply"},
        {EditorTool::Scale, [](EditorState* s) { s->pick.instance = NO_INSTANCE; },
         "edit scale  x1.25  at 10.2 -3.5 height 120.4  no model"},
        {EditorTool::Move, [](EditorState* s) { s->carried = 3; }, "edit move  carrying 3  at 10.0 -3.8 height 95.6"},
        {EditorTool::DeleteInstance, [](EditorState* s) { s->message = "cannot undo: \x1b[2J"; },
         "edit delete  at 10.2 -3.5 height 120.4  instance 7 box.ply  | cannot undo: ?[2J"},
        {EditorTool::Lower, [](EditorState* s) { s->pick = EditorPick{}; },
         "edit lower  radius 8  strength 16  at nothing"},
    };
    for (const auto& c : cases)
    {
        EditorState s = Picked(c.tool);
        // A null change means the pick is used as it stands.
        if (c.change)
            c.change(&s);
        EXPECT_EQ(ComposeEditorStatus(s), c.want);
    }
}

}  // namespace
