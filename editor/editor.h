#pragma once
// The editor: edit mode's state (the tool with its size and strength, the
// pointer and the point picked under it), the tools as commands that become
// edits, the marker drawn over the picture and the status text. It knows no
// presentation: a game loop maps keys and mouse buttons to commands, applies
// the edits a command gives (ApplyEdit) or sends them to a server, and shows
// the marker and the status line.
//
// Keys, the same in the terminal, the window and through -join:
//
//   Key                      Walking mode         Edit mode
//   F3                       edit mode on         edit mode off
//   walking and turning keys walk, turn, jump     the same: the view follows
//   mouse                    steers the player    is the pointer; the left
//                                                 button applies the tool
//                                                 under it
//   I, J, K, L               -                    move the pointer up, left,
//                                                 down, right (terminals
//                                                 without mouse reports)
//   Enter                    -                    apply the tool at the pointer
//   Tab, Shift-Tab           -                    next, previous tool
//   ], [                     -                    bigger, smaller radius
//   =, -                     -                    stronger, weaker
//   . and ,                  -                    next, previous mesh (place)
//                                                 or material (paint)
//   U, R                     -                    undo, redo your own edits
//   Ctrl-S                   -                    save the game data (local game)
//
// None of these keys is a walking key in either presentation (the window's
// W A S D Q E stay walking and turning keys in both modes), and Escape,
// Ctrl-C and Ctrl-U still quit. Every one of them reaches a terminal game as
// a key without the keyboard protocol too (Ctrl-Z does not: it is the
// terminal's suspend key; Ctrl-S is, since game mode turns flow control
// off).
//
// Units as in edit/edit.h: points are x, y in world units and z in height
// units; radii are world units, brush strengths height units.
#include <cstdint>
#include <string>
#include <vector>

#include "edit/edit.h"
#include "render/render.h"

struct Content;
struct EditState;

// The tools, in the order next and previous cycle through.
enum class EditorTool : uint8_t
{
    Raise,           // brush: heights up
    Lower,           // brush: heights down
    Flatten,         // brush: heights towards the picked height
    Smooth,          // brush: heights towards their neighbours' mean
    Paint,           // brush: the chosen material into the visual values
    AddPatch,        // a patch where the pointer meets no land, beside the land
    DeletePatch,     // the patch under the pointer
    Place,           // the chosen mesh at the picked point
    Turn,            // the picked instance turned by the tool's angle
    Scale,           // the picked instance scaled by the tool's factor
    Move,            // the picked instance taken, then put down where applied again
    DeleteInstance,  // the picked instance deleted
};
constexpr int EDITOR_TOOLS = 12;

// What the loop asks of the editor.
enum class EditorCommand : uint8_t
{
    Toggle,    // edit mode on or off
    NextTool,  // the tools' order, wrapping round
    PreviousTool,
    Bigger,  // the brush's radius
    Smaller,
    Stronger,  // the tool's strength: height, smoothing, angle or factor
    Weaker,
    NextChoice,  // the mesh to place or the material to paint
    PreviousChoice,
    Apply,      // the tool at the picked point
    Undo,       // the player's own last edit taken back
    Redo,       // ... and made again
    Save,       // the game data saved (the local game)
    PointerUp,  // the pointer one cell, for terminals without mouse reports
    PointerDown,
    PointerLeft,
    PointerRight,
};

// What lies under the pointer.
enum class PickedSurface : uint8_t
{
    None,      // the pointer's line is not known (no frame of that size yet)
    Terrain,   // the land
    Instance,  // a model, nearer than the land on the line
    Plane,     // nothing on the line: where it crosses the water level
};

// The point picked under the pointer's cell.
struct EditorPick
{
    PickedSurface surface = PickedSurface::None;
    int cell[2] = {0, 0};             // the cell picked at, row 0 at the bottom
    double point[3] = {0, 0, 0};      // the nearest surface on the line (or the plane)
    double ground[3] = {0, 0, 0};     // the land on the line, or the plane where there is none
    bool on_land = false;             // ground is the land's surface
    uint32_t instance = NO_INSTANCE;  // the model hit, when it is the nearest
    std::string instance_mesh;        // its mesh's name
};

