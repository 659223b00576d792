/*
 * A vrnLoadImage that reports failure for every path and never calls the callback.
 */
#include "image/image.h"

bool vrnLoadImage(const char*, void*, VRN_ImageCallback)
{
    return false;
}
