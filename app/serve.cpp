// `vornic -serve`: the options read, the content found and loaded, the
// signals that end the serving caught, and the server run on it.
#include <csignal>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "app/signals.h"
#include "server/server.h"

namespace {
// SIGINT, SIGTERM and SIGHUP end the serving; no restart, so that the wait
// for the sockets returns at once.
void CatchEndSignals()
{
    static const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int sig : signals)
        CatchUnlessIgnored(sig);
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
    Content* content = LoadContent(dir.c_str(), &problems);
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
    running.store(true);
    CatchEndSignals();
    const int status = Serve(options, *content, running);
    FreeContent(content);
    return status;
}
