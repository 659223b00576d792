// The game in an X11 window: content, sprite and fonts loaded, then the
// window's event loop.
#include <cstdio>
#include <string>

#include "app/app.h"
#include "platform/platform.h"
#include "view/term_view.h"

int RunWindowGame(const char* given)
{
    std::string dir;
    if (!FindContentOrSay(given, &dir))
        return 1;
    // The window still opens without the game data (open water), but the
    // run counts as failed.
    std::string problems;
    Content* content = LoadContent(dir.c_str(), &problems);
    std::fputs(content ? problems.c_str() : "vornic: out of memory\n", stderr);
    if (!content || !content->sprite)
    {
        FreeContent(content);
        return -1;
    }
    const bool loaded = content->terrain && content->world;

    if (!OpenView(nullptr, content))
    {
        std::fprintf(stderr, "vornic: the window cannot open: %s; -term plays in the terminal instead\n",
                     vrnGetOpenFailure());
        FreeContent(content);
        return EXIT_NO_WINDOW;
    }
    // Fonts become textures of the window's context, so they are read once
    // the window exists.
    const std::string fonts = ContentFile(*content, "fonts");
    fonts_loaded = 0;
    vrnListDir(fonts.c_str(), MyFont::Scan, (void*)fonts.c_str());
    vrnLoop();

    FreeContent(content);
    return loaded ? 0 : 1;
}
