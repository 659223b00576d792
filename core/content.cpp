// Paths of the files of a content record's directory.
#include "core/content.h"

std::string ContentFile(const Content& content, const char* rel)
{
    if (content.dir.empty())
        return std::string("./") + rel;
    if (content.dir.back() == '/')
        return content.dir + rel;
    return content.dir + "/" + rel;
}
