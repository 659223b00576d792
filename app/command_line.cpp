// The command line: the choice of window or terminal, the usage text, the
// terminal's options, the content's directory and the frame cap.
#include <cstdlib>
#include <cstring>

#include "app/app.h"

// CheckArguments asks this only after -serve and -join are ruled out, so there it separates the
// terminal from the window. RunJoin makes its own choice through HasArgument, where a missing
// display or an ssh login counts as well.
bool WantsTerminal(int argc, char* const* argv)
{
    // Starts at 1 because argv[0] is the program name. Null entries are skipped, since strcmp must
    // not be given one.
    for (int i = 1; i < argc; i++)
        if (argv[i] && std::strcmp(argv[i], "-term") == 0)
            return true;
    return false;
}

// Whole arguments are compared, case included: "-serve" is not found in "-server" or "-SERVE". The
// position does not matter, nor does a repeat. arg itself must not be null.
bool HasArgument(int argc, char* const* argv, const char* arg)
{
    for (int i = 1; i < argc; i++)
        if (argv[i] && std::strcmp(argv[i], arg) == 0)
            return true;
    return false;
}

// Either spelling is enough, wherever it stands, so help can be asked for beside other options.
bool WantsHelp(int argc, char* const* argv)
{
    for (int i = 1; i < argc; i++)
        if (argv[i] && (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0))
            return true;
    return false;
}

// The caller picks the stream, so the same text can go to standard output when asked for and to
// standard error after a mistake.
void PrintUsage(FILE* out)
{
    // One literal joined from adjacent pieces and written with fputs, not printf, so a percent
    // sign added here would print as it is. The options described have to be kept in step by hand
    // with the OPTIONS table in arguments.cpp and with the readers below.
    std::fputs("Usage: vornic [-term [-delta] [-colors 256|16|24]]\n"
               "       vornic -serve [ADDRESS] [--threads N] [--fps N] [--max-players N]\n"
               "                     [--edit all|none|NAME,...] [--world FILE] [--compact-at N]\n"
               "                     [--share-views] [--check-views] [--socket-group NAME] [--chat-lines N]\n"
               "                     [--still-water]\n"
               "       vornic -serve --compact [--world FILE]\n"
               "       vornic -join [ADDRESS] [--name NAME] [-term [-delta] [-colors 256|16|24]]\n"
               "       each with [--content DIR]\n"
               "A small 3D game drawn in text cells.\n"
               "\n"
               "  (no argument)  play in an X11 window (OpenGL 4.5)\n"
               "  -term          play in this terminal\n"
               "  -delta         write only the cells that changed (over ssh, slow terminals)\n"
               "  -colors N      256 or 16 colours instead of 24-bit ones\n"
               "  -aspect        with -term: shapes as they look in the terminal's tall cells,\n"
               "                 and the player seen through what hides it (./play passes it)\n"
               "  -serve         run the world for players who join (30 frames a second\n"
               "                 each at most, 64 players, a drawing thread per core)\n"
               "  --fps N        with -serve: frames a second per player at most, 1 to 240\n"
               "  --fps N        in the terminal and the window: frames a second at most\n"
               "                 (0, the default, draws as fast as it can; ./play passes 60)\n"
               "  --edit WHO     with -serve: who may edit the world: all (the default), none,\n"
               "                 or players' names separated by commas (as they join with\n"
               "                 --name, by default their login names)\n"
               "  --world FILE   with -serve: the journal that keeps every accepted edit\n"
               "                 (SQLite; by default vrn/world.db beside the content's game\n"
               "                 data, or ~/.local/state/vornic/world.db for content\n"
               "                 installed or looked up); the edited world's game data\n"
               "                 goes beside it as\n"
               "                 FILE's name with .vrn, and is loaded in preference\n"
               "  --compact      with -serve: write the edited world's game data, empty the\n"
               "                 journal and exit (the server does it itself past\n"
               "                 --compact-at N edits, 4096 by default)\n"
               "  --chat-lines N with -serve: chat lines a picture shows, 0 to 20 (default 5)\n"
               "  --still-water  with -serve: water without its shimmer (still pictures, fewer\n"
               "                 bytes on slow links)\n"
               "  --socket-group NAME\n"
               "                 with -serve: the group whose members may connect too (a\n"
               "                 unix socket, mode 0660)\n"
               "  -join          play on a server: in this terminal with -term, without\n"
               "                 a display or over ssh, else in a window\n"
               "  --name NAME    with -join: the name others see (by default the login name)\n"
               "  ADDRESS        unix:PATH or tcp:HOST:PORT (neither encrypted nor\n"
               "                 authenticated); by default $XDG_RUNTIME_DIR/vornic.sock,\n"
               "                 else /tmp/vornic-UID/vornic.sock\n"
               "  --content DIR  the content to play (for -join, the window's fonts and icon)\n"
               "  -h, --help     show this and exit\n"
               "\n"
               "Window keys: Up/W Down/S walk, Left/A Right/D step aside,\n"
               "  Page Up/Delete/F1/Q and Page Down/Insert/F2/E turn, Space or Alt jump,\n"
               "  Shift walks at a third of full speed, F11 full screen; Escape or closing the\n"
               "  window quits.\n"
               "Terminal keys: Up/W Down/S walk, Left/A Right/D step aside,\n"
               "  Page Up/Delete/F1/Q and Page Down/Insert/F2/E turn, Space or Alt jump,\n"
               "  Shift walks at a third of full speed; Escape or Ctrl-C quits (in kitty and\n"
               "  other terminals that report key releases, Ctrl-U too).\n"
               "Mouse: hold a button to walk towards the pointer, press a second one to jump.\n"
               "\n"
               "Content: vrn/game.vrn (game data), meshes/*.ply (the models it names),\n"
               "sprites/player.xp (the player), fonts/*.png and icons/app.png (window\n"
               "only). Without --content it is the working directory when that holds\n"
               "vrn/game.vrn, else $VORNIC_CONTENT, else vornic/ in $XDG_DATA_HOME\n"
               "(~/.local/share) or one of $XDG_DATA_DIRS (/usr/local/share:/usr/share),\n"
               "else the share/vornic installed with the program.\n",
               out);
}

