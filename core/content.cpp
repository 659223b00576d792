// Paths of the files of a content record's directory.
#include "core/content.h"

std::string ContentFile(const std::string& dir, const char* rel)
{
    if (dir.empty())
        return std::string("./") + rel;
    if (dir.back() == '/')
        return dir + rel;
    return dir + "/" + rel;
}

std::string ContentFile(const Content& content, const char* rel)
{
    return ContentFile(content.dir, rel);
}
