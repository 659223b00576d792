// Turning the sample buffer into cells: materials, edge lines, mesh colours
// and the water's shimmer; vector and plain paths.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/game.h"
#include "render/dispatch.h"
#include "render/pipeline.h"
#include "render/shimmer.h"
#if defined(VORNIC_SSE41)
#include <smmintrin.h>  // SSE4.1 and the SSSE3 below it
#endif

namespace {
// Line glyphs by the marks of s0 (bit 0), s1, s2, s3: marks in the lower row
// give a comma, in the upper row a grave accent, in both a semicolon.
const uint8_t linecase_glyph[16] = {0, 44, 44, 44, 96, 59, 59, 59, 96, 59, 59, 59, 96, 59, 59, 59};

// a where c holds, else b: by a mask, so that the compiler keeps it free of
// branches where c is hard to predict.
uint32_t Pick(bool c, uint32_t a, uint32_t b)
{
    const uint32_t m = 0u - (uint32_t)c;
    return (a & m) | (b & ~m);
}

// Per-byte results the conversion looks up, each computed by the very
// expression it stands for.
struct CellTables
{
    uint8_t refl[256];  // x * 255 / 400: a reflected material byte
    uint8_t dark[256];  // cube index one step darker in each channel
};

constexpr CellTables MakeCellTables()
{
    CellTables t{};
    for (int x = 0; x < 256; x++)
    {
        t.refl[x] = (uint8_t)(x * 255 / 400);
        int dark = x;
        if (x >= 16 && x < 232)
        {
            const int c = x - 16, r = c / 36, g = c / 6 % 6, b = c % 6;
            dark = 16 + 36 * (r > 0 ? r - 1 : 0) + 6 * (g > 0 ? g - 1 : 0) + (b > 0 ? b - 1 : 0);
        }
        t.dark[x] = (uint8_t)dark;
    }
    return t;
}
constexpr CellTables kTables = MakeCellTables();

// The look of a sample is everything but its depth (kLookShadeShift and
// kLookFlagsShift place its bytes).
static_assert(offsetof(Sample, depth) == 4, "the look of a sample is its first four bytes");
uint32_t Look(const Sample& s)
{
    uint32_t k;
    std::memcpy(&k, &s, sizeof(k));
    return k;
}

// Entry row (edge class * 16 + level) of the material of look k; the
// entries of a material lie in row order.
static_assert(sizeof(Material) == 64 * sizeof(MatCell), "a material is its 64 entries in a row");
const MatCell& Entry(const Material* mats, uint32_t k, int row)
{
    const char* m = reinterpret_cast<const char*>(&mats[k & 0xFF]);
    return *reinterpret_cast<const MatCell*>(m + (size_t)row * sizeof(MatCell));
}

// A cell as the word of its four bytes: foreground, background, glyph,
// spare from the lowest byte up.
uint32_t PackCell(uint32_t fg, uint32_t bg, uint32_t gl, uint32_t spare)
{
    return fg | bg << 8 | gl << 16 | spare << 24;
}
static_assert(sizeof(AnsiCell) == 4 && offsetof(AnsiCell, fg) == 0 && offsetof(AnsiCell, bg) == 1 &&
                  offsetof(AnsiCell, gl) == 2 && offsetof(AnsiCell, spare) == 3,
              "a packed cell is the cell's bytes");
AnsiCell UnpackCell(uint32_t c)
{
    AnsiCell out;
    std::memcpy(&out, &c, sizeof(out));
    return out;
}

// What a cell is before its depths are looked at: it follows from the looks
// of its four samples and whether the row below is raised. Where line is set
// a drop inside the cell draws it as across, a drop toward the row below as
// edge, otherwise it is plain.
struct CellBase
{
    uint32_t plain, across, edge;
    bool line;
};

#if defined(VORNIC_SSE41)
// The looks of a cell's four samples (s0, s1, s2, s3) in the lanes of one
// vector.
using Looks = __m128i;

Looks LooksOf(const Sample* lower, const Sample* upper)
{
    return _mm_setr_epi32((int)Look(lower[0]), (int)Look(lower[1]), (int)Look(upper[0]), (int)Look(upper[1]));
}

Looks FourLooks(uint32_t k)
{
    return _mm_set1_epi32((int)k);
}

// One bit per sample (s0 in bit 0) from the sign bits of the four lanes.
int LaneMask(__m128i v)
{
    return _mm_movemask_ps(_mm_castsi128_ps(v));
}

// The flag of every lane's look moved to its sign bit.
__m128i FlagToSign(__m128i looks, uint8_t flag)
{
    return _mm_slli_epi32(looks, 31 - LookBit(flag));
}

// Where every lane equals lane 0.
bool AllLikeFirst(__m128i v)
{
    return LaneMask(_mm_cmpeq_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 0, 0, 0)))) == 0xF;
}

