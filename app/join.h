#pragma once
// The joined game's presentations beside the terminal one: the window.
#include <string>

#include "net/net.h"

// Plays the session in a window, with the fonts and icon of the content
// directory (empty: the working directory); main's status.
int RunJoinWindow(JoinSession* s, const std::string& content_dir);
