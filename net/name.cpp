// The name a player goes by unless told otherwise: the user's login name.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "net/net.h"

std::string DefaultPlayerName()
{
    std::string name, why;
    const passwd* pw = getpwuid(getuid());
    if (pw && pw->pw_name && *pw->pw_name && CleanPlayerName(pw->pw_name, &name, &why))
        return name;
    const char* user = std::getenv("USER");
    if (user && *user && CleanPlayerName(user, &name, &why))
        return name;
    return "player";
}
