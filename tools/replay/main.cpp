// vornic-replay --content DIR --out FILE [--journal DB DATA]... LOG...:
// the world the players were told about. The logs are vornic-load's edit
// logs (`ORDER HEX` for an edit accepted as the world's edit ORDER, `? HEX`
// for one sent and never answered); the journals are copies of the
// server's journal with the game data it followed, taken whenever the
// server had stopped. Every edit from the first to the last number the
// server gave is applied, in that order, to the content's game data: those
// accepted from the logs, the others (kept, but their answer never came)
// from a journal, each of which must be one sent and never answered. The
// game data written is what the server's world must be, byte for byte.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "load/load.h"
#include "edit/edit.h"
#include "editor/editor.h"
#include "store/store.h"

namespace {
struct Kept
{
    std::string author;
    std::string bytes;
};

int HexDigit(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

bool FromHex(const std::string& hex, std::string* bytes)
{
    if (hex.size() % 2)
        return false;
    bytes->clear();
    for (size_t i = 0; i < hex.size(); i += 2)
    {
        const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes->push_back((char)(hi << 4 | lo));
    }
    return true;
}

bool Collect(void* cookie, int64_t seq, std::string_view author, const Edit& edit, std::string*)
{
    (*static_cast<std::map<int64_t, Kept>*>(cookie))[seq] = Kept{std::string(author), EncodeEdit(edit)};
    return true;
}

int Fail(const std::string& why)
{
    std::fprintf(stderr, "vornic-replay: %s\n", why.c_str());
    return 1;
}
}  // namespace

int main(int argc, char** argv)
{
    std::string content_dir, out;
    std::vector<std::pair<std::string, std::string>> journals;
    std::vector<std::string> logs;
    for (int i = 1; i < argc; i++)
    {
        const std::string a = argv[i];
        if (a == "--content" && i + 1 < argc)
            content_dir = argv[++i];
        else if (a == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (a == "--journal" && i + 2 < argc)
        {
            journals.emplace_back(argv[i + 1], argv[i + 2]);
            i += 2;
        }
        else if (a[0] != '-')
            logs.push_back(a);
        else
            return Fail("usage: vornic-replay --content DIR --out FILE [--journal DB DATA]... LOG...");
    }
    if (content_dir.empty() || out.empty())
        return Fail("usage: vornic-replay --content DIR --out FILE [--journal DB DATA]... LOG...");

    // What the players were told, and what they never heard of.
    std::map<int64_t, std::string> told;
    std::multimap<std::string, int> unanswered;
    for (const std::string& path : logs)
    {
        std::ifstream f(path);
        if (!f)
            return Fail("cannot read " + path);
        std::string order, hex, bytes;
        while (f >> order >> hex)
        {
            if (!FromHex(hex, &bytes))
                return Fail(path + ": not an edit: " + hex);
            if (order == "?")
            {
                unanswered.emplace(bytes, 0);
                continue;
            }
            const int64_t n = std::stoll(order);
            auto [at, fresh] = told.emplace(n, bytes);
            if (!fresh && at->second != bytes)
                return Fail("two edits were told they were edit " + order);
        }
    }
    // What the journals held whenever the server had stopped.
    std::map<int64_t, Kept> kept;
    for (const auto& [db, data] : journals)
    {
        std::string why;
        Journal* j = OpenSqliteJournal(db, data, &why);
        if (!j || !ReplayJournal(j, Collect, &kept, &why))
            return Fail(why);
        CloseJournal(j);
    }
    for (const auto& [n, e] : told)
        if (kept.count(n) && kept[n].bytes != e)
            return Fail("edit " + std::to_string(n) + " is not in the journal as its player was told");

    std::string problems;
    Content* content = LoadContent(content_dir.c_str(), &problems);
    if (!content || !content->terrain || !content->world)
        return Fail("cannot load the content: " + problems);
    // The meshes the server loads before its replay, which a place may name.
    std::vector<std::string> meshes = ListMeshFiles(content->dir);
    LoadEditorMeshes(content, &meshes, nullptr);
    EditState* state = CreateEditState(content->terrain, content->world);
    const int64_t last = std::max(told.empty() ? 0 : told.rbegin()->first, kept.empty() ? 0 : kept.rbegin()->first);
    int64_t without_answer = 0;
    for (int64_t n = 1; n <= last; n++)
    {
        std::string bytes, author = "player";
        if (told.count(n))
            bytes = told[n];
        else if (kept.count(n))
        {
            // Kept, and the answer lost with the server: it must be an edit
            // some player sent and never heard back about.
            bytes = kept[n].bytes;
            auto u = unanswered.find(bytes);
            if (u == unanswered.end())
                return Fail("edit " + std::to_string(n) + " was kept, but no player sent it without an answer");
            unanswered.erase(u);
            without_answer++;
        }
        else
            return Fail("edit " + std::to_string(n) + " is neither told nor kept: lost");
        if (kept.count(n))
            author = kept[n].author;
        Edit edit;
        std::string why;
        if (!DecodeEdit(bytes.data(), bytes.size(), &edit, &why) || !ApplyEdit(state, author, edit, &why))
            return Fail("edit " + std::to_string(n) + " does not apply: " + why);
    }
    std::string why;
    if (!SaveGameData(out, state, content->materials, &why))
        return Fail(why);
    std::printf("%lld edits replayed: %zu told accepted, %lld kept without an answer; %zu sent and never kept\n",
                (long long)last, told.size(), (long long)without_answer, unanswered.size());
    DeleteEditState(state);
    FreeContent(content);
    return 0;
}
