// Finding the content: the directory given, the working directory, then the
// user's and the system's data directories, then the one installed beside
// the program.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "load/load.h"

#ifndef VORNIC_BIN_TO_DATA
#define VORNIC_BIN_TO_DATA "../share/vornic"
#endif

namespace {

// A place holds content when its game data is there, usable or not: a
// broken file is then said to be broken rather than passed over.
bool HoldsContent(const std::string& dir)
{
    struct stat st;
    return stat(ContentFile(dir, "vrn/game.vrn").c_str(), &st) == 0;
}

// The XDG rules: a path that is not absolute is invalid and ignored.
bool Absolute(const char* path)
{
    return path && path[0] == '/';
}

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The data directories in the order they are looked in.
std::vector<ContentPlace> DataPlaces()
{
    std::vector<ContentPlace> places;
    const std::string home = Env("XDG_DATA_HOME");
    if (Absolute(home.c_str()))
        places.push_back({home + "/vornic", "$XDG_DATA_HOME"});
    else if (Absolute(std::getenv("HOME")))
        places.push_back({Env("HOME") + "/.local/share/vornic", "~/.local/share"});

    std::vector<std::string> dirs;
    const std::string list = Env("XDG_DATA_DIRS");
    for (size_t start = 0; start <= list.size();)
    {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string d = list.substr(start, end - start);
        if (Absolute(d.c_str()))
            dirs.push_back(d);
        start = end + 1;
    }
    const bool given = !dirs.empty();
    if (!given)
        dirs = {"/usr/local/share", "/usr/share"};
    for (const std::string& d : dirs)
        places.push_back({d + "/vornic", given ? "$XDG_DATA_DIRS" : "the default data directories"});
    return places;
}

// share/vornic as installed beside the program: the same relative way from
// its bin directory that the build installs it by, so that a package
// unpacked anywhere finds its own content.
bool InstalledPlace(ContentPlace* place)
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty())
        return false;
    place->dir = (exe.parent_path() / VORNIC_BIN_TO_DATA).lexically_normal().string();
    place->why = "installed with the program";
    return true;
}

}  // namespace

ContentSearch FindContent(const char* given)
{
    ContentSearch search;
    if (given)
    {
        search.found = true;
        search.dir = given;
        search.looked.push_back({given, "--content"});
        return search;
    }
    std::vector<ContentPlace> places = {{"", "the working directory"}};
    const std::string env = Env("VORNIC_CONTENT");
    if (!env.empty())
        places.push_back({env, "$VORNIC_CONTENT"});
    for (ContentPlace& p : DataPlaces())
        places.push_back(p);
    ContentPlace installed;
    if (InstalledPlace(&installed))
        places.push_back(installed);

    for (const ContentPlace& p : places)
    {
        search.looked.push_back(p);
        if (HoldsContent(p.dir))
        {
            search.found = true;
            search.dir = p.dir;
            return search;
        }
    }
    return search;
}

void ReportNoContent(const ContentSearch& search, const char* program, FILE* out)
{
    std::fprintf(out, "%s: no content found: none of these holds vrn/game.vrn\n", program);
    for (const ContentPlace& p : search.looked)
    {
        std::string dir = p.dir;
        if (dir.empty())
        {
            char cwd[4096];
            dir = getcwd(cwd, sizeof cwd) ? cwd : ".";
        }
        std::fprintf(out, "  %s (%s)\n", dir.c_str(), p.why.c_str());
    }
    std::fprintf(out, "%s: --content DIR names the content directory\n", program);
}

bool FindContentOrSay(const char* given, std::string* dir)
{
    const ContentSearch search = FindContent(given);
    if (!search.found)
    {
        ReportNoContent(search, "vornic", stderr);
        return false;
    }
    *dir = search.dir;
    return true;
}
