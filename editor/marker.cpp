// Edit mode's marker over the picture: the point the tool acts on, and the
// brush's circle on the ground.
#include "core/content.h"
#include "editor/editor_internal.h"

void DrawEditorMarker(const EditorState& s, const Renderer* r, const Content& content, AnsiCell* out, int width,
                      int height)
{
    if (!s.on || s.pick.surface == PickedSurface::None)
        return;
    MarkPoint(r, content.terrain, ToolPoint(s), EditorRadius(s), out, width, height);
}
