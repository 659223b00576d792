#pragma once
// The Debian package for the tests: where dist/package.sh left it, a root
// it is unpacked into (dpkg-deb -x, never installed), the unit it holds,
// and the helpers its checks share.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

// The program's path on PATH, "" when there is none.
std::string Which(const std::string& name);

// The package file: vornic_VERSION_ARCH.deb in the package build.
std::string PackageFile();

// Every regular file under dir by its path relative to dir, with its bytes.
std::map<std::string, std::string> TreeFiles(const std::string& dir);

// The package unpacked into a temporary root.
class UnpackedPackage
{
public:
    UnpackedPackage();  // a failure to unpack fails the test
    const std::string& Root() const { return dir_.Path(); }
    std::string operator/(const std::string& inside) const { return Root() + "/" + inside; }

private:
    TempDir dir_;
};

// The first value of a key in a systemd unit's text, "" when it has none.
std::string UnitValue(const std::string& unit, const std::string& key);

// A program whose standard output and error go to a pipe, as a service
// manager's journal takes them (no terminal), and whose input is empty.
class PipedProcess
{
public:
    PipedProcess(const std::vector<std::string>& args, const std::string& cwd);
    ~PipedProcess();  // kills a program still running
    PipedProcess(const PipedProcess&) = delete;
    PipedProcess& operator=(const PipedProcess&) = delete;

    // Reads until text has appeared (true), the program closes its output
    // or timeout_ms passes (false).
    bool WaitForText(const std::string& text, int timeout_ms = 40000);
    void Signal(int sig);
    // Collects the rest of the output and waits for the exit; false on
    // timeout. Status as PtyProcess gives it.
    bool WaitExit(int* status, int timeout_ms = 40000);
    const std::string& Output() const { return out_; }

private:
    bool Pump(int timeout_ms);

    int pid_ = -1;
    int fd_ = -1;
    std::string out_;
};
