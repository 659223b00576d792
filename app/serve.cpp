// `vornic -serve`: the options read, the content found and loaded (with the
// served world's own game data when it has one), the signals that end the
// serving caught, and the server run on it; `-serve --compact`.
#include <csignal>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "load/load.h"
#include "server/server.h"
#include "term/term.h"

namespace {
// SIGINT, SIGTERM and SIGHUP end the serving; no restart, so that the wait
// for the sockets returns at once.
void CatchEndSignals()
{
    static const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int sig : signals)
        CatchUnlessIgnored(sig);
    // Writing to a connection the peer has closed would otherwise end the whole server; ignored,
    // it becomes a failed write.
    signal(SIGPIPE, SIG_IGN);
}
}  // namespace

int RunServe(int argc, char* const* argv, const char* given)
{
    ServeOptions options;
    std::string error;
    if (!ParseServeOptions(argc, argv, &options, &error))
    {
        std::fprintf(stderr, "vornic: %s\n", error.c_str());
        PrintServeUsage(stderr);
        return 2;
    }
    std::string dir, problems;
    if (!FindContentOrSay(given, &dir))
        return 1;
    // Content given or in the working directory is the user's own copy,
    // whose journal goes beside its game data; content found elsewhere is
    // installed or shared, and the edits made on it are this user's state.
    if (options.world.empty() && !given && !dir.empty() && !FindStateJournal(&options.world, &error))
    {
        std::fprintf(stderr, "vornic: %s\n", error.c_str());
        return 1;
    }
    const WorldFiles files = FindWorldFiles(options, ContentGameData(dir.c_str()));
    Content* content = LoadContent(dir.c_str(), &problems, files.loaded.c_str());
    std::fputs(content ? problems.c_str() : "vornic: out of memory\n", stderr);
    if (!content || !content->sprite)
    {
        FreeContent(content);
        return -1;
    }
    if (!content->terrain || !content->world)
    {
        FreeContent(content);
        return 1;
    }
    if (options.compact)
    {
        const int status = CompactWorld(options, *content, files);
        FreeContent(content);
        return status;
    }
    running.store(true);
    CatchEndSignals();
    const int status = Serve(options, *content, files, running);
    FreeContent(content);
    return status;
}
