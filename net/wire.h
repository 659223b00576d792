/*
 * Converts integers and floats to and from little-endian bytes by shifting, so the host's byte
 * order does not matter. The Get functions check no bounds; callers make sure the bytes exist. A
 * message is built by BeginMessage, then the Add calls, then EndMessage with the offset
 * BeginMessage returned.
 */
#pragma once
// Little-endian fields of the wire, read and written in place.
#include <cstdint>
#include <cstring>
#include <vector>

inline uint16_t GetU16(const uint8_t* p)
{
    return (uint16_t)(p[0] | p[1] << 8);
}

inline uint32_t GetU32(const uint8_t* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

inline float GetF32(const uint8_t* p)
{
    uint32_t u = GetU32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

inline void AddU8(std::vector<uint8_t>* out, uint8_t v)
{
    out->push_back(v);
}

inline void AddU16(std::vector<uint8_t>* out, uint16_t v)
{
    out->push_back((uint8_t)v);
    out->push_back((uint8_t)(v >> 8));
}

inline void AddU32(std::vector<uint8_t>* out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out->push_back((uint8_t)(v >> (8 * i)));
}

inline void AddF32(std::vector<uint8_t>* out, float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    AddU32(out, u);
}

inline void SetU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

// Starts a message of the given type; EndMessage fills in its length.
inline size_t BeginMessage(std::vector<uint8_t>* out, uint8_t type)
{
    // An offset, not a pointer, since later appends may reallocate the vector.
    size_t at = out->size();
    AddU32(out, 0);
    AddU8(out, type);
    return at;
}

inline void EndMessage(std::vector<uint8_t>* out, size_t at)
{
    // The length leaves out its own 4 bytes: 9 appended bytes give 5.
    SetU32(out->data() + at, (uint32_t)(out->size() - at - 4));
}
