// The package's helpers for the tests: finding it, unpacking it, reading
// its unit, and a program run with its output on a pipe.
#include "tests/package/package.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tests/support/run_program.h"

namespace fs = std::filesystem;

std::string Which(const std::string& name)
{
    const char* path = std::getenv("PATH");
    // Without a PATH two usual directories are searched; a PATH that is set but empty gives no
    // directory and so "".
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
    {
        const std::string file = dir + "/" + name;
        // An empty entry, which a shell takes as the current directory, is passed over. The first
        // match in PATH order wins.
        if (!dir.empty() && access(file.c_str(), X_OK) == 0)
            return file;
    }
    return "";
}

std::string PackageFile()
{
    std::string arch;
    EXPECT_EQ(RunProgram({Which("dpkg"), "--print-architecture"}, "/", &arch, nullptr), 0);
    // dpkg ends its answer with a newline, which would otherwise land in the middle of the file
    // name.
    while (!arch.empty() && arch.back() == '\n')
        arch.pop_back();
    return std::string(VORNIC_PACKAGE_DIR) + "/vornic_" VORNIC_VERSION "_" + arch + ".deb";
}

// Keys relative to dir let two trees in different places be compared entry by entry. Directories
// get no entry, so an empty one goes unseen.
std::map<std::string, std::string> TreeFiles(const std::string& dir)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[fs::relative(e.path(), dir).string()] = ReadFile(e.path().string());
    return files;
}

UnpackedPackage::UnpackedPackage()
{
    std::string err;
    const std::string deb = PackageFile();
    // A failure is recorded but does not stop the constructor, so the object still exists, perhaps
    // with an empty root.
    EXPECT_EQ(RunProgram({Which("dpkg-deb"), "-x", deb, dir_.Path()}, "/", nullptr, &err), 0)
        << "cannot unpack " << deb << ": " << err;
}

std::string UnitValue(const std::string& unit, const std::string& key)
{
    std::istringstream lines(unit);
    // The key must start the line and be followed at once by "=", so "Group" does not match
    // "SupplementaryGroups=". Sections are not told apart.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return "";
}

PipedProcess::PipedProcess(const std::vector<std::string>& args, const std::string& cwd)
{
    int p[2];
    // Both ends close by themselves on exec; the copies dup2 makes on 1 and 2 do not, so the
    // program keeps just those. After a failure here pid_ and fd_ stay -1, which the other methods
    // check for.
    if (pipe2(p, O_CLOEXEC) != 0)
    {
        ADD_FAILURE() << "no pipe";
        return;
    }
    // execv wants writable strings, so argv points into this copy, which must outlive the call.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0)
    {
        const int null = open("/dev/null", O_RDONLY);
        if (null < 0 || dup2(null, 0) < 0 || dup2(p[1], 1) < 0 || dup2(p[1], 2) < 0 || chdir(cwd.c_str()) != 0)
            _exit(127);
        setsid();  // no controlling terminal, as under a service manager
        execv(argv[0], argv.data());
        _exit(127);
    }
    // While the parent held the write end, the pipe would never report its end, and WaitExit
    // depends on that.
    close(p[1]);
    fd_ = p[0];
    EXPECT_GT(pid_, 0) << "cannot start " << args[0];
}

PipedProcess::~PipedProcess()
{
    if (pid_ > 0)
    {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0)
        close(fd_);
}

// Takes in at most one chunk. False means that the output has ended; a timeout with the pipe still
// open returns true, so callers keep their own deadline.
bool PipedProcess::Pump(int timeout_ms)
{
    pollfd p = {fd_, POLLIN, 0};
    if (fd_ < 0 || poll(&p, 1, timeout_ms) != 1)
        return fd_ >= 0;
    char buf[4096];
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0)
    {
        close(fd_);
        fd_ = -1;
        return false;
    }
    out_.append(buf, (size_t)n);
    return true;
}

bool PipedProcess::WaitForText(const std::string& text, int timeout_ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // The search covers everything read so far, so text that came before the call counts, as does
    // text split between two reads.
    while (out_.find(text) == std::string::npos)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0 || !Pump((int)left))
            return out_.find(text) != std::string::npos;
    }
    return true;
}

void PipedProcess::Signal(int sig)
{
    if (pid_ > 0)
        kill(pid_, sig);
}

// Reading on while waiting keeps a full pipe from blocking the program before it can exit. An exit
// gives its code, a signal 1000 plus its number: SIGTERM, 15, gives 1015.
bool PipedProcess::WaitExit(int* status, int timeout_ms)
{
    // The program's end closes its output.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (fd_ >= 0 && std::chrono::steady_clock::now() < end)
        Pump(100);
    if (fd_ >= 0 || pid_ <= 0)
        return false;
    int raw = 0;
    if (waitpid(pid_, &raw, 0) != pid_)
        return false;
    // The process is reaped and its number may be used again, so the destructor and Signal must no
    // longer send to it.
    pid_ = -1;
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + WTERMSIG(raw);
    return true;
}