// Starts from the defaults, so whatever *options held is lost. On failure it keeps the options
// read before the bad one. *bad is written only on failure and points into argv or at a constant
// empty string, so nobody frees it.
bool ReadTerminalOptions(int argc, char* const* argv, TerminalOptions* options, const char** bad)
{
    *options = TerminalOptions{};
    // Arguments it does not know are passed over here; refusing them is left to CheckArguments
    // and, for a joined game, to ParseJoinArguments.
    for (int i = 1; i < argc; i++)
    {
        if (!argv[i])
            continue;
        if (std::strcmp(argv[i], "-delta") == 0)
            options->delta = true;
        else if (std::strcmp(argv[i], "-aspect") == 0)
            options->aspect = true;
        else if (std::strcmp(argv[i], "-colors") == 0)
        {
            // Takes the next argument and steps past it, so the value is not looked at as an
            // option itself. With "-colors" last, n is the empty string, which matches no count
            // and is reported as the bad value.
            const char* n = i + 1 < argc && argv[i + 1] ? argv[++i] : "";
            // Compared as text, so "016" or "256 " is refused. When -colors is repeated, the last
            // one wins.
            if (std::strcmp(n, "256") == 0)
                options->colours = COLOURS_256;
            else if (std::strcmp(n, "16") == 0)
                options->colours = COLOURS_16;
            else if (std::strcmp(n, "24") == 0)
                options->colours = COLOURS_24BIT;
            else
            {
                *bad = n;
                return false;
            }
        }
    }
    return true;
}

// *dir points into argv and is not a copy: it lives as long as the arguments do. Whether the
// directory exists is not checked here.
bool ReadContentOption(int argc, char* const* argv, const char** dir)
{
    *dir = nullptr;
    // Runs on to the end, so of several --content options the last counts.
    for (int i = 1; i < argc; i++)
        if (argv[i] && std::strcmp(argv[i], "--content") == 0)
        {
            // Whatever follows is taken as the directory, even when it begins with a dash. On this
            // failure *dir may still hold the value of an earlier --content.
            if (i + 1 >= argc || !argv[i + 1])
                return false;
            *dir = argv[++i];
        }
    return true;
}

// For the local game only; the usage gives the server's --fps a range of its own, 1 to 240. A
// failure leaves *fps at 0 or at the value of an earlier good --fps.
bool ReadFrameCap(int argc, char* const* argv, int* fps)
{
    *fps = 0;
    for (int i = 1; i < argc; i++)
        if (argv[i] && std::strcmp(argv[i], "--fps") == 0)
        {
            // A missing value becomes the empty string, so strtol always has text to read.
            const char* n = i + 1 < argc && argv[i + 1] ? argv[++i] : "";
            char* end = nullptr;
            const long v = std::strtol(n, &end, 10);
            // The test for empty text is needed because strtol gives 0 with *end at the
            // terminator, which would pass for a real 0. "60" leaves *end at zero and gives 60;
            // "60x" stops at the x and is refused. A number too large for long comes back as
            // LONG_MAX, above 1000, so errno need not be read and the cast to int loses nothing.
            if (!*n || *end || v < 0 || v > 1000)
                return false;
            *fps = (int)v;
        }
    return true;
}
