// Font images read the way the window reads them, and the window's choice
// among the fonts of a directory.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/stream.h"
#include "image/image.h"
#include "platform/platform.h"
#include "tools/shot/shot.h"
#include "view/term_view.h"

namespace {

struct Decoded
{
    FontSheet* font;
    bool taken = false;
};

// Converts like the window's font registry: white texels whose alpha is the
// luminance. The converter writes nothing for formats it does not know, so a
// texel still zero in its colour bytes means the window would skip the font.
void TakeImage(void* cookie, VRN_ImageFormat format, int width, int height, const void* data, int palsize,
               const void* palette)
{
    Decoded* d = (Decoded*)cookie;
    if (width <= 0 || height <= 0)
        return;
    static const uint8_t white[3] = {255, 255, 255};
    std::vector<uint32_t> texels((size_t)width * (size_t)height, 0);
    ConvertLuminance_UI32_LLZZYYXX(texels.data(), white, format, width, height, data, palsize, palette);
    if ((texels[0] & 0xFFFFFF) != 0xFFFFFF)
        return;
    d->font->width = width;
    d->font->height = height;
    d->font->alpha.resize(texels.size());
    for (size_t i = 0; i < texels.size(); i++)
        d->font->alpha[i] = (uint8_t)(texels[i] >> 24);
    d->taken = true;
}

struct FontList
{
    std::string dir;
    std::vector<std::string> names;
    std::vector<FontSheet> sizes;  // width and height only
};

void TakeSize(void* cookie, VRN_ImageFormat format, int width, int height, const void* data, int palsize,
              const void* palette)
{
    FontSheet sheet;
    Decoded d{&sheet};
    TakeImage(&d, format, width, height, data, palsize, palette);
    if (d.taken)
        ((FontList*)cookie)->sizes.push_back(FontSheet{sheet.width, sheet.height, {}});
}

bool ScanFont(VRN_DirItem item, const char* name, void* cookie)
{
    FontList* list = (FontList*)cookie;
    if (!(item & 1) || list->sizes.size() >= 256)
        return true;
    std::string path = list->dir + "/" + name;
    size_t before = list->sizes.size();
    vrnLoadImage(path.c_str(), list, TakeSize);
    if (list->sizes.size() > before)
        list->names.push_back(path);
    return true;
}

}  // namespace

bool LoadFontSheet(const std::string& path, FontSheet* font, std::string* err)
{
    FontSheet sheet;
    Decoded d{&sheet};
    if (!vrnLoadImage(path.c_str(), &d, TakeImage))
    {
        const int failure = OpenFailure(path);
        *err =
            "cannot read font " + path +
            (failure ? std::string(": ") + DescribeOpenFailure(failure) : " (damaged, too large or not a PNG image)");
        return false;
    }
    if (!d.taken)
    {
        *err = "font " + path + " has a pixel format the window does not load";
        return false;
    }
    if (sheet.CellWidth() <= 0 || sheet.CellHeight() <= 0)
    {
        *err = "font " + path + " is smaller than 16 x 16 pixels, so its glyphs have no pixels";
        return false;
    }
    *font = std::move(sheet);
    return true;
}

std::string ChooseFontFile(const std::string& dir, int window_w, int window_h)
{
    FontList list;
    list.dir = dir;
    vrnListDir(dir.c_str(), ScanFont, &list);
    if (list.sizes.empty())
        return {};
    // The window's own choice, over a registry that holds sizes and, in
    // place of texture names, each font's place in the list plus one. The
    // registry is put back as it was afterwards.
    std::vector<MyFont> saved(font, font + 256);
    const int saved_count = fonts_loaded;
    fonts_loaded = 0;
    for (size_t i = 0; i < list.sizes.size(); i++)
    {
        font[i] = MyFont{list.sizes[i].width, list.sizes[i].height, (uint32_t)(i + 1)};
        fonts_loaded++;
    }
    qsort(font, (size_t)fonts_loaded, sizeof(MyFont), MyFont::Sort);
    const int wnd_wh[2] = {window_w, window_h};
    const int chosen = GetGLFont(nullptr, wnd_wh);
    std::copy(saved.begin(), saved.end(), font);
    fonts_loaded = saved_count;
    return chosen > 0 ? list.names[(size_t)chosen - 1] : std::string();
}