// The 8 bytes of a material entry in 16-bit lanes: foreground red, green,
// blue, glyph, background red, green, blue, spare.
__m128i Widen(const MatCell& e)
{
    return _mm_cvtepu8_epi16(_mm_loadl_epi64((const __m128i*)&e));
}

// (x + 102) / 204 as (x + 102) * 1286 >> 18: the same for every sum 0..1020.
constexpr bool QByMultiplyIsExact()
{
    for (int x = 0; x <= 1020; x++)
        if (((x + 102) * 1286 >> 18) != (x + 102) / 204)
            return false;
    return true;
}
static_assert(QByMultiplyIsExact(), "the cube level by multiplication");

// Cube indices of channel sums (0..1020 each) in lanes 0..2 (foreground) and
// 4..6 (background) of sums: the foreground in byte 0, the background in
// byte 1.
uint32_t CubePair(__m128i sums)
{
    const __m128i y = _mm_add_epi16(sums, _mm_set1_epi16(102));
    const __m128i q = _mm_srli_epi16(_mm_mulhi_epu16(y, _mm_set1_epi16(1286)), 2);
    const __m128i m = _mm_madd_epi16(q, _mm_setr_epi16(36, 6, 1, 0, 36, 6, 1, 0));
    const __m128i idx = _mm_add_epi32(_mm_hadd_epi32(m, m), _mm_set1_epi32(16));
    return (uint32_t)_mm_cvtsi128_si32(idx) | (uint32_t)_mm_extract_epi32(idx, 1) << 8;
}

// The entry sums of four samples of different materials or with
// reflections (refl: one bit per reflected sample) in the lanes of Widen.
[[gnu::noinline]] __m128i MixedMaterialSums(const Material* mats, __m128i looks, int row, int refl)
{
    alignas(16) uint32_t k[4];
    _mm_store_si128((__m128i*)k, looks);
    __m128i sums = _mm_setzero_si128();
    for (int i = 0; i < 4; i++)
    {
        const MatCell& e = Entry(mats, k[i], row);
        if (refl >> i & 1)
        {
            const MatCell d = {{kTables.refl[e.fg[0]], kTables.refl[e.fg[1]], kTables.refl[e.fg[2]]},
                               0,
                               {kTables.refl[e.bg[0]], kTables.refl[e.bg[1]], kTables.refl[e.bg[2]]},
                               0};
            sums = _mm_add_epi16(sums, Widen(d));
        }
        else
            sums = _mm_add_epi16(sums, Widen(e));
    }
    return sums;
}

// refl: the reflected samples, one bit each.
[[gnu::always_inline]] inline CellBase MaterialCell(const Material* mats, __m128i looks, int cls, int row, int refl)
{
    const uint32_t k0 = (uint32_t)_mm_cvtsi128_si32(looks);
    const MatCell& e0 = Entry(mats, k0, row);
    // One material in all four samples, none reflected: the sums are four
    // times its bytes.
    const __m128i sums = refl == 0 && AllLikeFirst(_mm_and_si128(looks, _mm_set1_epi32(0xFF)))
                             ? _mm_slli_epi16(Widen(e0), 2)
                             : MixedMaterialSums(mats, looks, row, refl);
    const uint32_t pair = CubePair(sums);
    // Class 3 takes the line glyph of the marks where there are any (entry
    // 0 of the glyph table is 0).
    const int marks = LaneMask(FlagToSign(looks, SAMPLE_MARK)) & -(cls == 3);
    const uint32_t line_gl = linecase_glyph[marks];
    const uint32_t gl = Pick(line_gl != 0, line_gl, e0.gl);
    // The lines take the background one cube step darker as foreground.
    const uint32_t bg = pair >> 8;
    const uint32_t dark = kTables.dark[bg];
    return CellBase{PackCell(pair & 0xFF, bg, gl, 255), PackCell(dark, bg, 196, 255), PackCell(dark, bg, 95, 255),
                    (cls & 1) != 0};
}

