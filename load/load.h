#pragma once
// Loading a content directory into a content record (the player sprite,
// the game data with its meshes, the named places) and finding the
// directory: the one given, the working directory, the user's and the
// system's data directories, the one installed with the program.
#include <cstdio>
#include <string>
#include <vector>

#include "core/content.h"

// ---- Game data ----------------------------------------------------------

// Loads the content of the directory dir (empty: the working directory):
// the player sprite (sprites/player.xp), then the game data (vrn/game.vrn:
// terrain, materials and world) and every mesh it names (meshes/<name>),
// and builds the world's instance tree, and the named places
// (vrn/places.txt, when there is one: LoadPlaces). Each file that failed
// adds a line "vornic: <file>: <why>" to problems when it is given. A part that did not
// load stays null: without the sprite nothing else is read; without the
// game data the terrain and world are null; a mesh that failed stays empty.
// Null only when out of memory; FreeContent frees the result. game_data,
// when given, is read in place of vrn/game.vrn (a served world's own).
// ContentGameData names the content's own.
Content* LoadContent(const char* dir, std::string* problems, const char* game_data = nullptr);
void FreeContent(Content* content);  // null is fine
std::string ContentGameData(const char* dir);

// Loads the game data file at path into the content's terrain, materials and
// world, then fills every mesh from "<mesh_prefix>meshes/<name>". terrain
// and world stay null when their sections cannot be read. True when both
// loaded. Problems are reported as LoadContent does.
bool LoadGameData(Content* content, const char* path, const char* mesh_prefix, std::string* problems);

// The same into the default content (the game uses "vrn/game.vrn", "./").
bool LoadGameData(const char* path, const char* mesh_prefix, std::string* problems = nullptr);

// Reads the places file at path (ParsePlaces in core/content.h) into the
// content's places. A missing file means no places and no problem; a file
// that cannot be read or holds more than PLACES_FILE_BYTES is refused
// whole; each line refused adds "vornic: <path>: line N: <why>".
void LoadPlaces(Content* content, const char* path, std::string* problems);

// Why the file at path cannot be read: the system's reason when it cannot be
// opened, "not a regular file" or "empty"; "" when it can.
std::string DescribeFileProblem(const char* path);
// Why the player sprite at path was refused.
std::string DescribeSpriteProblem(const char* path);
// Adds "vornic: <path>: <why>" and a line end to problems, when given.
void ReportProblem(std::string* problems, const char* path, const std::string& why);

// Frees the default content's player_sprite, terrain and world (in this
// order) and clears them.
void FreeGameContent();

// ---- Finding the content ----------------------------------------------

// One place looked in for content: its directory ("" is the working
// directory) and what made it a place to look in.
struct ContentPlace
{
    std::string dir;
    std::string why;  // "the working directory", "$VORNIC_CONTENT", ...
};

// Where the content is.
struct ContentSearch
{
    bool found = false;
    std::string dir;                   // "" for the working directory
    std::vector<ContentPlace> looked;  // in order, the last the one found
};

// The directory given (--content DIR) is the content whatever it holds.
// Without one, the first of these that holds vrn/game.vrn: the working
// directory; $VORNIC_CONTENT; vornic/ under $XDG_DATA_HOME (default
// ~/.local/share) and under each of $XDG_DATA_DIRS (default
// /usr/local/share:/usr/share), relative paths there ignored as invalid;
// the installed share/vornic beside the running program's bin/ directory.
ContentSearch FindContent(const char* given);

// Says on out that no content was found and where it looked, one line per
// place, each line of the program's own starting with "<program>: ".
void ReportNoContent(const ContentSearch& search, const char* program, FILE* out);

// FindContent, saying on standard error when nothing was found (the caller
// then ends with status 1). The directory goes to dir.
bool FindContentOrSay(const char* given, std::string* dir);
