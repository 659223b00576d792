// Threads, mutexes and pseudo-terminals with real child programs.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace {
// Two threads add to one counter under a mutex, and shells run on pseudo-terminals to show that
// sizes, input and output cross between parent and child. Shared carries the mutex and the counter
// to AddMany, which hands the same pointer back for the join to deliver. The terminal tests keep
// in step with their child through its output: ReadUntil blocks until a marker has come, and then
// the test writes the line the shell is waiting for.
struct Shared
{
    VRN_MUTEX* mutex;
    int counter;
};

void* AddMany(void* arg)
{
    Shared* s = (Shared*)arg;
    for (int i = 0; i < 10000; i++)
    {
        vrnMutexLock(s->mutex);
        s->counter++;
        vrnMutexUnlock(s->mutex);
    }
    return s;
}

// Reads until the output contains want or the child's side closes.
std::string ReadUntil(VRN_PTY* pty, const std::string& want)
{
    // A marker may be split over two reads, so the search covers all the text so far. Text behind
    // the marker in the same chunk is returned too; the next call won't see it.
    std::string out;
    char buf[256];
    while (out.find(want) == std::string::npos)
    {
        int n = vrnReadPTY(pty, buf, sizeof(buf));
        if (n <= 0)
            break;
        out.append(buf, n);
    }
    return out;
}
}  // namespace

TEST(Threads, JoinGivesTheResultAndTheMutexSerialises)
{
    Shared s = {vrnCreateMutex(), 0};
    ASSERT_NE(s.mutex, nullptr);
    VRN_THREAD* a = vrnCreateThread(AddMany, &s);
    VRN_THREAD* b = vrnCreateThread(AddMany, &s);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(vrnWaitForThread(a), &s);
    EXPECT_EQ(vrnWaitForThread(b), &s);
    // 2 threads x 10000 rounds; a lost update would leave less.
    EXPECT_EQ(s.counter, 20000);
    vrnDeleteMutex(s.mutex);
}

TEST(Pty, ChildSeesItsSizeAndOutputArrives)
{
    char* const argv[] = {(char*)"sh", (char*)"-c", (char*)"stty size; read line; echo got $line", nullptr};
    VRN_PTY* pty = vrnOpenPty(100, 30, "sh", argv, nullptr);
    ASSERT_NE(pty, nullptr);
    // stty prints rows before columns.
    EXPECT_NE(ReadUntil(pty, "30 100").find("30 100"), std::string::npos);
    EXPECT_EQ(vrnWritePTY(pty, "hello\n", 6), 6);
    // The terminal may echo the typed "hello", but "got " comes only from the shell.
    EXPECT_NE(ReadUntil(pty, "got hello").find("got hello"), std::string::npos);

    int vt_marker;
    vrnSetPtyVT(pty, (VRN_VT*)&vt_marker);
    EXPECT_EQ(vrnGetPtyVT(pty), (VRN_VT*)&vt_marker);
    vrnClosePTY(pty);
}

TEST(Pty, ResizeReachesTheChild)
{
    char* const argv[] = {(char*)"sh", (char*)"-c", (char*)"echo ready; read a; stty size; read b", nullptr};
    VRN_PTY* pty = vrnOpenPty(80, 24, "sh", argv, nullptr);
    ASSERT_NE(pty, nullptr);
    ReadUntil(pty, "ready");  // the child has set its own size by now
    vrnResizePTY(pty, 132, 43);
    // The shell waits in its first read, so stty runs after the resize.
    vrnWritePTY(pty, "x\n", 2);
    EXPECT_NE(ReadUntil(pty, "43 132").find("43 132"), std::string::npos);
    vrnWritePTY(pty, "y\n", 2);
    vrnClosePTY(pty);
}

TEST(Pty, UnblockMakesEveryReadReturnAtOnce)
{
    char* const argv[] = {(char*)"sh", (char*)"-c", (char*)"read line", nullptr};
    VRN_PTY* pty = vrnOpenPty(80, 24, "sh", argv, nullptr);
    ASSERT_NE(pty, nullptr);
    EXPECT_EQ(vrnUnblockPTY(pty), 1);
    char buf[16];
    // Repeated reads show that the unblocking lasts and isn't used up by the first one.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(vrnReadPTY(pty, buf, sizeof(buf)), -1);
    vrnWritePTY(pty, "\n", 1);
    vrnClosePTY(pty);
}

TEST(Pty, MissingProgramEndsTheChild)
{
    VRN_PTY* pty = vrnOpenPty(80, 24, "/no/such/program", nullptr, nullptr);
    ASSERT_NE(pty, nullptr);  // the fork succeeds; the child exits with status 1
    char buf[64];
    while (vrnReadPTY(pty, buf, sizeof(buf)) > 0)
    {
    }
    vrnClosePTY(pty);
}
