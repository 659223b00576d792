// The registry of bitmap fonts: PNG images of 16 x 16 glyphs turned into
// textures whose alpha is the glyph coverage, and the choice of the font
// that best fits a window.
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/check.h"
#include "view/term_view.h"

MyFont font[256];
int fonts_loaded;

bool MyFont::Scan(VRN_DirItem item, const char* name, void* cookie)
{
    if (item & 1)
    {
        char path[4096];
        snprintf(path, sizeof(path), "%s/%s", (const char*)cookie, name);
        vrnLoadImage(path, nullptr, MyFont::Load);
    }
    return true;
}

void MyFont::Load(void*, VRN_ImageFormat format, int width, int height, const void* data, int palsize,
                  const void* palette)
{
    if (fonts_loaded >= 256 || width <= 0 || height <= 0)
        return;
    // The luminance converter writes nothing for the formats it does not
    // know; such fonts would be blank, so they are not registered.
    switch (format)
    {
    case VRN_RGB8:
    case VRN_RGB16:
    case VRN_RGBA8:
    case VRN_RGBA16:
    case VRN_LUMINANCE8:
    case VRN_LUMINANCE_ALPHA8:
    case VRN_PALETTE8:
    case VRN_PALETTE8_A: break;
    default: return;
    }
    uint32_t* texels = (uint32_t*)malloc((size_t)width * (size_t)height * sizeof(uint32_t));
    if (!texels)
        return;
    static const uint8_t white[3] = {255, 255, 255};
    ConvertLuminance_UI32_LLZZYYXX(texels, white, format, width, height, data, palsize, palette);

    MyFont* f = font + fonts_loaded;
    f->width = width;
    f->height = height;
    GLuint tex = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &tex);
    glTextureStorage2D(tex, 1, GL_RGBA8, width, height);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTextureSubImage2D(tex, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTextureParameteri(tex, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(tex, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTextureParameteri(tex, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTextureParameteri(tex, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    static const float border[4] = {1, 1, 1, 0};
    glTextureParameterfv(tex, GL_TEXTURE_BORDER_COLOR, border);
    f->tex = tex;
    free(texels);

    fonts_loaded++;
    qsort(font, (size_t)fonts_loaded, sizeof(MyFont), MyFont::Sort);
}

int MyFont::Sort(const void* a, const void* b)
{
    const MyFont* fa = (const MyFont*)a;
    const MyFont* fb = (const MyFont*)b;
    // The sign of the difference of the areas, without overflow.
    long long a_area = (long long)fa->width * fa->height;
    long long b_area = (long long)fb->width * fb->height;
    return (a_area > b_area) - (a_area < b_area);
}

int GetGLFont(int* font_wh, const int* wnd_wh)
{
    VRN_CHECK("vornic_xterm", wnd_wh);
    if (fonts_loaded <= 0)
        return 0;
    float area = (float)(wnd_wh[0] * wnd_wh[1]);
    int best = 0;
    float best_err = 0;
    for (int i = 0; i < fonts_loaded; i++)
    {
        float cells = area / (float)((font[i].width / 16) * (font[i].height / 16));
        float err = std::fabs(9000.0f - cells);
        if (i == 0 || err < best_err)
        {
            best = i;
            best_err = err;
        }
    }
    if (font_wh)
    {
        font_wh[0] = font[best].width;
        font_wh[1] = font[best].height;
    }
    return (int)font[best].tex;
}

MyFont* GetFontArr()
{
    return font;
}