// e * shade / 255 and e * shade / 400 for the 8-bit expansion e of every
// 5-bit level and every shade, as multiplications in 16-bit lanes.
constexpr bool RgbDivisionsAreExact()
{
    for (int level = 0; level < 32; level++)
        for (int shade = 0; shade < 256; shade++)
        {
            const int x = ((level * 527 + 23) >> 6) * shade;
            if ((x * 32897 >> 23) != x / 255 || (((x >> 4) * 41944) >> 20) != x / 400)
                return false;
        }
    // A material byte with 255 for the shade: itself, and x * 255 / 400
    // where reflected.
    for (int x = 0; x < 256; x++)
        if ((x * 255 * 32897 >> 23) != x || (((x * 255 >> 4) * 41944) >> 20) != x * 255 / 400)
            return false;
    return true;
}
static_assert(RgbDivisionsAreExact(), "the RGB sample colours by multiplication");

// The background bytes of the entries of row of the materials of two
// samples, the looks of which are in lanes first and first + 1 of looks, in
// 16-bit lanes 0..2 and 4..6 (lanes 3 and 7 zero). RGB samples read
// material 0 instead, which they do not use.
__m128i MaterialPairBackground(const Material* mats, __m128i looks, int first, int row)
{
    const __m128i is_rgb = _mm_srai_epi32(FlagToSign(looks, SAMPLE_RGB), 31);
    const __m128i index = _mm_andnot_si128(is_rgb, _mm_and_si128(looks, _mm_set1_epi32(0xFF)));
    const auto entry = [&](uint32_t m) { return _mm_loadl_epi64((const __m128i*)&Entry(mats, m, row)); };
    const __m128i pair = first == 0 ? _mm_unpacklo_epi64(entry((uint32_t)_mm_extract_epi8(index, 0)),
                                                         entry((uint32_t)_mm_extract_epi8(index, 4)))
                                    : _mm_unpacklo_epi64(entry((uint32_t)_mm_extract_epi8(index, 8)),
                                                         entry((uint32_t)_mm_extract_epi8(index, 12)));
    const char z = (char)0x80;  // a zero byte
    return _mm_shuffle_epi8(pair, _mm_setr_epi8(4, z, 5, z, 6, z, z, z, 12, z, 13, z, 14, z, z, z));
}

// The colours of two samples, the looks of which are in lanes first and
// first + 1 of looks, side by side: channels in 16-bit lanes 0..2 and 4..6
// (lanes 3 and 7 zero). An RGB sample's channel is (level * 527 + 23) >> 6
// times shade over 255, or over 400 where reflected; a material sample's is
// the byte of its entry in mat (as MaterialPairBackground), or that times 255
// over 400 where reflected, the same divisions with 255 for the shade.
__m128i PairColour(__m128i looks, int first, __m128i mat)
{
    const char b = (char)(4 * first), z = (char)0x80;  // z: a zero byte
    // Each sample's visual three times and a zero, its shade and its flags
    // likewise.
    const __m128i visual = _mm_shuffle_epi8(
        looks, _mm_setr_epi8(b, b + 1, b, b + 1, b, b + 1, z, z, b + 4, b + 5, b + 4, b + 5, b + 4, b + 5, z, z));
    const __m128i shade =
        _mm_shuffle_epi8(looks, _mm_setr_epi8(b + 2, z, b + 2, z, b + 2, z, z, z, b + 6, z, b + 6, z, b + 6, z, z, z));
    const __m128i flags =
        _mm_shuffle_epi8(looks, _mm_setr_epi8(b + 3, z, b + 3, z, b + 3, z, z, z, b + 7, z, b + 7, z, b + 7, z, z, z));
    // Red, green and blue moved to bits 10..14 of their lanes.
    const __m128i at10 = _mm_mullo_epi16(visual, _mm_setr_epi16(1024, 32, 1, 0, 1024, 32, 1, 0));
    const __m128i level = _mm_and_si128(_mm_srli_epi16(at10, 10), _mm_set1_epi16(31));
    const __m128i e = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(level, _mm_set1_epi16(527)), _mm_set1_epi16(23)), 6);
    const __m128i is_mat = _mm_cmpeq_epi16(_mm_and_si128(flags, _mm_set1_epi16(SAMPLE_RGB)), _mm_setzero_si128());
    const __m128i x = _mm_mullo_epi16(_mm_blendv_epi8(e, mat, is_mat),
                                      _mm_blendv_epi8(shade, _mm_set1_epi16(255), is_mat));  // at most 255 * 255
    const __m128i by255 = _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16((short)32897)), 7);
    const __m128i by400 = _mm_srli_epi16(_mm_mulhi_epu16(_mm_srli_epi16(x, 4), _mm_set1_epi16((short)41944)), 4);
    const __m128i refl =
        _mm_cmpeq_epi16(_mm_and_si128(flags, _mm_set1_epi16(SAMPLE_KIND)), _mm_set1_epi16(KIND_REFLECTED));
    return _mm_blendv_epi8(by255, by400, refl);
}

