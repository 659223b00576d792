// Generated content for the tests, made once per program and removed at its
// end.
#include "generated.h"

#include "terrain/terrain.h"
#include "tests/support/run_program.h"
#include "tools/gen/gen.h"
#include "world/mesh.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Content is generated on the first call of GeneratedDir and shared from then on; LoadedGameData
// builds on it by reading that directory once into a GameData. Directories come from MakeTempDir,
// which records each one in temp_dirs, and the destructor here deletes the trees at program exit.
// A failed deletion goes into the error code and is ignored, since an exception must not leave a
// destructor.
struct TempDirs
{
    std::vector<std::string> dirs;
    ~TempDirs()
    {
        for (const std::string& d : dirs)
        {
            std::error_code ec;
            std::filesystem::remove_all(d, ec);
        }
    }
};
TempDirs temp_dirs;

}  // namespace

std::string MakeTempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vornic-gen-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, hence the writable, zero-terminated copy of
    // the pattern.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    const char* d = mkdtemp(buf.data());
    if (!d)
        return {};
    temp_dirs.dirs.push_back(d);
    return d;
}

const std::string& GeneratedDir()
{
    // The lambda runs once. After a failure the empty string stays, so later callers get it
    // without a second attempt.
    static std::string dir = [] {
        std::string d = MakeTempDir();
        std::string err;
        if (d.empty() || !WriteContent(d, kTestSeed, kTestSize, &err))
        {
            ADD_FAILURE() << "generation failed: " << err;
            return std::string();
        }
        return d;
    }();
    return dir;
}

std::vector<unsigned char> ReadBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::map<std::string, std::vector<unsigned char>> ReadTree(const std::string& dir)
{
    std::map<std::string, std::vector<unsigned char>> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[std::filesystem::relative(e.path(), dir).string()] = ReadBytes(e.path().string());
    return files;
}

int RunGenerator(const std::vector<std::string>& args, std::string* out, std::string* err)
{
    std::vector<std::string> command = {VORNIC_GEN_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    return RunProgram(command, ".", out, err);
}

GameData::GameData(const std::string& dir)
{
    memset(mats, 0, sizeof mats);
    FILE* f = fopen((dir + "/vrn/game.vrn").c_str(), "rb");
    // Without the file both pointers stay null and at_end stays false.
    if (!f)
        return;
    // Nothing seeks between the sections: each read starts where the one before stopped, so this
    // order must match the file's.
    terrain = LoadTerrain(f);
    material_bytes = fread(mats, 1, sizeof mats, f);
    world = LoadWorld(f);
    at_end = fgetc(f) == EOF;
    fclose(f);
    for (Mesh* m = GetFirstMesh(world); m; m = GetNextMesh(m))
    {
        char name[256];
        GetMeshName(m, name, sizeof name);
        if (!UpdateMesh(m, (dir + "/meshes/" + name).c_str()))
            meshes_refused.push_back(name);
    }
}

GameData::~GameData()
{
    DeleteTerrain(terrain);
    DeleteWorld(world);
}

const GameData& LoadedGameData()
{
    static GameData data;
    return data;
}
