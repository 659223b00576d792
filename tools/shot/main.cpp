// vornic-shot: one frame of a content directory without a display, as a PNG
// of the window's picture and as the terminal's text.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "load/load.h"
#include "tools/gen/gen.h"
#include "tools/shot/shot.h"
#include "view/term_view.h"

namespace {

// Turns a command line into one rendered frame, written as terminal text, a PNG or both. main has
// ParseOptions fill an Options and hands it to Shoot, which completes it with a fitted grid size
// where one is asked for. The small parsers only return false; ParseOptions prints the complaint
// and yields status 2, while failures in Shoot end with status 1. Shoot's order matters: the glyph
// size must be known before a window's grid can be fitted, and the grid before anything is
// rendered. Both writers then read the same cell buffer.
const char kUsage[] = "usage: vornic-shot [options]\n"
                      "Renders one frame of a content directory the way the game shows it, the\n"
                      "player landed at the pose, and writes it as a PNG of the window's picture\n"
                      "and/or the terminal's text. Relative paths are taken from where the tool\n"
                      "starts.\n"
                      "\n"
                      "  --content DIR     content directory (default: found as the game finds\n"
                      "                    it: the current directory when it holds\n"
                      "                    vrn/game.vrn, $VORNIC_CONTENT, vornic/ in the XDG\n"
                      "                    data directories, the installed share/vornic)\n"
                      "  --png FILE        write the picture as the window draws it\n"
                      "  --ansi FILE       write the frame as the terminal game prints it (cat FILE)\n"
                      "  --size COLSxROWS  grid size, at most 14400 cells (default 160x90)\n"
                      "  --pos X,Y         where the player lands, world units (default 0,15)\n"
                      "  --yaw DEG         camera yaw (default 45)\n"
                      "  --dir DEG         player facing (default 0)\n"
                      "  --light X,Y,Z,W   light direction (made unit length, as the window\n"
                      "                    does) and ambient weight; default the terminal\n"
                      "                    game's 0.61237246,-0.61237246,0.5,0.5; the window\n"
                      "                    game's is 1,0,1,0.5\n"
                      "  --frame N         walking image N of the player (counted round the\n"
                      "                    sheet's walking images)\n"
                      "  --stand           standing player (default)\n"
                      "  --font FILE       font image for the PNG (a 16 x 16 glyph sheet)\n"
                      "  --font-px WxH     the font DIR/fonts gives a window of WxH pixels\n"
                      "                    (default 800x600, the size the window opens at)\n"
                      "  --window WxH      the whole WxH window: its font, its grid (at most\n"
                      "                    160x90) centred in black; excludes --size\n"
                      "  --terminal        draw the PNG as a terminal shows the text instead:\n"
                      "                    its palette, glyphs squeezed to half the font's\n"
                      "                    width (a 16x16-pixel font gives 8x16 cells)\n"
                      "  --aspect          draw the rows at the scale that shows shapes as in\n"
                      "                    the window in cells twice as tall as wide (the\n"
                      "                    terminal's aspect-correct picture)\n"
                      "  --silhouette      show the player's silhouette where something hides it\n"
                      "  --map             draw the map of the whole world instead, the player\n"
                      "                    marked (cells twice as tall as wide with --terminal,\n"
                      "                    square otherwise)\n"
                      "  --help            this text\n"
                      "\n"
                      "At least one of --png and --ansi is needed. Exit status: 0 written,\n"
                      "1 content, font or output failure, 2 bad command line.\n";

// The parsed command line. An empty png or ansi means that output is not wanted, and an empty font
// means one is picked from the content directory. Shoot takes it by non-const reference because
// fitting a window overwrites the columns and rows in pose.
struct Options
{
    const char* content = nullptr;  // --content, else looked for as the game does
    std::string png, ansi, font;
    ShotPose pose;
    // Kept apart from pose because the default grid is 160x90 too: the values alone could not tell
    // an explicit --size from none when --window is checked against it.
    bool size_given = false;
    // Shared by --font-px and --window: the size a font is chosen for and, with --window, also the
    // size of the picture.
    int font_px[2] = {800, 600};
    bool window = false;
    bool terminal = false;
    bool map = false;
};

// Accepts s only if the whole string is one finite number. Empty text, trailing characters and
// out-of-range values fail, and isfinite turns away the words "inf" and "nan", which strtof
// accepts. On failure out keeps its old value.
bool ParseFloat(const char* s, float* out)
{
    char* end = nullptr;
    // strtof sets errno on a range error but does not clear it on success, so a leftover value
    // would reject a good number.
    errno = 0;
    float v = strtof(s, &end);
    if (!*s || *end || errno || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

// Decimal only, with nothing after the digits. The range is checked while the value is still a
// long, so lo and hi must themselves fit an int for the cast to keep the value.
bool ParseInt(const char* s, long lo, long hi, int* out)
{
    char* end = nullptr;
    errno = 0;
    long v = strtol(s, &end, 10);
    if (!*s || *end || errno || v < lo || v > hi)
        return false;
    *out = (int)v;
    return true;
}

// "AxB" with both in lo..hi.
bool ParsePair(const char* s, char sep, long lo, long hi, int out[2])
{
    const char* mid = strchr(s, sep);
    if (!mid)
        return false;
    // Splits at the first separator: "160x90" gives "160" and "90", while "160x90x2" fails because
    // "90x2" is not a whole number. out[0] may already be set when the second half fails.
    std::string a(s, mid);
    return ParseInt(a.c_str(), lo, hi, &out[0]) && ParseInt(mid + 1, lo, hi, &out[1]);
}

// n numbers separated by commas.
bool ParseFloats(const char* s, int n, float* out)
{
    for (int i = 0; i < n; i++)
    {
        // The last number runs to the end of the string rather than to a comma, so surplus values
        // are caught: for n = 2, "0,15" gives "0" and "15", but "0,15,3" leaves "15,3", which
        // ParseFloat refuses. Too few values fail here for want of a comma.
        const char* end = i + 1 < n ? strchr(s, ',') : s + strlen(s);
        if (!end)
            return false;
        std::string part(s, end);
        if (!ParseFloat(part.c_str(), &out[i]))
            return false;
        s = end + 1;
    }
    return true;
}

// The window's way: the direction divided by its length.
bool ParseLight(const char* s, float light[4])
{
    float v[4];
    if (!ParseFloats(s, 4, v))
        return false;
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero direction has no unit vector, and squaring very large components can overflow to
    // infinity; both are refused before the division. For 1,0,1,0.5 the length is about 1.414,
    // giving 0.707,0,0.707 with the ambient weight still 0.5.
    if (!(len > 0.0f) || !std::isfinite(len))
        return false;
    for (int i = 0; i < 3; i++)
        light[i] = v[i] / len;
    light[3] = v[3];
    return true;
}

// Returns the bad command line status, so ParseOptions can print and leave in one statement.
int Bad(const char* what, const char* value)
{
    fprintf(stderr, "vornic-shot: bad %s '%s' (see --help)\n", what, value);
    return 2;
}

// 0 to go on, else the exit status.
int ParseOptions(int argc, char** argv, Options* o)
{
    // Options apply from left to right and a later one overwrites an earlier one, so --frame 3
    // --stand ends up standing. Switches without a value are handled first and continue; what
    // remains takes the next argument as its value.
    for (int i = 1; i < argc; i++)
    {
        const char* a = argv[i];
        if (!strcmp(a, "--help"))
        {
            // Ends the program at once; arguments after --help are not looked at.
            fputs(kUsage, stdout);
            exit(0);
        }
        if (!strcmp(a, "--stand"))
        {
            o->pose.frame = -1;
            continue;
        }
        if (!strcmp(a, "--terminal"))
        {
            o->terminal = true;
            continue;
        }
        if (!strcmp(a, "--aspect"))
        {
            o->pose.vertical = TERMINAL_ASPECT;
            continue;
        }
        if (!strcmp(a, "--silhouette"))
        {
            o->pose.silhouette = true;
            continue;
        }
        if (!strcmp(a, "--map"))
        {
            o->map = true;
            continue;
        }
        if (i + 1 >= argc || strncmp(a, "--", 2) != 0)
        {
            fprintf(stderr, "vornic-shot: unknown or incomplete argument '%s' (see --help)\n", a);
            return 2;
        }
        // Taken as it stands, even with a leading dash, so that negative numbers such as --pos
        // -3,4 work.
        const char* v = argv[++i];
        if (!strcmp(a, "--content"))
            o->content = v;
        else if (!strcmp(a, "--png"))
            o->png = v;
        else if (!strcmp(a, "--ansi"))
            o->ansi = v;
        else if (!strcmp(a, "--font"))
            o->font = v;
        else if (!strcmp(a, "--size"))
        {
            int wh[2];
            // Each side is limited before the product is formed, which keeps the multiplication
            // small. 160x90 is exactly 14400 cells and passes; 161x90 is 14490 and is refused.
            if (!ParsePair(v, 'x', 1, CELL_BUDGET, wh) || (long)wh[0] * wh[1] > CELL_BUDGET)
                return Bad("grid size", v);
            o->pose.columns = wh[0];
            o->pose.rows = wh[1];
            o->size_given = true;
        }
        else if (!strcmp(a, "--pos"))
        {
            float xy[2];
            if (!ParseFloats(v, 2, xy))
                return Bad("position", v);
            o->pose.x = xy[0];
            o->pose.y = xy[1];
        }
        else if (!strcmp(a, "--light"))
        {
            if (!ParseLight(v, o->pose.light))
                return Bad("light", v);
            o->pose.light_given = true;
        }
        else if (!strcmp(a, "--yaw"))
        {
            if (!ParseFloat(v, &o->pose.yaw))
                return Bad("yaw", v);
        }
        else if (!strcmp(a, "--dir"))
        {
            if (!ParseFloat(v, &o->pose.dir))
                return Bad("direction", v);
        }
        else if (!strcmp(a, "--frame"))
        {
            if (!ParseInt(v, 0, 1000000, &o->pose.frame))
                return Bad("walking frame", v);
        }
        else if (!strcmp(a, "--font-px") || !strcmp(a, "--window"))
        {
            if (!ParsePair(v, 'x', 1, 8192, o->font_px))
                return Bad("window size", v);
            // Once set, window stays set: --window 800x600 --font-px 1024x768 still draws a whole
            // window, now 1024x768.
            o->window = o->window || !strcmp(a, "--window");
        }
        else
        {
            fprintf(stderr, "vornic-shot: unknown argument '%s' (see --help)\n", a);
            return 2;
        }
    }
    // The checks on combinations wait until every argument is read, so the order of the options
    // does not matter to them.
    if (o->png.empty() && o->ansi.empty())
    {
        fprintf(stderr, "vornic-shot: nothing to write: give --png FILE and/or --ansi FILE (see --help)\n");
        return 2;
    }
    if (o->window && o->size_given)
    {
        fprintf(stderr, "vornic-shot: --window sets the grid size itself; leave out --size\n");
        return 2;
    }
    if (o->window && o->terminal)
    {
        fprintf(stderr, "vornic-shot: --window draws the window; leave out --terminal\n");
        return 2;
    }
    return 0;
}

// The largest picture drawn, at most 1 GiB of RGBA: a font's cell size
// times the grid could ask for far more memory than any picture needs.
constexpr long long kMaxPictureSide = 16384;

// Prints the reason and returns status 1, for failures after the command line was accepted.
int Fail(const std::string& message)
{
    fprintf(stderr, "vornic-shot: %s\n", message.c_str());
    return 1;
}

// Loads the content, renders and writes; returns the exit status.
int Shoot(Options& o)
{
    std::string err;
    FontSheet sheet;
    std::string font_name = o.font;
    // The picture needs a font, and so does a window's grid size.
    const bool need_font = !o.png.empty() || o.window;
    // A font named on the command line is found from where the tool started.
    if (need_font && !o.font.empty() && !LoadFontSheet(o.font, &sheet, &err))
        return Fail(err);

    const ContentSearch search = FindContent(o.content);
    if (!search.found)
    {
        ReportNoContent(search, "vornic-shot", stderr);
        return 1;
    }
    const std::string shown = search.dir.empty() ? "." : search.dir;
    // Opened only to learn whether the directory can be entered and, if not, why; the descriptor
    // is closed again at once.
    const int dir = open(shown.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return Fail("cannot enter the content directory " + shown + ": " + strerror(errno));
    close(dir);
    // The deleter frees the content on each early return below and also when an allocation throws.
    std::unique_ptr<Content, void (*)(Content*)> content(LoadShotContent(search.dir, &err), FreeContent);
    if (!content)
        return Fail(err + " in " + shown);
    // This has to wait for the content, whose fonts directory is searched. font_name takes the
    // chosen path for the final message.
    if (need_font && o.font.empty())
    {
        const std::string file = ChooseFontFile(ContentFile(*content, "fonts"), o.font_px[0], o.font_px[1]);
        if (file.empty())
            return Fail("no font for the picture in " + shown + "/fonts");
        if (!LoadFontSheet(file, &sheet, &err))
            return Fail(err);
        font_name = file;
    }
    if (need_font && o.terminal)
    {
        // Halves the cell width before the picture's size is computed: a sheet 256 pixels wide
        // goes from 16-pixel to 8-pixel cells. With cells one pixel wide, half is 0 and NarrowFont
        // returns an empty sheet, which the next check catches.
        sheet = NarrowFont(sheet);
        if (sheet.CellWidth() <= 0)
            return Fail("the font's glyphs are too narrow to squeeze for --terminal");
    }
    if (o.window)
    {
        // Replaces the default 160x90 with the grid that fits the window at this glyph size.
        FitGrid(o.font_px[0], o.font_px[1], sheet.CellWidth(), sheet.CellHeight(), &o.pose.columns, &o.pose.rows);
        if (o.pose.columns <= 0 || o.pose.rows <= 0)
            return Fail("the font's glyphs are larger than the window");
    }

    // A window's picture has the window's size, margins included; otherwise it is exactly the
    // grid, so 160x90 cells of 16x16 pixels make 2560x1440. The product is formed as long long
    // because a wide grid with a large font can be huge.
    const long long w = o.window ? o.font_px[0] : (long long)sheet.CellWidth() * o.pose.columns;
    const long long h = o.window ? o.font_px[1] : (long long)sheet.CellHeight() * o.pose.rows;
    if (!o.png.empty() && (w > kMaxPictureSide || h > kMaxPictureSide))
        return Fail("the picture would be " + std::to_string(w) + " x " + std::to_string(h) + " pixels, more than " +
                    std::to_string(kMaxPictureSide) + " x " + std::to_string(kMaxPictureSide) +
                    ": take a smaller font or grid");

    float at[3];
    // Runs for --map as well: the landing position it puts in at is where the map marks the
    // player, and the map is then drawn into the same cell buffer.
    std::vector<AnsiCell> cells = RenderShot(*content, o.pose, at);
    if (o.map)
    {
        const MapFrame frame = FitMap(*content, o.pose.columns, o.pose.rows, o.terminal ? 2.0f : 1.0f);
        DrawMap(*content, frame, MapMarks{{at[0], at[1]}, o.pose.yaw, nullptr, 0}, cells.data());
    }
    printf("vornic-shot: %d x %d cells, player at %.2f, %.2f, %.2f\n", o.pose.columns, o.pose.rows, at[0], at[1],
           at[2]);

    // The text goes out first, so if the PNG fails afterwards the text file is already written
    // although the status is 1.
    if (!o.ansi.empty())
    {
        if (!WriteAnsiFile(o.ansi, cells.data(), o.pose.columns, o.pose.rows, &err))
            return Fail(err);
        printf("vornic-shot: wrote %s (terminal text)\n", o.ansi.c_str());
    }
    if (!o.png.empty())
    {
        // w and h fit an int, since the side limit was checked above whenever a PNG is wanted.
        Picture pic = DrawGridPicture(cells.data(), o.pose.columns, o.pose.rows, sheet, (int)w, (int)h,
                                      o.terminal ? TerminalPalette() : WindowPalette());
        if (!WritePng(o.png, pic.width, pic.height, 4, pic.rgba.data(), &err))
            return Fail(err);
        printf("vornic-shot: wrote %s (%lld x %lld pixels, font %s)\n", o.png.c_str(), w, h, font_name.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Recognised only as the sole argument. puts returns a negative number on failure, so the
    // comparison yields 0 when the version was printed and 1 otherwise.
    if (argc == 2 && !strcmp(argv[1], "--version"))
        return puts("vornic-shot " VORNIC_VERSION) < 0;
    Options o;
    if (int status = ParseOptions(argc, argv, &o))
        return status;
    // RenderShot throws bad_alloc when it gets no renderer, and the buffers for cells and pixels
    // can throw it too; all of these end as an ordinary failure message with status 1.
    try
    {
        return Shoot(o);
    }
    catch (const std::bad_alloc&)
    {
        return Fail("out of memory");
    }
}