// x / 33 as x * 1986 >> 16: the same for every sum 0..1020.
constexpr bool AutoMatLevelByMultiplyIsExact()
{
    for (int x = 0; x <= 1020; x++)
        if ((x * 1986 >> 16) != x / 33)
            return false;
    return true;
}
static_assert(AutoMatLevelByMultiplyIsExact(), "the auto_mat level by multiplication");

// The auto_mat entries of two colour sums side by side (16-bit lanes 0..2
// and 4..6, each 0..1020): 3 (1024 (b / 33) + 32 (g / 33) + r / 33) in
// 32-bit lanes 0 and 1.
__m128i AutoMatOffsets(__m128i sums)
{
    const __m128i level = _mm_mulhi_epu16(sums, _mm_set1_epi16(1986));
    const __m128i m = _mm_madd_epi16(level, _mm_setr_epi16(1, 32, 1024, 0, 1, 32, 1024, 0));
    const __m128i idx = _mm_hadd_epi32(m, m);
    return _mm_add_epi32(idx, _mm_add_epi32(idx, idx));
}

[[gnu::noinline]] uint32_t RgbCell(const Material* mats, __m128i looks, int row)
{
    // The colours of s0 and s1 side by side, and of s2 and s3. Where there
    // are material samples, the entries of all four are read.
    const int rgb = LaneMask(FlagToSign(looks, SAMPLE_RGB));
    __m128i lower_mat = _mm_setzero_si128(), upper_mat = _mm_setzero_si128();
    if (rgb != 0xF)
    {
        lower_mat = MaterialPairBackground(mats, looks, 0, row);
        upper_mat = MaterialPairBackground(mats, looks, 2, row);
    }
    const __m128i lower = PairColour(looks, 0, lower_mat);
    const __m128i upper = PairColour(looks, 2, upper_mat);
    // The split errors are errH = 4 h and errV = 4 v with h the channel
    // differences inside the rows and v those inside the columns; four
    // samples of one colour have none and are never split.
    const __m128i col_diff = _mm_sad_epu8(lower, upper);
    const __m128i row_diff = _mm_sad_epu8(_mm_unpacklo_epi64(lower, upper), _mm_unpackhi_epi64(lower, upper));
    const int v = _mm_cvtsi128_si32(col_diff) + _mm_extract_epi32(col_diff, 2);
    const int h = _mm_cvtsi128_si32(row_diff) + _mm_extract_epi32(row_diff, 2);
    const __m128i columns = _mm_add_epi16(lower, upper);  // s0 + s2, s1 + s3
    const __m128i total = _mm_add_epi16(columns, _mm_srli_si128(columns, 8));
    const bool by_rows = h * 1000 < v * 999;
    if (by_rows || v * 1000 < h * 999)
    {
        // The halves, each sample counted twice: lower and upper, or left
        // and right.
        const __m128i rows = _mm_add_epi16(_mm_unpacklo_epi64(lower, upper), _mm_unpackhi_epi64(lower, upper));
        const __m128i off = AutoMatOffsets(_mm_slli_epi16(by_rows ? rows : columns, 1));
        const unsigned char bg = auto_mat[_mm_cvtsi128_si32(off)];
        const unsigned char fg = auto_mat[_mm_extract_epi32(off, 1)];
        if (fg != bg)
            return PackCell(fg, bg, by_rows ? 223 : 222, 0);
    }
    const unsigned char* a = auto_mat + _mm_cvtsi128_si32(AutoMatOffsets(total));
    return PackCell(a[1], a[0], a[2], 255);
}

