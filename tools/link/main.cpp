// vornic-link: a link of a given rate and delay between a player and a
// server on one machine, for measuring the game as players have it.
//
//   vornic-link [options] HOST PORT          standard input and output to HOST:PORT (ssh's ProxyCommand)
//   vornic-link [options] ADDRESS            the same to unix:PATH or tcp:HOST:PORT
//   vornic-link [options] --listen ADDRESS TARGET       each connection at ADDRESS forwarded to TARGET
//   vornic-link [options] --udp --listen HOST:PORT HOST:PORT   UDP datagrams (mosh)
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/link/link.h"

namespace {
// Reads the command line into a RelayOptions and hands it to one of three relays, whose result
// becomes the exit status. Options may stand anywhere among the addresses, which are gathered in
// order and counted only after the loop. The datagram relay is considered first, then the
// listening one, then standard input and output. Wrong usage goes through Usage, which prints the
// reason and this text.
const char USAGE[] =
    "usage: vornic-link [options] HOST PORT | ADDRESS\n"
    "       vornic-link [options] --listen ADDRESS TARGET\n"
    "       vornic-link [options] --udp --listen HOST:PORT HOST:PORT\n"
    "Relays standard input and output to HOST PORT (as ssh's ProxyCommand: -o ProxyCommand=\"vornic-link\n"
    "--rate 1M --delay 25ms %h %p\"), to ADDRESS (unix:PATH or tcp:HOST:PORT), or every connection made to\n"
    "the listening ADDRESS to TARGET, through a link of the given rate and one-way delay. Bytes that come\n"
    "faster than the rate wait in the link's queue, as at a router.\n"
    "  --rate R     both directions, in bits a second (1M, 500k, 2.5Mbit; default no limit)\n"
    "  --down R     towards this side (from HOST, TARGET); --up R the other way\n"
    "  --delay D    one way, each direction (25ms, 0.1s; a round trip is twice it)\n"
    "  --buffer N   the most each direction's queue holds (default 4M bytes)\n"
    "  --log FILE   every 50 ms a line: monotonic microseconds, bytes delivered down, up\n";

// Returns the exit status so that callers can report and leave in one statement. USAGE is passed
// as an argument, not as the format, because it holds percent signs of its own.
int Usage(const char* why)
{
    std::fprintf(stderr, "vornic-link: %s\n%s", why, USAGE);
    return 2;
}
}  // namespace

int main(int argc, char** argv)
{
    RelayOptions o;
    std::string listen;
    bool udp = false;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; i++)
    {
        const std::string a = argv[i];
        // An option that lacks its value matches none of the branches that need one, so a trailing
        // --rate is reported as an unknown option.
        const bool has_value = i + 1 < argc;
        // Takes effect when reached: a bad option before it still fails, while anything after it
        // is not looked at.
        if (a == "--help" || a == "-h")
        {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (a == "--udp")
            udp = true;
        else if ((a == "--rate" || a == "--down" || a == "--up") && has_value)
        {
            double rate;
            if (!ParseRate(argv[++i], &rate))
                return Usage((a + " takes a rate such as 1M, not \"" + argv[i] + "\"").c_str());
            // --rate passes both tests and sets both directions. Later options win: "--rate 1M
            // --up 500k" leaves down at 1M and up at 500k, while the reverse order gives 1M both
            // ways.
            if (a != "--up")
                o.down.rate = rate;
            if (a != "--down")
                o.up.rate = rate;
        }
        else if (a == "--delay" && has_value)
        {
            uint64_t us;
            if (!ParseDuration(argv[++i], &us))
                return Usage((std::string("--delay takes a time such as 25ms, not \"") + argv[i] + "\"").c_str());
            // The delay applies to each direction, so 25ms is stored as 25000 twice and a round
            // trip takes 50 ms.
            o.down.delay_us = o.up.delay_us = us;
        }
        else if (a == "--buffer" && has_value)
        {
            if (!ParseSize(argv[++i], &o.buffer))
                return Usage((std::string("--buffer takes a size such as 4M, not \"") + argv[i] + "\"").c_str());
        }
        else if (a == "--log" && has_value)
            o.log = argv[++i];
        else if (a == "--listen" && has_value)
            listen = argv[++i];
        else if (a.size() > 1 && a[0] == '-')
            return Usage(("unknown option " + a).c_str());
        else
            rest.push_back(a);
    }
    // Must come before the plain listen case, since --udp needs --listen too and would otherwise
    // end up in the stream relay.
    if (udp)
    {
        if (listen.empty() || rest.size() != 1)
            return Usage("--udp relays from --listen HOST:PORT to one HOST:PORT");
        return RunDatagramRelay(o, listen, rest[0]);
    }
    if (!listen.empty())
    {
        if (rest.size() != 1)
            return Usage("--listen ADDRESS forwards to one TARGET address");
        return RunListenRelay(o, listen, rest[0]);
    }
    // A host with a colon is taken as a V6 address and bracketed, to keep its colons apart from
    // the port's: "::1" and "22" become "tcp:[::1]:22".
    if (rest.size() == 2)
        return RunStdioRelay(o, "tcp:" + (rest[0].find(':') != std::string::npos ? "[" + rest[0] + "]" : rest[0]) +
                                    ":" + rest[1]);
    if (rest.size() == 1)
        return RunStdioRelay(o, rest[0]);
    // Reached with no address at all or with more than two words.
    return Usage("name the far end: HOST PORT, or an address");
}
