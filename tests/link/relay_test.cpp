// vornic-link, the simulated link, run as a program between real sockets on
// loopback and in this process: bytes pass unchanged both ways, the rate and
// the delay hold (bytes never come sooner than they allow; later only by
// generous bounds), and a relay ends when either side closes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/link/link.h"

namespace {
constexpr int GUARD_MS = 20000;  // against hangs only

double Seconds(uint64_t from, uint64_t to)
{
    return (double)(to - from) / 1e6;
}

// The relay program with pipes on its standard input and output.
struct Relay
{
    pid_t pid = -1;
    int in = -1, out = -1;  // its standard input (ours to write) and output (ours to read)

    explicit Relay(const std::vector<std::string>& args)
    {
        int to[2], from[2];
        EXPECT_EQ(pipe(to), 0);
        EXPECT_EQ(pipe(from), 0);
        pid = fork();
        if (pid == 0)
        {
            dup2(to[0], 0);
            dup2(from[1], 1);
            for (int fd : {to[0], to[1], from[0], from[1]})
                close(fd);
            std::vector<char*> argv;
            std::vector<std::string> copy = args;
            copy.insert(copy.begin(), VORNIC_LINK);
            for (std::string& a : copy)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(VORNIC_LINK, argv.data());
            _exit(127);
        }
        close(to[0]);
        close(from[1]);
        in = to[1];
        out = from[0];
    }
    ~Relay()
    {
        if (in >= 0)
            close(in);
        if (out >= 0)
            close(out);
        if (pid > 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    void CloseInput()
    {
        close(in);
        in = -1;
    }
    // The exit status, or -1 when it did not end within the guard.
    int Wait()
    {
        for (int i = 0; i < GUARD_MS / 10; i++)
        {
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
};

int Listening(int family, const std::string& path, int* port)
{
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (family == AF_UNIX)
    {
        sockaddr_un a = {};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        EXPECT_EQ(bind(fd, (sockaddr*)&a, sizeof a), 0);
    }
    else
    {
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        EXPECT_EQ(bind(fd, (sockaddr*)&a, sizeof a), 0);
        getsockname(fd, (sockaddr*)&a, &size);
        *port = ntohs(a.sin_port);
    }
    EXPECT_EQ(listen(fd, 8), 0);
    return fd;
}

// A loopback port nobody listens on now (another may take it, rarely).
int FreePort(int type)
{
    int port = 0;
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    bind(fd, (sockaddr*)&a, sizeof a);
    getsockname(fd, (sockaddr*)&a, &size);
    port = ntohs(a.sin_port);
    close(fd);
    return port;
}

int AcceptOne(int listener)
{
    pollfd p = {listener, POLLIN, 0};
    if (poll(&p, 1, GUARD_MS) != 1)
        return -1;
    return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// Connects to a relay's listening address, which it may not have made yet.
int ConnectWhenThere(const std::string& address)
{
    for (int i = 0; i < GUARD_MS / 20; i++)
    {
        int fd;
        if (address.rfind("unix:", 0) == 0)
        {
            fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un a = {};
            a.sun_family = AF_UNIX;
            std::snprintf(a.sun_path, sizeof a.sun_path, "%s", address.c_str() + 5);
            if (connect(fd, (sockaddr*)&a, sizeof a) == 0)
                return fd;
        }
        else
        {
            fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a = {};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons((uint16_t)std::stoi(address.substr(address.rfind(':') + 1)));
            if (connect(fd, (sockaddr*)&a, sizeof a) == 0)
                return fd;
        }
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "nobody listens at " << address;
    return -1;
}

bool WriteAll(int fd, const std::string& bytes)
{
    for (size_t done = 0; done < bytes.size();)
    {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += (size_t)n;
    }
    return true;
}

// Reads until size bytes have come (or the end, or the guard). *first and
// *last (when given) learn when the first and the last byte came.
std::string ReadSome(int fd, size_t size, uint64_t* first = nullptr, uint64_t* last = nullptr)
{
    std::string got;
    char buf[65536];
    while (got.size() < size)
    {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, GUARD_MS) != 1)
            break;
        const ssize_t n = read(fd, buf, std::min(sizeof buf, size - got.size()));
        if (n <= 0)
            break;
        const uint64_t now = MonotonicMicros();
        if (got.empty() && first)
            *first = now;
        if (last)
            *last = now;
        got.append(buf, (size_t)n);
    }
    return got;
}

bool AtEnd(int fd)
{
    char c;
    pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, GUARD_MS) == 1 && read(fd, &c, 1) == 0;
}

std::string RandomBytes(size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(size, '\0');
    for (char& c : s)
        c = (char)(rng() & 0xff);
    return s;
}

// Echoes everything on one accepted connection until its end.
void Echo(int listener)
{
    const int fd = AcceptOne(listener);
    char buf[65536];
    for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;)
        if (!WriteAll(fd, std::string(buf, (size_t)n)))
            break;
    if (fd >= 0)
        close(fd);
}

struct Way
{
    const char* name;
    bool listen;     // the relay listens (else: its standard input and output)
    int far_family;  // what it forwards to
    bool tcp_listen;
};

class Ways : public testing::TestWithParam<Way>
{
};

TEST_P(Ways, BytesPassUnchangedBothWays)
{
    const Way& w = GetParam();
    TempDir dir;
    int port = 0;
    const int far = Listening(w.far_family, dir.File("far.sock"), &port);
    const std::string target =
        w.far_family == AF_UNIX ? "unix:" + dir.File("far.sock") : "tcp:127.0.0.1:" + std::to_string(port);
    const std::string near =
        w.tcp_listen ? "tcp:127.0.0.1:" + std::to_string(FreePort(SOCK_STREAM)) : "unix:" + dir.File("near.sock");
    std::vector<std::string> args = {"--rate", "200M", "--delay", "2ms"};
    if (w.listen)
        args.insert(args.end(), {"--listen", near});
    args.push_back(target);
    Relay relay(args);
    std::thread echo(Echo, far);
    int fd_in = relay.in, fd_out = relay.out;
    int conn = -1;
    if (w.listen)
        fd_in = fd_out = conn = ConnectWhenThere(near);

    const std::string sent = RandomBytes(300000, 7);
    std::thread writer([&] { EXPECT_TRUE(WriteAll(fd_in, sent)); });
    const std::string got = ReadSome(fd_out, sent.size());
    writer.join();
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent) << "the bytes changed on the way";

    // The player's side closes: the far side hears it, and so does the relay.
    if (w.listen)
        close(conn);
    else
        relay.CloseInput();
    echo.join();
    if (!w.listen)
        EXPECT_EQ(relay.Wait(), 0);
    else
    {
        kill(relay.pid, SIGTERM);
        EXPECT_EQ(relay.Wait(), 0);
        struct stat st;
        if (!w.tcp_listen)
        {
            EXPECT_NE(stat(dir.File("near.sock").c_str(), &st), 0) << "the listening socket file stayed";
        }
    }
    close(far);
}

INSTANTIATE_TEST_SUITE_P(Relay, Ways,
                         testing::Values(Way{"StdioToTcp", false, AF_INET, false},
                                         Way{"StdioToUnix", false, AF_UNIX, false},
                                         Way{"UnixToUnix", true, AF_UNIX, false}, Way{"TcpToTcp", true, AF_INET, true}),
                         [](const testing::TestParamInfo<Way>& i) { return std::string(i.param.name); });

// Each direction has its own rate; both have the delay. A byte never comes
// sooner than the link lets it: the lower bounds are the link's own; the
// upper ones only guard against a relay far slower than its rate.
TEST(Relay, HoldsItsRatesAndDelay)
{
    int port = 0;
    const int far = Listening(AF_INET, "", &port);
    Relay relay({"--down", "2M", "--up", "8M", "--delay", "100ms", "127.0.0.1", std::to_string(port)});
    const int fd = AcceptOne(far);
    ASSERT_GE(fd, 0);

    // Down: 100 KB at 2 Mbit/s take 0.4 s to cross, then 0.1 s more.
    const std::string down = RandomBytes(100000, 1);
    const uint64_t sent = MonotonicMicros();
    ASSERT_TRUE(WriteAll(fd, down));
    uint64_t first = 0, last = 0;
    EXPECT_TRUE(ReadSome(relay.out, down.size(), &first, &last) == down);
    EXPECT_GE(Seconds(sent, first), 0.1);
    EXPECT_GE(Seconds(sent, last), 0.5);
    EXPECT_LT(Seconds(sent, first), 2.1);
    EXPECT_GT((double)down.size() * 8 / Seconds(first, last), 2e6 / 4);

    // Up: the same bytes at 8 Mbit/s: 0.1 s to cross, 0.1 s more.
    std::thread writer([&] { EXPECT_TRUE(WriteAll(relay.in, down)); });
    const uint64_t up_sent = MonotonicMicros();
    EXPECT_TRUE(ReadSome(fd, down.size(), &first, &last) == down);
    writer.join();
    EXPECT_GE(Seconds(up_sent, first), 0.1);
    EXPECT_GE(Seconds(up_sent, last), 0.2);
    EXPECT_GT((double)down.size() * 8 / Seconds(first, last), 8e6 / 4);

    // The far side closes: what was on its way still comes, then the end.
    ASSERT_TRUE(WriteAll(fd, "last words"));
    close(fd);
    EXPECT_EQ(ReadSome(relay.out, 10), "last words");
    EXPECT_TRUE(AtEnd(relay.out));
    EXPECT_EQ(relay.Wait(), 0);
    close(far);
}

// Bytes that come faster than the rate wait: a round trip behind a full
// queue takes as long as the queue takes to cross.
TEST(Relay, BytesQueueBehindTheBottleneck)
{
    int port = 0;
    const int far = Listening(AF_INET, "", &port);
    Relay relay({"--rate", "1M", "127.0.0.1", std::to_string(port)});
    const int fd = AcceptOne(far);
    ASSERT_GE(fd, 0);
    // 50 KB take 0.4 s at 1 Mbit/s; the byte written after them comes last.
    const uint64_t sent = MonotonicMicros();
    ASSERT_TRUE(WriteAll(fd, RandomBytes(50000, 3) + "!"));
    uint64_t last = 0;
    const std::string got = ReadSome(relay.out, 50001, nullptr, &last);
    ASSERT_EQ(got.size(), 50001u);
    EXPECT_EQ(got.back(), '!');
    EXPECT_GE(Seconds(sent, last), 0.4);
    close(fd);
    close(far);
}

TEST(Relay, RelaysDatagramsBothWaysWithTheDelay)
{
    // The far side: a UDP socket that answers every datagram with its bytes
    // reversed.
    const int far = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ASSERT_EQ(bind(far, (sockaddr*)&a, sizeof a), 0);
    getsockname(far, (sockaddr*)&a, &size);
    const int far_port = ntohs(a.sin_port);
    std::atomic<bool> done{false};
    std::thread answer([&] {
        while (!done.load())
        {
            char buf[2048];
            sockaddr_in from;
            socklen_t from_size = sizeof from;
            pollfd p = {far, POLLIN, 0};
            if (poll(&p, 1, 50) != 1)
                continue;
            const ssize_t n = recvfrom(far, buf, sizeof buf, 0, (sockaddr*)&from, &from_size);
            if (n <= 0)
                continue;
            std::string s(buf, (size_t)n);
            s.assign(s.rbegin(), s.rend());
            sendto(far, s.data(), s.size(), 0, (sockaddr*)&from, from_size);
        }
    });
    const int near_port = FreePort(SOCK_DGRAM);
    Relay relay({"--udp", "--delay", "50ms", "--listen", "127.0.0.1:" + std::to_string(near_port),
                 "127.0.0.1:" + std::to_string(far_port)});

    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to = a;
    to.sin_port = htons((uint16_t)near_port);
    ASSERT_EQ(connect(fd, (sockaddr*)&to, sizeof to), 0);
    // Sends until the answer comes: the relay may not be listening yet.
    auto round_trip = [&](const std::string& bytes, uint64_t* sent) {
        for (int i = 0; i < GUARD_MS / 500; i++)
        {
            *sent = MonotonicMicros();
            send(fd, bytes.data(), bytes.size(), 0);
            pollfd p = {fd, POLLIN, 0};
            char buf[2048];
            if (poll(&p, 1, 500) == 1)
            {
                const ssize_t n = recv(fd, buf, sizeof buf, 0);
                if (n > 0)
                    return std::string(buf, (size_t)n);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::string();
    };
    uint64_t sent = 0;
    EXPECT_EQ(round_trip("datagram", &sent), "margatad");
    const std::string big = RandomBytes(1400, 9);
    EXPECT_TRUE(round_trip(big, &sent) == std::string(big.rbegin(), big.rend()));
    EXPECT_GE(Seconds(sent, MonotonicMicros()), 0.1);
    done.store(true);
    answer.join();
    kill(relay.pid, SIGTERM);
    EXPECT_EQ(relay.Wait(), 0);
    close(fd);
    close(far);
}

TEST(Relay, RefusesWhatItCannotDo)
{
    struct Case
    {
        std::vector<std::string> args;
    };
    for (const Case& c : {Case{{"--rate", "fast", "127.0.0.1", "1"}}, Case{{"--delay", "-5ms", "127.0.0.1", "1"}},
                          Case{{"--buffer", "0", "127.0.0.1", "1"}}, Case{{"--bogus"}}, Case{{}},
                          Case{{"--udp", "127.0.0.1:1"}}, Case{{"--listen", "nowhere:x", "unix:/tmp/x"}}})
    {
        Relay relay(c.args);
        EXPECT_EQ(relay.Wait(), 2) << testing::PrintToString(c.args);
    }
    // Nobody at the far end.
    Relay relay({"127.0.0.1", std::to_string(FreePort(SOCK_STREAM))});
    EXPECT_EQ(relay.Wait(), 1);
}

TEST(Units, ReadAsTheCommandLineGivesThem)
{
    double rate = 0;
    EXPECT_TRUE(ParseRate("1M", &rate));
    EXPECT_EQ(rate, 1e6);
    EXPECT_TRUE(ParseRate("2.5Mbit", &rate));
    EXPECT_EQ(rate, 2.5e6);
    EXPECT_TRUE(ParseRate("500k", &rate));
    EXPECT_EQ(rate, 5e5);
    uint64_t us = 0;
    EXPECT_TRUE(ParseDuration("25ms", &us));
    EXPECT_EQ(us, 25000u);
    EXPECT_TRUE(ParseDuration("1.5s", &us));
    EXPECT_EQ(us, 1500000u);
    EXPECT_TRUE(ParseDuration("40", &us));
    EXPECT_EQ(us, 40000u);
    size_t bytes = 0;
    EXPECT_TRUE(ParseSize("4M", &bytes));
    EXPECT_EQ(bytes, 4u << 20);
    for (const char* bad : {"", "M", "-1M", "1X", "nan", "inf", "1 M"})
        EXPECT_FALSE(ParseRate(bad, &rate)) << bad;
    for (const char* bad : {"", "ms", "-3ms", "2h", "1e12s"})
        EXPECT_FALSE(ParseDuration(bad, &us)) << bad;
    for (const char* bad : {"", "0", "0.5", "4T", "-1"})
        EXPECT_FALSE(ParseSize(bad, &bytes)) << bad;
}
}  // namespace
