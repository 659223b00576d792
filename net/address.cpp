// Addresses and their sockets: what an address text names, listening and
// connecting, and the rules that keep a unix socket its owner's alone.
#include <grp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "net/net.h"

namespace {
// Reads errno as it is now, so it must run before close() or any other call that may change it.
std::string Errno(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// A directory of this user's that nobody else may enter or list, and not
// a symbolic link to one: only then is a socket in it this user's too.
bool IsPrivateDir(const std::string& dir, std::string* error)
{
    struct stat st;
    // lstat looks at the link itself, so a symbolic link fails the directory test below.
    if (lstat(dir.c_str(), &st) != 0)
    {
        *error = Errno(dir);
        return false;
    }
    // 077 covers all group and other bits: mode 0700 leaves 0 and passes, 0750 leaves 050 and is
    // refused.
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0)
    {
        *error = dir + " is not a directory of this user's alone (mode 0700)";
        return false;
    }
    return true;
}

// "/tmp/vornic-1000/vornic.sock" gives "/tmp/vornic-1000". The path must contain a slash, as both
// default paths do.
std::string DirOf(const std::string& path)
{
    return path.substr(0, path.rfind('/'));
}

bool FillUnix(const std::string& path, sockaddr_un* sa, std::string* error)
{
    *sa = sockaddr_un{};
    sa->sun_family = AF_UNIX;
    // The >= keeps room for the ending zero: with the 108 bytes Linux gives sun_path, 107
    // characters fit. A longer path is refused, since a shortened one would name another file.
    if (path.empty() || path.size() >= sizeof sa->sun_path)
    {
        *error = "unix socket path " + path + " is empty or too long";
        return false;
    }
    std::memcpy(sa->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Returns a blocking descriptor that the caller must close, or -1 with the reason in error.
// ListenUnix also uses it to find out whether a server answers.
int ConnectUnix(const std::string& path, std::string* error)
{
    sockaddr_un sa;
    if (!FillUnix(path, &sa, error))
        return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        *error = Errno("socket");
        return -1;
    }
    if (connect(fd, (sockaddr*)&sa, sizeof sa) != 0)
    {
        *error = Errno("cannot connect to unix:" + path);
        close(fd);
        return -1;
    }
    return fd;
}

bool ListenUnix(const NetAddress& a, NetListener* l, std::string* error)
{
    if (a.is_default)
    {
        const std::string dir = DirOf(a.path);
        // Only the directory under /tmp is ours to make; the runtime
        // directory belongs to the session.
        if (a.tmp_dir && mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        {
            *error = Errno("cannot make " + dir);
            return false;
        }
        // mkdir accepts a directory that already exists, and in /tmp anyone may have made it
        // first, so owner and mode are checked after it in either case.
        if (!IsPrivateDir(dir, error))
            return false;
    }
    sockaddr_un sa;
    if (!FillUnix(a.path, &sa, error))
        return false;

    struct stat st;
    if (lstat(a.path.c_str(), &st) == 0)
    {
        // Only a socket may be removed below; a plain file at a mistyped path is kept.
        if (!S_ISSOCK(st.st_mode))
        {
            *error = a.path + " exists and is not a socket";
            return false;
        }
        std::string ignored;
        // A connection that succeeds proves a live server, whose socket must not be taken away.
        // Failure is the usual case here, so its text is dropped.
        int live = ConnectUnix(a.path, &ignored);
        if (live >= 0)
        {
            close(live);
            *error = "a server is already running at unix:" + a.path;
            return false;
        }
        // bind refuses a path that exists, even when the server that made it is gone.
        unlink(a.path.c_str());
    }

    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
    {
        *error = Errno("socket");
        return false;
    }
    // The socket file is born reachable by this user alone.
    mode_t old = umask(0177);
    int r = bind(fd, (sockaddr*)&sa, sizeof sa);
    // The umask is shared by the whole process, so it is put back at once. While it held, 0777 &
    // ~0177 = 0600 was the most the file could get.
    umask(old);
    if (r != 0 || listen(fd, 64) != 0 || lstat(a.path.c_str(), &st) != 0)
    {
        *error = Errno("cannot listen at unix:" + a.path);
        close(fd);
        return false;
    }
    l->fd = fd;
    l->path = a.path;
    // Device and inode identify the very file bound above; ShareSocketWithGroup and CloseListener
    // compare them before touching the path.
    l->device = (uint64_t)st.st_dev;
    l->inode = (uint64_t)st.st_ino;
    return true;
}

// Tries every address the name gives; listen or connect.
int OpenTcp(const NetAddress& a, bool server, std::string* error)
{
    addrinfo hints = {};
    // Both IPv4 and IPv6 addresses are wanted; the loop below settles on the first that works.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = server ? AI_PASSIVE : 0;
    addrinfo* list = nullptr;
    int g = getaddrinfo(a.host.c_str(), a.port.c_str(), &hints, &list);
    // getaddrinfo returns its own codes, worded by gai_strerror rather than strerror. There is no
    // list to free on this path.
    if (g != 0)
    {
        *error = a.Text() + ": " + gai_strerror(g);
        return -1;
    }
    int fd = -1;
    *error = a.Text() + ": no address";
    // A failed try sets fd back to -1, which keeps the loop going. The error text holds a message
    // even on success, so only the returned descriptor tells the outcome.
    for (addrinfo* ai = list; ai && fd < 0; ai = ai->ai_next)
    {
        // Only listening sockets are non-blocking; a client's connect waits here until it is
        // settled.
        fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | (server ? SOCK_NONBLOCK : 0), ai->ai_protocol);
        if (fd < 0)
            continue;
        int one = 1;
        bool ok;
        if (server)
        {
            // Lets a restarted server bind its port while old connections still linger in
            // TIME_WAIT.
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            ok = bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && listen(fd, 64) == 0;
        }
        else
        {
            ok = connect(fd, ai->ai_addr, ai->ai_addrlen) == 0;
            // Frames and keys are small and wanted now.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        }
        if (!ok)
        {
            *error = Errno(std::string(server ? "cannot listen at " : "cannot connect to ") + a.Text());
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(list);
    return fd;
}
}  // namespace

std::string NetAddress::Text() const
{
    if (!tcp)
        return "unix:" + path;
    // A host with colons needs brackets to keep the port apart: "::1" and "4000" give
    // "tcp:[::1]:4000", which ParseAddress reads back to the same parts.
    return "tcp:" + (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
}

// Only the text is judged here; no name is looked up and no file touched. After false, the address
// may be partly filled and is not to be used.
bool ParseAddress(const char* text, NetAddress* a, std::string* error)
{
    *a = NetAddress{};
    if (!text || !*text)
    {
        a->is_default = true;
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        // An unset or relative runtime directory falls back to /tmp, where the user id in the name
        // keeps users apart.
        a->tmp_dir = !runtime || runtime[0] != '/';
        if (a->tmp_dir)
            a->path = "/tmp/vornic-" + std::to_string(geteuid()) + "/vornic.sock";
        else
            a->path = std::string(runtime) + "/vornic.sock";
        return true;
    }
    std::string s = text;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (s.rfind("unix:", 0) == 0)
    {
        a->path = s.substr(5);
        if (a->path.empty())
        {
            *error = "unix: needs a path";
            return false;
        }
        return true;
    }
    if (s.rfind("tcp:", 0) == 0)
    {
        std::string rest = s.substr(4);
        size_t colon;
        if (!rest.empty() && rest[0] == '[')
        {
            size_t close_at = rest.find(']');
            // The bounds test comes before the look at the next character. For "[::1]:80" close_at
            // is 4, the host is the 3 characters from 1, and the port starts at 6.
            if (close_at == std::string::npos || close_at + 1 >= rest.size() || rest[close_at + 1] != ':')
            {
                *error = "tcp:[HOST]:PORT expected, not " + s;
                return false;
            }
            a->host = rest.substr(1, close_at - 1);
            colon = close_at + 1;
        }
        else
        {
            // The last colon parts host from port, so earlier colons stay in the host.
            colon = rest.rfind(':');
            if (colon == std::string::npos)
            {
                *error = "tcp:HOST:PORT expected, not " + s;
                return false;
            }
            a->host = rest.substr(0, colon);
        }
        a->port = rest.substr(colon + 1);
        char* end = nullptr;
        long port = std::strtol(a->port.c_str(), &end, 10);
        // *end is nonzero when anything follows the digits, as in "80x". A number too big for long
        // comes back as its largest or smallest value and fails the range. The port is kept as
        // text for getaddrinfo.
        if (a->host.empty() || a->port.empty() || *end || port < 1 || port > 65535)
        {
            *error = "tcp:HOST:PORT expected, not " + s;
            return false;
        }
        a->tcp = true;
        return true;
    }
    *error = "an address is unix:PATH or tcp:HOST:PORT, not " + s;
    return false;
}

// The listener starts out blank, and its path is filled only for a unix socket; an empty path is
// how the functions below recognise TCP.
bool ListenAt(const NetAddress& address, NetListener* listener, std::string* error)
{
    *listener = NetListener{};
    if (!address.tcp)
        return ListenUnix(address, listener, error);
    listener->fd = OpenTcp(address, true, error);
    return listener->fd >= 0;
}

bool ShareSocketWithGroup(const NetListener& l, const std::string& name, std::string* error)
{
    if (l.path.empty())
    {
        *error = "--socket-group is for a unix socket";
        return false;
    }
    struct group gr, *found = nullptr;
    char buffer[4096];
    // An unknown group is not an error to getgrnam_r: it returns 0 and leaves found null, so both
    // are tested.
    if (getgrnam_r(name.c_str(), &gr, buffer, sizeof buffer, &found) != 0 || !found)
    {
        *error = "no group is named " + name;
        return false;
    }
    // Still this listener's file (by device and inode), and only then opened
    // to the group: owner and group may connect, nobody else.
    struct stat st;
    if (lstat(l.path.c_str(), &st) != 0 || (uint64_t)st.st_dev != l.device || (uint64_t)st.st_ino != l.inode)
    {
        *error = l.path + " is no longer this server's socket";
        return false;
    }
    // The uid -1 leaves the owner as it is. The group changes before the mode, so the file is
    // never open to the group it had before.
    if (lchown(l.path.c_str(), (uid_t)-1, gr.gr_gid) != 0 || chmod(l.path.c_str(), 0660) != 0)
    {
        *error = Errno("cannot give unix:" + l.path + " to the group " + name);
        return false;
    }
    return true;
}

void CloseListener(NetListener* l)
{
    if (l->fd >= 0)
        close(l->fd);
    l->fd = -1;
    // Moved away and another made in its place, the path is no longer ours.
    struct stat st;
    // The path is tested first because a TCP listener has none and its device and inode mean
    // nothing.
    if (!l->path.empty() && lstat(l->path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
        (uint64_t)st.st_dev == l->device && (uint64_t)st.st_ino == l->inode)
        unlink(l->path.c_str());
    // With the descriptor at -1 and the path empty, closing again does nothing.
    l->path.clear();
}

int ConnectTo(const NetAddress& address, std::string* error)
{
    if (address.tcp)
        return OpenTcp(address, false, error);
    if (address.is_default)
    {
        // No directory yet, or one that is not this user's alone: nothing
        // there is this user's server.
        const std::string dir = DirOf(address.path);
        struct stat st;
        // Checked apart from IsPrivateDir so that a missing directory, the usual sign that no
        // server has run, reads as a failed connection.
        if (lstat(dir.c_str(), &st) != 0)
        {
            *error = Errno("cannot connect to unix:" + address.path);
            return -1;
        }
        if (!IsPrivateDir(dir, error))
        {
            *error += ": not connecting to a server anyone could have started there";
            return -1;
        }
    }
    // Reached by the default path once its directory has passed, and directly by a path the user
    // named.
    return ConnectUnix(address.path, error);
}
