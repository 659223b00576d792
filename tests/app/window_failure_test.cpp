// The window presentation where no window can open: no X display, and an X
// server without GLX. One line on standard error says what failed and that
// -term plays in the terminal; the status tells ./play to do just that.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/platform/x_server.h"
#include "tests/support/run_program.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/temp_dir.h"

namespace {
constexpr int EXIT_NO_WINDOW = 3;

std::string RunWindowGame(const std::string& dir, const char* display, int* status)
{
    const char* had = std::getenv("DISPLAY");
    std::string saved = had ? had : "";
    if (display)
        setenv("DISPLAY", display, 1);
    else
        unsetenv("DISPLAY");
    std::string out, err;
    *status = RunProgram({VORNIC_BIN}, dir, &out, &err);
    if (had)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
    EXPECT_EQ(out, "");
    return err;
}
}  // namespace

TEST(WindowFailure, SaysWhatFailedAndEndsWithItsOwnStatus)
{
    TempDir dir;
    WriteScene(dir.Path());
    const std::string after = "; -term plays in the terminal instead\n";
    // The scene names a mesh without a file: that line comes first.
    const std::string mesh = "vornic: ./meshes/missing.ply: No such file or directory\n";
    int status = 0;
    EXPECT_EQ(RunWindowGame(dir.Path(), nullptr, &status),
              mesh + "vornic: the window cannot open: no X display (DISPLAY is not set)" + after);
    EXPECT_EQ(status, EXIT_NO_WINDOW);
    EXPECT_EQ(RunWindowGame(dir.Path(), ":none", &status),
              mesh + "vornic: the window cannot open: cannot connect to the X display \":none\"" + after);
    EXPECT_EQ(status, EXIT_NO_WINDOW);

    const char* had = std::getenv("DISPLAY");
    std::string saved = had ? had : "";
    std::string display;
    {
        XServer x(false);
        display = x.display();
        ASSERT_NE(display, "") << "Xvfb did not start";
        EXPECT_EQ(RunWindowGame(dir.Path(), display.c_str(), &status),
                  mesh + "vornic: the window cannot open: the X server has no GLX extension" + after);
        EXPECT_EQ(status, EXIT_NO_WINDOW);
    }
    if (had)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
}
