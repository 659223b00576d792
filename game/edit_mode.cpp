// Edit mode of the local game: the presentations' key codes as the
// editor's commands, the edits applied to the content and the game data
// saved, and the pick, the marker and the status line over each frame.
#include <cctype>

#include "edit/edit.h"
#include "game/game.h"

bool FindEditorCommand(uint8_t code, EditorCommand* command)
{
    switch (code < 128 ? std::tolower(code) : code)
    {
    case 'i': *command = EditorCommand::PointerUp; return true;
    case 'j': *command = EditorCommand::PointerLeft; return true;
    case 'k': *command = EditorCommand::PointerDown; return true;
    case 'l': *command = EditorCommand::PointerRight; return true;
    case '\r':
    case PRESS_BUTTON: *command = EditorCommand::Apply; return true;
    case '\t': *command = EditorCommand::NextTool; return true;
    case PRESS_BACK_TAB: *command = EditorCommand::PreviousTool; return true;
    case ']': *command = EditorCommand::Bigger; return true;
    case '[': *command = EditorCommand::Smaller; return true;
    case '=': *command = EditorCommand::Stronger; return true;
    case '-': *command = EditorCommand::Weaker; return true;
    case '.': *command = EditorCommand::NextChoice; return true;
    case ',': *command = EditorCommand::PreviousChoice; return true;
    case 'u': *command = EditorCommand::Undo; return true;
    case 'r': *command = EditorCommand::Redo; return true;
    case 19: *command = EditorCommand::Save; return true;  // Ctrl-S
    default: return false;
    }
}

namespace {

// Edit mode comes on: the first time, the edit state over the content and
// the meshes that can be placed.
bool Begin(EditMode* m)
{
    if (!m->edits)
    {
        m->edits = CreateEditState(m->content->terrain, m->content->world);
        if (!m->edits)
            return false;
        std::string problems;
        m->editor.meshes = ListMeshFiles(m->content->dir);
        LoadEditorMeshes(m->content, &m->editor.meshes, &problems);
        // The meshes that cannot be read are left out of the choice; the
        // first line of why goes on the status line.
        m->editor.message = problems.substr(0, problems.find('\n'));
    }
    return true;
}

void Run(EditMode* m, EditorCommand command, const Renderer* r)
{
    EditorState* e = &m->editor;
    // The pick follows the pointer moved since the last frame, in the
    // frame still on the screen.
    if (command == EditorCommand::Apply && e->width > 0 && e->height > 0)
        PickEditorPoint(e, r, *m->content, m->edits, e->width, e->height);
    const EditorOutcome out = RunEditorCommand(e, command);
    std::string why;
    switch (out.action)
    {
    case EditorAction::Edit:
        if (!ApplyEdit(m->edits, "", out.edit, &why))
            e->message = why;
        else if (out.edit.kind == EditKind::Undo || out.edit.kind == EditKind::Redo)
            e->message = out.edit.kind == EditKind::Undo ? "undone" : "redone";
        break;
    case EditorAction::Save:
        e->message =
            SaveGameData(m->path, m->edits, m->content->materials, &why) ? std::string("saved") : "not saved: " + why;
        break;
    case EditorAction::None:
    case EditorAction::Refused: break;
    }
}

}  // namespace

void StartEditMode(EditMode* m, Content* content, const std::string& path)
{
    StopEditMode(m);
    m->content = content && content->terrain && content->world ? content : nullptr;
    m->path = path;
}

void StopEditMode(EditMode* m)
{
    DeleteEditState(m->edits);
    *m = EditMode{};
}

bool TakeEditInput(EditMode* m, const PlayerInput& input, const Renderer* r)
{
    EditorState* e = &m->editor;
    if (!m->content)
        return false;
    if ((input.toggles & TOGGLE_EDIT_MODE) && (e->on || Begin(m)))
    {
        const std::string said = e->message;
        RunEditorCommand(e, EditorCommand::Toggle);
        e->message = e->on ? said : "";
    }
    if (!e->on)
        return false;
    if (input.pointer[0] >= 0 && e->height > 0)
        SetEditorPointer(e, input.pointer[0], e->height - 1 - input.pointer[1]);
    for (int i = 0; i < input.press_count; i++)
    {
        EditorCommand command;
        if (FindEditorCommand(input.presses[i], &command))
            Run(m, command, r);
    }
    return true;
}

void DrawEditMode(EditMode* m, const Renderer* r, AnsiCell* cells, int width, int height)
{
    if (!m->content || !m->editor.on || width <= 0 || height <= 0)
        return;
    PickEditorPoint(&m->editor, r, *m->content, m->edits, width, height);
    DrawEditorMarker(m->editor, r, *m->content, cells, width, height);
    DrawTextLine(cells, width, height, height - 1, ComposeEditorStatus(m->editor).c_str(), TextLine::status);
}
