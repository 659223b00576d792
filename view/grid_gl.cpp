// The GL objects and the draw call of the cell grid.
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>

#include "view/term_view.h"

namespace {
// The quad's corners run from 0 to 1, so 2 * uv - 1 fills the viewport and uv * ansi_vp counts
// cells from the bottom left: with 80 columns the right edge carries 80.0.
const char* const vertex_source = R"(#version 450
layout(location = 0) uniform ivec2 ansi_vp;
layout(location = 0) in vec2 uv;
out vec2 cell_coord;
void main()
{
    gl_Position = vec4(2.0 * uv - 1.0, 0.0, 1.0);
    cell_coord = uv * vec2(ansi_vp);
}
)";

// The whole part of cell_coord picks the cell, the fraction a spot in its glyph. The lookup
// divides by the texture's size, ansi_wh, because a smaller grid fills only a corner of it. Cell
// rows rise while font rows descend, hence the flip of frac.y; glyph 65 sits in column 1, row 4.
// Pal splits an index into base 6 digits: 67 gives q = 51, digits 1, 2, 3 and the colour 0.2, 0.4,
// 0.6. Its + 0.5 rounds off the error of the normalised bytes.
const char* const fragment_source = R"(#version 450
layout(location = 1) uniform sampler2D ansi;
layout(location = 2) uniform sampler2D font;
layout(location = 3) uniform ivec2 ansi_wh;
in vec2 cell_coord;
layout(location = 0) out vec4 color;

vec3 Pal(float v)
{
    float q = clamp(floor(v - 16.0 + 0.5), 0.0, 215.0);
    float hi = floor(q / 36.0);
    q -= 36.0 * hi;
    float mid = floor(q / 6.0);
    float lo = q - 6.0 * mid;
    return vec3(hi, mid, lo) * 0.2;
}

void main()
{
    vec2 quot = floor(cell_coord);
    vec2 frac = fract(cell_coord);
    vec4 cell = texture(ansi, (quot + 0.5) / vec2(ansi_wh));
    int glyph = int(round(cell.b * 255.0));
    frac.y = 1.0 - frac.y;
    float alpha = texture(font, (vec2(glyph & 15, glyph >> 4) + frac) / 16.0).a;
    vec3 fg = Pal(cell.r * 255.0);
    vec3 bg = Pal(cell.g * 255.0);
    color = vec4(mix(bg, fg, alpha), 1.0);
}
)";

[[noreturn]] void Fail(const char* message)
{
    printf("%s\n", message);
    fflush(stdout);
    exit(-1);
}

void PrintLog(GLuint object, bool program)
{
    char log[999];
    GLsizei len = 0;
    log[0] = 0;
    if (program)
        glGetProgramInfoLog(object, sizeof(log), &len, log);
    else
        glGetShaderInfoLog(object, sizeof(log), &len, log);
    if (len > 0 && log[0])
        printf("%s", log);
}

GLuint Shader(GLuint prg, GLenum type, const char* source)
{
    GLuint sh = glCreateShader(type);
    if (!sh)
        Fail("glCreateShader failed");
    glShaderSource(sh, 1, &source, nullptr);
    glCompileShader(sh);
    PrintLog(sh, false);
    glAttachShader(prg, sh);
    return sh;
}

}  // namespace