// looks: those of s0, s1, s2, s3 in lanes 0..3; raised_below: both samples
// under the cell are raised.
[[gnu::always_inline]] inline CellBase ConvertBase(const Material* mats, __m128i looks, bool raised_below)
{
    // Edge class by raised_below and the upper pair's raised bits.
    static constexpr uint8_t kClass[4] = {3, 2, 0, 1};
    const bool raised_upper = (LaneMask(_mm_slli_epi32(looks, 31 - kLookRaisedBit)) & 0xC) == 0xC;
    const int cls = kClass[2 * raised_below + raised_upper];
    const __m128i shades =
        _mm_sad_epu8(_mm_and_si128(looks, _mm_set1_epi32(0xFF << kLookShadeShift)), _mm_setzero_si128());
    const int level = (int)((uint32_t)(_mm_cvtsi128_si32(shades) + _mm_extract_epi32(shades, 2) + 34) / 68u);
    const int row = cls * 16 + level;

    // RGB if any sample is, or if reflections meet parity-1 geometry.
    const __m128i kind = _mm_and_si128(_mm_srli_epi32(looks, kLookFlagsShift), _mm_set1_epi32(SAMPLE_KIND));
    const int refl = LaneMask(_mm_cmpeq_epi32(kind, _mm_set1_epi32(KIND_REFLECTED)));
    const int parity1 = LaneMask(_mm_cmpeq_epi32(kind, _mm_set1_epi32(KIND_PARITY1)));
    const int rgb = LaneMask(FlagToSign(looks, SAMPLE_RGB));
    if (rgb != 0 || (refl != 0 && parity1 != 0))
    {
        const uint32_t cell = RgbCell(mats, looks, row);
        return CellBase{cell, cell, cell, false};
    }
    return MaterialCell(mats, looks, cls, row, refl);
}

bool SameLooks(Looks a, Looks b)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi32(a, b)) == 0xFFFF;
}
#else
// The looks of a cell's four samples, s0, s1, s2, s3.
struct Looks
{
    uint32_t k[4];
};

Looks LooksOf(const Sample* lower, const Sample* upper)
{
    return Looks{{Look(lower[0]), Look(lower[1]), Look(upper[0]), Look(upper[1])}};
}

Looks FourLooks(uint32_t k)
{
    return Looks{{k, k, k, k}};
}

uint32_t Kind(uint32_t look)
{
    return look >> kLookFlagsShift & SAMPLE_KIND;
}

bool HasFlag(uint32_t look, uint8_t flag)
{
    return (look >> LookBit(flag) & 1) != 0;
}

// (x + 102) / 204 for each channel sum: its cube colour.
uint32_t CubeOf(const int* sum)
{
    const auto q = [](int x) { return (x + 102) / 204; };
    return (uint32_t)(16 + 36 * q(sum[0]) + 6 * q(sum[1]) + q(sum[2]));
}

CellBase MaterialCell(const Material* mats, const Looks& looks, int cls, int row)
{
    int fg[3] = {0, 0, 0}, bg[3] = {0, 0, 0};
    for (uint32_t k : looks.k)
    {
        const MatCell& e = Entry(mats, k, row);
        const bool refl = Kind(k) == KIND_REFLECTED;
        for (int ch = 0; ch < 3; ch++)
        {
            fg[ch] += refl ? kTables.refl[e.fg[ch]] : e.fg[ch];
            bg[ch] += refl ? kTables.refl[e.bg[ch]] : e.bg[ch];
        }
    }
    const MatCell& e0 = Entry(mats, looks.k[0], row);
    int marks = 0;
    for (int i = 0; i < 4; i++)
        marks |= HasFlag(looks.k[i], SAMPLE_MARK) << i;
    const uint32_t line_gl = cls == 3 ? linecase_glyph[marks] : 0;
    const uint32_t gl = line_gl != 0 ? line_gl : e0.gl;
    const uint32_t back = CubeOf(bg);
    const uint32_t dark = kTables.dark[back];
    return CellBase{PackCell(CubeOf(fg), back, gl, 255), PackCell(dark, back, 196, 255), PackCell(dark, back, 95, 255),
                    (cls & 1) != 0};
}

