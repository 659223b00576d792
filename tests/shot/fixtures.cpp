// The snapshot tests' own PNG files, printed frames and generated content.
#include "tests/shot/fixtures.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "game/game.h"
#include "load/load.h"
#include "term/term.h"
#include "image/image.h"
#include "tests/support/temp_dir.h"

// Test inputs and reference outputs are made here: PNG files written through libpng, pictures read
// back as RGBA, the bytes Print sends to standard output, caught in a child process, and a content
// directory generated once per process. Apart from an image that does not load, which comes back
// without pixels, failures are recorded with gtest instead of being returned.
void WriteTestPng(const std::string& path, int width, int height, int color_type, int bit_depth,
                  const std::vector<uint8_t>& rows, const std::vector<uint8_t>& palette)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f) << path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handlers given, libpng reports an error by jumping back here, so this must be
    // set before the calls below.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        FAIL() << "libpng refused " << path;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, bit_depth, color_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> pal;
    // Stopping at i + 2 drops an incomplete last triple; 600 bytes give 200 entries.
    for (size_t i = 0; i + 2 < palette.size(); i += 3)
        pal.push_back(png_color{palette[i], palette[i + 1], palette[i + 2]});
    if (!pal.empty())
        png_set_PLTE(png, info, pal.data(), (int)pal.size());
    png_write_info(png, info);
    // The stride follows from the data, whatever the format: 32 x 32 grey at 16 bits is 2048
    // bytes, so 64 a row. The height must not be zero.
    const size_t row_bytes = rows.size() / (size_t)height;
    for (int y = 0; y < height; y++)
        png_write_row(png, rows.data() + (size_t)y * row_bytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    ASSERT_EQ(fclose(f), 0);
}

RgbaImage ReadRgbaPng(const std::string& path)
{
    RgbaImage img;
    vrnLoadImage(path.c_str(), &img,
                 [](void* cookie, VRN_ImageFormat format, int width, int height, const void* data, int, const void*) {
                     if (format != VRN_RGBA8)
                         return;
                     RgbaImage* i = (RgbaImage*)cookie;
                     i->width = width;
                     i->height = height;
                     const uint8_t* p = (const uint8_t*)data;
                     i->rgba.assign(p, p + (size_t)width * height * 4);
                 });
    return img;
}

std::string PrintedFrame(const AnsiCell* cells, int columns, int rows)
{
    TempDir dir;
    const std::string path = dir.File("printed");
    // Text still buffered would be copied into the child by fork and could end up in the captured
    // file.
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0)
    {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Only the child's descriptor 1 is redirected; the test keeps its own standard output.
        if (fd < 0 || dup2(fd, 1) < 0)
            _exit(1);
        char glyphs[256][4];
        BuildGlyphTable(glyphs);
        Print(cells, columns, rows, glyphs);
        // _exit runs no destructors or exit handlers, so the child leaves the parent's directory
        // and test state alone.
        _exit(0);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return ReadFile(path);
}

const std::string& GeneratedContent()
{
    // Declared before content, so it exists when the generator runs and lasts until the process
    // exits.
    static TempDir dir;
    // Runs on the first call only; later calls get the same path, even after a failed run.
    static const std::string content = [] {
        const std::string out = dir.Path() + "/content";
        std::string log;
        int status = RunProgram({VORNIC_GEN_BINARY, "--out", out}, dir.Path(), nullptr, &log);
        if (status != 0)
            ADD_FAILURE() << "vornic-gen failed: " << log;
        return out;
    }();
    return content;
}
