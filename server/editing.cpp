// Each player's editor, which the server runs since a thin client has no
// world to pick in: the commands from the wire run on the player's editor
// between its frames, its edits taken as any other, and edit mode's marker
// and status line drawn into that player's view.
#include "core/content.h"
#include "server/serving.h"

static_assert(NET_EDITOR_COMMANDS == int(EditorCommand::PointerRight) + 1,
              "the wire carries every command of the editor");

namespace {
// A local game saves its game data; here the journal keeps every edit.
const char* const NO_SAVE = "the server keeps every edit itself";

// The command on the player's editor, with no frame of the player on the
// way: the pointer moved first, the point under it picked again in the
// player's last view for the tool (the world may have changed since that
// frame was drawn, and the pointer moved), an edit taken as one from the
// wire is.
void RunCommand(Server* server, Player* p, const EditorCall& call)
{
    EditorState* state = &p->editor.state;
    if (call.pointer[0] >= 0 && call.pointer[1] >= 0)
        SetEditorPointer(state, call.pointer[0], call.pointer[1]);
    if (call.command == EditorCommand::Apply)
        PickEditorPoint(state, p->frames.renderer, *server->content, server->world.state, p->frames.job.width,
                        p->frames.job.height);
    const EditorOutcome out = RunEditorCommand(state, call.command);
    if (out.action == EditorAction::Edit)
        TakeEditorEdit(server, p, out.edit);
    else if (out.action == EditorAction::Save)
        state->message = NO_SAVE;
}
}  // namespace

std::vector<std::string> LoadPlaceableMeshes(Content* content, std::string* problems)
{
    std::vector<std::string> names = ListMeshFiles(content->dir);
    LoadEditorMeshes(content, &names, problems);
    return names;
}

void StartEditor(Server* server, Player* p)
{
    p->editor.state = EditorState{};
    p->editor.state.meshes = server->meshes;
}

void TakeEditorCommand(Server* server, Player* p, const NetMessage& msg)
{
    const EditorCall call = {EditorCommand(msg.command), {msg.pointer[0], msg.pointer[1]}};
    if (p->frames.job.on)
        p->editor.waiting.push_back(call);
    else
        RunCommand(server, p, call);
}

void RunWaitingCommands(Server* server, Player* p)
{
    std::vector<EditorCall> calls;
    calls.swap(p->editor.waiting);
    if (p->connection.fd < 0 || p->connection.closing)
        return;  // what it asked no longer matters
    for (const EditorCall& call : calls)
        RunCommand(server, p, call);
}

void DrawEditorView(DrawingPool* pool, PlayerEditor* editor, const Renderer* r, AnsiCell* cells, int width, int height)
{
    EditorState* state = &editor->state;
    if (!state->on)
        return;
    PickEditorPoint(state, r, *pool->content, pool->edits, width, height);
    DrawEditorMarker(*state, r, *pool->content, cells, width, height);
    std::string line = ComposeEditorStatus(*state);
    // A reason cut off says nothing: one the status line has no room for
    // goes on the row below it, whole.
    if (!state->message.empty() && TextCells(line.c_str()) + 1 > width)
    {
        std::string message;
        message.swap(state->message);
        line = ComposeEditorStatus(*state);
        message.swap(state->message);
        DrawTextLine(cells, width, height, 1, ("| " + state->message).c_str(), TextLine::status);
    }
    DrawTextLine(cells, width, height, 0, line.c_str(), TextLine::status);
}