// The colour of a sample: an RGB sample's (level * 527 + 23) >> 6 times its
// shade, a material sample's background byte of its entry times 255; over
// 400 where reflected, else over 255.
void SampleColour(const Material* mats, uint32_t k, int row, int* col)
{
    const bool rgb = HasFlag(k, SAMPLE_RGB);
    const int shade = (int)(k >> kLookShadeShift & 0xFF);
    const int d = Kind(k) == KIND_REFLECTED ? 400 : 255;
    for (int ch = 0; ch < 3; ch++)
    {
        const int x = rgb ? ((((int)(k >> (5 * ch)) & 31) * 527 + 23) >> 6) * shade : Entry(mats, k, row).bg[ch] * 255;
        col[ch] = x / d;
    }
}

// The auto_mat entry of a colour sum (each channel 0..1020).
const unsigned char* AutoMatEntry(const int* sum)
{
    return auto_mat + 3 * (1024 * (sum[2] / 33) + 32 * (sum[1] / 33) + sum[0] / 33);
}

uint32_t RgbCell(const Material* mats, const Looks& looks, int row)
{
    int col[4][3];
    for (int i = 0; i < 4; i++)
        SampleColour(mats, looks.k[i], row, col[i]);
    // The split errors are errH = 4 h and errV = 4 v with h the channel
    // differences inside the rows and v those inside the columns.
    int h = 0, v = 0;
    int lower[3], upper[3], left[3], right[3], total[3];
    for (int ch = 0; ch < 3; ch++)
    {
        h += std::abs(col[0][ch] - col[1][ch]) + std::abs(col[2][ch] - col[3][ch]);
        v += std::abs(col[0][ch] - col[2][ch]) + std::abs(col[1][ch] - col[3][ch]);
        lower[ch] = 2 * (col[0][ch] + col[1][ch]);
        upper[ch] = 2 * (col[2][ch] + col[3][ch]);
        left[ch] = 2 * (col[0][ch] + col[2][ch]);
        right[ch] = 2 * (col[1][ch] + col[3][ch]);
        total[ch] = col[0][ch] + col[1][ch] + col[2][ch] + col[3][ch];
    }
    const bool by_rows = h * 1000 < v * 999;
    if (by_rows || v * 1000 < h * 999)
    {
        const unsigned char bg = AutoMatEntry(by_rows ? lower : left)[0];
        const unsigned char fg = AutoMatEntry(by_rows ? upper : right)[0];
        if (fg != bg)
            return PackCell(fg, bg, by_rows ? 223 : 222, 0);
    }
    const unsigned char* a = AutoMatEntry(total);
    return PackCell(a[1], a[0], a[2], 255);
}

CellBase ConvertBase(const Material* mats, const Looks& looks, bool raised_below)
{
    static constexpr uint8_t kClass[4] = {3, 2, 0, 1};
    const bool raised_upper = (looks.k[2] & looks.k[3] & VISUAL_RAISED) != 0;
    const int cls = kClass[2 * raised_below + raised_upper];
    int shades = 0;
    bool rgb = false, refl = false, parity1 = false;
    for (uint32_t k : looks.k)
    {
        shades += (int)(k >> kLookShadeShift & 0xFF);
        rgb |= HasFlag(k, SAMPLE_RGB);
        refl |= Kind(k) == KIND_REFLECTED;
        parity1 |= Kind(k) == KIND_PARITY1;
    }
    const int row = cls * 16 + (shades + 34) / 68;
    // RGB if any sample is, or if reflections meet parity-1 geometry.
    if (rgb || (refl && parity1))
    {
        const uint32_t cell = RgbCell(mats, looks, row);
        return CellBase{cell, cell, cell, false};
    }
    return MaterialCell(mats, looks, cls, row);
}

bool SameLooks(const Looks& a, const Looks& b)
{
    return std::memcmp(a.k, b.k, sizeof(a.k)) == 0;
}
#endif

// The cell from its base and the depths of its samples and the two below:
// a drop inside the cell or toward the row below draws a line.
uint32_t FinishCell(const CellBase& base, const Sample* lower, const Sample* upper, const Sample* below)
{
    if (!base.line)
        return base.plain;
    const float lo = lower[0].depth + lower[1].depth;
    const float up = upper[0].depth + upper[1].depth;
    const float under = below[0].depth + below[1].depth;
    const float inner = lo - up;
    const float outer = under - lo;
    // The larger drop decides, chosen without branches: which one it is
    // varies from cell to cell.
    const bool in = inner > outer;
    const bool drawn = (in & (inner > 16)) | (!in & (outer > 16));
    const uint32_t line = in ? base.across : base.edge;
    return Pick(drawn, line, base.plain);
}

