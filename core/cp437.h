#pragma once
// Code page 437, the glyphs of every picture's cells, and Unicode: the code
// point each code draws, the code that draws a code point, and reading and
// writing UTF-8 text one code point at a time.
#include <cstddef>
#include <cstdint>

// The code point drawn for code (the graphic symbols for 1..31 and 127);
// 0 for codes 0 and 255, which draw nothing, and for codes outside 0..255.
uint32_t Cp437ToUnicode(int code);

// The code that draws code point cp, or -1 where none does. A space is 32;
// the controls (U+0000..U+001F, U+007F..U+009F) have none, whatever the
// symbols of codes 1..31 look like.
int Cp437FromUnicode(uint32_t cp);

// The code point of the well-formed UTF-8 at s[*at] (of n bytes), moving *at
// past it; -1 for a byte that does not begin one (an overlong form, a
// surrogate, beyond U+10FFFF, cut short), moving *at past that byte alone.
long NextCodePoint(const char* s, size_t n, size_t* at);

// Writes code point cp as UTF-8 into out; the bytes it took (1 to 4), 0
// for a surrogate or a value beyond U+10FFFF, which has none.
int EncodeCodePoint(uint32_t cp, char out[4]);