// Edit mode's state. Each tool keeps its own strength; the radius is the
// brushes'. Every index stays within its table (see editor/tools.cpp).
struct EditorState
{
    bool on = false;
    EditorTool tool = EditorTool::Raise;
    int radius = 5;                   // index into the radii: 8 world units
    int strength = 4;                 // raise, lower, flatten: index into the heights, 16 units
    int smoothing = 3;                // smooth: index into the smoothings, 128 of 256
    int turn = 7;                     // turn: index into the angles, 1/16 turn anticlockwise
    int scale = 5;                    // scale: index into the factors, 1.25
    int material = 1;                 // paint: the material, 0 to 255
    int mesh = 0;                     // place: index into meshes
    std::vector<std::string> meshes;  // the meshes that can be placed (ListMeshFiles)
    int pointer[2] = {-1, -1};        // the pointer's cell, row 0 at the bottom; -1: the centre
    int width = 0, height = 0;        // the picture picked in last
    EditorPick pick;
    uint32_t carried = NO_INSTANCE;  // the instance the move tool has taken
    std::string message;             // the last command's word for the status line, or ""
};

// What the caller does after a command.
enum class EditorAction : uint8_t
{
    None,     // nothing: the state changed, or edit mode is off
    Edit,     // apply the edit (locally, or send it to the server)
    Save,     // save the game data
    Refused,  // nothing to do here; message says why
};

struct EditorOutcome
{
    EditorAction action = EditorAction::None;
    Edit edit;
};

// Carries out the command on the state. In walking mode only Toggle acts.
// Apply makes the edit of the tool at the picked point (a brush centred on
// the land under the pointer, a patch there, a model placed on the nearest
// surface, the picked instance turned, scaled, moved or deleted), Undo and
// Redo the author's own; what cannot be done (nothing picked, no instance,
// no mesh to place) is refused with the reason in state->message. The
// command's message stays on the status line until the next command.
EditorOutcome RunEditorCommand(EditorState* state, EditorCommand command);

// The pointer at cell (cx, cy) of the picture (row 0 at the bottom), kept
// within it: the mouse's cell. A terminal's mouse row r from the top is
// height - 1 - r.
void SetEditorPointer(EditorState* state, int cx, int cy);

// Picks the point under the pointer in the frame r has just drawn of the
// content (width by height cells): the line of the pointer's cell by the
// renderer's own projection, then the terrain's and the world's ray hits,
// the nearest winning; the instance's number from edits (null: none named).
// A pointer not yet placed, or outside the picture (one of another size),
// goes to its centre. Without edit mode nothing is picked.
void PickEditorPoint(EditorState* state, const Renderer* r, const Content& content, const EditState* edits, int width,
                     int height);

// Draws the marker over the frame r has just drawn into out: the picked
// point, and for a brush the circle of its radius on the ground. Only in
// edit mode, with a point picked.
void DrawEditorMarker(const EditorState& state, const Renderer* r, const Content& content, AnsiCell* out, int width,
                      int height);

// Edit mode's status line: the tool, its size and strength, the point it
// acts on (and the instance), and the last command's message. ASCII only;
// empty in walking mode.
std::string ComposeEditorStatus(const EditorState& state);

// The tool's name as the status line shows it ("raise", "add patch").
const char* EditorToolName(EditorTool tool);

// The radius in world units, and the strength in the tool's own unit:
// height units (raise, lower, flatten), 1/256 of the way to the mean
// (smooth), 1/65536 turns, signed (turn), 1/256 (scale); 0 for the others.
int EditorRadius(const EditorState& state);
int EditorStrength(const EditorState& state);

// The models of a content directory that can be placed: the names of the
// regular files of dir/meshes ending in ".ply" that an edit can name, in
// byte order.
std::vector<std::string> ListMeshFiles(const std::string& dir);

// Loads into the content's world every mesh of names that it does not hold
// yet (from the content's meshes/ folder), so that a place edit can name it;
// a server, its clients and a journal's replay load the same names before
// any edit. The names that cannot be read are dropped from names and said in
// problems (one line each), as the content loader says them.
void LoadEditorMeshes(Content* content, std::vector<std::string>* names, std::string* problems);
