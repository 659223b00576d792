// Writing test .xp files, raw or in gzip with chosen header fields.
#include "xp_writer.h"

#include <zlib.h>

#include <cstring>
#include <stdexcept>

namespace {

// Builds .xp files in steps that can also be used singly: EncodeXp lays out header words and
// cells, DeflateRaw compresses the bytes, and WrapGzip adds a gzip header and trailer; GzipXp
// joins the last two. Numbers of several bytes are written low byte first. The options can make
// header or trailer contradict the data, which yields damaged files.
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

XpLayer MakeXpLayer(int width, int height, const std::function<XpCell(int x, int y)>& fill)
{
    XpLayer l;
    l.width = width;
    l.height = height;
    l.cells.resize(size_t(width) * size_t(height));
    // Goes through At, so fill needs only coordinates and not the storage order.
    for (int x = 0; x < width; x++)
        for (int y = 0; y < height; y++)
            l.At(x, y) = fill(x, y);
    return l;
}

std::vector<uint8_t> EncodeXp(const std::vector<XpLayer>& layers, int32_t version)
{
    std::vector<uint8_t> out;
    Put32(out, uint32_t(version));
    Put32(out, uint32_t(layers.size()));
    for (const XpLayer& l : layers)
    {
        Put32(out, uint32_t(l.width));
        Put32(out, uint32_t(l.height));
        // Cells go out in storage order, so the layout of XpLayer decides the order in the file.
        for (const XpCell& c : l.cells)
        {
            Put32(out, uint32_t(c.glyph));
            out.insert(out.end(), c.fg, c.fg + 3);
            out.insert(out.end(), c.bg, c.bg + 3);
        }
    }
    return out;
}

std::vector<uint8_t> DeflateRaw(const std::vector<uint8_t>& data, int level)
{
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    // Negative window bits leave out zlib's own header and checksum, as gzip needs.
    if (deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound makes room for the whole result, so a single call with Z_FINISH can complete.
    std::vector<uint8_t> out(deflateBound(&zs, uLong(data.size())));
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = uInt(data.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    int r = deflate(&zs, Z_FINISH);
    deflateEnd(&zs);
    if (r != Z_STREAM_END)
        throw std::runtime_error("deflate");
    out.resize(zs.total_out);
    return out;
}

std::vector<uint8_t> WrapGzip(const std::vector<uint8_t>& deflated, const std::vector<uint8_t>& raw,
                              const GzipOptions& opt)
{
    std::vector<uint8_t> out = {opt.id1, opt.id2, opt.method, opt.flags, 0x5e, 0x7a, 0x12, 0x00, 2, 3};
    // gzip fixes this order of the optional fields; it does not follow the flag values.
    if (opt.flags & 4)
    {
        out.push_back(uint8_t(opt.extra.size()));
        out.push_back(uint8_t(opt.extra.size() >> 8));
        out.insert(out.end(), opt.extra.begin(), opt.extra.end());
    }
    if (opt.flags & 8)
    {
        out.insert(out.end(), opt.name.begin(), opt.name.end());
        out.push_back(0);
    }
    if (opt.flags & 16)
    {
        out.insert(out.end(), opt.comment.begin(), opt.comment.end());
        out.push_back(0);
    }
    if (opt.flags & 2)
    {
        // Covers the header so far, before its own two bytes are added; only the low 16 bits are
        // stored.
        uint32_t hcrc = uint32_t(crc32(0, out.data(), uInt(out.size())));
        out.push_back(uint8_t(hcrc));
        out.push_back(uint8_t(hcrc >> 8));
    }
    out.insert(out.end(), deflated.begin(), deflated.end());
    uint32_t crc = uint32_t(crc32(0, raw.data(), uInt(raw.size())));
    Put32(out, opt.bad_crc ? ~crc : crc);
    // An override of 0 is written too, since the test is whether a value is present.
    Put32(out, opt.isize ? *opt.isize : uint32_t(raw.size()));
    return out;
}

std::vector<uint8_t> GzipXp(const std::vector<uint8_t>& raw, const GzipOptions& opt)
{
    return WrapGzip(DeflateRaw(raw, opt.level), raw, opt);
}
