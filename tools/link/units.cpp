// The command line's rates, durations and sizes.
#include <cmath>
#include <cstdlib>

#include "tools/link/link.h"

namespace {
// A non-negative finite number and the text after it.
bool SplitNumber(const std::string& text, double* value, std::string* unit)
{
    // strtod takes a sign itself, and "-0" would pass the test for less than zero below.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    // No number at all leaves end at the start; "inf", "nan" and an overflowing "1e999" fail
    // isfinite.
    if (end == text.c_str() || !std::isfinite(*value) || *value < 0)
        return false;
    *unit = end;
    return true;
}
}  // namespace

bool ParseRate(const std::string& text, double* bits_per_second)
{
    double v;
    std::string unit;
    if (!SplitNumber(text, &v, &unit))
        return false;
    // The ending is optional: "20Mbit" leaves "M", the same as "20M", and "500bit" leaves nothing,
    // so scale 1.
    if (unit.size() >= 3 && unit.compare(unit.size() - 3, 3, "bit") == 0)
        unit.resize(unit.size() - 3);
    double scale;
    if (unit.empty())
        scale = 1;
    else if (unit == "k" || unit == "K")
        scale = 1e3;
    else if (unit == "M")
        scale = 1e6;
    else if (unit == "G")
        scale = 1e9;
    else
        return false;
    *bits_per_second = v * scale;
    return true;
}

bool ParseDuration(const std::string& text, uint64_t* microseconds)
{
    double v;
    std::string unit;
    if (!SplitNumber(text, &v, &unit))
        return false;
    double scale;
    // A bare number is in milliseconds: "1.5" gives 1500 microseconds.
    if (unit.empty() || unit == "ms")
        scale = 1e3;
    else if (unit == "s")
        scale = 1e6;
    else if (unit == "us")
        scale = 1;
    else
        return false;
    // Compared as a double, before llround, so a huge input never reaches the conversion. Exactly
    // an hour still passes.
    if (v * scale > 3.6e9)  // an hour: no link is that slow
        return false;
    *microseconds = (uint64_t)std::llround(v * scale);
    return true;
}

bool ParseSize(const std::string& text, size_t* bytes)
{
    double v;
    std::string unit;
    if (!SplitNumber(text, &v, &unit))
        return false;
    double scale;
    if (unit.empty())
        scale = 1;
    else if (unit == "K" || unit == "k")
        scale = 1024;
    else if (unit == "M")
        scale = 1024.0 * 1024;
    else if (unit == "G")
        scale = 1024.0 * 1024 * 1024;
    else
        return false;
    // The range is checked before the cast, which drops fractions: "0.5K" gives 512, "1.5" gives
    // 1, and "0.5" is refused.
    if (v * scale < 1 || v * scale > 64.0 * 1024 * 1024 * 1024)
        return false;
    *bytes = (size_t)(v * scale);
    return true;
}