void CreateGridGL(GridGL* gl)
{
    gl->ansi_tex = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &gl->ansi_tex);
    if (!gl->ansi_tex)
        Fail("glCreateTextures failed");
    // Sized once for the largest grid FitGrid returns, so a resize changes only how much of it
    // DrawGrid fills. A larger limit must also change FitGrid, the ansi_wh uniform and TermView's
    // cells.
    glTextureStorage2D(gl->ansi_tex, 1, GL_RGBA8, 160, 90);
    // Cells are read at their centres; nothing may blend neighbours.
    glTextureParameteri(gl->ansi_tex, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(gl->ansi_tex, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    gl->prg = glCreateProgram();
    if (!gl->prg)
        Fail("glCreateProgram failed");
    GLuint vs = Shader(gl->prg, GL_VERTEX_SHADER, vertex_source);
    GLuint fs = Shader(gl->prg, GL_FRAGMENT_SHADER, fragment_source);
    glLinkProgram(gl->prg);
    // Attached shaders are only marked for deletion; GL frees them with the program, so
    // DeleteGridGL has none to release.
    glDeleteShader(vs);
    glDeleteShader(fs);
    PrintLog(gl->prg, true);

    // One transparent texel: with no font every cell shows its background.
    gl->blank_font = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &gl->blank_font);
    if (!gl->blank_font)
        Fail("glCreateTextures failed");
    glTextureStorage2D(gl->blank_font, 1, GL_RGBA8, 1, 1);
    const uint8_t clear_texel[4] = {255, 255, 255, 0};
    glTextureSubImage2D(gl->blank_font, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, clear_texel);
    glTextureParameteri(gl->blank_font, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(gl->blank_font, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    static const float quad[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    gl->vbo = 0;
    glCreateBuffers(1, &gl->vbo);
    if (!gl->vbo)
        Fail("glCreateBuffers failed");
    glNamedBufferStorage(gl->vbo, sizeof(quad), quad, GL_DYNAMIC_STORAGE_BIT);

    gl->vao = 0;
    glCreateVertexArrays(1, &gl->vao);
    if (!gl->vao)
        Fail("glCreateVertexArrays failed");
    glVertexArrayVertexBuffer(gl->vao, 0, gl->vbo, 0, 8);
    glVertexArrayAttribFormat(gl->vao, 0, 2, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(gl->vao, 0, 0);
    glEnableVertexArrayAttrib(gl->vao, 0);
}

// GL ignores the name 0 here and the record ends up zeroed, so a second call deletes nothing.
void DeleteGridGL(GridGL* gl)
{
    glDeleteTextures(1, &gl->ansi_tex);
    glDeleteTextures(1, &gl->blank_font);
    glDeleteVertexArrays(1, &gl->vao);
    glDeleteBuffers(1, &gl->vbo);
    glDeleteProgram(gl->prg);
    *gl = GridGL{};
}

// Only whole cells count: 1000 pixels at 12 per glyph give 83 columns and leave 4 for the margins.
// A glyph size of 0 gives an empty grid, not a division by zero.
void FitGrid(int width, int height, int cw, int ch, int* columns, int* rows)
{
    int c = cw > 0 ? width / cw : 0;
    int r = ch > 0 ? height / ch : 0;
    *columns = c < 160 ? c : 160;
    *rows = r < 90 ? r : 90;
}

void DrawGrid(const GridGL* gl, const AnsiCell* cells, int columns, int rows, uint32_t font_tex, int cw, int ch,
              int width, int height)
{
    // The clear ignores the viewport, so it blackens the margins too, and an empty grid still
    // wipes the window.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    if (columns <= 0 || rows <= 0)
        return;
    // Rows are read tightly packed, so cells must have been rendered with this same number of
    // columns.
    glTextureSubImage2D(gl->ansi_tex, 0, 0, 0, columns, rows, GL_RGBA, GL_UNSIGNED_BYTE, cells);
    glViewport((width - cw * columns) / 2, (height - ch * rows) / 2, cw * columns, ch * rows);
    glUseProgram(gl->prg);
    // glUniform acts on the program in use, so glUseProgram comes first. The first arguments are
    // the layout locations in the shader sources.
    glUniform2i(0, columns, rows);
    glUniform1i(1, 0);
    glUniform1i(2, 1);
    glUniform2i(3, 160, 90);
    glBindTextureUnit(0, gl->ansi_tex);
    glBindTextureUnit(1, font_tex ? font_tex : gl->blank_font);
    glBindVertexArray(gl->vao);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glUseProgram(0);
    glBindVertexArray(0);
    glBindTextureUnit(0, 0);
    glBindTextureUnit(1, 0);
}
