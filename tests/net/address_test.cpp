// Addresses: what the text means, and the rules of the socket files: the
// default in a directory of this user's alone (under /tmp when the runtime
// directory is unset or relative), the socket file reachable by its owner
// only, a stale file replaced, a live server's left alone.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "net/net.h"
#include "tests/support/temp_dir.h"

namespace {
// A table of texts, good and bad, goes through ParseAddress. A good one must give the right fields
// and turn back into the same text; a bad one must leave a reason in error.
TEST(Addresses, TextsAndWhatTheyName)
{
    struct Case
    {
        const char* text;
        bool ok;
        bool tcp;
        const char* host_or_path;
        const char* port;
    };
    // The port cases sit on both sides of the limits: 65535 is taken, 0 and 65536 are not. The
    // brackets of an IPv6 host are needed in the text but are not part of the host field.
    const Case cases[] = {
        {"unix:/run/game.sock", true, false, "/run/game.sock", ""},
        {"unix:relative.sock", true, false, "relative.sock", ""},
        {"tcp:127.0.0.1:7000", true, true, "127.0.0.1", "7000"},
        {"tcp:localhost:65535", true, true, "localhost", "65535"},
        {"tcp:[::1]:7000", true, true, "::1", "7000"},
        {"unix:", false, false, "", ""},
        {"tcp:127.0.0.1", false, false, "", ""},
        {"tcp::7000", false, false, "", ""},
        {"tcp:127.0.0.1:0", false, false, "", ""},
        {"tcp:127.0.0.1:65536", false, false, "", ""},
        {"tcp:127.0.0.1:70x", false, false, "", ""},
        {"tcp:[::1]7000", false, false, "", ""},
        {"/run/game.sock", false, false, "", ""},
        {"udp:1.2.3.4:5", false, false, "", ""},
    };
    for (const Case& c : cases)
    {
        NetAddress a;
        std::string error;
        EXPECT_EQ(ParseAddress(c.text, &a, &error), c.ok) << c.text;
        if (!c.ok)
        {
            EXPECT_FALSE(error.empty()) << c.text;
            // The fields are compared only after a successful parse.
            continue;
        }
        EXPECT_EQ(a.tcp, c.tcp) << c.text;
        EXPECT_EQ(c.tcp ? a.host : a.path, c.host_or_path) << c.text;
        EXPECT_EQ(a.port, c.port) << c.text;
        // For [::1] this shows that Text() puts back the brackets that the host field lacks.
        EXPECT_EQ(a.Text(), c.text) << "the address as it is named back";
    }
}

TEST(Addresses, TheDefaultIsInTheRuntimeDirectoryElseUnderTmpWithTheUsersId)
{
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied, because the pointer from getenv may no longer hold once setenv changes the variable.
    const std::string keep = saved ? saved : "";
    NetAddress a;
    std::string error;
    setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
    ASSERT_TRUE(ParseAddress(nullptr, &a, &error));
    EXPECT_EQ(a.path, "/run/user/1234/vornic.sock");
    EXPECT_TRUE(a.is_default);
    unsetenv("XDG_RUNTIME_DIR");
    // An empty text asks for the default just as the null pointer above does.
    ASSERT_TRUE(ParseAddress("", &a, &error));
    EXPECT_EQ(a.path, "/tmp/vornic-" + std::to_string(geteuid()) + "/vornic.sock");
    // If the variable was not set at the start, the unsetenv above has already restored that.
    if (saved)
        setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
}

TEST(Addresses, TheDefaultSocketIsThisUsersAlone)
{
    TempDir dir;
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string keep = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    NetAddress a;
    std::string error;
    ASSERT_TRUE(ParseAddress(nullptr, &a, &error));

    // A directory others may enter is refused.
    chmod(dir.Path().c_str(), 0755);
    NetListener l;
    EXPECT_FALSE(ListenAt(a, &l, &error));
    EXPECT_NE(error.find("alone"), std::string::npos) << error;

    chmod(dir.Path().c_str(), 0700);
    ASSERT_TRUE(ListenAt(a, &l, &error)) << error;
    struct stat st;
    ASSERT_EQ(lstat(a.path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the socket file is reachable by its owner only";

    // A second server is told one runs already.
    NetListener second;
    EXPECT_FALSE(ListenAt(a, &second, &error));
    EXPECT_NE(error.find("already running"), std::string::npos) << error;
    int client = ConnectTo(a, &error);
    EXPECT_GE(client, 0) << error;
    close(client);

    // Once it is gone, its socket file is stale and replaced.
    close(l.fd);
    EXPECT_TRUE(ListenAt(a, &l, &error)) << error;
    CloseListener(&l);
    EXPECT_NE(lstat(a.path.c_str(), &st), 0) << "the socket file goes with its server";
    if (saved)
        setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

// A service's guests reach its socket through its group: the file becomes
// the group's, mode 0660, and only while it is still the listener's own.
TEST(Addresses, ASocketOpenedToAGroupIsTheGroupsAndNobodyElses)
{
    TempDir dir;
    NetAddress a;
    std::string error;
    ASSERT_TRUE(ParseAddress(("unix:" + dir.Path() + "/game.sock").c_str(), &a, &error)) << error;
    NetListener l;
    ASSERT_TRUE(ListenAt(a, &l, &error)) << error;
    const group* own = getgrgid(getegid());
    ASSERT_NE(own, nullptr);
    const std::string name = own->gr_name;

    EXPECT_FALSE(ShareSocketWithGroup(l, "no-such-group-here", &error));
    EXPECT_EQ(error, "no group is named no-such-group-here");
    struct stat st;
    ASSERT_EQ(lstat(a.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a refused group opened the socket";

    ASSERT_TRUE(ShareSocketWithGroup(l, name, &error)) << error;
    ASSERT_EQ(lstat(a.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
    EXPECT_EQ(st.st_gid, getegid());
    const int client = ConnectTo(a, &error);
    EXPECT_GE(client, 0) << error;
    close(client);

    // Another file in its place is not opened to anyone.
    ASSERT_EQ(unlink(a.path.c_str()), 0);
    NetListener other;
    ASSERT_TRUE(ListenAt(a, &other, &error)) << error;
    EXPECT_FALSE(ShareSocketWithGroup(l, name, &error));
    ASSERT_EQ(lstat(a.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    NetListener tcp;
    tcp.fd = -1;
    EXPECT_FALSE(ShareSocketWithGroup(tcp, name, &error));
    EXPECT_EQ(error, "--socket-group is for a unix socket");
    CloseListener(&other);
    close(l.fd);
}

// The property itself, with real users: another user in the group connects,
// the same user without it does not. Needs root, to become them.
TEST(Addresses, AGuestInTheSocketsGroupConnectsAndNobodyElse)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "becoming other users needs root";
    const group* guests = getgrnam("nogroup");
    ASSERT_NE(guests, nullptr);
    const gid_t gid = guests->gr_gid;
    TempDir dir;
    // The service's runtime directory: the group may enter it.
    ASSERT_EQ(chown(dir.Path().c_str(), 0, gid), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0750), 0);
    NetAddress a;
    std::string error;
    ASSERT_TRUE(ParseAddress(("unix:" + dir.Path() + "/game.sock").c_str(), &a, &error)) << error;
    NetListener l;
    ASSERT_TRUE(ListenAt(a, &l, &error)) << error;
    ASSERT_TRUE(ShareSocketWithGroup(l, "nogroup", &error)) << error;
    // Connects as uid 65534 with the given groups: 0 connected, else errno.
    auto connect_as = [&](bool member) {
        const pid_t pid = fork();
        if (pid == 0)
        {
            const gid_t groups[1] = {gid};
            const gid_t primary = member ? gid : 65533;
            if (setgroups(member ? 1 : 0, groups) != 0 || setgid(primary) != 0 || setuid(65534) != 0)
                _exit(100);
            std::string why;
            const int fd = ConnectTo(a, &why);
            _exit(fd >= 0 ? 0 : 1);
        }
        int status = -1;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(connect_as(true), 0) << "a member of the group could not connect";
    EXPECT_EQ(connect_as(false), 1) << "someone outside the group connected";
    CloseListener(&l);
}

TEST(Addresses, ARelativeRuntimeDirectoryCountsAsUnset)
{
    // The XDG rules: a relative path is invalid and ignored. The default is
    // then the one under /tmp, whose directory the server makes.
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string keep = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
    NetAddress a;
    std::string error;
    ASSERT_TRUE(ParseAddress(nullptr, &a, &error));
    const std::string own = "vornic-" + std::to_string(geteuid());
    EXPECT_EQ(a.path, "/tmp/" + own + "/vornic.sock");
    // The same default in a directory of the test's, where it is not yet.
    TempDir dir;
    a.path = dir.Path() + "/" + own + "/vornic.sock";
    NetListener l;
    EXPECT_TRUE(ListenAt(a, &l, &error)) << error;
    struct stat st;
    ASSERT_EQ(lstat((dir.Path() + "/" + own).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const int client = ConnectTo(a, &error);
    EXPECT_GE(client, 0) << error;
    close(client);
    CloseListener(&l);
    if (saved)
        setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

TEST(Addresses, AFileInTheWayIsNotReplaced)
{
    TempDir dir;
    const std::string path = dir.File("game.sock");
    WriteFile(path, "not a socket");
    NetAddress a;
    std::string error;
    ASSERT_TRUE(ParseAddress(("unix:" + path).c_str(), &a, &error));
    NetListener l;
    EXPECT_FALSE(ListenAt(a, &l, &error));
    EXPECT_EQ(ReadFile(path), "not a socket");
}

TEST(Addresses, LoopbackTcpListensAndConnects)
{
    for (const char* host : {"127.0.0.1", "[::1]"})
    {
        // A free port near one of this process's own.
        NetListener l;
        NetAddress a;
        std::string error;
        for (int i = 0; i < 50 && l.fd < 0; i++)
        {
            const int port = 20000 + (getpid() * 7 + i) % 40000;
            const std::string text = "tcp:" + std::string(host) + ":" + std::to_string(port);
            ASSERT_TRUE(ParseAddress(text.c_str(), &a, &error)) << error;
            ListenAt(a, &l, &error);
        }
        if (l.fd < 0 && std::string(host) == "[::1]")
            continue;  // no IPv6 loopback here
        ASSERT_GE(l.fd, 0) << error;
        int client = ConnectTo(a, &error);
        EXPECT_GE(client, 0) << error;
        close(client);
        CloseListener(&l);
        EXPECT_EQ(ConnectTo(a, &error), -1) << "nobody listens any more";
        EXPECT_FALSE(error.empty());
    }
}
}  // namespace