bool RaisedPair(const Sample* s)
{
    return (s[0].visual & s[1].visual & VISUAL_RAISED) != 0;
}

// The samples of cell (cx, cy): its lower and upper pair and the pair below.
struct CellSamples
{
    const Sample* lower;
    const Sample* upper;
    const Sample* below;
};

CellSamples SamplesOf(const CellContext& ctx, int cx, int cy)
{
    const Sample* lower = ctx.grid + (size_t)(2 * cy + 2) * ctx.sample_w + 2 * cx + 2;
    return CellSamples{lower, lower + ctx.sample_w, lower - ctx.sample_w};
}
}  // namespace

AnsiCell ConvertCell(const CellContext& ctx, int cx, int cy)
{
    const CellSamples s = SamplesOf(ctx, cx, cy);
    const CellBase base = ConvertBase(ctx.mats, LooksOf(s.lower, s.upper), RaisedPair(s.below));
    AnsiCell out = UnpackCell(FinishCell(base, s.lower, s.upper, s.below));
    const float w = ctx.water;
    if (w > s.lower[0].depth && w > s.lower[1].depth && w > s.upper[0].depth && w > s.upper[1].depth)
        out.fg = ShimmerForeground(ctx, cx, cy, out.fg);
    return out;
}

void ConvertCells(const CellContext& ctx, int width, int height, AnsiCell* out, Shimmer* shimmer)
{
    // The cells under water, row by row; grown only when the picture grows.
    std::vector<int32_t>& under_water = shimmer->under_water;
    const size_t cells = (size_t)width * (size_t)height;
    if (under_water.size() < cells)
        under_water.resize(cells);
    size_t count = 0;
#if defined(VORNIC_SSE41)
    const __m128 water = _mm_set1_ps(ctx.water);
#endif
    // Neighbouring cells often look alike: the base of the last cell serves
    // again while the looks and the row below stay the same.
    Looks last_looks{};
    int last_raised = -1;  // none yet
    CellBase base{};
    for (int cy = 0; cy < height; cy++)
    {
        const CellSamples row = SamplesOf(ctx, 0, cy);
        for (int cx = 0; cx < width; cx++)
        {
            const Sample* lower = row.lower + 2 * cx;
            const Sample* upper = row.upper + 2 * cx;
            const Sample* below = row.below + 2 * cx;
#if defined(VORNIC_SSE41)
            // Each pair is 16 bytes: look and depth of the left sample, then
            // of the right one.
            const __m128 lo = _mm_loadu_ps((const float*)lower);
            const __m128 up = _mm_loadu_ps((const float*)upper);
            const Looks looks = _mm_castps_si128(_mm_shuffle_ps(lo, up, _MM_SHUFFLE(2, 0, 2, 0)));
            const __m128 depths = _mm_shuffle_ps(lo, up, _MM_SHUFFLE(3, 1, 3, 1));
            // Water above all four depths (false for NaN, as the scalar test).
            const bool under = _mm_movemask_ps(_mm_cmpgt_ps(water, depths)) == 0xF;
#else
            const Looks looks = LooksOf(lower, upper);
            const float w = ctx.water;
            const bool under = w > lower[0].depth && w > lower[1].depth && w > upper[0].depth && w > upper[1].depth;
#endif
            const int raised = RaisedPair(below);
            if (raised != last_raised || !SameLooks(looks, last_looks))
            {
                base = ConvertBase(ctx.mats, looks, raised);
                last_looks = looks;
                last_raised = raised;
            }
            const size_t i = (size_t)cy * width + cx;
            out[i] = UnpackCell(FinishCell(base, lower, upper, below));
            under_water[count] = (int32_t)i;
            count += under;
        }
    }
    ShimmerCells(ctx, width, height, under_water.data(), count, out, shimmer);
}

AnsiCell ClearWaterCell()
{
    const Sample clear = {CLEAR_VISUAL, CLEAR_SHADE, CLEAR_FLAGS, CLEAR_DEPTH};
    static const Material none{};  // read for material 0, not used
    return UnpackCell(ConvertBase(&none, FourLooks(Look(clear)), false).plain);
}
