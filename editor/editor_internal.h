#pragma once
// What the editor's files share: the tables each tool's size and strength
// step through, and the point a tool acts on.
#include "editor/editor.h"

// The steps of each table, smallest first.
extern const int kEditorRadii[12];      // world units
extern const int kEditorHeights[13];    // height units
extern const int kEditorSmoothings[5];  // 1/256 of the way to the mean
extern const int kEditorAngles[10];     // 1/65536 turns, anticlockwise
extern const int kEditorFactors[8];     // 1/256

// The tools that work the land with a brush: raise to paint.
bool IsBrushTool(EditorTool tool);

// The point the tool acts on: the land under the pointer for the brushes,
// the patches and the move tool's destination, the nearest surface for the
// others.
const double* ToolPoint(const EditorState& state);
